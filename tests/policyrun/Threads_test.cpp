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
// hierarchy and the unified v2 hierarchy, the process in `group` (by
// default /batch/job) in both, the v2 hierarchy mounted at
// /sys/fs/cgroup/`v2Mount` (written as mountinfo escapes it: `v2Escaped`).
class QuotaRoot {
  public:
    explicit QuotaRoot(const std::string& group = "/batch/job",
                       const std::string& v2Mount = "unified",
                       const std::string& v2Escaped = "unified")
        : v2Mount_(v2Mount) {
        char dir[] = "/tmp/threads-test-XXXXXX";
        root_ = mkdtemp(dir);
        writeFile(root_ / "proc/self/cgroup",
                  "4:memory:" + group + "\n2:cpu,cpuacct:" + group + "\n0::" + group + "\n");
        writeFile(root_ / "proc/self/mountinfo",
                  "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                  "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup "
                  "rw,cpu,cpuacct\n"
                  "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
                  "41 31 0:38 / /sys/fs/cgroup/" +
                      v2Escaped + " rw,relatime - cgroup2 cgroup2 rw\n");
        fs::create_directories(v1() / group.substr(1));
        fs::create_directories(v2() / group.substr(1));
    }
    ~QuotaRoot() { fs::remove_all(root_); }

    fs::path v1() const { return root_ / "sys/fs/cgroup/cpu,cpuacct"; }
    fs::path v2() const { return root_ / "sys/fs/cgroup" / v2Mount_; }
    std::string path() const { return root_.string(); }

  private:
    std::string v2Mount_;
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
        {"an empty cpu.max", {{2, "batch/job", ""}}, 0, 0},
        {"a cpu.max of max alone", {{2, "batch/job", "max"}}, 0, 0},
        {"a quota with no period", {{2, "batch/job", "150000"}}, 0, 0},
        {"a v2 quota beyond 64 bits", {{2, "batch/job", "99999999999999999999 100000"}}, 0, 0},
        {"a v1 quota beyond 64 bits", {{1, "batch/job", "99999999999999999999 100000"}}, 0, 0},
        {"a period beyond 64 bits", {{2, "batch/job", "150000 99999999999999999999"}}, 0, 0},
        {"a quota far below its period", {{1, "batch/job", "1 1000000"}}, 0, 1},
        {"a v1 quota that is no number", {{1, "batch/job", "12abc 100000"}}, 0, 0},
        {"a v1 period that is no number", {{1, "batch/job", "150000 100000abc"}}, 0, 0},
        {"a v2 period that is no number", {{2, "batch/job", "150000 100000abc"}}, 0, 0},
        {"a v1 quota of -1 under a parent's",
         {{1, "batch/job", "-1 100000"}, {1, "batch", "300000 100000"}},
         0,
         3},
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

// The group's name and the hierarchy's mount point may hold any character
// but the line's end: blanks, colons and backslashes (which mountinfo
// writes escaped) lead to the same files.
TEST(ComputingThreads, ReadsTheGroupWhateverItsName) {
    struct Case {
        const char* what;
        const char* group;
        const char* v2Mount;
        const char* v2Escaped;
    };
    const Case cases[] = {
        {"plain", "/batch/job", "unified", "unified"},
        {"blanks in the group", "/batch job/a b", "unified", "unified"},
        {"a colon in the group", "/batch:1/job", "unified", "unified"},
        {"a blank in the mount point", "/batch/job", "uni fied", "uni\\040fied"},
        {"a backslash in the mount point", "/batch/job", "uni\\fied", "uni\\134fied"},
        {"a tab in the mount point", "/batch/job", "uni\tfied", "uni\\011fied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuotaRoot root(c.group, c.v2Mount, c.v2Escaped);
        const std::string group = std::string(c.group).substr(1);
        const std::string parent = group.substr(0, group.rfind('/'));
        writeQuota(root, {2, group.c_str(), "300000 100000"});
        writeQuota(root, {1, parent.c_str(), "200000 100000"});
        ProcessorMask mask(0);
        EXPECT_EQ(computingThreads(1000, root.path().c_str()), std::min(2, maskCount()));
        writeQuota(root, {1, parent.c_str(), "-1 100000"});
        EXPECT_EQ(computingThreads(1000, root.path().c_str()), std::min(3, maskCount()));
    }
}

}  // namespace
