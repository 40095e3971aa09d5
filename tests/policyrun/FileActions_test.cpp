// Migrating and deleting chosen files through the file system library over
// a real scratch tree: the request bytes as the library's journal records
// them, the failure texts, and the checks that keep an action on the file
// that was scanned.
#include "policyrun/FileActions.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LibraryGeneration.h"
#include "policyrun/SharedSettings.h"
#include "tarq.h"

// Hooks around the calls the actions make, for the races between their
// steps: this program's definitions stand before those of the library and
// the C library, and pass every call on to them unless a hook says else.
namespace hooks {
// Run once, before the next inode lookup.
std::function<void()> beforeLookup;
// Run once, after the next inode lookup that found the inode it sought.
std::function<void()> afterLookup;
// Run once, after the next rename of a file to a private name.
std::function<void()> afterAside;
// Run once, after the next private directory is made.
std::function<void()> afterMkdir;
// When set, run after every private directory made.
std::function<void()> eachMkdir;
// When set, the answers of the inode lookups, by inode alone.
const std::map<uint32_t, uint32_t>* generations = nullptr;
// When not 0, renameat2 fails with it.
int renameError = 0;
// When not 0, a rename from a private name (a put-back) fails with it.
int putBackError = 0;
// When not 0, the making of a private directory fails with it.
int mkdirError = 0;
// When not 0, the removal of a private directory fails with it.
int rmdirError = 0;
// Where the last file set aside went: "private directory", "own
// directory" (a private name beside its old one), "" none.
std::string asideIn;
// Private names tried (directories made and renames to a private name).
int asideAttempts = 0;
uint32_t sought = 0;
// Run once, before the next fstatat of a private name.
std::function<void()> beforePrivateFstatat;
// Run once, before the next fstat.
std::function<void()> beforeFstat;
// Run once, before the next removal of a private directory.
std::function<void()> beforeRmdir;
// When set, run before every rename to a private place.
std::function<void()> beforeEachAside;
// When set, a path under /proc is not there (as where /proc is not
// mounted), for chmod.
bool noProc = false;
// Descriptors a case took, to be closed.
std::vector<int> taken;
// When set, fstatfs calls every file system a user-space one.
bool userSpace = false;
// When not 0, fstat and fstatat give the file of inode posing the number
// posedAs (as a user-space file system's server may give the number of a
// file to another).
ino_t posing = 0, posedAs = 0;

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
void runOnce(std::function<void()>& hook) {
    if (!hook) return;
    std::function<void()> h = std::move(hook);
    hook = nullptr;
    h();
}
}  // namespace hooks

extern "C" int tarq_seek_inode(tarq_iscan_t* scan, tarq_ino_t ino) {
    static auto real = hooks::next<int (*)(tarq_iscan_t*, tarq_ino_t)>("tarq_seek_inode");
    hooks::sought = ino;
    hooks::runOnce(hooks::beforeLookup);
    return real(scan, ino);
}

extern "C" int tarq_next_inode(tarq_iscan_t* scan, tarq_ino_t term, const tarq_iattr_t** ia) {
    static auto real =
        hooks::next<int (*)(tarq_iscan_t*, tarq_ino_t, const tarq_iattr_t**)>("tarq_next_inode");
    if (hooks::generations != nullptr) {
        static tarq_iattr_t rec;
        *ia = nullptr;
        auto it = hooks::generations->find(hooks::sought);
        if (it != hooks::generations->end()) {
            rec = tarq_iattr_t{};
            rec.ia_inode = it->first;
            rec.ia_gen = it->second;
            *ia = &rec;
        }
        return 0;
    }
    int rc = real(scan, term, ia);
    if (rc == 0 && *ia != nullptr && (*ia)->ia_inode == hooks::sought)
        hooks::runOnce(hooks::afterLookup);
    return rc;
}

namespace hooks {
bool isPrivate(const char* name) {
    return std::strncmp(name, kDeleteAsidePrefix, std::strlen(kDeleteAsidePrefix)) == 0;
}
// Whether an entry of dirfd named name is a private place: a private name,
// or any name in a private directory.
bool inPrivatePlace(int dirfd, const char* name) {
    if (isPrivate(name)) return true;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = dirfd >= 0 ? ::readlink(link, target, sizeof target - 1) : -1;
    if (n <= 0) return false;
    target[n] = '\0';
    const char* base = std::strrchr(target, '/');
    return base != nullptr && isPrivate(base + 1);
}
}  // namespace hooks

extern "C" int mkdirat(int dirfd, const char* name, mode_t mode) noexcept {
    static auto real = hooks::next<int (*)(int, const char*, mode_t)>("mkdirat");
    if (hooks::isPrivate(name)) {
        hooks::asideAttempts++;
        if (hooks::mkdirError != 0) {
            errno = hooks::mkdirError;
            return -1;
        }
    }
    int rc = real(dirfd, name, mode);
    if (rc == 0 && hooks::isPrivate(name)) {
        hooks::runOnce(hooks::afterMkdir);
        if (hooks::eachMkdir) hooks::eachMkdir();
    }
    return rc;
}

extern "C" int unlinkat(int dirfd, const char* name, int flags) noexcept {
    static auto real = hooks::next<int (*)(int, const char*, int)>("unlinkat");
    if ((flags & AT_REMOVEDIR) != 0 && hooks::isPrivate(name)) {
        if (hooks::rmdirError != 0) {
            errno = hooks::rmdirError;
            return -1;
        }
        hooks::runOnce(hooks::beforeRmdir);
    }
    return real(dirfd, name, flags);
}

extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned flags) noexcept {
    static auto real =
        hooks::next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (hooks::isPrivate(newName)) hooks::asideAttempts++;
    if (hooks::putBackError != 0 && hooks::inPrivatePlace(oldDir, oldName)) {
        errno = hooks::putBackError;
        return -1;
    }
    if (hooks::renameError != 0) {
        errno = hooks::renameError;
        return -1;
    }
    if (hooks::beforeEachAside && hooks::inPrivatePlace(newDir, newName)) hooks::beforeEachAside();
    int rc = real(oldDir, oldName, newDir, newName, flags);
    if (rc == 0 && hooks::inPrivatePlace(newDir, newName)) {
        hooks::asideIn = hooks::isPrivate(newName) ? "own directory" : "private directory";
        hooks::runOnce(hooks::afterAside);
    }
    return rc;
}

extern "C" int chmod(const char* path, mode_t mode) noexcept {
    static auto real = hooks::next<int (*)(const char*, mode_t)>("chmod");
    if (hooks::noProc && std::strncmp(path, "/proc/", 6) == 0) {
        errno = ENOENT;
        return -1;
    }
    return real(path, mode);
}

namespace hooks {
int fakeStat(int rc, struct stat* st) {
    if (rc == 0 && posing != 0 && st->st_ino == posing) st->st_ino = posedAs;
    return rc;
}
}  // namespace hooks

extern "C" int fstat(int fd, struct stat* st) noexcept {
    static auto real = hooks::next<int (*)(int, struct stat*)>("fstat");
    hooks::runOnce(hooks::beforeFstat);
    return hooks::fakeStat(real(fd, st), st);
}

extern "C" int fstatat(int dirfd, const char* name, struct stat* st, int flags) noexcept {
    static auto real = hooks::next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    if (hooks::isPrivate(name)) hooks::runOnce(hooks::beforePrivateFstatat);
    return hooks::fakeStat(real(dirfd, name, st, flags), st);
}

extern "C" int fstatfs(int fd, struct statfs* buf) noexcept {
    static auto real = hooks::next<int (*)(int, struct statfs*)>("fstatfs");
    int rc = real(fd, buf);
    if (rc == 0 && hooks::userSpace) buf->f_type = 0x65735546;
    return rc;
}

namespace {

std::string scratch;  // the file system's root
std::string outside;  // a directory beyond it
std::string journalPath;
std::string topDir;

std::string readAll(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void makeFile(const std::string& p, const std::string& text = "data\n") {
    std::ofstream(p) << text;
}

std::vector<std::string> journalLines() {
    std::vector<std::string> lines;
    std::istringstream in(readAll(journalPath));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string field(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

// A record of the file dir/name as the scan saw it.
struct Rec {
    std::string dir, name, toPool;
    PDR pdr;
    Rec(const std::string& d, const std::string& n, const std::string& pool = "", int data = -1,
        int meta = -1)
        : dir(d), name(n), toPool(pool) {
        struct stat st;
        std::string full = scratch + (d.empty() ? "" : "/" + d) + "/" + n;
        if (::lstat(full.c_str(), &st) == 0) {
            pdr.inode = static_cast<uint32_t>(st.st_ino);
            pdr.generation = generationOf(pdr.inode, full);
        }
        pdr.action = pool.empty() && data < 0 ? PDR_DELETE : PDR_MIGRATE;
        pdr.dataCode = data;
        pdr.metaCode = meta;
        fix();
    }
    void fix() {
        pdr.dirPath = dir.c_str();
        pdr.name = name.c_str();
        pdr.toPool = toPool.c_str();
        pdr.fromPool = "system";
    }
    std::string path() const { return scratch + "/" + (dir.empty() ? "" : dir + "/") + name; }
};

class FileActions : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char t[] = "/tmp/pr-actions-XXXXXX";
        char real[PATH_MAX];
        ASSERT_NE(::mkdtemp(t), nullptr);
        ASSERT_NE(::realpath(t, real), nullptr);
        std::string top = real;
        topDir = top;
        scratch = top + "/fs";
        outside = top + "/outside";
        ::mkdir(scratch.c_str(), 0755);
        ::mkdir(outside.c_str(), 0755);
        ::mkdir((scratch + "/d").c_str(), 0755);
        journalPath = top + "/journal";
        std::string cfg = top + "/config";
        std::ofstream(cfg) << "fs fs1 " << scratch << "\n"
                           << "pool fs1 0 system data total=100000 used=1000\n"
                           << "pool fs1 1 gold data total=100000 used=0\n"
                           << "pool fs1 2 silver7 data total=100000 used=0\n"
                           << "pool fs1 3 platinum data total=100000 used=0\n"
                           << "fault fcntl " << scratch << "/d/refused reason=8 hint=pool\n"
                           << "fault next " << scratch << "/d/nogen nogeneration\n";
        ::setenv("TARQ_CONFIG", cfg.c_str(), 1);
        ::setenv("TARQ_JOURNAL", journalPath.c_str(), 1);
        // The library learns a tree's files once per process: every file a
        // record names exists before the first scan.
        ::mkdir((scratch + "/swap").c_str(), 0755);
        for (const char* f : {"d/refused", "d/skip", "swap/victim", "d/replaced", "d/g", "top",
                              "d/gone1", "d/gone2", "d/nogen"})
            makeFile(scratch + "/" + f);
        for (int i = 0; i < 9; i++) makeFile(scratch + "/d/req" + std::to_string(i));
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(topDir, ec);
    }
    void SetUp() override {
        prShared.debugFlags = 0;
        prShared.reportFlags = REPORT_SUMMARY;
    }
};

TEST_F(FileActions, RequestBytesAsTheLibraryRecordsThem) {
    const std::string p255(255, 'p');
    const std::string p256(256, 'p');
    struct Case {
        const char* what;
        std::string pool;
        int data, meta;
        bool restripe;
        int total;               // -1: refused without a call
        const char* decoded;     // the journal's hint fields
        const char* poolLenHex;  // the pool hint's length as it leads the hint, "" when none
    } cases[] = {
        {"gold with restripe", "gold", -1, -1, true, 80, "pool=gold restripe=4", "20000000"},
        {"gold deferred", "gold", -1, -1, false, 48, "pool=gold", "20000000"},
        {"7-byte name", "silver7", -1, -1, false, 48, "pool=silver7", "20000000"},
        {"8-byte name", "platinum", -1, -1, false, 56, "pool=platinum", "28000000"},
        {"255-byte name", p255, -1, -1, false, 16 + 24 + 256, "", "18010000"},
        {"256-byte name", p256, -1, -1, false, -1, "", ""},
        {"replication only, restripe", "", 2, -1, true, 88, "replication=0/0,2/2 restripe=2", ""},
        {"replication only", "", 2, -1, false, 56, "replication=0/0,2/2", ""},
        {"marked codes 5 and 6", "gold", 5, 6, true, 120,
         "replication=2/2,1/0 pool=gold restripe=6", "20000000"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "req" + std::to_string(n++);
        makeFile(scratch + "/d/" + name);
        Rec r("d", name, c.pool, c.data, c.meta);
        r.pdr.action = PDR_MIGRATE;
        size_t before = journalLines().size();
        FileActor actor(scratch.c_str());
        testing::internal::CaptureStderr();
        int rc = actor.migrate(r.pdr, r.path().c_str(), c.restripe);
        std::string err = testing::internal::GetCapturedStderr();
        std::vector<std::string> lines = journalLines();
        if (c.total < 0) {
            EXPECT_EQ(rc, ENAMETOOLONG);
            EXPECT_EQ(lines.size(), before) << "no call for a name that does not fit";
            EXPECT_NE(err.find("Error on tarq_fcntl(" + r.path() + ")"), std::string::npos) << err;
            continue;
        }
        ASSERT_EQ(lines.size(), before + 1);
        const std::string& l = lines.back();
        EXPECT_EQ(field(l, "total"), std::to_string(c.total)) << l;
        EXPECT_EQ(field(l, "version"), "1");
        if (c.decoded[0] != '\0') {
            EXPECT_NE(l.find(c.decoded), std::string::npos) << l;
        }
        std::string raw = field(l, "raw");
        ASSERT_EQ(raw.size(), static_cast<size_t>(c.total) * 2);
        if (c.poolLenHex[0] != '\0') {
            // The pool hint follows the header (and the replication hint).
            size_t at = (c.data > 0 || c.meta > 0) ? 56 : 16;
            EXPECT_EQ(raw.substr(at * 2, 16), std::string(c.poolLenHex) + "d6070000");
        }
    }
}

TEST_F(FileActions, FailedHintPrintsTheReasonText) {
    makeFile(scratch + "/d/refused");
    Rec r("d", "refused", "gold");
    testing::internal::CaptureStderr();
    int rc = FileActor(scratch.c_str()).migrate(r.pdr, r.path().c_str(), false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(rc, 0);
    EXPECT_NE(err.find("Error on tarq_fcntl(" + r.path() + "): "), std::string::npos) << err;
    EXPECT_NE(err.find("(offset=16)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Error on TO POOL gold change for " + r.path() +
                       ". File cannot be assigned to storage pool 'gold'.\n"),
              std::string::npos)
        << err;
}

TEST_F(FileActions, ReasonTexts) {
    char buf[512];
    struct Case {
        int reason, v1, v2;
        const char* text;
    } cases[] = {
        {3, 4, 1, "Replication parameter range error (4,1)\n"},
        {7, 0, 0, "Incorrect storage pool name 'gold'.\n"},
        {13, 0, 0, "Change storage pool is not permitted.\n"},
        {99, 0, 0, "(errReason=99)\n"},
    };
    for (const Case& c : cases) {
        int n = fcntlErrReasonMsg(buf, sizeof buf, "gold", c.reason, c.v1, c.v2);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.text);
    }
    EXPECT_EQ(fcntlErrReasonMsg(buf, 0, "gold", 99, 0, 0), 0);
    EXPECT_EQ(fcntlErrReasonMsg(buf, 4, "gold", 99, 0, 0), 4);
}

// The change text of the MIGRATED lines, the executors' display lines
// and the failure messages.
TEST_F(FileActions, ChangeTexts) {
    struct Case {
        const char* pool;
        int data, meta;
        const char* text;
    } cases[] = {
        {"gold", 2, -1, " TO POOL gold REPLICATE(2)"},
        {"gold", -1, 2, " TO POOL gold REPLICATE(,2)"},
        {"%s", 5, 6, " TO POOL %s REPLICATE(1,2)"},
        {"", 6, -3, " REPLICATE(2)"},
        {"gold", -2, -3, " TO POOL gold"},
        {"", -1, -1, ""},
    };
    for (const Case& c : cases) {
        char buf[kChangeTextMax];
        int n = formatChange(buf, sizeof buf, c.pool, c.data, c.meta);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.text);
        EXPECT_STREQ(buf, c.text);
    }
    char small[8];
    EXPECT_EQ(formatChange(small, sizeof small, "gold", 2, 2), 7);
    EXPECT_STREQ(small, " TO POO");
    std::string longest(kFcntlMaxPoolName, 'p');
    char buf[kChangeTextMax];
    EXPECT_EQ(formatChange(buf, sizeof buf, longest.c_str(), 6, 6),
              static_cast<int>(strlen(" TO POOL ") + longest.size() + strlen(" REPLICATE(2,2)")));
}

TEST_F(FileActions, SkippedCallsStillNeedTheFile) {
    prShared.debugFlags = DEBUG_SKIP_FCNTL;
    prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
    makeFile(scratch + "/d/skip");
    Rec r("d", "skip", "gold", 2, -1);
    size_t before = journalLines().size();
    FileActor actor(scratch.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(actor.migrate(r.pdr, r.path().c_str(), true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "MIGRATED " + r.path() + " TO POOL gold REPLICATE(2)\n");
    EXPECT_EQ(journalLines().size(), before);
    ::unlink(r.path().c_str());
    prShared.reportFlags = REPORT_SUMMARY;
    EXPECT_EQ(actor.migrate(r.pdr, r.path().c_str(), true), ENOENT);
}

// Every way a record can stop naming the scanned file, and names that
// could reach beyond the tree: nothing is touched.
TEST_F(FileActions, ActsOnlyOnTheScannedFileInsideTheTree) {
    Rec swapped("swap", "victim");
    // The directory becomes a link to a directory outside holding a file
    // of the same name.
    makeFile(outside + "/victim");
    ASSERT_EQ(::rename((scratch + "/swap").c_str(), (scratch + "/swap.old").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (scratch + "/swap").c_str()), 0);

    makeFile(scratch + "/d/replaced");
    Rec replaced("d", "replaced");
    ::unlink((scratch + "/d/replaced").c_str());
    makeFile(scratch + "/d/keep");  // takes a new inode before the new file
    makeFile(scratch + "/d/replaced");
    if (replaced.pdr.inode == Rec("d", "replaced").pdr.inode) replaced.pdr.generation += 1;

    makeFile(scratch + "/d/g");
    Rec wrongGen("d", "g");
    wrongGen.pdr.generation += 1;

    makeFile(scratch + "/top");
    Rec dotdot("d/..", "top");
    Rec absOutside(outside, "victim");
    Rec broken("?/d", "g");
    Rec slash("d", "../top");

    struct Case {
        const char* what;
        Rec* rec;
        int err;
        std::string survivor;
    } cases[] = {
        {"directory swapped for a link", &swapped, ENOENT, outside + "/victim"},
        {"file replaced", &replaced, ENOENT, scratch + "/d/replaced"},
        {"other generation", &wrongGen, ENOENT, scratch + "/d/g"},
        {"dot-dot component", &dotdot, EINVAL, scratch + "/top"},
        {"absolute path outside", &absOutside, EINVAL, outside + "/victim"},
        {"broken chain", &broken, EINVAL, scratch + "/d/g"},
        {"name with a slash", &slash, EINVAL, scratch + "/top"},
    };
    FileActor actor(scratch.c_str());
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.rec->fix();
        testing::internal::CaptureStderr();
        EXPECT_EQ(actor.remove(c.rec->pdr, c.rec->path().c_str()), c.err);
        c.rec->pdr.action = PDR_MIGRATE;
        c.rec->toPool = "gold";
        c.rec->fix();
        EXPECT_EQ(actor.migrate(c.rec->pdr, c.rec->path().c_str(), false), c.err);
        std::string err = testing::internal::GetCapturedStderr();
        struct stat st;
        EXPECT_EQ(::lstat(c.survivor.c_str(), &st), 0);
        if (c.err == ENOENT) {
            EXPECT_EQ(err, "") << "a vanished file is silent below -L 2";
        }
    }
    std::string journal = readAll(journalPath);
    EXPECT_EQ(journal.find(outside), std::string::npos);

    // The scanned file itself, by a relative and by an absolute directory.
    makeFile(scratch + "/d/gone1");
    makeFile(scratch + "/d/gone2");
    Rec rel("d", "gone1");
    Rec abs("d", "gone2");
    abs.dir = scratch + "/d";
    abs.fix();
    prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
    testing::internal::CaptureStdout();
    EXPECT_EQ(actor.remove(rel.pdr, rel.path().c_str()), 0);
    EXPECT_EQ(actor.remove(abs.pdr, "shown"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DELETED " + rel.path() + "\nDELETED shown\n");
    struct stat st;
    EXPECT_NE(::lstat((scratch + "/d/gone1").c_str(), &st), 0);
    EXPECT_NE(::lstat((scratch + "/d/gone2").c_str(), &st), 0);

    // At -L 2 and above a vanished file is reported.
    prShared.reportFlags |= REPORT_VANISHED;
    testing::internal::CaptureStderr();
    EXPECT_EQ(actor.remove(rel.pdr, rel.path().c_str()), ENOENT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error deleting " + rel.path() + ": No such file or directory\n");
}

// A file swapped in under the name of the file being deleted, at every
// step of the deletion: only the file that was checked is ever unlinked,
// and a file that is not it keeps its name (or, when the name was taken
// again, is left under its private name and both names are printed).
TEST_F(FileActions, DeletesOnlyTheFileItChecked) {
    ::mkdir((scratch + "/race").c_str(), 0755);
    const std::string name = scratch + "/race/f";
    auto swapIn = [&](const std::string& text) {
        return [=] {
            ::rename(name.c_str(), (name + ".moved").c_str());
            makeFile(name, text);
        };
    };
    auto takeName = [&](const std::string& text) { return [=] { makeFile(name, text); }; };
    // Another user who may write the directory renames a file of theirs
    // onto the private name (or into the private directory): the name
    // the file was set aside under, whatever it is, and the name the
    // deletion would unlink.
    const std::string theirs = scratch + "/race/theirs";
    std::string tried;
    std::string seen;
    auto renameOntoAside = [&] {
        std::string aside;
        for (const auto& e : std::filesystem::directory_iterator(scratch + "/race"))
            if (e.path().filename().string().rfind(kDeleteAsidePrefix, 0) == 0)
                aside = e.path().string();
        tried = aside;
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
            makeFile(theirs, "theirs\n");
            if (::rename(theirs.c_str(), aside.c_str()) != 0)
                if (::rename(theirs.c_str(), (aside + "/f").c_str()) != 0) _exit(2);
            _exit(0);
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
    };
    // A file system that gives the private directory another owner (as
    // one that maps this user to another does).
    auto otherOwner = [&] {
        for (const auto& e : std::filesystem::directory_iterator(scratch + "/race"))
            if (e.path().filename().string().rfind(kDeleteAsidePrefix, 0) == 0)
                (void)!::chown(e.path().c_str(), 65534, 65534);
    };
    // The private directory the run made, and an entry under its name.
    auto privateEntry = [&] {
        for (const auto& e : std::filesystem::directory_iterator(scratch + "/race"))
            if (e.path().filename().string().rfind(kDeleteAsidePrefix, 0) == 0)
                return e.path().string();
        return std::string();
    };
    // Between the making and the opening: another user who may write the
    // directory puts a directory of theirs under the new name.
    auto theirDirectory = [&](bool full) {
        return [&, full] {
            std::string priv = privateEntry();
            pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
                ::umask(0);
                if (::rmdir(priv.c_str()) != 0 || ::mkdir(priv.c_str(), 0777) != 0) _exit(2);
                if (full) makeFile(priv + "/f", "theirs\n");
                _exit(0);
            }
            int st = 0;
            ::waitpid(pid, &st, 0);
        };
    };
    // The same moment: a directory of this user, mode 0700, holding a
    // file, renamed onto the new name.
    auto ourFullDirectory = [&] {
        std::string priv = privateEntry();
        const std::string mine = scratch + "/race/mine";
        ::mkdir(mine.c_str(), 0700);
        makeFile(mine + "/f", "mine\n");
        ::rmdir(priv.c_str());
        ::rename(mine.c_str(), priv.c_str());
    };
    // Once the file is set aside: the private directory moved away, and
    // maybe an empty directory put under its name.
    const std::string elsewhere = scratch + "/race/elsewhere";
    auto movePrivate = [&](bool plant) {
        return [&, plant] {
            std::string priv = privateEntry();
            ::rename(priv.c_str(), elsewhere.c_str());
            if (plant) ::mkdir(priv.c_str(), 0700);
        };
    };
    // What another user (65534) who may write the directory does.
    auto asOther = [](std::function<void()> act) {
        return [act] {
            pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
                act();
                _exit(0);
            }
            int st = 0;
            ::waitpid(pid, &st, 0);
        };
    };
    // Every descriptor the process may still open, taken (given back once
    // the deletion returns).
    auto takeEveryDescriptor = [] {
        for (int fd; (fd = ::open("/", O_RDONLY | O_CLOEXEC)) >= 0;) hooks::taken.push_back(fd);
    };
    // The scanned file moved out of the library's reach, another under its
    // name: the library finds the inode nowhere.
    const std::string away = outside + "/away";
    auto swapAway = [=] {
        ::rename(name.c_str(), away.c_str());
        makeFile(name, "intruder\n");
    };
    struct Case {
        const char* what;
        std::function<void()> afterCheck = nullptr, afterAside = nullptr;
        int renameError = 0, putBackError = 0;
        int rc = 0;
        std::string nameHolds = "";   // the text under the name afterwards ("" none)
        std::string movedHolds = "";  // under name.moved
        std::string asideHolds = "";  // under a private name
        std::string err = "";         // "ASIDE" stands for the private name's path
        std::function<void()> beforeLookup = nullptr;
        int mkdirError = 0;
        std::function<void()> afterMkdir = nullptr;
        // Run by another user (65534, who then owns the file) in a child
        // process under this umask; -1: by this process.
        int umask = -1;
        std::function<void()> eachMkdir = nullptr;
        int rmdirError = 0;
        // Where the file was set aside ("" not checked): "private
        // directory" or "own directory".
        std::string asideIn = "";
        // An empty directory is left under a private name (and named).
        bool emptyLeft = false;
        // "PRIVDIR" in err stands for the private name's path.
        // When set, the actor first deletes another file of the directory
        // (keeping its private directory), then this is run.
        std::function<void()> betweenFiles = nullptr;
        // /proc is not there.
        bool noProc = false;
        // When set, run before every rename into a private directory.
        std::function<void()> beforeEachAside = nullptr;
        // Run before the private directory is removed.
        std::function<void()> beforeRmdir = nullptr;
        // Run before the private directory's name is looked at.
        std::function<void()> beforePrivateFstatat = nullptr;
        // "SEEN" in err stands for the private directory a hook saw last.
    } cases[] = {
        {"swapped in between the pin and the generation read", nullptr, nullptr, 0, 0, ENOENT,
         "intruder\n", "", "",
         "Error deleting " + name +
             ": another file has taken its name since the scan; not "
             "deleted\n",
         swapAway},
        {"moved away between the pin and the generation read, nothing under the name", nullptr,
         nullptr, 0, 0, ENOENT, "", "", "", "", [=] { ::rename(name.c_str(), away.c_str()); }},
        {"swapped in between the check and the deletion", swapIn("intruder\n"), nullptr, 0, 0,
         ENOENT, "intruder\n", "scanned\n", "",
         "Error deleting " + name +
             ": another file has taken its name since the scan; not "
             "deleted\n"},
        {"swapped in, and the name taken again while set aside", swapIn("intruder\n"),
         takeName("second\n"), 0, 0, EEXIST, "second\n", "scanned\n", "intruder\n",
         "Error deleting " + name +
             ": its name was taken while the file was set aside; the file "
             "is left as ASIDE\n"},
        {"swapped in, and the put-back refused with the name free", swapIn("intruder\n"), nullptr,
         0, EPERM, EPERM, "", "scanned\n", "intruder\n",
         "Error deleting " + name + ": the file could not be put back under its name (" +
             strerror(EPERM) + "); the file is left as ASIDE\n"},
        {"name taken once the file was set aside", nullptr, takeName("newcomer\n"), 0, 0, 0,
         "newcomer\n", "", "", ""},
        {"no rename that replaces nothing", nullptr, nullptr, EINVAL, 0, EINVAL, "scanned\n", "",
         "",
         "Error deleting " + name + ": the file system cannot set the file aside first (" +
             strerror(EINVAL) + "); not deleted\n"},
        {"no room left to set it aside", nullptr, nullptr, ENOSPC, 0, ENOSPC, "scanned\n", "", "",
         "Error deleting " + name + ": no room was left on the file system to set it aside (" +
             strerror(ENOSPC) + "); not deleted\n",
         nullptr, ENOSPC},
        {"another user renames a file onto the private name once the file is set aside", nullptr,
         renameOntoAside, 0, 0, 0, "", "", "", "", nullptr, 0},
        {"no room for a private directory: set aside in its own directory", nullptr, nullptr, 0, 0,
         0, "", "", "", "", nullptr, ENOSPC},
        {.what = "a private directory given another owner: the next name",
         .rc = 0,
         .afterMkdir = otherOwner,
         .asideIn = "private directory"},
        {.what = "every private directory given another owner: set aside in its own directory",
         .rc = 0,
         .eachMkdir = otherOwner,
         .asideIn = "own directory"},
        {.what = "a user other than root under umask 0177",
         .rc = 0,
         .umask = 0177,
         .asideIn = "private directory"},
        {.what = "a user other than root under umask 0177, no /proc",
         .rc = 0,
         .umask = 0177,
         .asideIn = "private directory",
         .noProc = true},
        {.what = "a user other than root under umask 0777",
         .rc = 0,
         .umask = 0777,
         .asideIn = "private directory"},
        {.what = "another user puts a directory of theirs under the new name",
         .rc = 0,
         .afterMkdir = theirDirectory(false),
         .asideIn = "private directory"},
        {.what = "another user puts a directory of theirs holding a file under the new name",
         .rc = 0,
         .asideHolds = "theirs\n",
         .err = "Deleting " + name +
                ": another directory was put under PRIVDIR as the private directory was made; "
                "that directory is left there and another name is used\n",
         .afterMkdir = theirDirectory(true),
         .asideIn = "private directory"},
        {.what = "a full directory of this user renamed onto the new name",
         .rc = 0,
         .asideHolds = "mine\n",
         .err = "Deleting " + name +
                ": another directory was put under PRIVDIR as the private directory was made; "
                "that directory is left there and another name is used\n",
         .afterMkdir = ourFullDirectory,
         .asideIn = "private directory"},
        {.what = "swapped in, the name taken and the private directory moved while set aside",
         .afterCheck = swapIn("intruder\n"),
         .afterAside =
             [&] {
                 takeName("second\n")();
                 movePrivate(false)();
             },
         .rc = EEXIST,
         .nameHolds = "second\n",
         .movedHolds = "scanned\n",
         .err = "Error deleting " + name +
                ": its name was taken while the file was set aside; the file is left as " +
                elsewhere + "/f\n"},
        {.what = "the private directory swapped for another empty one while the file is aside",
         .afterAside = movePrivate(true),
         .rc = 0,
         .err = "Error removing PRIVDIR, a private directory made to delete files in its "
                "directory: it was moved from that name; it is left as " +
                elsewhere + "\n",
         .emptyLeft = true},
        {.what = "the file system turned read-only before the set-aside",
         .renameError = EROFS,
         .rc = EROFS,
         .nameHolds = "scanned\n",
         .err = "Error deleting " + name + ": " + strerror(EROFS) +
                "\nError removing PRIVDIR, a private directory made to delete files in its "
                "directory: " +
                strerror(EROFS) + "; it is left there\n",
         .rmdirError = EROFS,
         .emptyLeft = true},
        {.what = "the kept private directory removed by another user between two files",
         .rc = 0,
         .asideIn = "private directory",
         .betweenFiles = asOther([&] { ::rmdir(privateEntry().c_str()); })},
        {.what = "the kept private directory moved by another user between two files, a symbolic "
                 "link under its name",
         .rc = 0,
         .err = "Error removing PRIVDIR, a private directory made to delete files in its "
                "directory: it was moved from that name; it is left as " +
                elsewhere + "\n",
         .emptyLeft = true,
         .betweenFiles = asOther([&] {
             std::string priv = privateEntry();
             ::rename(priv.c_str(), elsewhere.c_str());
             ::symlink("/nonexistent", priv.c_str());
         })},
        {.what = "every private directory removed before the file is set aside in it",
         .rc = ENOENT,
         .nameHolds = "scanned\n",
         .err = "Error deleting " + name +
                ": the private directory made to set it aside was removed each time, the last "
                "SEEN; not deleted\n",
         .beforeEachAside =
             [&] {
                 seen = privateEntry();
                 hooks::asideAttempts++;
                 ::rmdir(seen.c_str());
             }},
        {.what = "every private directory made removed by another user at once",
         .rc = ENOENT,
         .nameHolds = "scanned\n",
         .err = "Error deleting " + name +
                ": the private directory made to set it aside was removed each time, the last "
                "SEEN; not deleted\n",
         .eachMkdir =
             [&] {
                 seen = privateEntry();
                 asOther([&] { ::rmdir(seen.c_str()); })();
             }},
        {.what = "the private directory just made removed by another user once it is opened",
         .rc = 0,
         .afterMkdir =
             [&] { hooks::beforeFstat = asOther([&] { ::rmdir(privateEntry().c_str()); }); },
         .asideIn = "private directory"},
        {.what = "the private directory removed by another user as the run removes it",
         .rc = 0,
         .asideIn = "private directory",
         .beforeRmdir = asOther([&] { ::rmdir(privateEntry().c_str()); })},
        {.what = "the private directory removed by another user as the run looks at its name",
         .rc = 0,
         .asideIn = "private directory",
         .beforeRmdir = nullptr,
         .beforePrivateFstatat = asOther([&] { ::rmdir(privateEntry().c_str()); })},
        {.what = "the private directory moved by another user as the run removes it",
         .rc = 0,
         .err = "Error removing SEEN, a private directory made to delete files in its "
                "directory: it was moved from that name; it is left as " +
                elsewhere + "\n",
         .beforeRmdir =
             [&] {
                 seen = privateEntry();
                 asOther([&] { ::rename(seen.c_str(), elsewhere.c_str()); })();
             }},
        {.what = "no descriptor left to open the private directory just made",
         .rc = EMFILE,
         .nameHolds = "scanned\n",
         .err = "Error deleting " + name + ": " + strerror(EMFILE) + "\n",
         .afterMkdir = takeEveryDescriptor},
        {"no room for a private directory, and another user renames a file onto the private name",
         nullptr, renameOntoAside, 0, 0, ENOENT, "theirs\n", "", "",
         "Error deleting " + name + ": another file was renamed onto ASIDE, the private name it " +
             "was set aside under, which removed it; that other file is moved to " + name + "\n",
         nullptr, ENOSPC},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(scratch + "/race");
        ::mkdir((scratch + "/race").c_str(), 0755);
        makeFile(name, "scanned\n");
        if (c.umask >= 0) (void)!::chown(name.c_str(), 65534, 65534);
        Rec rec("race", "f");
        ASSERT_NE(rec.pdr.generation, 0u);
        hooks::beforeLookup = c.beforeLookup;
        hooks::afterLookup = c.afterCheck;
        hooks::afterAside = c.afterAside;
        hooks::renameError = c.renameError;
        hooks::putBackError = c.putBackError;
        hooks::mkdirError = c.mkdirError;
        hooks::afterMkdir = c.afterMkdir;
        hooks::eachMkdir = c.eachMkdir;
        hooks::rmdirError = c.rmdirError;
        hooks::noProc = c.noProc;
        hooks::beforeEachAside = c.beforeEachAside;
        hooks::beforeRmdir = c.beforeRmdir;
        hooks::beforePrivateFstatat = c.beforePrivateFstatat;
        seen.clear();
        hooks::asideAttempts = 0;
        hooks::asideIn.clear();
        // Others may write the directory (and reach it).
        ::chmod(topDir.c_str(), 0755);
        ::chmod((scratch + "/race").c_str(), 0777);
        std::filesystem::remove(theirs);
        std::filesystem::remove_all(elsewhere);
        tried.clear();
        testing::internal::CaptureStderr();
        int rc = 0;
        std::string asideIn;
        if (c.umask < 0) {
            // The actor leaves the directory as it ends.
            FileActor actor(scratch.c_str());
            if (c.betweenFiles) {
                makeFile(scratch + "/race/e", "first\n");
                Rec first("race", "e");
                EXPECT_EQ(actor.remove(first.pdr, first.path().c_str()), 0);
                c.betweenFiles();
                hooks::asideIn.clear();
            }
            rc = actor.remove(rec.pdr, rec.path().c_str());
            for (int fd : hooks::taken) ::close(fd);
            hooks::taken.clear();
            asideIn = hooks::asideIn;
        } else {
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(100);
                ::umask(static_cast<mode_t>(c.umask));
                int got;
                {
                    FileActor actor(scratch.c_str());
                    got = actor.remove(rec.pdr, rec.path().c_str());
                }
                (void)!::write(report[1], hooks::asideIn.data(), hooks::asideIn.size());
                fflush(stderr);
                _exit(got);
            }
            ::close(report[1]);
            char where[64];
            ssize_t n = ::read(report[0], where, sizeof where);
            ::close(report[0]);
            if (n > 0) asideIn.assign(where, static_cast<size_t>(n));
            int st = 0;
            ::waitpid(pid, &st, 0);
            rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        std::string err = testing::internal::GetCapturedStderr();
        if (c.beforeLookup) {
            EXPECT_EQ(readAll(away), "scanned\n");
        }
        hooks::beforeLookup = nullptr;
        hooks::afterLookup = nullptr;
        hooks::afterAside = nullptr;
        hooks::renameError = 0;
        hooks::putBackError = 0;
        hooks::mkdirError = 0;
        hooks::afterMkdir = nullptr;
        hooks::eachMkdir = nullptr;
        hooks::rmdirError = 0;
        hooks::noProc = false;
        if (c.beforeEachAside) {
            EXPECT_EQ(hooks::asideAttempts, 2 * kDeleteAsideTries) << "a directory made each time";
        }
        if (size_t at = c.err.find("SEEN"); at != std::string::npos) c.err.replace(at, 4, seen);
        hooks::beforeEachAside = nullptr;
        hooks::beforeRmdir = nullptr;
        hooks::beforeFstat = nullptr;
        hooks::beforePrivateFstatat = nullptr;
        EXPECT_EQ(rc, c.rc);
        if (!c.asideIn.empty()) {
            EXPECT_EQ(asideIn, c.asideIn);
        }
        std::string aside;
        for (const auto& e : std::filesystem::directory_iterator(scratch + "/race")) {
            std::string n = e.path().filename().string();
            if (n.rfind(kDeleteAsidePrefix, 0) == 0) aside = e.path().string();
        }
        EXPECT_EQ(readAll(name), c.nameHolds);
        EXPECT_EQ(readAll(name + ".moved"), c.movedHolds);
        std::string privdir = aside;
        if (!aside.empty()) {
            if (c.umask < 0) {
                EXPECT_EQ(
                    aside.substr(scratch.size() + 6),
                    kDeleteAsidePrefix + std::to_string(getpid()) + aside.substr(aside.rfind('.')));
            }
            // A private directory holds the file under its own name.
            if (std::filesystem::is_directory(aside)) aside += "/f";
        }
        EXPECT_EQ(aside.empty() ? "" : readAll(aside), c.asideHolds);
        EXPECT_EQ(aside.empty(), c.asideHolds.empty() && !c.emptyLeft)
            << "no private name left empty: " << aside;
        if (!tried.empty()) {
            // The other user's file is deleted by no one.
            std::string kept = readAll(theirs) + readAll(name);
            EXPECT_EQ(kept, "theirs\n");
            if (aside.empty()) aside = tried;
        }
        size_t at = c.err.find("ASIDE");
        if (at != std::string::npos) c.err.replace(at, 5, aside);
        at = c.err.find("PRIVDIR");
        if (at != std::string::npos) c.err.replace(at, 7, privdir);
        EXPECT_EQ(err, c.err);
    }
}

// The executor itself refuses a symbolic link among the directories of a
// record, whatever the library answers: here every inode lookup is
// answered by inode alone, so the library's own way to its files plays
// no part.
TEST_F(FileActions, ALinkInTheDirectoryPathIsRefusedByTheExecutor) {
    ::mkdir((scratch + "/real").c_str(), 0755);
    makeFile(scratch + "/real/f1");
    makeFile(scratch + "/real/f2");
    makeFile(outside + "/held1");
    makeFile(outside + "/held2");
    ::symlink(outside.c_str(), (scratch + "/real/out").c_str());
    ::symlink(outside.c_str(), (scratch + "/lnk").c_str());
    auto inodeOf = [](const std::string& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_ino) : 0u;
    };
    std::map<uint32_t, uint32_t> answers;
    for (const char* f : {"/real/f1", "/real/f2"}) answers[inodeOf(scratch + f)] = 7;
    for (const char* f : {"/held1", "/held2"}) answers[inodeOf(outside + f)] = 7;
    auto record = [&](const std::string& dir, const std::string& n, const std::string& full) {
        Rec r(dir, n);
        r.pdr.inode = inodeOf(full);
        r.pdr.generation = 7;
        return r;
    };
    Rec viaTop = record("lnk", "held1", outside + "/held1");
    Rec viaInner = record("real/out", "held2", outside + "/held2");
    Rec inside1 = record("real", "f1", scratch + "/real/f1");
    Rec inside2 = record("real", "f2", scratch + "/real/f2");
    inside2.pdr.action = PDR_MIGRATE;
    inside2.toPool = "gold";
    inside2.fix();
    FileActor actor(scratch.c_str());
    hooks::generations = &answers;
    testing::internal::CaptureStderr();
    for (Rec* r : {&viaTop, &viaInner}) {
        SCOPED_TRACE(r->dir);
        EXPECT_EQ(actor.remove(r->pdr, r->path().c_str()), ENOENT);
        r->pdr.action = PDR_MIGRATE;
        r->toPool = "gold";
        r->fix();
        EXPECT_EQ(actor.migrate(r->pdr, r->path().c_str(), false), ENOENT);
    }
    // The same answers let the files inside the tree be acted on.
    EXPECT_EQ(actor.remove(inside1.pdr, inside1.path().c_str()), 0);
    EXPECT_EQ(actor.migrate(inside2.pdr, inside2.path().c_str(), false), 0);
    hooks::generations = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readAll(outside + "/held1"), "data\n");
    EXPECT_EQ(readAll(outside + "/held2"), "data\n");
    EXPECT_EQ(inodeOf(scratch + "/real/f1"), 0u);
    EXPECT_EQ(journalLines().back().find(scratch + "/real/f2") != std::string::npos, true);
    EXPECT_EQ(readAll(journalPath).find(outside), std::string::npos);
}

// A private name left by an earlier run of the same process id (as in a
// process-id namespace) is passed over for the next count, a few times at
// most; when every name tried is taken the file is reported, not deleted.
TEST_F(FileActions, ALeftoverPrivateNameIsPassedOver) {
    const std::string dir = scratch + "/left";
    ::mkdir(dir.c_str(), 0755);
    for (const char* f : {"a", "b", "c"}) makeFile(dir + "/" + f, std::string(f) + "\n");
    Rec a("left", "a"), b("left", "b"), c("left", "c");
    FileActor actor(scratch.c_str());
    std::string aside;
    hooks::afterAside = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind(kDeleteAsidePrefix, 0) == 0)
                aside = e.path().string();
    };
    ASSERT_EQ(actor.remove(a.pdr, a.path().c_str()), 0);
    actor.leaveDirectory();
    ASSERT_NE(aside, "");
    // The name this actor sets files aside under, as an earlier run left it.
    makeFile(aside, "leftover\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(actor.remove(b.pdr, b.path().c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    struct stat st;
    EXPECT_NE(::lstat(b.path().c_str(), &st), 0) << "b deleted under another count";
    EXPECT_EQ(readAll(aside), "leftover\n");
    actor.leaveDirectory();

    hooks::mkdirError = EEXIST;
    hooks::asideAttempts = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(actor.remove(c.pdr, c.path().c_str()), EEXIST);
    std::string err = testing::internal::GetCapturedStderr();
    hooks::mkdirError = 0;
    EXPECT_EQ(hooks::asideAttempts, 8) << "8 private names tried";
    const std::string head = "Error deleting " + c.path() +
                             ": every private name tried to set it aside under was taken, the "
                             "last " +
                             dir + "/" + kDeleteAsidePrefix + std::to_string(getpid()) + ".";
    EXPECT_EQ(err.substr(0, head.size()), head) << err;
    EXPECT_EQ(err.substr(err.size() - 14), "; not deleted\n") << err;
    EXPECT_EQ(readAll(c.path()), "c\n");
}

// Between the migration's check and its own open of the file, the name is
// given to another file: one that may get the checked file's inode number
// (the number is free once the file is gone, unless the check holds it),
// a symbolic link (to a file or to nothing) or a FIFO. The request never
// reaches the other file, and the migration does not wait.
TEST_F(FileActions, MigratesOnlyTheFileItChecked) {
    const std::string dir = scratch + "/mig";
    const std::string name = dir + "/f";
    auto inodeOf = [](const std::string& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    auto reuse = [&] {
        ino_t old = inodeOf(name);
        ::unlink(name.c_str());
        for (int i = 0; i < 500; i++) {
            std::string t = dir + "/t" + std::to_string(i);
            makeFile(t, "intruder\n");
            if (inodeOf(t) == old) {
                ::rename(t.c_str(), name.c_str());
                break;
            }
        }
        if (inodeOf(name) == 0) makeFile(name, "intruder\n");
    };
    auto link = [&] {
        makeFile(dir + "/elsewhere", "intruder\n");
        ::unlink(name.c_str());
        ::symlink("elsewhere", name.c_str());
    };
    auto dangling = [&] {
        ::unlink(name.c_str());
        ::symlink("nowhere", name.c_str());
    };
    // An open that waits for a writer is let go after 2 seconds: late.
    std::vector<std::thread> writers;
    auto fifo = [&] {
        ::unlink(name.c_str());
        ::mkfifo(name.c_str(), 0644);
        writers.emplace_back([path = name] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
    };
    // The scanned file moved out of the library's reach, another under its
    // name: the library finds the inode nowhere.
    auto swapAway = [&] {
        ::rename(name.c_str(), (outside + "/away").c_str());
        makeFile(name, "intruder\n");
    };
    struct Case {
        const char* what;
        std::function<void()> afterCheck;
        std::function<void()> beforeLookup = nullptr;
    } cases[] = {
        {"another file swapped in between the pin and the generation read", nullptr, swapAway},
        {"a new file under the name", reuse},
        {"a symbolic link under the name", link},
        {"a dangling symbolic link under the name", dangling},
        {"a FIFO under the name", fifo},
    };
    FileActor actor(scratch.c_str());
    prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        ::mkdir(dir.c_str(), 0755);
        makeFile(name, "scanned\n");
        Rec rec("mig", "f", "gold");
        ASSERT_NE(rec.pdr.generation, 0u);
        size_t before = journalLines().size();
        hooks::beforeLookup = c.beforeLookup;
        hooks::afterLookup = c.afterCheck;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto began = std::chrono::steady_clock::now();
        int rc = actor.migrate(rec.pdr, rec.path().c_str(), false);
        auto took = std::chrono::steady_clock::now() - began;
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        hooks::beforeLookup = nullptr;
        hooks::afterLookup = nullptr;
        EXPECT_LT(took, std::chrono::seconds(1)) << "at once";
        EXPECT_EQ(rc, ENOENT);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "Error migrating " + name +
                           ": another file has taken its name since the scan; not migrated\n");
        EXPECT_EQ(journalLines().size(), before) << "no request for the other file";
    }
    for (std::thread& t : writers) t.join();
    std::filesystem::remove_all(dir);
}

// On a user-space file system a server may give the inode number of a file
// held open to another file: there the file opened by name for a migration,
// and the file under the private name before the unlink, are the held file
// only when their handles are its handle (the node id of a file the kernel
// holds cannot pass to another). Another file posing as the held file's
// number is not acted on; the held file itself is.
TEST_F(FileActions, OnAUserSpaceFileSystemTheHeldFileIsToldByItsHandle) {
    const std::string dir = scratch + "/user";
    const std::string name = dir + "/f";
    auto inodeOf = [](const std::string& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    // The scanned file moved aside, another under its name with its number.
    auto impostor = [&] {
        hooks::posedAs = inodeOf(name);
        ::rename(name.c_str(), (name + ".moved").c_str());
        makeFile(name, "intruder\n");
        hooks::posing = inodeOf(name);
    };
    struct Case {
        const char* what;
        bool migrate;
        std::function<void()> afterCheck;
        int rc;
        std::string nameHolds, movedHolds, err;
    } cases[] = {
        {"deleted: the held file", false, nullptr, 0, "", "", ""},
        {"deleted: another file with the held file's number", false, impostor, ENOENT, "intruder\n",
         "scanned\n",
         "Error deleting " + name +
             ": another file has taken its name since the scan; not deleted\n"},
        {"migrated: the held file", true, nullptr, 0, "scanned\n", "", ""},
        {"migrated: another file with the held file's number", true, impostor, ENOENT, "intruder\n",
         "scanned\n",
         "Error migrating " + name +
             ": another file has taken its name since the scan; not migrated\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        ::mkdir(dir.c_str(), 0755);
        makeFile(name, "scanned\n");
        Rec rec("user", "f", c.migrate ? "gold" : "");
        ASSERT_NE(rec.pdr.generation, 0u);
        size_t before = journalLines().size();
        FileActor actor(scratch.c_str());
        hooks::afterLookup = c.afterCheck;
        hooks::userSpace = true;
        testing::internal::CaptureStderr();
        int rc = c.migrate ? actor.migrate(rec.pdr, rec.path().c_str(), false)
                           : actor.remove(rec.pdr, rec.path().c_str());
        std::string err = testing::internal::GetCapturedStderr();
        hooks::userSpace = false;
        hooks::afterLookup = nullptr;
        hooks::posing = hooks::posedAs = 0;
        actor.leaveDirectory();
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(readAll(name), c.nameHolds);
        EXPECT_EQ(readAll(name + ".moved"), c.movedHolds);
        if (c.migrate) {
            EXPECT_EQ(journalLines().size(), before + (c.rc == 0 ? 1 : 0));
        }
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string().rfind(kDeleteAsidePrefix, 0), 0u)
                << "left: " << e.path();
    }
    std::filesystem::remove_all(dir);
}

// A file system that gives a file no generation (the library says so) is
// no ground to act on it: neither action touches the file, each says why.
TEST_F(FileActions, AFileWithoutGenerationIsNotActedOn) {
    Rec r("d", "nogen");
    EXPECT_EQ(r.pdr.generation, 0u);
    FileActor actor(scratch.c_str());
    size_t before = journalLines().size();
    testing::internal::CaptureStderr();
    EXPECT_NE(actor.remove(r.pdr, r.path().c_str()), 0);
    r.pdr.action = PDR_MIGRATE;
    r.toPool = "gold";
    r.fix();
    EXPECT_NE(actor.migrate(r.pdr, r.path().c_str(), false), 0);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string why =
        ": the file system gives no inode generation, so a new file that reused its inode number "
        "could not be told from it; ";
    EXPECT_EQ(err, "Error deleting " + r.path() + why + "not deleted\n" + "Error migrating " +
                       r.path() + why + "not migrated\n");
    EXPECT_EQ(readAll(r.path()), "data\n");
    EXPECT_EQ(journalLines().size(), before);
}

}  // namespace
