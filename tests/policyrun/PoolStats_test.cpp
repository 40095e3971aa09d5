#include "policyrun/PoolStats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ChildRun.h"

// The library reads its configuration once per process: each case runs in
// a child of its own.
TEST(PoolStats, ReadsReportedPoolsAndKeepsOtherEntries) {
    TempDir dir;
    mkdir(dir.file("fs").c_str(), 0755);
    FILE* conf = fopen(dir.file("tarq.conf").c_str(), "w");
    fprintf(conf,
            "fs fs1 %s\n"
            "pool fs1 0 system data total=1000 used=899\n"
            "pool fs1 3 archive nodata total=4096 used=1024 bsize=4096\n"
            "pool fs1 9 odd data total=100 used=50\n"
            "fault poolname 9 EIO\n",
            dir.file("fs").c_str());
    fclose(conf);
    ChildResult r = runInChild([&] {
        setenv("TARQ_CONFIG", dir.file("tarq.conf").c_str(), 1);
        PoolMap pools;
        pools[fcString("system")] = PoolStats{5, 5, false};
        pools[fcString("stale")] = PoolStats{77, 7, true};
        if (getPoolStats(pools, dir.file("fs").c_str()) != 0) _exit(10);
        const PoolStats& s = pools[fcString("system")];
        if (s.totalKB != 1000 || s.usedKB != 899 || !s.dataPool) _exit(11);
        // 89.9%: truncated toward zero this is 89, not 90.
        if (static_cast<int>(poolOccupancy(s)) != 89) _exit(12);
        const PoolStats& a = pools[fcString("archive")];
        if (a.totalKB != 4096 || a.usedKB != 1024 || a.dataPool) _exit(13);
        // A pool whose name cannot be read is keyed by its number.
        if (pools.count(fcString("9")) != 1 || pools.count(fcString("odd")) != 0) _exit(14);
        // Entries the library does not report stay as they were.
        const PoolStats& st = pools[fcString("stale")];
        if (st.totalKB != 77 || st.usedKB != 7 || !st.dataPool) _exit(15);
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(PoolStats, FailureGivesTheLibraryErrorNumber) {
    TempDir dir;
    mkdir(dir.file("fs").c_str(), 0755);
    FILE* conf = fopen(dir.file("tarq.conf").c_str(), "w");
    fprintf(conf, "fs fs1 %s\nfault statfspool * EIO\n", dir.file("fs").c_str());
    fclose(conf);
    ChildResult r = runInChild([&] {
        setenv("TARQ_CONFIG", dir.file("tarq.conf").c_str(), 1);
        PoolMap pools;
        _exit(getPoolStats(pools, dir.file("fs").c_str()));
    });
    EXPECT_EQ(r.status, EIO);
}

TEST(PoolStats, TablePrintsDataPoolsInNameOrder) {
    PoolMap pools;
    pools[fcString("system")] = PoolStats{1000, 250, true};
    pools[fcString("empty")] = PoolStats{0, 0, true};
    pools[fcString("meta")] = PoolStats{100, 10, false};
    pools[fcString("Over")] = PoolStats{100, -20, true};  // a prediction may go below 0
    char buf[512] = {};
    FILE* f = fmemopen(buf, sizeof buf, "w");
    EXPECT_EQ(printPoolUtilization(pools, f), 0);
    fclose(f);
    EXPECT_STREQ(buf,
                 "Over\t-20\t100\t-20.000000%\n"
                 "empty\t0\t0\t0.000000%\n"
                 "system\t250\t1000\t25.000000%\n");
}
