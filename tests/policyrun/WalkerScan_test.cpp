// The descriptors a walk or a scan may hold, and how they are shared out
// among its readers and its threads' inode scans.
#include "policyrun/WalkerScan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace {

// The process's soft limit of open descriptors set to `soft` while it
// lives (the hard limit is left, so it can be set back).
class SoftLimit {
  public:
    explicit SoftLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit rl = saved_;
        rl.rlim_cur = soft;
        ok_ = setrlimit(RLIMIT_NOFILE, &rl) == 0;
    }
    ~SoftLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok() const { return ok_; }

  private:
    struct rlimit saved_;
    bool ok_ = false;
};

TEST(DescriptorsForWalk, TheSoftLimitLessThoseOpenAndThoseKept) {
    const int before = descriptorsForWalk();
    {
        SoftLimit limit(200);
        ASSERT_TRUE(limit.ok());
        const int open200 = descriptorsForWalk();
        EXPECT_LE(open200, 200 - 3 - kDescriptorsKept);  // at least the standard three are open
        // Each descriptor opened counts, whatever its number.
        std::vector<int> fds;
        for (int i = 0; i < 5; i++) fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
        fds.push_back(fcntl(fds[0], F_DUPFD_CLOEXEC, 150));
        EXPECT_EQ(descriptorsForWalk(), open200 - 6);
        for (int fd : fds) close(fd);
        EXPECT_EQ(descriptorsForWalk(), open200);
    }
    {
        // Below what is open and kept: still 1.
        SoftLimit limit(20);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(descriptorsForWalk(), 1);
    }
    EXPECT_EQ(descriptorsForWalk(), before);
}

TEST(ShareDescriptors, ReadersAndScanDirectoriesFitTheDescriptors) {
    struct Case {
        const char* what;
        int descriptors, readers, readerHolds;
        bool readersScan;
        int others;
        int readers_;  // expected readers started
        unsigned dirs;
    };
    const Case cases[] = {
        // A walk of a visitor that reads attributes: each reader holds
        // its directory and has a scan; 8 evaluators have one each.
        {"walk, plenty", 10000, 24, 1, true, 8, 24, TARQ_ISCAN_DIRS_MAX},
        {"walk, fewer directories each", 200, 24, 1, true, 8, 24, 5},
        {"walk, one each just fits", 48 + 8, 24, 1, true, 8, 24, 1},
        {"walk, one short of one each", 48 + 7, 24, 1, true, 8, 23, 1},
        {"walk at -m 200 under 256", 217, 200, 1, true, 8, 104, 1},
        {"walk, no room at all", 1, 200, 1, true, 8, 1, 1},
        // A walk of a visitor that reads none: only the directories read.
        {"name walk, plenty", 300, 200, 1, false, 0, 200, TARQ_ISCAN_DIRS_MAX},
        {"name walk, short", 150, 200, 1, false, 0, 150, 1},
        // The inode scan: readers' scans, the evaluators' and the calling
        // thread's.
        {"scan, plenty", 10000, 200, 0, true, 9, 200, TARQ_ISCAN_DIRS_MAX},
        {"scan at -m 200 under 256", 217, 200, 0, true, 9, 200, 1},
        {"scan at -m 200 under 128", 89, 200, 0, true, 9, 80, 1},
        {"scan on the calling thread", 5, 0, 0, true, 1, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DescriptorShare s =
            shareDescriptors(c.descriptors, c.readers, c.readerHolds, c.readersScan, c.others);
        EXPECT_EQ(s.readers, c.readers_);
        EXPECT_EQ(s.scanDirs, c.dirs);
        // Whatever fits is within the descriptors.
        const long scans = (c.readersScan ? s.readers : 0) + c.others;
        if (c.descriptors >= c.readerHolds + (c.readersScan ? 1 : 0) + c.others) {
            EXPECT_LE(static_cast<long>(s.readers) * c.readerHolds + scans * s.scanDirs,
                      c.descriptors);
        }
    }
}

}  // namespace
