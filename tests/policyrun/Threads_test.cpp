// How many threads compute at once: the processors of the affinity mask,
// no more than the CPU quota of the process's control group allows. The
// control group files are read under a root the test builds.
#include "policyrun/Threads.h"
#include "processorMask.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

int maskCount() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    sched_getaffinity(0, sizeof mask, &mask);
    return CPU_COUNT(&mask);
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A root holding /proc/self/cgroup, /proc/self/mountinfo and the control
// group file systems of a hybrid layout: the cpu controller on its own v1
// hierarchy and the unified v2 hierarchy, the process in /batch/job in both.
class QuotaRoot {
  public:
    QuotaRoot() {
        char dir[] = "/tmp/threads-test-XXXXXX";
        root_ = mkdtemp(dir);
        writeFile(root_ / "proc/self/cgroup",
                  "4:memory:/batch/job\n2:cpu,cpuacct:/batch/job\n0::/batch/job\n");
        writeFile(root_ / "proc/self/mountinfo",
                  "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                  "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup "
                  "rw,cpu,cpuacct\n"
                  "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
                  "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n");
        fs::create_directories(v1() / "batch/job");
        fs::create_directories(v2() / "batch/job");
    }
    ~QuotaRoot() { fs::remove_all(root_); }

    fs::path v1() const { return root_ / "sys/fs/cgroup/cpu,cpuacct"; }
    fs::path v2() const { return root_ / "sys/fs/cgroup/unified"; }
    std::string path() const { return root_.string(); }

  private:
    fs::path root_;
};

// Where a quota is written: v1's two files or v2's cpu.max, at the
// process's group, its parent or the hierarchy's root.
struct Quota {
    int version;
    const char* group;  // below the hierarchy's mount point
    const char* value;  // cpu.max's line, or "QUOTA PERIOD" for v1
};

struct QuotaCase {
    const char* what;
    std::vector<Quota> quotas;
    int mask;      // processors of the mask (0: the mask as it is)
    int expected;  // 0: the processors of the mask
};

void writeQuota(const QuotaRoot& root, const Quota& q) {
    if (q.version == 2) {
        writeFile(root.v2() / q.group / "cpu.max", std::string(q.value) + "\n");
        return;
    }
    std::string value = q.value;
    const size_t space = value.find(' ');
    writeFile(root.v1() / q.group / "cpu.cfs_quota_us", value.substr(0, space) + "\n");
    writeFile(root.v1() / q.group / "cpu.cfs_period_us", value.substr(space + 1) + "\n");
}

TEST(ComputingThreads, CountsTheControlGroupsCpuQuota) {
    const QuotaCase cases[] = {
        {"no quota", {}, 0, 0},
        {"v1 without a quota", {{1, "batch/job", "-1 100000"}}, 0, 0},
        {"v2 max", {{2, "batch/job", "max 100000"}}, 0, 0},
        {"v2 one and a half processors", {{2, "batch/job", "150000 100000"}}, 0, 2},
        {"v1 half a processor", {{1, "batch/job", "50000 100000"}}, 0, 1},
        {"a mask of 1 under a quota of 4", {{2, "batch/job", "400000 100000"}}, 1, 1},
        {"the parent's quota is the smaller",
         {{2, "batch/job", "400000 100000"}, {2, "batch", "200000 100000"}},
         0,
         2},
        {"v1's parent beneath v2's group",
         {{2, "batch/job", "300000 100000"}, {1, "batch", "100000 100000"}},
         0,
         1},
        {"a quota at the hierarchy's root", {{1, ".", "200000 50000"}}, 0, 4},
        {"a period of 0", {{2, "batch/job", "100000 0"}}, 0, 0},
        {"a line that is no quota", {{2, "batch/job", "half\n"}}, 0, 0},
    };
    for (const QuotaCase& c : cases) {
        SCOPED_TRACE(c.what);
        QuotaRoot root;
        for (const Quota& q : c.quotas) writeQuota(root, q);
        ProcessorMask mask(c.mask);
        const int processors = maskCount();
        const int expected = c.expected == 0 ? processors : std::min(c.expected, processors);
        EXPECT_EQ(computingThreads(1000, root.path().c_str()), expected);
        EXPECT_EQ(computingThreads(1, root.path().c_str()), 1);
    }
}

}  // namespace
