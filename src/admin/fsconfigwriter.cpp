// fsconfigwriter: checks the options of a file system creation request and
// writes the option line of the new file system's configuration entry.
//
//   fsconfigwriter {M|S} maxblocksize [-X value | -Xvalue]...
//
// Status 0 with the line on standard output; on an error one message on
// standard error and 255, or 123 for an unknown option or a missing value.
// Every message speaks for the creating command (qvcrfs).
#include <strings.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/inheritedState.h"
#include "runtime/nls.h"

namespace {

constexpr int kFailed = 255;
constexpr int kBadOption = 123;

enum : uint8_t {
    kNumeric = 0x01,  // the value is a number, else one word of a list
    kAlways = 0x08,   // written with its default when not given
    kNotInM = 0x10,   // refused in mode M
    kNotInS = 0x20,   // refused in mode S
    kHidden = 0x40,   // never written as an option
};

struct FsOptionEntry {
    char letter;
    uint8_t flags;
    int32_t minimum;
    int32_t maximum;              // numeric rows
    const char* const* keywords;  // word rows; a list starting "anystring" takes anything
    int32_t deflt;                // the default value, or the default word's index
};

const char* const kNoYesAuto[] = {"no", "yes", "automount", nullptr};
const char* const kAny[] = {"anystring", nullptr};
const char* const kPosixNfs4[] = {"posix", "nfs4", nullptr};
const char* const kNoYes[] = {"no", "yes", nullptr};
const char* const kScatter[] = {"scatter", "cluster", nullptr};
const char* const kWhenPossible[] = {"whenpossible", "no", "always", nullptr};
const char* const kPosixNfs4All[] = {"posix", "nfs4", "all", nullptr};
const char* const kRoundRobin[] = {"roundRobin", nullptr};

constexpr int kRows = 28;
// The rows in output order.
const FsOptionEntry FsOptionTable[kRows] = {
    {'A', 0x40, 0, 0, kNoYesAuto, 1},
    {'a', 0x71, 512, 2147483647, nullptr, 1048576},
    {'B', 0x41, 0, 2147483647, nullptr, 262144},  // block size
    {'C', 0x40, 0, 0, kAny, 0},
    {'D', 0x00, 0, 0, kPosixNfs4, 0},
    {'E', 0x40, 0, 0, kNoYes, 1},
    {'f', 0x31, 512, 8192, nullptr, 8192},    // block size / 32
    {'I', 0x09, 512, 32768, nullptr, 16384},  // indirect block size
    {'i', 0x09, 512, 4096, nullptr, 512},     // inode size
    {'j', 0x00, 0, 0, kScatter, 0},
    {'K', 0x00, 0, 0, kWhenPossible, 0},
    {'k', 0x00, 0, 0, kPosixNfs4All, 0},
    {'l', 0x11, 512, 32768, nullptr, 512},  // logical sector size
    {'L', 0x01, 262144, 16777216, nullptr, 262144},
    {'M', 0x09, 1, 2, nullptr, 2},  // maximum metadata replicas
    {'m', 0x01, 1, 2, nullptr, 1},  // default metadata replicas
    {'N', 0x40, 0, 0, kAny, 0},
    {'n', 0x09, 1, 4096, nullptr, 32},
    {'p', 0x01, 0, 256, nullptr, 0},
    {'Q', 0x40, 0, 0, kNoYes, 0},   // quota
    {'R', 0x09, 1, 2, nullptr, 2},  // maximum data replicas
    {'r', 0x01, 1, 2, nullptr, 1},  // default data replicas
    {'S', 0x40, 0, 0, kNoYes, 0},   // access-time updates
    {'s', 0x08, 0, 0, kRoundRobin, 0},
    {'u', 0x00, 0, 0, kNoYes, 1},
    {'v', 0x00, 0, 0, kNoYes, 1},
    {'w', 0x19, 0, 2147483647, nullptr, 0},
    {'z', 0x00, 0, 0, kNoYes, 0},
};

int rowOf(char letter) {
    for (int i = 0; i < kRows; ++i)
        if (FsOptionTable[i].letter == letter) return i;
    return -1;
}

// The line could not be written (a full device, a closed output): the
// creating command must not take what came through for the options.
[[noreturn]] void writeFailed(int err) {
    fprintf(stderr, nlsGetMsg(14, 66, "qvcrfs: Cannot write the configuration line: %s\n"),
            strerror(err != 0 ? err : EIO));
    exit(kFailed);
}

// Writes part of the line; any failure ends the program.
__attribute__((format(printf, 1, 2))) void put(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    errno = 0;
    int n = vprintf(format, ap);
    va_end(ap);
    if (n < 0) writeFailed(errno);
}

[[noreturn]] void fail(int status, int set, int num, const char* defText) {
    fputs(nlsGetMsg(set, num, defText), stderr);
    exit(status);
}
[[noreturn]] void failWith(int status, int set, int num, const char* defText, const char* arg) {
    fprintf(stderr, nlsGetMsg(set, num, defText), arg);
    exit(status);
}
[[noreturn]] void failLetter(int set, int num, const char* defText, char letter) {
    fprintf(stderr, nlsGetMsg(set, num, defText), letter);
    exit(kFailed);
}

// Anything above this is refused as above the maximum, whatever the row.
constexpr int64_t kCeiling = INT32_MAX;

// Reads a numeric option value: digits, then K/k (x 1024) or M/m (x 1048576).
int32_t readNumber(const FsOptionEntry& row, const char* text) {
    int64_t v = 0;
    bool over = false;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > kCeiling) {
            over = true;
            v = kCeiling;
        }
    }
    if (*p == 'K' || *p == 'k') {
        v <<= 10;
        ++p;
    } else if (*p == 'M' || *p == 'm') {
        v *= 1048576;
        ++p;
    }
    if (v > kCeiling) over = true;
    if (*p != '\0')
        failLetter(NLSMSG(14, 30, "qvcrfs: Incorrect characters in integer field for %c option\n"),
                   row.letter);
    if (over || v > row.maximum)
        failLetter(NLSMSG(14, 32, "qvcrfs: Value above maximum for %c option\n"), row.letter);
    if (v < row.minimum)
        failLetter(NLSMSG(14, 31, "qvcrfs: Value below minimum for %c option\n"), row.letter);
    return static_cast<int32_t>(v);
}

int32_t readWord(const FsOptionEntry& row, const char* text) {
    if (strcmp(row.keywords[0], "anystring") == 0) return 0;
    for (int i = 0; row.keywords[i] != nullptr; ++i)
        if (strcasecmp(text, row.keywords[i]) == 0) return i;
    failLetter(NLSMSG(14, 29, "qvcrfs: Incorrect value for %c flag\n"), row.letter);
}

// The I default for a given block size; -1 for a block size not offered.
int32_t indirectDefault(int32_t blockSize, bool smallBlocksOff) {
    switch (blockSize) {
        case 16384:
        case 65536:
        case 131072:
            return smallBlocksOff ? 4096 : 8192;
        case 262144:
        case 524288:
            return 16384;
        case 393216:
            return 24576;
        case 1048576:
        case 2097152:
        case 4194304:
        case 8388608:
        case 16777216:
            return 32768;
        default:
            return -1;
    }
}

bool offeredBlockSize(int32_t b) { return indirectDefault(b, false) > 0; }

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    nlsInit();
    if (argc < 3)
        fail(kFailed, NLSMSG(14, 23, "qvcrfs: Missing mandatory arguments on command line\n"));

    int refused;
    if (argv[1][0] == 'S')
        refused = kNotInS;
    else if (argv[1][0] == 'M')
        refused = kNotInM;
    else
        failWith(kFailed, NLSMSG(14, 60, "qvcrfs: Mode must be M or S: %s\n"), argv[1]);

    int64_t maxBlockSize = 0;
    {
        const char* p = argv[2];
        bool ok = *p != '\0';
        for (; ok && *p != '\0'; ++p) {
            if (*p < '0' || *p > '9' || (maxBlockSize = maxBlockSize * 10 + (*p - '0')) > kCeiling)
                ok = false;
        }
        if (!ok || maxBlockSize < 1)
            failWith(kFailed,
                     NLSMSG(14, 24, "qvcrfs: Filesystem size arg must be an integer: %s\n"),
                     argv[2]);
    }

    int32_t value[kRows];
    bool given[kRows];
    for (int i = 0; i < kRows; ++i) {
        value[i] = -1;
        given[i] = false;
    }

    for (int a = 3; a < argc; ++a) {
        const char* arg = argv[a];
        if (arg[0] != '-')
            failWith(kFailed, NLSMSG(14, 37, "qvcrfs: Option expected at %s\n"), arg);
        int row = -1;
        if (arg[1] != '\0') {
            for (int i = kRows - 1; i >= 0; --i) {
                if (FsOptionTable[i].letter == arg[1] && (FsOptionTable[i].flags & refused) == 0) {
                    row = i;
                    break;
                }
            }
        }
        if (row < 0) failWith(kBadOption, NLSMSG(14, 33, "qvcrfs: Incorrect option %s\n"), arg);
        if (given[row])
            failWith(kFailed, NLSMSG(14, 34, "qvcrfs: Option %s specified twice\n"), arg);
        const char* val = arg + 2;
        if (*val == '\0') val = (a + 1 < argc) ? argv[++a] : nullptr;
        if (val == nullptr || val[0] == '-')
            failWith(kBadOption, NLSMSG(14, 35, "qvcrfs: Missing argument after %s option\n"), arg);
        const FsOptionEntry& e = FsOptionTable[row];
        value[row] = (e.flags & kNumeric) ? readNumber(e, val) : readWord(e, val);
        given[row] = true;
    }

    const int rowB = rowOf('B'), rowF = rowOf('f'), rowI = rowOf('I'), rowU = rowOf('u');
    int32_t defaults[kRows];
    for (int i = 0; i < kRows; ++i) defaults[i] = FsOptionTable[i].deflt;
    if (given[rowB] && value[rowB] > 0) {
        value[rowF] = value[rowB] >> 5;
        given[rowF] = true;
        bool smallOff = given[rowU] && value[rowU] == 0;
        int32_t d = indirectDefault(value[rowB], smallOff);
        if (d < 0)
            fail(kFailed,
                 NLSMSG(14, 61, "qvcrfs: BlockSize must be 16K, 64K, 128K, 256K, 512K, or 1M\n"));
        defaults[rowI] = d;
    }
    for (int i = 0; i < kRows; ++i)
        if (!given[i]) value[i] = defaults[i];

    auto v = [&](char letter) { return value[rowOf(letter)]; };
    const int32_t B = v('B'), I = v('I'), l = v('l'), i = v('i');
    if (maxBlockSize < B) {
        fprintf(stderr,
                nlsGetMsg(14, 65,
                          "qvcrfs: The specified block size (%dK) exceeds the maximum\n"
                          "        allowed block size currently in effect (%dK).\n"
                          "        Either specify a smaller value for the -B parameter,\n"
                          "        or increase the maximum block size by issuing:\n"
                          "            qvchconfig maxblocksize=%dK\n"
                          "        and restarting the TARQ daemon\n"),
                B / 1024, static_cast<int>(maxBlockSize / 1024), B / 1024);
        return kFailed;
    }
    if (!offeredBlockSize(B))
        fail(kFailed,
             NLSMSG(14, 61, "qvcrfs: BlockSize must be 16K, 64K, 128K, 256K, 512K, or 1M\n"));
    if (I % 512 != 0 || I > B)
        fail(kFailed, NLSMSG(14, 39,
                             "qvcrfs: IndirectSize must be <= BlockSize and must be a multiple of "
                             "LogicalSectorSize (512)\n"));
    if (l % 512 != 0)
        fail(kFailed, NLSMSG(14, 56, "qvcrfs: LogicalSectorSize must be a multiple of 512\n"));
    if (i % l != 0)
        fail(kFailed,
             NLSMSG(14, 40, "qvcrfs: InodeSize must be multiple of LogicalSectorSize (512)\n"));
    if (i > B) fail(kFailed, NLSMSG(14, 41, "qvcrfs: InodeSize must be <= BlockSize\n"));
    if (v('m') > v('M'))
        fail(kFailed,
             NLSMSG(14, 43, "qvcrfs: DefaultMetadataReplicas must be <= MaxMetadataReplicas\n"));
    if (v('r') > v('R'))
        fail(kFailed, NLSMSG(14, 44, "qvcrfs: DefaultDataReplicas must be <= MaxDataReplicas\n"));
    if (v('f') % l != 0)
        fail(kFailed,
             NLSMSG(14, 57, "qvcrfs: Blocksize must be multiple of LogicalSectorSize * 32\n"));

    static const char* const kFirst[] = {"false", "trov", "automount"};
    static const char* const kSecond[] = {"nomtime", "mtime"};
    static const char* const kThird[] = {"disableQuota", "enableQuota"};
    static const char* const kFourth[] = {"atime", "noatime"};
    put("%s %s %s %s ", kFirst[v('A')], kSecond[v('E')], kThird[v('Q')], kFourth[v('S')]);
    for (int r = 0; r < kRows; ++r) {
        const FsOptionEntry& e = FsOptionTable[r];
        if ((e.flags & kHidden) || !((e.flags & kAlways) || given[r])) continue;
        if (e.flags & kNumeric)
            put(" -%c %d", e.letter, value[r]);
        else
            put(" -%c %s", e.letter, e.keywords[value[r]]);
    }
    put("\n");
    if (fflush(stdout) != 0 || ferror(stdout)) writeFailed(errno);
    if (fclose(stdout) != 0) writeFailed(errno);
    return 0;
}
