// addrmapper, run as built: the usage and open failures; the address
// arithmetic on a geometry stand-in preloaded into the program; a loop
// device, whose geometry query fails, for the -d record (against blockdev)
// and the refusal to compute without a partition start; and the address
// arithmetic on a block device that answers the geometry query, against the
// start sysfs gives for it (skipped when the machine has none).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::bin;
using admintest::Result;
using admintest::runProgram;

const char kUsage[] = "usage: addrmapper TarqDiskName {-p1 PhysAddr1 -p2 PhysAddr2} [-h]\n";

Result mapper(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {bin("addrmapper")};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, "", env);
}

// A command line (the disk first) and what it gives.
struct MapperCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void expectCases(const std::vector<MapperCase>& cases, const std::vector<std::string>& env = {}) {
    for (const MapperCase& c : cases) {
        Result r = mapper(c.args, env);
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[2];
    }
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

TEST(Addrmapper, UsageAndOpenErrors) {
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"sda", "-l"},
        {"sda", "-l", "5", "-p1", "3"},
        {"sda", "-p1", "3", "-l", "5"},
        {"sda", "-h", "-l", "5"},
        {"sda", "-l", "5", "-x"},
        {"sda", "-d", "-p1"},
    };
    for (const auto& args : usage) {
        Result r = mapper(args);
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 255);
    }
    Result r = mapper({"/nonexistent/disk", "-l", "5"});
    EXPECT_EQ(r.err, "addrmapper: Error opening the raw device /nonexistent/disk\n");
    EXPECT_EQ(r.status, ENOENT);
    r = mapper({"no-such-disk", "-p1", "1", "-p2", "2"});
    EXPECT_EQ(r.err, "addrmapper: Error opening the raw device /dev/no-such-disk\n");
    EXPECT_EQ(r.status, ENOENT);

    // A FIFO is no disk: refused at once (nobody writes it), never waited on.
    admintest::ScratchDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = runProgram({"/usr/bin/timeout", "10", bin("addrmapper"), fifo, "-l", "5"}, "");
    EXPECT_EQ(r.err, "addrmapper: Error opening the raw device " + fifo + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, EINVAL);
}

// The address arithmetic on a partition that starts at sector 63, as the
// geometry stand-in reports it: sums and differences that do not fit in 64
// bits are incorrect addresses, never wrapped numbers.
TEST(Addrmapper, ArithmeticOnAStandInGeometry) {
    const std::vector<std::string> env = {"LD_PRELOAD=" TARQ_GEOMETRY_SHIM,
                                          "TARQ_TEST_GEOMETRY=63,512,2048",
                                          "ASAN_OPTIONS=verify_asan_link_order=0"};
    const std::string record =
        "/dev/null:\n  63 blocks offset to start\n  512 bytes per block\n  2048 logical blocks\n";
    const std::string kMax = "9223372036854775807", kMin = "-9223372036854775808";
    const std::string d = "/dev/null";
    expectCases(
        {
            {{d, "-l", "100", "-d"}, "pvnum = 163\n", record, 0},
            {{d, "-l", "9223372036854775744"}, "pvnum = " + kMax + "\n", "", 0},
            {{d, "-l", kMax},
             "",
             "addrmapper: Incorrect disk address " + kMax + " specified\n",
             255},
            {{d, "-l", "9223372036854775745"},
             "",
             "addrmapper: Incorrect disk address 9223372036854775745 specified\n",
             255},
            {{d, "-p1", "70", "-p2", kMax}, "7-9223372036854775744\n", "", 0},
            {{d, "-p1", "-1", "-p2", "63"}, "0-0\n", "", 0},
            {{d, "-p1", "62", "-p2", "70"},
             "",
             "addrmapper: Incorrect disk address 62-70 specified\n",
             255},
            {{d, "-p1", kMin, "-p2", "100"},
             "",
             "addrmapper: Incorrect disk address " + kMin + "-100 specified\n",
             255},
            {{d, "-p1", "100", "-p2", kMin},
             "",
             "addrmapper: Incorrect disk address 100-" + kMin + " specified\n",
             255},
        },
        env);

    // Numbers beyond 64 bits are incorrect addresses, named as typed; a
    // later value of the same option replaces one.
    const std::string kHuge = "99999999999999999999", kAbove = "9223372036854775808";
    const std::string kBelow = "-9223372036854775809";
    const std::string bad = "addrmapper: Incorrect disk address ";
    expectCases(
        {
            {{d, "-l", kHuge}, "", bad + kHuge + " specified\n", 255},
            {{d, "-l", kAbove, "-d"}, "", record + bad + kAbove + " specified\n", 255},
            {{d, "-l", "-" + kHuge}, "", bad + "-" + kHuge + " specified\n", 255},
            {{d, "-p1", kHuge, "-p2", "100"}, "", bad + kHuge + "-100 specified\n", 255},
            {{d, "-p1", "70", "-p2", kAbove}, "", bad + "70-" + kAbove + " specified\n", 255},
            {{d, "-p1", kBelow, "-p2", "+0" + kHuge},
             "",
             bad + kBelow + "-+0" + kHuge + " specified\n",
             255},
            {{d, "-p1", "-1", "-p2", kBelow}, "", bad + "-1-" + kBelow + " specified\n", 255},
            {{d, "-l", kHuge, "-l", "5"}, "pvnum = 68\n", "", 0},
            {{d, "-p1", kHuge, "-p1", "64", "-p2", "65"}, "1-2\n", "", 0},
        },
        env);

    // A result that cannot be written is a failure.
    Result r = runProgram(
        {"/bin/sh", "-c", "exec \"$0\" /dev/null -l 1 >/dev/full", bin("addrmapper")}, "", env);
    EXPECT_EQ(r.err, "addrmapper: cannot write the output: No space left on device\n");
    EXPECT_EQ(r.status, 255);
    r = runProgram({"/bin/sh", "-c", "exec \"$0\" /dev/null -p1 64 -p2 65 >&-", bin("addrmapper")},
                   "", env);
    EXPECT_EQ(r.err, "addrmapper: cannot write the output: Bad file descriptor\n");
    EXPECT_EQ(r.status, 255);
}

// A loop device over a scratch file, detached at the end.
class LoopDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        image_ = dir_.write("disk.img", "");
        ASSERT_EQ(truncate(image_.c_str(), 8 << 20), 0);
        Result r = runProgram({"/bin/sh", "-c", "losetup -f --show " + image_});
        if (r.status != 0 || r.out.empty()) GTEST_SKIP() << "no loop device: " << r.err;
        device_ = trimmed(r.out);
    }
    void TearDown() override {
        if (!device_.empty()) runProgram({"/bin/sh", "-c", "losetup -d " + device_});
    }
    admintest::ScratchDir dir_;
    std::string image_, device_;
};

TEST_F(LoopDevice, RecordAndNoStartToComputeWith) {
    Result ss = runProgram({"/bin/sh", "-c", "blockdev --getss " + device_});
    Result sz = runProgram({"/bin/sh", "-c", "blockdev --getsz " + device_});
    ASSERT_EQ(ss.status, 0);
    ASSERT_EQ(sz.status, 0);
    const std::string record = device_ + ":\n  -1 blocks offset to start\n  " + trimmed(ss.out) +
                               " bytes per block\n  " + trimmed(sz.out) + " logical blocks\n";
    const std::string refused = "addrmapper: Cannot read the partition start of " + device_ + ": " +
                                strerror(ENOTTY) + "\n";

    Result r = mapper({device_, "-l", "100", "-d"});
    EXPECT_EQ(r.err, record + refused);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, ENOTTY);

    // By its name under /dev; -d after -p2 and its value is not looked at.
    std::string name = device_.substr(device_.rfind('/') + 1);
    r = mapper({name, "-p1", "10", "-p2", "20", "-d"});
    EXPECT_EQ(r.err, refused);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, ENOTTY);

    // Neither -l nor both addresses: the usage, after the record.
    r = mapper({device_, "-p1", "3", "-d"});
    EXPECT_EQ(r.err, record + kUsage);
    EXPECT_EQ(r.status, 255);
}

// The first block device whose geometry query answers, with the start sysfs
// gives for it (0 for a whole disk). Partitions are preferred.
bool deviceWithGeometry(std::string& path, long long& start) {
    DIR* d = opendir("/sys/class/block");
    if (d == nullptr) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name[0] == '.' || name.compare(0, 4, "loop") == 0 || name.compare(0, 3, "ram") == 0)
            continue;
        std::string dev = "/dev/" + name;
        int fd = open(dev.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        hd_geometry geo{};
        bool answers = ioctl(fd, HDIO_GETGEO, &geo) == 0;
        close(fd);
        if (!answers) continue;
        std::string sysStart = admintest::readFile("/sys/class/block/" + name + "/start");
        bool partition = !sysStart.empty();
        if (found && !partition) continue;
        path = dev;
        start = partition ? std::stoll(sysStart) : 0;
        found = true;
        if (partition) break;
    }
    closedir(d);
    return found;
}

TEST(Addrmapper, ArithmeticOnADeviceWithGeometry) {
    std::string dev;
    long long start = 0;
    if (!deviceWithGeometry(dev, start))
        GTEST_SKIP() << "no block device here answers the geometry query";
    SCOPED_TRACE(dev + " starting at " + std::to_string(start));
    const std::string s = std::to_string(start);
    expectCases({
        {{dev, "-l", "100"}, "pvnum = " + std::to_string(start + 100) + "\n", "", 0},
        {{dev, "-l", "7", "-l", "0"}, "pvnum = " + s + "\n", "", 0},
        {{dev, "-p1", std::to_string(start + 5), "-p2", std::to_string(start + 9)}, "5-9\n", "", 0},
        {{dev, "-p1", "-1", "-p2", std::to_string(start + 3)}, "0-3\n", "", 0},
        {{dev, "-p2", s, "-p1", "-1"}, "", kUsage, 255},  // the scan ends at -p2 and its value
        {{dev, "-p1", std::to_string(start - 2), "-p2", s},
         "",
         "addrmapper: Incorrect disk address " + std::to_string(start - 2) + "-" + s +
             " specified\n",
         255},
    });
    Result ss = runProgram({"/bin/sh", "-c", "blockdev --getss " + dev});
    Result sz = runProgram({"/bin/sh", "-c", "blockdev --getsz " + dev});
    Result r = mapper({dev, "-d", "-l", "1"});
    EXPECT_EQ(r.err, dev + ":\n  " + s + " blocks offset to start\n  " + trimmed(ss.out) +
                         " bytes per block\n  " + trimmed(sz.out) + " logical blocks\n");
    EXPECT_EQ(r.out, "pvnum = " + std::to_string(start + 1) + "\n");
}

}  // namespace
