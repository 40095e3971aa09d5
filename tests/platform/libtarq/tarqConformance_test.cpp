// Conformance of libtarq with a configuration: two file systems with pools
// and filesets, a journal, and injected faults. Every test runs in its own
// process (CTest), so each sees a fresh library and fresh fault counters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "tarqTestWorld.h"

using namespace tarqtest;

namespace {

struct World {
    std::string top, fs1, fs2, fs3, outside, journal, config;

    World() {
        top = makeScratch("conf");
        fs1 = top + "/fs1";
        fs2 = top + "/fs2";
        fs3 = top + "/fs3";  // no injected faults: whole scans
        outside = top + "/outside";
        journal = top + "/journal";
        config = top + "/tarq.conf";
        for (const char* d :
             {"/fs1", "/fs1/d", "/fs1/d/s", "/fs1/proj", "/fs1/proj/sub", "/fs1/faults",
              "/fs1/faults/gone", "/fs1/faults/notdir", "/fs1/faults/stale", "/fs1/faults/eio",
              "/fs1/faults/gen", "/fs1/faults/nogen", "/fs2", "/fs2/x", "/fs3", "/fs3/d",
              "/fs3/d/s", "/outside"})
            mkdirs(top + d);
        writeFile(fs1 + "/d/f", 5000);
        writeFile(fs1 + "/d/s/inner", 10);
        if (::symlink("f", (fs1 + "/d/l").c_str()) != 0) std::abort();
        if (::mkfifo((fs1 + "/d/p").c_str(), 0644) != 0) std::abort();
        writeFile(fs1 + "/proj/sub/pf", 100);
        writeFile(fs1 + "/plain", 100);
        // Files of two links: both in projects, and across its junction.
        writeFile(fs1 + "/proj/sub/two", 10);
        if (::link((fs1 + "/proj/sub/two").c_str(), (fs1 + "/proj/two-b").c_str()) != 0)
            std::abort();
        writeFile(fs1 + "/cross", 10);
        if (::link((fs1 + "/cross").c_str(), (fs1 + "/proj/cross-b").c_str()) != 0) std::abort();
        for (const char* f : {"a", "b", "c", "d"}) writeFile(fs1 + "/faults/eio/" + f, 1);
        writeFile(fs1 + "/faults/gen/g", 1);
        writeFile(fs1 + "/faults/nogen/n", 1);
        for (const char* f : {"f_stale", "f_gen", "f_nogen", "f_eio", "f_seek", "r5", "r12", "r13",
                              "r17", "r18", "once"})
            writeFile(fs1 + "/faults/" + f, 4096);
        writeFile(fs2 + "/x/big", 64 * 1024);
        writeFile(fs2 + "/x/small", 1024);
        setState(fs2 + "/x/small", "pool=5");
        if (::link((fs2 + "/x/small").c_str(), (fs2 + "/x/small-link").c_str()) != 0) std::abort();
        writeFile(fs3 + "/d/f", 5000);
        writeFile(fs3 + "/d/s/inner", 10);
        if (::symlink("f", (fs3 + "/d/l").c_str()) != 0) std::abort();
        if (::mkfifo((fs3 + "/d/p").c_str(), 0644) != 0) std::abort();
        if (::link((fs3 + "/d/f").c_str(), (fs3 + "/d/s/f-link").c_str()) != 0) std::abort();
        writeFile(fs3 + "/plain", 100);
        writeFile(outside + "/o", 10);

        std::string c;
        c += "# two file systems\n";
        c += "fs fs1 " + fs1 + "\n";
        c += "pool fs1 0 system data total=100000 used=1000\n";
        c += "pool fs1 1 gold data total=1000 used=200 bsize=4096   # comment\n";
        c += "pool fs1 2 single data total=50000 used=0 maxrepl=1\n";
        c += "pool fs1 3 meta nodata total=64\n";
        c += "pool fs1 4 tiny data total=8 used=8\n";
        c += "pool fs1 6 small512 data total=1000 used=100 bsize=512\n";
        c += "fileset fs1 0 root .\n";
        c += "fileset fs1 7 projects proj\n";
        c += "\n";
        c += "fs /dev/fs2 " + fs2 + "\n";
        c += "pool /dev/fs2 0 system data total=100000 base=100\n";
        c += "pool /dev/fs2 5 cold data total=100000 base=0\n";
        c += "fs fs3 " + fs3 + "\n";
        std::string f = fs1 + "/faults";
        c += "fault iopen " + f + "/gone ENOENT\n";
        c += "fault iopen " + f + "/notdir ENOTDIR\n";
        c += "fault iopen " + f + "/stale ESTALE\n";
        c += "fault ireaddir " + f + "/eio EIO after=3 count=1\n";
        c += "fault ireaddir " + f + "/gen generation\n";
        c += "fault next " + f + "/f_stale ESTALE\n";
        c += "fault next " + f + "/f_gen generation\n";
        c += "fault ireaddir " + f + "/nogen nogeneration\n";
        c += "fault next " + f + "/f_nogen nogeneration\n";
        c += "fault stat " + f + "/f_eio EIO\n";
        c += "fault seek " + std::to_string(inoOf(f + "/f_seek")) + " ESTALE\n";
        c += "fault handle " + f + " ESTALE\n";
        c += "fault statfspool " + f + " EIO\n";
        c += "fault poolname 4 EIO\n";
        c += "fault igetstoragepool 3 EIO\n";
        c += "fault fcntl " + f + "/r5 reason=5 hint=replication\n";
        c += "fault fcntl " + f + "/r12 reason=12 hint=pool\n";
        c += "fault fcntl " + f + "/r13 reason=13\n";
        c += "fault fcntl " + f + "/r17 reason=17,3,4 hint=restripe\n";
        c += "fault fcntl " + f + "/r18 reason=18 hint=restripe\n";
        c += "fault fcntl " + f + "/f_eio EIO\n";
        c += "fault fcntl " + f + "/once EIO count=1\n";
        writeText(config, c);
        ::setenv("TARQ_CONFIG", config.c_str(), 1);
        ::setenv("TARQ_JOURNAL", journal.c_str(), 1);
    }
    ~World() { removeTree(top); }
};

World& world() {
    static World w;
    return w;
}
const World& W = world();  // built before main: the library reads the configuration once

tarq_fssnap_handle_t* fs1Handle() {
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_name("fs1", nullptr);
    if (!h) ADD_FAILURE() << "no handle for fs1: " << std::strerror(errno);
    return h;
}

std::vector<std::string> journalLines() {
    std::vector<std::string> out;
    std::istringstream in(readText(W.journal));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool has(const std::string& line, const std::string& token) {
    return (" " + line + " ").find(" " + token + " ") != std::string::npos;
}

// The attribute record of the file at path, through a fresh scan.
bool recordOf(tarq_fssnap_handle_t* h, const std::string& path, tarq_iattr_t* out) {
    tarq_iscan_t* s = tarq_open_inodescan(h, nullptr, nullptr);
    if (!s) return false;
    uint32_t ino = static_cast<uint32_t>(inoOf(path));
    const tarq_iattr_t* r = nullptr;
    bool ok =
        tarq_seek_inode(s, ino) == 0 && tarq_next_inode(s, 0, &r) == 0 && r && r->ia_inode == ino;
    if (ok) *out = *r;
    tarq_close_inodescan(s);
    return ok;
}

}  // namespace

TEST(TarqHandle, DeviceNamesPathsAndSnapshots) {
    struct Case {
        const char* name;
        const std::string* root;
    } cases[] = {{"fs1", &W.fs1}, {"/dev/fs1", &W.fs1}, {"fs2", &W.fs2}, {"/dev/fs2", &W.fs2}};
    for (const Case& c : cases) {
        tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_name(c.name, nullptr);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(std::string(tarq_get_pathname_from_fssnaphandle(h)), *c.root) << c.name;
        tarq_free_fssnaphandle(h);
    }
    errno = 0;
    EXPECT_EQ(tarq_get_fssnaphandle_by_name("fs9", nullptr), nullptr);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(tarq_get_fssnaphandle_by_name("fs1", "snap1"), nullptr);
    // A directory is not a device name, even inside a file system.
    EXPECT_EQ(tarq_get_fssnaphandle_by_name(W.fs1.c_str(), nullptr), nullptr);

    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path((W.fs1 + "/d/s").c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(tarq_get_pathname_from_fssnaphandle(h)), W.fs1);
    tarq_free_fssnaphandle(h);
    h = tarq_get_fssnaphandle_by_path((W.fs2 + "/x/../x").c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(tarq_get_pathname_from_fssnaphandle(h)), W.fs2);
    tarq_free_fssnaphandle(h);
    errno = 0;
    EXPECT_EQ(tarq_get_fssnaphandle_by_path(W.outside.c_str()), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(TarqStat, InsideOutsideAndMissing) {
    struct stat64 st;
    ASSERT_EQ(tarq_stat((W.fs1 + "/d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(static_cast<uint64_t>(st.st_ino), inoOf(W.fs1 + "/d"));
    ASSERT_EQ(tarq_stat((W.fs1 + "/d/l").c_str(), &st), 0);  // follows the link
    EXPECT_TRUE(S_ISREG(st.st_mode));
    errno = 0;
    EXPECT_EQ(tarq_stat((W.outside + "/o").c_str(), &st), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(tarq_stat((W.fs1 + "/nothing").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(TarqDir, EntryTypesInodesAndGenerationsAgreeWithTheScan) {
    tarq_fssnap_handle_t* h = fs1Handle();
    ASSERT_NE(h, nullptr);
    // From the root down, as a walk does.
    auto root = readDir(h, static_cast<uint32_t>(inoOf(W.fs1)));
    ASSERT_TRUE(root.count("d"));
    EXPECT_EQ(root["d"].type, TARQ_DE_DIR);
    EXPECT_EQ(root["."].type, TARQ_DE_DIR);
    EXPECT_EQ(root[".."].type, TARQ_DE_DIR);
    int rc = 0, err = 0;
    auto d = readDir(h, root["d"].ino, &rc, &err);
    ASSERT_EQ(rc, 0) << std::strerror(err);
    std::set<std::string> names;
    for (auto& kv : d) names.insert(kv.first);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "f", "s", "l", "p"}));
    struct Want {
        const char* name;
        uint16_t type;
    } want[] = {{"f", TARQ_DE_REG}, {"s", TARQ_DE_DIR}, {"l", TARQ_DE_LNK}, {"p", TARQ_DE_FIFO}};
    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    ASSERT_NE(scan, nullptr);
    int nonZeroGen = 0;
    for (const Want& w : want) {
        const Entry& e = d[w.name];
        EXPECT_EQ(e.type, w.type) << w.name;
        EXPECT_EQ(e.ino, inoOf(W.fs1 + "/d/" + w.name)) << w.name;
        const tarq_iattr_t* r = nullptr;
        ASSERT_EQ(tarq_seek_inode(scan, e.ino), 0);
        ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
        ASSERT_NE(r, nullptr) << w.name;
        EXPECT_EQ(r->ia_inode, e.ino) << w.name;
        EXPECT_EQ(r->ia_gen, e.gen) << w.name;
        nonZeroGen += e.gen != 0;
        struct stat st;
        ::lstat((W.fs1 + "/d/" + w.name).c_str(), &st);
        EXPECT_EQ(r->ia_mode, st.st_mode);
        EXPECT_EQ(+r->ia_size, static_cast<uint64_t>(st.st_size));
        EXPECT_EQ(+r->ia_blocks, static_cast<uint64_t>(st.st_blocks));
        EXPECT_EQ(+r->ia_mtime, st.st_mtim.tv_sec);
        EXPECT_EQ(+r->ia_atime, st.st_atim.tv_sec);
        EXPECT_EQ(r->ia_uid, st.st_uid);
        EXPECT_EQ(r->ia_poolid, 0u);
        EXPECT_EQ(r->ia_filesetid, 0u);
    }
    EXPECT_GT(nonZeroGen, 0) << "the file system's handles carry generations";
    tarq_close_inodescan(scan);
    tarq_free_fssnaphandle(h);
}

TEST(TarqDir, WalkStartsAtAHandlesPathAndUnknownInodesFail) {
    // A handle by path makes its directory known: a walk of a subtree can
    // start there.
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path((W.fs1 + "/d/s").c_str());
    ASSERT_NE(h, nullptr);
    int rc = 0;
    auto s = readDir(h, static_cast<uint32_t>(inoOf(W.fs1 + "/d/s")), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(s.count("inner"));
    errno = 0;
    EXPECT_EQ(tarq_iopen(h, static_cast<uint32_t>(inoOf(W.fs1 + "/proj")), 0, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(tarq_iopen(h, static_cast<uint32_t>(inoOf(W.fs1 + "/d/s")), 1, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(errno, EINVAL);
    tarq_free_fssnaphandle(h);
}

TEST(TarqDir, DirectoryThatVanishedOrWasReplaced) {
    tarq_fssnap_handle_t* h = fs1Handle();
    auto root = readDir(h, static_cast<uint32_t>(inoOf(W.fs1)));
    auto d = readDir(h, root["d"].ino);
    uint32_t sIno = d["s"].ino;
    // Replaced by a file of the same name: no longer a directory.
    ASSERT_EQ(::rename((W.fs1 + "/d/s").c_str(), (W.top + "/s-away").c_str()), 0);
    writeFile(W.fs1 + "/d/s", 1);
    errno = 0;
    EXPECT_EQ(tarq_iopen(h, sIno, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(errno, ENOTDIR);
    // Replaced by another directory (another inode): gone.
    ::unlink((W.fs1 + "/d/s").c_str());
    mkdirs(W.fs1 + "/d/s");
    errno = 0;
    EXPECT_EQ(tarq_iopen(h, sIno, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // A symbolic link in its place is not followed.
    ::rmdir((W.fs1 + "/d/s").c_str());
    ASSERT_EQ(::symlink(W.outside.c_str(), (W.fs1 + "/d/s").c_str()), 0);
    errno = 0;
    EXPECT_EQ(tarq_iopen(h, sIno, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(errno, ENOTDIR);
    tarq_free_fssnaphandle(h);
}

TEST(TarqScan, SeekNextAfterDeleteAndReplace) {
    tarq_fssnap_handle_t* h = fs1Handle();
    auto root = readDir(h, static_cast<uint32_t>(inoOf(W.fs1)));
    auto d = readDir(h, root["d"].ino);
    Entry f = d["f"];
    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    const tarq_iattr_t* r = nullptr;

    // Deleted: the scan goes on with the next inode that the directory
    // reads have met (or ends when there is none), never f.
    std::set<uint32_t> met{static_cast<uint32_t>(inoOf(W.fs1))};
    for (const auto* dir : {&root, &d})
        for (const auto& kv : *dir)
            if (kv.first != "." && kv.first != ".." && kv.first != "f") met.insert(kv.second.ino);
    auto later = met.upper_bound(f.ino);
    ASSERT_EQ(::unlink((W.fs1 + "/d/f").c_str()), 0);
    ASSERT_EQ(tarq_seek_inode(scan, f.ino), 0);
    ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
    if (later == met.end()) {
        EXPECT_EQ(r, nullptr);
    } else {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ia_inode, *later);
    }

    // Replaced under the same name: never f's inode with f's generation.
    writeFile(W.fs1 + "/d/f", 10);
    auto again = readDir(h, root["d"].ino);
    ASSERT_EQ(tarq_seek_inode(scan, f.ino), 0);
    ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
    if (r) {
        EXPECT_FALSE(r->ia_inode == f.ino && r->ia_gen == f.gen);
    }
    // The new file is found under its own inode with its directory's generation.
    ASSERT_EQ(tarq_seek_inode(scan, again["f"].ino), 0);
    ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ia_inode, again["f"].ino);
    EXPECT_EQ(r->ia_gen, again["f"].gen);

    // Renamed away out of its known place: not found there any more.
    uint32_t pIno = d["p"].ino;
    ASSERT_EQ(::rename((W.fs1 + "/d/p").c_str(), (W.fs1 + "/d/s/p2").c_str()), 0);
    ASSERT_EQ(tarq_seek_inode(scan, pIno), 0);
    ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
    if (r) {
        EXPECT_NE(r->ia_inode, pIno);
    }
    tarq_close_inodescan(scan);
    tarq_free_fssnaphandle(h);
}

TEST(TarqScan, WholeScanInInodeOrderWithBound) {
    // No directory read yet: the scan covers the whole file system. It is
    // fs3, which has no injected faults: where a faulty file of fs1 falls in
    // inode order is the allocator's choice (a later file may take a number
    // that another process has just freed, a directory may go to another
    // block group), so a scan of fs1 would fail at a place of its choosing.
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_name("fs3", nullptr);
    ASSERT_NE(h, nullptr) << std::strerror(errno);
    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    ASSERT_NE(scan, nullptr);
    std::vector<uint32_t> seen;
    const tarq_iattr_t* r = nullptr;
    int rc;
    while ((rc = tarq_next_inode(scan, 0, &r)) == 0 && r) seen.push_back(r->ia_inode);
    EXPECT_EQ(rc, 0) << std::strerror(errno);
    std::set<uint32_t> want;
    // d/s/f-link is d/f under a second name: one inode, met once.
    std::vector<std::string> all = {"",           "/d",   "/d/f", "/d/s",
                                    "/d/s/inner", "/d/l", "/d/p", "/plain"};
    for (const std::string& p : all) want.insert(static_cast<uint32_t>(inoOf(W.fs3 + p)));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.size(), want.size());
    for (uint32_t ino : want) EXPECT_TRUE(std::count(seen.begin(), seen.end(), ino) == 1) << ino;
    ASSERT_GE(seen.size(), 3u);
    // A bound stops before it.
    uint32_t bound = seen[seen.size() / 2];
    ASSERT_EQ(tarq_seek_inode(scan, 0), 0);
    size_t below = 0;
    while ((rc = tarq_next_inode(scan, bound, &r)) == 0 && r) {
        EXPECT_LT(r->ia_inode, bound);
        ++below;
    }
    EXPECT_EQ(rc, 0) << std::strerror(errno);
    EXPECT_EQ(below, seen.size() / 2);
    tarq_close_inodescan(scan);
    tarq_free_fssnaphandle(h);
}

// Descriptors open in the process now.
int openDescriptors() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        n += !e.path().empty();
    return n - 1;  // the iterator's own
}

TEST(TarqScan, DirectoriesKeptOpenAreAsManyAsSet) {
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_name("fs3", nullptr);
    ASSERT_NE(h, nullptr) << std::strerror(errno);
    // Every record of fs3 (its files lie in three directories) with `dirs`
    // directories kept open: the inodes, and in *most the descriptors the
    // scan held at once.
    auto scanAll = [&](unsigned dirs, int* most) {
        std::vector<uint32_t> seen;
        tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
        EXPECT_NE(scan, nullptr);
        if (scan == nullptr) return seen;
        EXPECT_EQ(tarq_set_inodescan_dirs(scan, dirs), 0);
        const int before = openDescriptors();
        *most = 0;
        const tarq_iattr_t* r = nullptr;
        while (tarq_next_inode(scan, 0, &r) == 0 && r) {
            seen.push_back(r->ia_inode);
            *most = std::max(*most, openDescriptors() - before);
        }
        tarq_close_inodescan(scan);
        return seen;
    };
    int mostOne = 0, mostAll = 0;
    std::vector<uint32_t> one = scanAll(1, &mostOne);
    std::vector<uint32_t> all = scanAll(TARQ_ISCAN_DIRS_MAX, &mostAll);
    EXPECT_EQ(one, all);
    EXPECT_EQ(all.size(), 8u);
    EXPECT_EQ(mostOne, 1);
    EXPECT_EQ(mostAll, 3);  // the top, d and d/s
    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    ASSERT_NE(scan, nullptr);
    for (unsigned bad : {0u, TARQ_ISCAN_DIRS_MAX + 1u}) {
        errno = 0;
        EXPECT_EQ(tarq_set_inodescan_dirs(scan, bad), -1) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
    EXPECT_EQ(tarq_set_inodescan_dirs(nullptr, 1), -1);
    tarq_close_inodescan(scan);
    tarq_free_fssnaphandle(h);
}

TEST(TarqScan, PoolFilesetAndFlagsFromTheStateAttribute) {
    setState(W.fs1 + "/plain", "pool=1 data=2 meta=2 flags=1100");
    tarq_fssnap_handle_t* h = fs1Handle();
    tarq_iattr_t r;
    ASSERT_TRUE(recordOf(h, W.fs1 + "/plain", &r));
    EXPECT_EQ(r.ia_poolid, 1u);
    EXPECT_EQ(r.ia_flags, TARQ_IAFLAG_ILLPLACED | TARQ_IAFLAG_ILLREPLICATED |
                              TARQ_IAFLAG_DATAREPLICATED | TARQ_IAFLAG_METAREPLICATED);
    EXPECT_EQ(r.ia_datareplicas, 2);
    // Set by hand: another pool, nothing else.
    setState(W.fs1 + "/plain", "pool=2");
    ASSERT_TRUE(recordOf(h, W.fs1 + "/plain", &r));
    EXPECT_EQ(r.ia_poolid, 2u);
    EXPECT_EQ(r.ia_flags, 0);
    // Files below a junction belong to its fileset.
    auto root = readDir(h, static_cast<uint32_t>(inoOf(W.fs1)));
    auto proj = readDir(h, root["proj"].ino);
    readDir(h, proj["sub"].ino);
    ASSERT_TRUE(recordOf(h, W.fs1 + "/proj/sub/pf", &r));
    EXPECT_EQ(r.ia_filesetid, 7u);
    ASSERT_TRUE(recordOf(h, W.fs1 + "/proj", &r));
    EXPECT_EQ(r.ia_filesetid, 7u);
    // Directories carry the attribute too, the root included.
    for (const std::string& dir : {W.fs1 + "/proj", W.fs1}) {
        setState(dir, "pool=1");
        ASSERT_TRUE(recordOf(h, dir, &r)) << dir;
        EXPECT_EQ(r.ia_poolid, 1u) << dir;
        ASSERT_EQ(::lremovexattr(dir.c_str(), "user.tarq"), 0) << dir;
        ASSERT_TRUE(recordOf(h, dir, &r)) << dir;
        EXPECT_EQ(r.ia_poolid, 0u) << dir;
    }

    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    char name[256];
    ASSERT_EQ(tarq_igetstoragepool(scan, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "gold");
    ASSERT_EQ(tarq_igetfilesetname(scan, 7, name, sizeof name), 0);
    EXPECT_STREQ(name, "projects");
    ASSERT_EQ(tarq_igetfilesetname(scan, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "root");
    errno = 0;
    EXPECT_EQ(tarq_igetstoragepool(scan, 9, name, sizeof name), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(tarq_igetfilesetname(scan, 9, name, sizeof name), -1);
    EXPECT_EQ(tarq_igetstoragepool(scan, 1, name, 4), -1);  // "gold" needs 5 bytes
    EXPECT_EQ(errno, ERANGE);
    tarq_close_inodescan(scan);
    tarq_free_fssnaphandle(h);
}

// A file of several links is in the fileset its links lie in, the lowest
// id when they lie in several, whichever link the library has met: it
// knows them all before it gives the file's first record.
TEST(TarqScan, FilesetOfAFileOfSeveralLinks) {
    struct Case {
        const char* path;
        uint32_t fileset;
    };
    for (const Case& c : {Case{"/proj/sub/two", 7}, Case{"/proj/two-b", 7}, Case{"/cross", 0},
                          Case{"/proj/cross-b", 0}}) {
        SCOPED_TRACE(c.path);
        // A handle made from the path: the library has met this link only.
        std::string path = W.fs1 + c.path;
        tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path(path.c_str());
        ASSERT_NE(h, nullptr);
        tarq_iattr_t r;
        ASSERT_TRUE(recordOf(h, path, &r));
        EXPECT_EQ(r.ia_filesetid, c.fileset);
        tarq_free_fssnaphandle(h);
    }
}

TEST(TarqPools, TwoCallStatisticsProtocol) {
    const char* path = W.fs1.c_str();
    uint32_t poolId = 0;
    int count = -1;
    ASSERT_EQ(tarq_statfspool(path, &poolId, 0, &count, nullptr, 0), 0);
    ASSERT_EQ(count, 6);
    std::vector<tarq_statfspool_t> buf(static_cast<size_t>(count));
    errno = 0;
    EXPECT_EQ(tarq_statfspool(path, &poolId, 0, &count, buf.data(), 5 * 88), -1);
    EXPECT_EQ(errno, ENOSPC);
    ASSERT_EQ(tarq_statfspool(path, &poolId, 0, &count, buf.data(), count * 88), 0);
    struct Want {
        int32_t id;
        uint64_t totalKB, usedKB;
        int32_t bsize;
        bool data;
        const char* name;
    } want[] = {{0, 100000, 1000, 1024, true, "system"}, {1, 1000, 200, 4096, true, "gold"},
                {2, 50000, 0, 1024, true, "single"},     {3, 64, 0, 1024, false, "meta"},
                {4, 8, 8, 1024, true, "tiny"},           {6, 1000, 100, 512, true, "small512"}};
    for (size_t i = 0; i < 6; ++i) {
        const tarq_statfspool_t& e = buf[i];
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(&e);
        int32_t id, bsize;
        uint64_t total, free;
        uint32_t flags;
        std::memcpy(&total, raw + 0, 8);
        std::memcpy(&free, raw + 8, 8);
        std::memcpy(&bsize, raw + 40, 4);
        std::memcpy(&id, raw + 48, 4);
        std::memcpy(&flags, raw + 56, 4);
        EXPECT_EQ(id, want[i].id);
        EXPECT_EQ(bsize, want[i].bsize);
        EXPECT_EQ(total * static_cast<uint64_t>(bsize) / 1024, want[i].totalKB) << want[i].name;
        EXPECT_EQ((total - free) * static_cast<uint64_t>(bsize) / 1024, want[i].usedKB)
            << want[i].name;
        EXPECT_EQ(flags & 1u, want[i].data ? 1u : 0u);
        char name[256];
        if (id == 4) {
            EXPECT_EQ(tarq_getpoolname(path, 4, name, sizeof name), -1);  // injected
            EXPECT_EQ(errno, EIO);
        } else {
            ASSERT_EQ(tarq_getpoolname(path, static_cast<uint32_t>(id), name, sizeof name), 0);
            EXPECT_STREQ(name, want[i].name);
        }
    }
    poolId = 3;  // from pool 3 on
    ASSERT_EQ(tarq_statfspool(path, &poolId, 0, &count, nullptr, 0), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(tarq_statfspool(path, &poolId, 1, &count, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(tarq_statfspool(W.outside.c_str(), &poolId, 0, &count, nullptr, 0), -1);
    char name[256];
    EXPECT_EQ(tarq_getpoolname(path, 5, name, sizeof name), -1);
    EXPECT_EQ(errno, ENOENT);
}

namespace {

int64_t usedKB(const std::string& path, int32_t poolId) {
    uint32_t first = 0;
    int count = 0;
    if (tarq_statfspool(path.c_str(), &first, 0, &count, nullptr, 0) != 0) return -1;
    std::vector<tarq_statfspool_t> buf(static_cast<size_t>(count));
    if (tarq_statfspool(path.c_str(), &first, 0, &count, buf.data(), count * 88) != 0) return -1;
    for (const auto& e : buf)
        if (e.f_poolid == poolId)
            return static_cast<int64_t>((e.f_blocks - e.f_bfree) * e.f_bsize / 1024);
    return -1;
}

int64_t kbOf(const std::string& path) {
    struct stat st;
    ::stat(path.c_str(), &st);
    return (st.st_blocks + 1) / 2;
}

}  // namespace

TEST(TarqPools, BaseFiguresFollowTheFilesAndOwnMigrations) {
    // The hard-linked file counts once.
    int64_t big = kbOf(W.fs2 + "/x/big"), small = kbOf(W.fs2 + "/x/small");
    ASSERT_GT(big, 0);
    EXPECT_EQ(usedKB(W.fs2, 0), 100 + big);
    EXPECT_EQ(usedKB(W.fs2, 5), small);
    Request r;
    r.pool("cold").restripe(4);
    int err = 0;
    ASSERT_EQ(fcntlOn(W.fs2 + "/x/big", r, &err), 0) << std::strerror(err);
    EXPECT_EQ(usedKB(W.fs2, 0), 100);
    EXPECT_EQ(usedKB(W.fs2, 5), small + big);
    EXPECT_EQ(stateOf(W.fs2 + "/x/big"), "pool=5");
}

namespace {

struct ReasonCase {
    const char* what;
    std::string file;
    std::function<void(Request&)> build;
    int hint;  // 2005, 2006 or 2007
    int reason, v1, v2, err;
};

}  // namespace

TEST(TarqFcntl, ValidRequestsChangePoolReplicationAndFlags) {
    std::string f = W.fs1 + "/plain";
    tarq_fssnap_handle_t* h = fs1Handle();
    tarq_iattr_t rec;
    int err = 0;

    Request defer;
    defer.pool("gold");
    ASSERT_EQ(fcntlOn(f, defer, &err), 0) << std::strerror(err);
    EXPECT_EQ(defer.errorOffset(), 0);
    ASSERT_TRUE(recordOf(h, f, &rec));
    EXPECT_EQ(rec.ia_poolid, 1u);
    EXPECT_EQ(rec.ia_flags, TARQ_IAFLAG_ILLPLACED);

    Request restripe;
    restripe.restripe(0);
    ASSERT_EQ(fcntlOn(f, restripe, &err), 0);
    ASSERT_TRUE(recordOf(h, f, &rec));
    EXPECT_EQ(rec.ia_flags, 0);

    Request repl;
    repl.replication(0, 2);
    ASSERT_EQ(fcntlOn(f, repl, &err), 0) << std::strerror(err);
    ASSERT_TRUE(recordOf(h, f, &rec));
    EXPECT_EQ(rec.ia_flags, TARQ_IAFLAG_DATAREPLICATED | TARQ_IAFLAG_ILLREPLICATED);
    EXPECT_EQ(rec.ia_poolid, 1u);

    Request both;
    both.replication(2, 1).pool("system").restripe(6);
    ASSERT_EQ(fcntlOn(f, both, &err), 0) << std::strerror(err);
    ASSERT_TRUE(recordOf(h, f, &rec));
    EXPECT_EQ(rec.ia_poolid, 0u);
    EXPECT_EQ(rec.ia_flags, TARQ_IAFLAG_METAREPLICATED);
    EXPECT_EQ(stateOf(f), "pool=0 meta=2");
    tarq_free_fssnaphandle(h);

    auto lines = journalLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(has(lines[0], "total=48")) << lines[0];
    EXPECT_TRUE(has(lines[0], "pool=gold")) << lines[0];
    EXPECT_TRUE(has(lines[0], "result=0")) << lines[0];
    EXPECT_TRUE(has(lines[0], "path=" + f)) << lines[0];
    EXPECT_TRUE(has(lines[0], "ino=" + std::to_string(inoOf(f)))) << lines[0];
    EXPECT_TRUE(has(lines[0],
                    "raw=30000000010000000000000000000000"
                    "20000000d6070000000000000000000000000000"
                    "00000000676f6c6400000000"))
        << lines[0];
    EXPECT_TRUE(has(lines[1], "restripe=0")) << lines[1];
    EXPECT_TRUE(has(lines[2], "replication=0/0,2/2")) << lines[2];
    EXPECT_TRUE(has(lines[3], "replication=2/2,1/0")) << lines[3];
    EXPECT_TRUE(has(lines[3], "restripe=6")) << lines[3];
    EXPECT_TRUE(has(lines[3], "total=120")) << lines[3];
}

TEST(TarqFcntl, MalformedRequestsChangeNothing) {
    std::string f = W.fs1 + "/plain";
    setState(f, "pool=0");
    struct Case {
        const char* what;
        std::function<void(Request&)> spoil;
        std::function<int32_t(const Request&)> offset;  // where the error is reported
    };
    auto at = [](int32_t off) { return [off](const Request&) { return off; }; };
    std::vector<Case> cases = {
        {"total below header", [](Request& r) { r.put(0, 12); }, at(0)},
        {"total not a multiple of 4", [](Request& r) { r.put(0, r.len + 2); }, at(0)},
        {"total above the limit", [](Request& r) { r.put(0, 8192); }, at(0)},
        {"wrong version", [](Request& r) { r.put(4, 2); }, at(4)},
        {"reserved header word", [](Request& r) { r.put(12, 1); }, at(12)},
        {"total beyond the hints", [](Request& r) { r.put(0, r.len + 8); },
         [](const Request& r) { return r.len; }},
        {"total cuts a hint", [](Request& r) { r.put(0, r.len - 8); },
         [](const Request& r) { return r.restripeOff; }},
        {"unknown hint code", [](Request& r) { r.put(r.poolOff + 4, 2999); },
         [](const Request& r) { return r.poolOff + 4; }},
        {"replication hint length", [](Request& r) { r.put(r.replOff, 36); },
         [](const Request& r) { return r.replOff; }},
        {"pool hint length off the rule", [](Request& r) { r.put(r.poolOff, 40); },
         [](const Request& r) { return r.poolOff; }},
        {"pool name without NUL", [](Request& r) { std::memset(r.b + r.poolOff + 24, 'g', 8); },
         [](const Request& r) { return r.poolOff + 24; }},
        {"restripe options", [](Request& r) { r.put(r.restripeOff + 8, 1); },
         [](const Request& r) { return r.restripeOff + 8; }},
        {"duplicate hint", [](Request& r) { r.restripe(4); },
         [](const Request& r) { return r.restripeOff; }},
    };
    for (Case& c : cases) {
        Request r;
        r.replication(0, 2).pool("gold").restripe(6);
        c.spoil(r);
        int err = 0;
        EXPECT_EQ(fcntlOn(f, r, &err), -1) << c.what;
        EXPECT_EQ(err, EINVAL) << c.what;
        EXPECT_EQ(r.errorOffset(), c.offset(r)) << c.what;
        EXPECT_EQ(stateOf(f), "pool=0") << c.what;
    }
    auto lines = journalLines();
    ASSERT_EQ(lines.size(), cases.size());
    for (const std::string& l : lines) {
        EXPECT_TRUE(has(l, "result=-1")) << l;
        EXPECT_TRUE(has(l, "errno=22")) << l;
    }
    errno = 0;
    EXPECT_EQ(tarq_fcntl(-1, Request().b), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(tarq_fcntl(0, nullptr), -1);
}

TEST(TarqFcntl, EveryReasonFillsItsHintAndChangesNothing) {
    std::string fd = W.fs1 + "/faults/";
    writeFile(W.fs1 + "/d2file", 8192);
    mkdirs(W.fs1 + "/adir");
    writeFile(W.fs1 + "/repl2", 10);
    setState(W.fs1 + "/repl2", "pool=0 data=2");
    writeFile(W.fs1 + "/intiny", 8192);
    setState(W.fs1 + "/intiny", "pool=4");
    writeFile(W.fs1 + "/insingle", 10);
    setState(W.fs1 + "/insingle", "pool=2");
    std::vector<ReasonCase> cases = {
        {"meta count", W.fs1 + "/d2file", [](Request& r) { r.replication(3, 0); }, 2005, 1, 3, 2,
         EINVAL},
        {"meta maximum", W.fs1 + "/d2file",
         [](Request& r) {
             r.replication(2, 0);
             r.put(r.replOff + 12, 1);
         },
         2005, 2, 1, 2, EINVAL},
        {"data count", W.fs1 + "/d2file", [](Request& r) { r.replication(0, 4); }, 2005, 3, 4, 2,
         EINVAL},
        {"data maximum", W.fs1 + "/d2file",
         [](Request& r) {
             r.replication(0, 1);
             r.put(r.replOff + 20, 5);
         },
         2005, 4, 5, 2, EINVAL},
        {"non-zero length (injected)", fd + "r5", [](Request& r) { r.replication(2, 0); }, 2005, 5,
         0, 0, EINVAL},
        {"replicated file into one failure group", W.fs1 + "/repl2",
         [](Request& r) { r.pool("single"); }, 2006, 6, 2, 1, EINVAL},
        {"unknown pool", W.fs1 + "/d2file", [](Request& r) { r.pool("nosuch"); }, 2006, 7, 0, 0,
         EINVAL},
        {"pool without data", W.fs1 + "/d2file", [](Request& r) { r.pool("meta"); }, 2006, 8, 0, 0,
         EINVAL},
        {"directory", W.fs1 + "/adir", [](Request& r) { r.pool("gold"); }, 2006, 9, 0, 0, EINVAL},
        {"symbolic link", W.fs1 + "/d/l", [](Request& r) { r.pool("gold"); }, 2006, 10, 0, 0,
         EINVAL},
        {"fifo", W.fs1 + "/d/p", [](Request& r) { r.pool("gold"); }, 2006, 11, 0, 0, EINVAL},
        {"pools not enabled (injected)", fd + "r12", [](Request& r) { r.pool("gold"); }, 2006, 12,
         0, 0, EINVAL},
        {"change not permitted (injected)", fd + "r13",
         [](Request& r) { r.pool("gold").restripe(4); }, 2006, 13, 0, 0, EPERM},
        {"more replicas than failure groups", W.fs1 + "/insingle",
         [](Request& r) { r.replication(0, 2); }, 2005, 14, 2, 1, EINVAL},
        {"no space for the replica", W.fs1 + "/intiny",
         [](Request& r) { r.replication(0, 2).restripe(2); }, 2007, 15, 8, 0, ENOSPC},
        {"no space to balance", W.fs1 + "/d2file", [](Request& r) { r.pool("tiny").restripe(4); },
         2007, 16, 8, 0, ENOSPC},
        {"disks down (injected)", fd + "r17", [](Request& r) { r.pool("gold").restripe(4); }, 2007,
         17, 3, 4, EIO},
        {"replicas deleted (injected)", fd + "r18", [](Request& r) { r.restripe(0); }, 2007, 18, 0,
         0, EIO},
    };
    for (ReasonCase& c : cases) {
        std::string before = stateOf(c.file);
        Request r;
        c.build(r);
        int err = 0;
        int flags =
            std::string(c.what) == "symbolic link" ? O_PATH | O_NOFOLLOW : O_RDONLY | O_NONBLOCK;
        ASSERT_EQ(fcntlOn(c.file, r, &err, flags), -1) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        int32_t off = c.hint == 2005 ? r.replOff : c.hint == 2006 ? r.poolOff : r.restripeOff;
        int32_t reasonAt = off + (c.hint == 2005 ? 24 : c.hint == 2006 ? 8 : 12);
        EXPECT_EQ(r.get(reasonAt), c.reason) << c.what;
        EXPECT_EQ(r.get(reasonAt + 4), c.v1) << c.what;
        EXPECT_EQ(r.get(reasonAt + 8), c.v2) << c.what;
        EXPECT_EQ(r.errorOffset(), off) << c.what;
        EXPECT_EQ(stateOf(c.file), before) << c.what;
    }
    auto lines = journalLines();
    ASSERT_EQ(lines.size(), cases.size());
    EXPECT_TRUE(has(lines[0], "reason.replication=1,3,2")) << lines[0];
    EXPECT_TRUE(has(lines[16], "reason.restripe=17,3,4")) << lines[16];
}

TEST(TarqFcntl, InjectedErrorsAndTheirCounts) {
    int err = 0;
    Request r;
    r.pool("gold");
    EXPECT_EQ(fcntlOn(W.fs1 + "/faults/f_eio", r, &err), -1);
    EXPECT_EQ(err, EIO);
    EXPECT_EQ(stateOf(W.fs1 + "/faults/f_eio"), "");
    // count=1: the first call fails, the second goes through.
    Request a, b;
    a.pool("gold");
    b.pool("gold");
    EXPECT_EQ(fcntlOn(W.fs1 + "/faults/once", a, &err), -1);
    EXPECT_EQ(err, EIO);
    EXPECT_EQ(fcntlOn(W.fs1 + "/faults/once", b, &err), 0);
    EXPECT_EQ(stateOf(W.fs1 + "/faults/once"), "pool=1 flags=100");
}

TEST(TarqFaults, DirectoryScanAndPathFaults) {
    tarq_fssnap_handle_t* h = fs1Handle();
    auto root = readDir(h, static_cast<uint32_t>(inoOf(W.fs1)));
    auto faults = readDir(h, root["faults"].ino);
    struct Case {
        const char* dir;
        int err;
    } opens[] = {{"gone", ENOENT}, {"notdir", ENOTDIR}, {"stale", ESTALE}};
    for (const Case& c : opens) {
        errno = 0;
        EXPECT_EQ(tarq_iopen(h, faults[c.dir].ino, 0, nullptr, nullptr), nullptr) << c.dir;
        EXPECT_EQ(errno, c.err) << c.dir;
    }
    // after=3 count=1: the fourth read fails, reading goes on afterwards.
    tarq_ifile_t* d = tarq_iopen(h, faults["eio"].ino, 0, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    const tarq_direntx_t* e = nullptr;
    int calls = 0, failures = 0, entries = 0;
    for (;;) {
        ++calls;
        if (tarq_ireaddir(d, &e) != 0) {
            EXPECT_EQ(errno, EIO);
            EXPECT_EQ(calls, 4);
            ++failures;
            continue;
        }
        if (!e) break;
        ++entries;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(entries, 6);  // . .. a b c d
    tarq_iclose(d);

    // A changed generation between the directory read and the scan.
    auto gen = readDir(h, faults["gen"].ino);
    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    const tarq_iattr_t* r = nullptr;
    ASSERT_EQ(tarq_seek_inode(scan, gen["g"].ino), 0);
    ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ia_gen + 1, gen["g"].gen);
    ASSERT_EQ(tarq_seek_inode(scan, faults["f_gen"].ino), 0);
    ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ia_gen, faults["f_gen"].gen + 1);
    EXPECT_EQ(r->ia_flags & (TARQ_IAFLAG_GEN_DERIVED | TARQ_IAFLAG_NO_GEN), 0);
    // A file system that gives no generation: the entry's is 0, and the
    // record's is 0 and marked as none, never a 0 that looks like one.
    auto nogen = readDir(h, faults["nogen"].ino);
    EXPECT_NE(faults["f_nogen"].gen, 0u);
    EXPECT_EQ(nogen["n"].gen, 0u);
    ASSERT_EQ(tarq_seek_inode(scan, faults["f_nogen"].ino), 0);
    ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ia_inode, faults["f_nogen"].ino);
    EXPECT_EQ(r->ia_gen, 0u);
    EXPECT_EQ(r->ia_flags & (TARQ_IAFLAG_GEN_DERIVED | TARQ_IAFLAG_NO_GEN), TARQ_IAFLAG_NO_GEN);
    // A stale handle while reading an inode; a failed seek.
    ASSERT_EQ(tarq_seek_inode(scan, faults["f_stale"].ino), 0);
    EXPECT_EQ(tarq_next_inode(scan, 0, &r), -1);
    EXPECT_EQ(errno, ESTALE);
    EXPECT_EQ(tarq_seek_inode(scan, faults["f_seek"].ino), -1);
    EXPECT_EQ(errno, ESTALE);
    char name[256];
    EXPECT_EQ(tarq_igetstoragepool(scan, 3, name, sizeof name), -1);
    EXPECT_EQ(errno, EIO);
    tarq_close_inodescan(scan);

    struct stat64 st;
    EXPECT_EQ(tarq_stat((W.fs1 + "/faults/f_eio").c_str(), &st), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(tarq_get_fssnaphandle_by_path((W.fs1 + "/faults").c_str()), nullptr);
    EXPECT_EQ(errno, ESTALE);
    uint32_t first = 0;
    int count = 0;
    EXPECT_EQ(tarq_statfspool((W.fs1 + "/faults").c_str(), &first, 0, &count, nullptr, 0), -1);
    EXPECT_EQ(errno, EIO);
    tarq_free_fssnaphandle(h);
}
