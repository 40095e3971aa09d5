// Without any configuration every directory is inside a file system rooted
// at its mount point, with the one data pool "system" sized by statvfs and
// the one fileset "root".
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "tarqTestWorld.h"

using namespace tarqtest;

namespace {

struct Setup {
    std::string dir;
    Setup() {
        ::unsetenv("TARQ_CONFIG");
        ::unsetenv("TARQ_JOURNAL");
        dir = makeScratch("zero");
        mkdirs(dir + "/sub");
        writeFile(dir + "/sub/file", 3000);
        writeFile(dir + "/top", 10);
    }
    ~Setup() { removeTree(dir); }
};
const Setup S;

}  // namespace

TEST(TarqZeroConfig, MountPointIsTheRoot) {
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path(S.dir.c_str());
    ASSERT_NE(h, nullptr) << std::strerror(errno);
    std::string root = tarq_get_pathname_from_fssnaphandle(h);
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(S.dir.compare(0, root.size(), root), 0) << root;
    struct stat a, b;
    ASSERT_EQ(::stat(root.c_str(), &a), 0);
    ASSERT_EQ(::stat(S.dir.c_str(), &b), 0);
    EXPECT_EQ(a.st_dev, b.st_dev);
    if (root != "/") {
        struct stat up;
        ASSERT_EQ(::stat((root + "/..").c_str(), &up), 0);
        EXPECT_NE(up.st_dev, a.st_dev);
    }
    tarq_free_fssnaphandle(h);
    errno = 0;
    EXPECT_EQ(tarq_get_fssnaphandle_by_name("fs1", nullptr), nullptr);
    EXPECT_EQ(errno, ENODEV);
    struct stat64 st;
    EXPECT_EQ(tarq_stat("/", &st), 0);
    EXPECT_EQ(tarq_stat(S.dir.c_str(), &st), 0);
}

TEST(TarqZeroConfig, OneSystemPoolFromStatvfs) {
    uint32_t first = 0;
    int count = 0;
    ASSERT_EQ(tarq_statfspool(S.dir.c_str(), &first, 0, &count, nullptr, 0), 0);
    ASSERT_EQ(count, 1);
    tarq_statfspool_t e;
    ASSERT_EQ(tarq_statfspool(S.dir.c_str(), &first, 0, &count, &e, sizeof e), 0);
    struct statvfs sv;
    ASSERT_EQ(::statvfs(S.dir.c_str(), &sv), 0);
    EXPECT_EQ(e.f_poolid, 0);
    EXPECT_EQ(e.f_flags & TARQ_POOL_DATA, static_cast<uint32_t>(TARQ_POOL_DATA));
    EXPECT_EQ(static_cast<unsigned long>(e.f_bsize), sv.f_frsize);
    EXPECT_EQ(e.f_blocks, sv.f_blocks);
    EXPECT_LE(e.f_bfree, e.f_blocks);
    char name[256];
    ASSERT_EQ(tarq_getpoolname(S.dir.c_str(), 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "system");
}

TEST(TarqZeroConfig, WalkScanAndMigrateWithoutSetUp) {
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path(S.dir.c_str());
    ASSERT_NE(h, nullptr);
    auto top = readDir(h, static_cast<uint32_t>(inoOf(S.dir)));
    ASSERT_TRUE(top.count("sub") && top.count("top"));
    auto sub = readDir(h, top["sub"].ino);
    ASSERT_TRUE(sub.count("file"));
    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    const tarq_iattr_t* r = nullptr;
    ASSERT_EQ(tarq_seek_inode(scan, sub["file"].ino), 0);
    ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ia_inode, sub["file"].ino);
    EXPECT_EQ(r->ia_gen, sub["file"].gen);
    EXPECT_EQ(+r->ia_size, 3000u);  // a copy: the field is only 4-byte aligned
    EXPECT_EQ(r->ia_poolid, 0u);
    char name[256];
    ASSERT_EQ(tarq_igetfilesetname(scan, r->ia_filesetid, name, sizeof name), 0);
    EXPECT_STREQ(name, "root");
    tarq_close_inodescan(scan);
    tarq_free_fssnaphandle(h);

    int err = 0;
    Request ok;
    ok.pool("system").restripe(4);
    EXPECT_EQ(fcntlOn(S.dir + "/sub/file", ok, &err), 0) << std::strerror(err);
    Request bad;
    bad.pool("gold");
    EXPECT_EQ(fcntlOn(S.dir + "/sub/file", bad, &err), -1);
    EXPECT_EQ(err, EINVAL);
    EXPECT_EQ(bad.poolReason(), 7);
}
