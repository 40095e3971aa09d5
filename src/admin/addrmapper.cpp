// addrmapper: converts between block addresses relative to a disk partition
// and sector numbers of the whole disk.
//
//   addrmapper disk -l N [-d]            writes "pvnum = <start + N>"
//   addrmapper disk -p1 A -p2 B [-d]     writes "<A - start>-<B - start>"
//
// A disk name without a leading "/" is taken from /dev. -d first writes the
// disk's geometry on standard error. A disk whose partition start cannot be
// read is reported, never computed with; an address that does not fit in 64
// bits, as typed or once converted, is an incorrect address.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/inheritedState.h"

namespace {

struct DiskInfo {
    std::string path;
    int64_t startSector = -1;  // the partition's first sector on the whole disk
    int32_t bytesPerBlock = -1;
    int64_t blockCount = 0;  // in 512-byte sectors
    int geometryError = 0;   // errno of a failed geometry query
};

const char* gProgram = "addrmapper";

[[noreturn]] void usage(int fd = -1) {
    fprintf(stderr, "usage: %s %s\n", gProgram, "TarqDiskName {-p1 PhysAddr1 -p2 PhysAddr2} [-h]");
    if (fd >= 0) close(fd);
    exit(255);
}

void fillDiskInfo(int fd, DiskInfo& d) {
    hd_geometry geo{};
    if (ioctl(fd, HDIO_GETGEO, &geo) == 0)
        d.startSector = static_cast<int64_t>(geo.start);
    else
        d.geometryError = errno;
    int ssz = 0;
    if (ioctl(fd, BLKSSZGET, &ssz) == 0) d.bytesPerBlock = ssz;
    unsigned long sectors = 0;
    if (ioctl(fd, BLKGETSIZE, &sectors) == 0) d.blockCount = static_cast<int64_t>(sectors);
}

// Writes the result line; 0, or 255 when it cannot be written.
__attribute__((format(printf, 1, 2))) int writeResult(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    errno = 0;
    int n = vprintf(format, ap);
    va_end(ap);
    if (n >= 0 && fflush(stdout) == 0 && !ferror(stdout)) return 0;
    fprintf(stderr, "addrmapper: cannot write the output: %s\n",
            strerror(errno != 0 ? errno : EIO));
    return 255;
}

// One address of the command line: its value, and the text as typed when
// the number does not fit in 64 bits (such an address is refused).
struct Address {
    long long value = 0;
    const char* outOfRange = nullptr;
};

Address readAddress(const char* text) {
    Address a;
    errno = 0;
    a.value = strtoll(text, nullptr, 10);
    if (errno == ERANGE) a.outOfRange = text;
    return a;
}

// An address for the incorrect-address message: as typed when out of range.
std::string shown(const Address& a) {
    return a.outOfRange != nullptr ? std::string(a.outOfRange) : std::to_string(a.value);
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    const char* slash = strrchr(argv[0], '/');
    gProgram = slash ? slash + 1 : argv[0];
    if (argc < 4) usage();

    DiskInfo disk;
    disk.path = argv[1][0] == '/' ? std::string(argv[1]) : std::string("/dev/") + argv[1];

    bool haveL = false, haveP1 = false, haveP2 = false, display = false;
    Address n, a, b;
    for (int i = 2; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "-d") {
            display = true;
        } else if (opt == "-l") {
            if (haveP1 || haveP2 || i + 1 >= argc) usage();
            n = readAddress(argv[++i]);
            haveL = true;
        } else if (opt == "-p1" || opt == "-p2") {
            if (haveL || i + 1 >= argc) usage();
            Address v = readAddress(argv[++i]);
            if (opt == "-p1") {
                a = v;
                haveP1 = true;
            } else {
                b = v;
                haveP2 = true;
                break;  // nothing after -p2 and its value is looked at
            }
        } else {
            usage();
        }
    }

    // A FIFO or socket is no disk: refused (EINVAL), never waited on.
    int fd = openNamedFile(disk.path.c_str());
    if (fd < 0) {
        int err = errno;
        fprintf(stderr, "addrmapper: Error opening the raw device %s\n", disk.path.c_str());
        return err;
    }
    fillDiskInfo(fd, disk);
    if (display)
        fprintf(
            stderr,
            "%s:\n  %lld blocks offset to start\n  %ld bytes per block\n  %llu logical blocks\n",
            disk.path.c_str(), static_cast<long long>(disk.startSector),
            static_cast<long>(disk.bytesPerBlock),
            static_cast<unsigned long long>(disk.blockCount));
    if (!haveL && !(haveP1 && haveP2)) usage(fd);
    if (disk.startSector < 0) {
        fprintf(stderr, "addrmapper: Cannot read the partition start of %s: %s\n",
                disk.path.c_str(), strerror(disk.geometryError));
        close(fd);
        return disk.geometryError != 0 ? disk.geometryError : 255;
    }
    close(fd);
    if (haveL) {
        long long pv = 0;
        if (n.outOfRange != nullptr ||
            __builtin_add_overflow(static_cast<long long>(disk.startSector), n.value, &pv)) {
            fprintf(stderr, "addrmapper: Incorrect disk address %s specified\n", shown(n).c_str());
            return 255;
        }
        return writeResult("pvnum = %lld\n", pv);
    }
    // -1 stands for the partition's first block.
    long long ra = 0, rb = 0;
    bool overflow = a.outOfRange != nullptr || b.outOfRange != nullptr ||
                    (a.value != -1 && __builtin_sub_overflow(a.value, disk.startSector, &ra)) ||
                    (b.value != -1 && __builtin_sub_overflow(b.value, disk.startSector, &rb));
    if (overflow || ra < 0 || rb < 0) {
        fprintf(stderr, "addrmapper: Incorrect disk address %s-%s specified\n", shown(a).c_str(),
                shown(b).c_str());
        return 255;
    }
    return writeResult("%lld-%lld\n", ra, rb);
}
