// The attribute routines of the visitors: KB_ALLOCATED, the attribute
// text, fetching an inode that vanished or was reused, and the times the
// evaluating visitor refuses to evaluate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "WalkTree.h"
#include "policyrun/DirWalk.h"
#include "policyrun/MTDR.h"
#include "policyrun/MigPolicyMTDR.h"
#include "policyrun/PDRMemory.h"
#include "policyrun/SharedSettings.h"

using namespace walktest;

namespace {
testing::Environment* const fsEnv = testing::AddGlobalTestEnvironment(new FsEnvironment);

struct Scan {
    Scan() {
        memset(&ctx, 0, sizeof ctx);
        ctx.fsHandle = tarq_get_fssnaphandle_by_path(fsRoot().c_str());
        ctx.iscan =
            ctx.fsHandle != nullptr ? tarq_open_inodescan(ctx.fsHandle, nullptr, nullptr) : nullptr;
    }
    ~Scan() {
        if (ctx.iscan != nullptr) tarq_close_inodescan(ctx.iscan);
        if (ctx.fsHandle != nullptr) tarq_free_fssnaphandle(ctx.fsHandle);
    }
    WalkerContext ctx;
};
}  // namespace

// KB_ALLOCATED as the rules see it and the attribute text shows it: half
// a KB counts as a whole one (file systems that allocate in 1 KB or more
// never report the odd counts).
TEST(kbAllocated, HalfKBBlocksCountAsAWholeKB) {
    tarq_iattr_t a;
    memset(&a, 0, sizeof a);
    const struct {
        uint64_t blocks;
        int64_t kb;
    } cases[] = {{0, 0}, {1, 1}, {2, 1},
                 {3, 2}, {8, 4}, {(uint64_t{1} << 40) + 1, (int64_t{1} << 39) + 1}};
    for (const auto& c : cases) {
        a.ia_blocks = c.blocks;
        EXPECT_EQ(kbAllocated(&a), c.kb) << c.blocks;
    }
}

TEST(formatAttributes, TextKBAndNamesThatCannotBeRead) {
    Scan s;
    ASSERT_NE(s.ctx.iscan, nullptr);
    tarq_iattr_t a;
    memset(&a, 0, sizeof a);
    a.ia_mtime = 86400 * 365;  // 1971-01-01
    a.ia_atime = 1700000000;
    a.ia_uid = 1000;
    a.ia_gid = 100;
    a.ia_size = 1234;
    a.ia_poolid = 0;
    a.ia_filesetid = 0;
    char buf[512];
    struct Case {
        uint64_t blocks;
        const char* kb;
    } cases[] = {{0, "0"}, {1, "1"}, {2, "1"}, {3, "2"}, {8, "4"}};
    for (const Case& c : cases) {
        a.ia_blocks = c.blocks;
        int n = formatAttributes(buf, sizeof buf, &s.ctx, &a);
        std::string want =
            std::string("1971-01-01@00:00:00 1000 100 1234 system 2023-11-14@22:13:20 ") + c.kb +
            " root";
        EXPECT_EQ(std::string(buf), want);
        EXPECT_EQ(n, static_cast<int>(want.size()));
    }
    // Unknown pool and fileset numbers: a message each, the number instead.
    a.ia_poolid = 7;
    a.ia_filesetid = 9;
    testing::internal::CaptureStderr();
    formatAttributes(buf, sizeof buf, &s.ctx, &a);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string(buf).find(" 1234 7 2023-"), std::string::npos) << buf;
    EXPECT_EQ(std::string(buf).substr(std::string(buf).size() - 2), " 9");
    EXPECT_EQ(err, std::string("Error on tarq_igetstoragepool(7): ") + strerror(ENOENT) + "\n" +
                       "Error on tarq_igetfilesetname(9): " + strerror(ENOENT) + "\n");
    // Cut to the buffer; nothing at all below 2 bytes.
    a.ia_poolid = 0;
    a.ia_filesetid = 0;
    char small[11];
    testing::internal::CaptureStderr();
    EXPECT_EQ(formatAttributes(small, sizeof small, &s.ctx, &a), 11);
    EXPECT_STREQ(small, "1971-01-01");
    strcpy(small, "untouched");
    EXPECT_EQ(formatAttributes(small, 1, &s.ctx, &a), 0);
    EXPECT_STREQ(small, "untouched");
    testing::internal::GetCapturedStderr();
}

// An inode that vanished or whose generation changed counts as skipped; it
// is reported only from -L 2 on.
TEST(fetchInode, VanishedOrReusedInodes) {
    std::string dir = fsRoot() + "/fetch";
    std::filesystem::create_directories(dir);
    writeFile(dir + "/f");
    Scan s;
    ASSERT_NE(s.ctx.iscan, nullptr);
    RecordingMTDR v(dir);
    s.ctx.visitor = &v;
    // The walk of the directory lets the library know its entries.
    prShared.threadCount = 1;
    ASSERT_EQ(dirInodeWalk(&v), 0);
    uint32_t ino = v.inodes["f"];
    uint32_t gen = v.generations["f"];
    const tarq_iattr_t* a = nullptr;
    uint32_t g = gen;
    ASSERT_EQ(fetchInode(&v, ino, g, "f", "fetch", &s.ctx, &a), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ia_inode, ino);
    EXPECT_EQ(+a->ia_size, 1u);  // a copy: the field is only 4-byte aligned

    for (unsigned report : {unsigned(REPORT_SUMMARY), unsigned(REPORT_SUMMARY | REPORT_VANISHED)}) {
        prShared.reportFlags = report;
        uint64_t before = v.skipped();
        g = gen + 1;  // reused inode: another generation
        testing::internal::CaptureStderr();
        EXPECT_EQ(fetchInode(&v, ino, g, "f", "fetch", &s.ctx, &a), ENOENT);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v.skipped(), before + 1);
        char hex[32];
        snprintf(hex, sizeof hex, "%x.%x", ino, gen + 1);
        if (report & REPORT_VANISHED) {
            EXPECT_EQ(err, std::string("Error on tarq_next_inode([fetch/f],") + hex +
                               "): " + strerror(ENOENT) + "\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
    prShared.reportFlags = REPORT_SUMMARY;
    std::filesystem::remove(dir + "/f");
    g = gen;
    EXPECT_EQ(fetchInode(&v, ino, g, "f", "fetch", &s.ctx, &a), ENOENT);
}

// A record whose modification or access time lies outside the years 1 to
// 9999 is not evaluated (a TIMESTAMP column cannot hold it): reported,
// counted as skipped, no decision. The records are given to the visitor as
// read ahead, so no file system has to keep such times.
TEST(MigPolicyMTDR, TimesOutsideTheYears1To9999AreNotEvaluated) {
    Settings settings(1, 0);
    std::string policy = fsRoot() + "/times.pol";
    writeFile(policy, "RULE 'all' DELETE\n");
    PoolMap pools;
    pools[fcString("system")] = PoolStats{1000, 10, true};
    PDRList list;
    PDRWriterVM writer(&list, true);
    MigPolicyMTDR v(fcString(fsRoot().c_str()), policy.c_str(), 0, &pools, false, false, 0,
                    &writer);
    ASSERT_EQ(v.init(), 0);
    Scan s;
    ASSERT_NE(s.ctx.iscan, nullptr);
    s.ctx.visitor = &v;
    const int64_t first = -62135596800;  // 0001-01-01@00:00:00
    const int64_t last = 253402300799;   // 9999-12-31@23:59:59
    const struct {
        int64_t mtime, atime;
        const char* column;  // nullptr: evaluated
    } cases[] = {
        {first, last, nullptr},
        {last + 1, 0, "MODIFICATION_TIME"},
        {first - 1, 0, "MODIFICATION_TIME"},
        {0, last + 1, "ACCESS_TIME"},
        {0, first - 1, "ACCESS_TIME"},
        {last + 1, first - 1, "MODIFICATION_TIME"},
    };
    uint32_t inode = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(inode);
        PrefetchedInode ahead;
        memset(&ahead, 0, sizeof ahead);
        ahead.inode = ++inode;
        ahead.found = true;
        ahead.rec.ia_inode = inode;
        ahead.rec.ia_gen = 5;
        ahead.rec.ia_mode = S_IFREG | 0644;
        ahead.rec.ia_size = 100;
        ahead.rec.ia_blocks = 8;
        ahead.rec.ia_mtime = c.mtime;
        ahead.rec.ia_atime = c.atime;
        s.ctx.ahead = &ahead;
        const size_t records = list.size();
        const uint64_t skipped = v.skipped();
        testing::internal::CaptureStderr();
        v.put(inode, 5, TARQ_DE_REG, "f", 0, 0, "d", &s.ctx);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.column == nullptr) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(list.size(), records + 1);
            EXPECT_EQ(v.skipped(), skipped);
        } else {
            EXPECT_EQ(err, "Error: file " + fsRoot() + "/d/f not evaluated: its " + c.column +
                               " is outside the years 1 to 9999\n");
            EXPECT_EQ(list.size(), records);
            EXPECT_EQ(v.skipped(), skipped + 1);
        }
    }
}
