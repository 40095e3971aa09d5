// A run that ends by a signal (or a fatal error) while its executor threads
// act: each action in flight finishes (its line printed, its migration journaled, nothing
// left under a private name) before the process ends with the signal's
// status, and an action that cannot finish in time is named. The actions
// are slowed, or held for good, by functions of this program that stand
// before those of the C library, each in a forked child.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "LibraryGeneration.h"
#include "policyrun/ActionsInFlight.h"
#include "policyrun/ChosenSource.h"
#include "policyrun/Executors.h"
#include "policyrun/Fatal.h"
#include "policyrun/FileActions.h"
#include "policyrun/Interrupt.h"
#include "policyrun/PDRMemory.h"
#include "policyrun/PDRWriter.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/XService.h"
#include "tarq.h"

// An ending ends the process without joining its executor threads (some
// may never come back); under ThreadSanitizer the threads that did end are
// not reported as leaked.
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }

namespace hooks {
// Where each slowed or held call says so: one byte, 's' for a slowed call
// and 'h' for a held one; -1 for nowhere.
int notifyFd = -1;
// Milliseconds a slowed call takes: a migration's change of the file's
// state (the library journals it after that), a deletion's file under its
// private name.
int napMs = 0;
// The names whose action is held for good: the deletion after it set the
// file aside, the migration before it changes anything.
std::string heldDelete, heldMigrate;
// The name whose migration meets a stale handle (which ends the run).
std::string staleMigrate;
// The names whose first setting aside finds no room (their deletions are
// put off); each says so with 'n'. Under noRoomLock.
std::set<std::string> noRoomOnce;
std::mutex noRoomLock;
// In a helper: its check of the master's connection before it tries a
// put-off deletion again (the only poll that does not wait) says so with
// 'r' and waits for a byte on this descriptor; -1 for no wait.
int checkGoFd = -1;

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
void tell(char c) {
    if (notifyFd >= 0) (void)!write(notifyFd, &c, 1);
}
void nap() {
    timespec t = {napMs / 1000, (napMs % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}
[[noreturn]] void hold() {
    for (;;) pause();
}
bool endsWith(const std::string& s, const std::string& tail) {
    return !tail.empty() && s.size() > tail.size() &&
           s.compare(s.size() - tail.size(), tail.size(), tail) == 0 &&
           s[s.size() - tail.size() - 1] == '/';
}
// Whether entry name of dirfd is a private place a deletion sets its file
// aside in: a private name, or a name in a private directory.
bool toPrivatePlace(int dirfd, const char* name) {
    const size_t n = std::strlen(kDeleteAsidePrefix);
    if (std::strncmp(name, kDeleteAsidePrefix, n) == 0) return true;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t len = dirfd >= 0 ? ::readlink(link, target, sizeof target - 1) : -1;
    if (len <= 0) return false;
    target[len] = '\0';
    const char* base = std::strrchr(target, '/');
    return base != nullptr && std::strncmp(base + 1, kDeleteAsidePrefix, n) == 0;
}
}  // namespace hooks

extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned flags) noexcept {
    static auto real =
        hooks::next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    bool noRoom = false;
    if (hooks::toPrivatePlace(newDir, newName)) {
        std::lock_guard<std::mutex> hold(hooks::noRoomLock);
        noRoom = hooks::noRoomOnce.erase(oldName) != 0;
    }
    if (noRoom) {
        hooks::tell('n');
        errno = ENOSPC;
        return -1;
    }
    int rc = real(oldDir, oldName, newDir, newName, flags);
    if (rc == 0 && hooks::toPrivatePlace(newDir, newName)) {
        if (oldName == hooks::heldDelete) {
            hooks::tell('h');
            hooks::hold();
        }
        if (hooks::napMs > 0) {
            hooks::tell('s');
            hooks::nap();
        }
    }
    return rc;
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
    static auto real = hooks::next<int (*)(pollfd*, nfds_t, int)>("poll");
    if (timeout == 0 && hooks::checkGoFd >= 0) {
        hooks::tell('r');
        char go;
        (void)!read(hooks::checkGoFd, &go, 1);
    }
    return real(fds, count, timeout);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size,
                         int flags) noexcept {
    static auto real =
        hooks::next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    char link[64], path[4096] = "";
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    if (hooks::endsWith(path, hooks::heldMigrate)) {
        hooks::tell('h');
        hooks::hold();
    }
    if (hooks::endsWith(path, hooks::staleMigrate)) {
        // Once the others are in flight.
        hooks::nap();
        errno = ESTALE;
        return -1;
    }
    int rc = real(fd, name, value, size, flags);
    if (hooks::napMs > 0) {
        hooks::tell('s');
        hooks::nap();
    }
    return rc;
}

namespace {

constexpr int kPairs = 12;
constexpr int kThreads = 6;

std::string readAll(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The paths of the lines that begin with word and a blank.
std::set<std::string> acted(const std::string& out, const std::string& word) {
    std::set<std::string> paths;
    for (const std::string& l : linesOf(out)) {
        if (l.compare(0, word.size() + 1, word + " ") != 0) continue;
        std::string rest = l.substr(word.size() + 1);
        paths.insert(rest.substr(0, rest.find(' ')));
    }
    return paths;
}

struct Outcome {
    int status = -1;  // exit status, -1 when the child did not exit
    std::string out, err;
};

// Runs the chosen records mig0, del0, mig1, del1, ... over dir's files on
// kThreads executor threads in a child with the interrupt handling of a
// run, sends sig (none for 0) once `wanted` hooks have reported (and
// beforeSignal has run), and collects what the child printed and how it
// ended.
Outcome runAndSignal(const std::string& root, int sig, const std::string& wanted,
                     const std::function<void()>& beforeSignal = nullptr) {
    std::string outPath = root + "/stdout", errPath = root + "/stderr";
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        hooks::notifyFd = pipeFds[1];
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
        prShared.threadCount = kThreads;
        startInterruptHandling();
        std::string fs = root + "/fs";
        std::vector<std::string> names;
        for (int i = 0; i < kPairs; i++) {
            names.push_back("mig" + std::to_string(i));
            names.push_back("del" + std::to_string(i));
        }
        PDRList list;
        for (const std::string& n : names) {
            struct stat st;
            std::string full = fs + "/d/" + n;
            if (lstat(full.c_str(), &st) != 0) _exit(90);
            PDR r;
            r.inode = static_cast<uint32_t>(st.st_ino);
            r.generation = generationOf(r.inode, full);
            r.dirPath = "d";
            r.name = n.c_str();
            r.action = n[0] == 'm' ? PDR_MIGRATE : PDR_DELETE;
            r.ruleIndex = 0;
            r.fromPool = "system";
            r.toPool = n[0] == 'm' ? "gold" : "";
            list.append(r, true);
        }
        PDRReaderVM reader(&list);
        ChosenSource source(&reader);
        pdrExecuteMulti group(kThreads, fs.c_str(), &source, nullptr, false, nullptr, true);
        group.start();
        group.join();
        awaitFatalEnding();
        _exit(0);
    }
    close(pipeFds[1]);
    // The signal goes once every hook wanted has been reached.
    std::multiset<char> need(wanted.begin(), wanted.end());
    while (!need.empty()) {
        pollfd p{pipeFds[0], POLLIN, 0};
        char c;
        if (poll(&p, 1, 10000) != 1 || read(pipeFds[0], &c, 1) != 1) {
            ADD_FAILURE() << "the actions never reached their hooks";
            break;
        }
        auto it = need.find(c);
        if (it != need.end()) need.erase(it);
    }
    if (beforeSignal) beforeSignal();
    if (sig != 0) kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    close(pipeFds[0]);
    Outcome o;
    if (WIFEXITED(st)) o.status = WEXITSTATUS(st);
    o.out = readAll(outPath);
    o.err = readAll(errPath);
    return o;
}

TEST(ExecutionEnding, ActionsInFlightFinishOrAreNamed) {
    // A stale handle (signal 0) ends the run from an executor thread.
    const struct {
        int sig;
        int status;
        bool held;
        // The private directory that holds the held deletion's file is
        // moved (by another user who may write its directory) before the
        // signal.
        bool moved = false;
    } cases[] = {
        {SIGTERM, 143, false},
        {SIGINT, 2, false},
        {SIGHUP, 129, true},
        // Held, and the private directory of the file set aside moved.
        {SIGTERM, 143, true, true},
        {0, ESTALE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.sig != 0 ? strsignal(c.sig) : "stale handle") +
                     std::string(c.held ? ", two actions held" : "") +
                     (c.moved ? ", the private directory moved" : ""));
        TempDir top;
        std::string fs = top.path() + "/fs";
        std::string dir = fs + "/d";
        std::string journal = top.path() + "/journal";
        ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        for (int i = 0; i < kPairs; i++) {
            std::ofstream(dir + "/mig" + std::to_string(i)) << i;
            std::ofstream(dir + "/del" + std::to_string(i)) << i;
        }
        std::string cfg = top.path() + "/config";
        std::ofstream(cfg) << "fs fs1 " << fs << "\n"
                           << "pool fs1 0 system data total=100000 used=1000\n"
                           << "pool fs1 1 gold data total=100000 used=0\n";
        setenv("TARQ_CONFIG", cfg.c_str(), 1);
        setenv("TARQ_JOURNAL", journal.c_str(), 1);
        hooks::napMs = 300;
        hooks::heldDelete = c.held ? "del1" : "";
        hooks::heldMigrate = c.held ? "mig1" : "";
        hooks::staleMigrate = c.sig == 0 ? "mig2" : "";
        // Slowed actions of several threads in flight, and the held ones.
        const std::string elsewhere = dir + "/elsewhere";
        auto move = [&] {
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.path().filename().string().rfind(kDeleteAsidePrefix, 0) == 0 &&
                    std::filesystem::exists(e.path() / "del1"))
                    std::filesystem::rename(e.path(), elsewhere);
        };
        const char* wanted = c.sig == 0 ? "" : c.held ? "hhsss" : "sss";
        Outcome o = runAndSignal(top.path(), c.sig, wanted,
                                 c.moved ? std::function<void()>(move) : nullptr);
        EXPECT_EQ(o.status, c.status) << o.err;

        // Every file deleted has its line; no private name is left but the
        // one named.
        std::set<std::string> gone, asides;
        for (int i = 0; i < kPairs; i++) {
            std::string p = dir + "/del" + std::to_string(i);
            if (access(p.c_str(), F_OK) != 0) gone.insert(p);
        }
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename();
            if (n.rfind(kDeleteAsidePrefix, 0) == 0) asides.insert(e.path());
        }
        std::set<std::string> deleted = acted(o.out, "DELETED");
        std::string expectErr;
        if (c.held) {
            std::string held = dir + "/del1";
            if (c.moved) asides.insert(elsewhere);
            ASSERT_EQ(asides.size(), 1u);
            gone.erase(held);
            // A private directory holds the file under its own name.
            std::string left = *asides.begin();
            if (std::filesystem::is_directory(left)) left += "/del1";
            EXPECT_EQ(readAll(left), "1");
            expectErr = "Error deleting " + held +
                        ": the run ended while the file was set aside; it may be left as " + left +
                        "\n";
            asides.clear();
        }
        EXPECT_EQ(deleted, gone);
        EXPECT_EQ(asides, std::set<std::string>{});
        EXPECT_FALSE(gone.empty());

        // Every migration made is journaled and has its line.
        std::set<std::string> moved, journaled;
        for (int i = 0; i < kPairs; i++) {
            std::string p = dir + "/mig" + std::to_string(i);
            char state[128] = "";
            ssize_t n = getxattr(p.c_str(), "user.tarq", state, sizeof state - 1);
            if (n > 0 && std::strncmp(state, "pool=1", 6) == 0) moved.insert(p);
        }
        for (const std::string& l : linesOf(readAll(journal))) {
            if (l.find(" result=0 ") == std::string::npos) continue;
            size_t at = l.find(" path=") + 6;
            journaled.insert(l.substr(at, l.find(' ', at) - at));
        }
        EXPECT_EQ(journaled, moved);
        EXPECT_EQ(acted(o.out, "MIGRATED"), moved);
        EXPECT_FALSE(moved.empty());
        if (c.held)
            expectErr += "Error migrating " + dir +
                         "/mig1: the migration had not finished when the run ended; it may still "
                         "have been carried out\n";
        if (c.sig == 0)
            expectErr =
                "Error on tarq_fcntl(" + dir + "/mig2): " + strerror(ESTALE) + " (offset=0)\n";
        // The two held actions may be named in either order.
        std::vector<std::string> errLines = linesOf(o.err), expectLines = linesOf(expectErr);
        std::sort(errLines.begin(), errLines.end());
        std::sort(expectLines.begin(), expectLines.end());
        EXPECT_EQ(errLines, expectLines) << o.err;
    }
}

// An ending removes the private directory an executor thread keeps for
// its deletions in a directory, and names one it cannot remove (here a
// file was put into it); the thread itself never gets to leave it.
TEST(ExecutionEnding, KeptPrivateDirectoriesAreRemovedOrNamed) {
    for (bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "a file put into the kept directory" : "empty");
        TempDir top;
        std::string fs = top.path() + "/fs";
        std::string dir = fs + "/d";
        ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::ofstream(dir + "/a") << "a";
        std::string cfg = top.path() + "/config";
        std::ofstream(cfg) << "fs fs1 " << fs << "\n"
                           << "pool fs1 0 system data total=100000 used=1000\n";
        setenv("TARQ_CONFIG", cfg.c_str(), 1);
        setenv("TARQ_JOURNAL", (top.path() + "/journal").c_str(), 1);
        std::string errPath = top.path() + "/stderr";
        fflush(stderr);
        pid_t pid = fork();
        if (pid == 0) {
            int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(e, 2);
            ActionSlot slot;
            // Not destroyed: the thread is cut short by the ending.
            auto* actor = new FileActor(fs.c_str());
            struct stat st;
            if (lstat((dir + "/a").c_str(), &st) != 0) _exit(90);
            PDR r;
            r.inode = static_cast<uint32_t>(st.st_ino);
            r.generation = generationOf(r.inode, dir + "/a");
            r.dirPath = "d";
            r.name = "a";
            r.action = PDR_DELETE;
            if (actor->remove(r, (dir + "/a").c_str()) != 0) _exit(91);
            if (planted)
                for (const auto& en : std::filesystem::directory_iterator(dir))
                    std::ofstream(en.path().string() + "/planted") << "p";
            stopActions();
            nameActionsLeft();
            _exit(0);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::vector<std::string> left;
        for (const auto& en : std::filesystem::directory_iterator(dir)) left.push_back(en.path());
        if (!planted) {
            EXPECT_EQ(left, std::vector<std::string>{});
            EXPECT_EQ(readAll(errPath), "");
        } else {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].rfind(dir + "/" + kDeleteAsidePrefix, 0), 0u) << left[0];
            EXPECT_EQ(readAll(errPath),
                      "Error removing " + left[0] +
                          ", a private directory made to delete files in its directory: " +
                          strerror(ENOTEMPTY) + "; it is left there\n");
        }
    }
}

// The file system of the tests with helpers, made once: the library of
// this process keeps the configuration it read first.
struct HelperFs {
    TempDir top;
    std::string fs = top.path() + "/fs";
    std::string dir = fs + "/d";
    HelperFs() {
        mkdir(fs.c_str(), 0755);
        mkdir(dir.c_str(), 0755);
        std::string cfg = top.path() + "/config";
        std::ofstream(cfg) << "fs fs1 " << fs << "\n"
                           << "pool fs1 0 system data total=100000 used=1000\n"
                           << "pool fs1 1 gold data total=100000 used=0\n";
        setenv("TARQ_CONFIG", cfg.c_str(), 1);
        setenv("TARQ_JOURNAL", (top.path() + "/journal").c_str(), 1);
    }
};

const HelperFs& helperFs() {
    static HelperFs fs;
    return fs;
}

// A helper whose master goes away while one of its actions hangs names the
// action and ends with 104 (the connection was lost), however the master's
// end reaches it: a reset alone, or the end of the master's sending side
// and then a reset (the socket's pending error is then EPIPE). At -m 1 and
// -m 2 (the other thread waits for a record and reads the end). A deletion
// put off for lack of room, whose master goes away before its retry, is
// not tried again: the file stays.
TEST(ExecutionEnding, HelperWhoseMasterWentAwayEndsWith104) {
    const HelperFs& top = helperFs();
    const std::string& fs = top.fs;
    const std::string& dir = top.dir;
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    int round = 0;
    enum Case { HeldMigration, HeldMigrationFinFirst, PutOffDeletion };
    for (int threads : {1, 2}) {
        for (Case what : {HeldMigration, HeldMigrationFinFirst, PutOffDeletion}) {
            const bool finFirst = what == HeldMigrationFinFirst;
            const bool putOff = what == PutOffDeletion;
            SCOPED_TRACE("-m " + std::to_string(threads) +
                         (putOff     ? ", reset before a put-off deletion's retry"
                          : finFirst ? ", end of sending, then reset"
                                     : ", reset"));
            std::string name = (putOff ? "del" : "mig") + std::to_string(++round);
            std::ofstream(dir + "/" + name) << round;
            hooks::napMs = 0;
            hooks::heldMigrate = putOff ? "" : name;
            hooks::heldDelete = "";
            hooks::staleMigrate = "";
            hooks::noRoomOnce = {};
            if (putOff) hooks::noRoomOnce.insert(name);

            int lfd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            ASSERT_EQ(listen(lfd, 4), 0);
            socklen_t len = sizeof a;
            getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
            int port = ntohs(a.sin_port);

            std::string outPath = top.top.path() + "/stdout" + name,
                        errPath = top.top.path() + "/stderr" + name;
            int pipeFds[2];
            ASSERT_EQ(pipe(pipeFds), 0);
            fflush(stdout);
            fflush(stderr);
            pid_t pid = fork();
            if (pid == 0) {
                close(pipeFds[0]);
                close(lfd);
                hooks::notifyFd = pipeFds[1];
                int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(o, 1);
                dup2(e, 2);
                prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
                prShared.threadCount = threads;
                startInterruptHandling();
                XService helper(port, false, fcString(), "");
                helper.peerTimeout = 10;
                int rc = helper.client("localhost", port, true);
                awaitFatalEnding();
                _exit(rc);
            }
            close(pipeFds[1]);

            // The master's side: the handshake, one record per request
            // until the held one is out, then the master goes away.
            pollfd lp{lfd, POLLIN, 0};
            ASSERT_EQ(poll(&lp, 1, 10000), 1);
            int afd = accept(lfd, nullptr, nullptr);
            ASSERT_GE(afd, 0);
            timeval tv{10, 0};
            setsockopt(afd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            auto line = [&] {
                std::string l;
                char c;
                while (read(afd, &c, 1) == 1) {
                    l += c;
                    if (c == '\n') break;
                }
                return l;
            };
            EXPECT_EQ(line(), "prun-clnt:131\n");
            std::string answer = "prun-serv:131:0:" + std::to_string(fs.size()) + "!" + fs + "\n";
            ASSERT_EQ(send(afd, answer.data(), answer.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(answer.size()));
            for (int i = 0; i < threads; i++) EXPECT_EQ(line(), "G:\n");
            {
                struct stat st;
                ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0);
                PDR r;
                r.inode = static_cast<uint32_t>(st.st_ino);
                r.generation = generationOf(r.inode, dir + "/" + name);
                r.dirPath = "d";
                r.name = name.c_str();
                r.action = putOff ? PDR_DELETE : PDR_MIGRATE;
                r.ruleIndex = 0;
                r.fromPool = "system";
                r.toPool = putOff ? "" : "gold";
                PDRFileListWriter w(afd, fcString("master"), '\n');
                EXPECT_EQ(w.write(r), 0);
                w.close();
            }
            pollfd np{pipeFds[0], POLLIN, 0};
            char held = 0;
            EXPECT_EQ(poll(&np, 1, 10000), 1);
            EXPECT_EQ(read(pipeFds[0], &held, 1), 1);
            EXPECT_EQ(held, putOff ? 'n' : 'h');
            if (finFirst) {
                shutdown(afd, SHUT_WR);
                timespec t = {0, 300 * 1000 * 1000};
                nanosleep(&t, nullptr);
            }
            linger off{1, 0};
            setsockopt(afd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
            close(afd);
            close(lfd);

            int st = 0;
            waitpid(pid, &st, 0);
            close(pipeFds[0]);
            ASSERT_TRUE(WIFEXITED(st));
            std::string err = readAll(errPath);
            if (putOff) {
                struct stat left;
                EXPECT_EQ(lstat((dir + "/" + name).c_str(), &left), 0) << "deleted after the reset";
                EXPECT_EQ(readAll(outPath), "");
                EXPECT_EQ(WEXITSTATUS(st), ECONNRESET) << err;
                // The reset is read or written into first, as it comes.
                EXPECT_NE(err.find("Error during policy execution (104)\n"), std::string::npos)
                    << err;
                EXPECT_EQ(err.find(name), std::string::npos) << err;
                continue;
            }
            EXPECT_EQ(WEXITSTATUS(st), ECONNRESET) << err;
            // A thread that waited for a record may have read the reset.
            std::string waiting = "Error during policy execution (104)\n";
            if (threads > 1 && err.compare(0, waiting.size(), waiting) == 0)
                err.erase(0, waiting.size());
            std::string named = "Error migrating " + dir + "/" + name +
                                ": the migration had not finished when the run ended; it may "
                                "still have been carried out\n";
            EXPECT_EQ(err, "Error on socket poll(localhost:" + std::to_string(port) +
                               "): " + strerror(ECONNRESET) + "\n" + named);
        }
    }
}

// One TCP connection of this network namespace as /proc/net/tcp shows it.
struct TcpEntry {
    unsigned localPort = 0, remotePort = 0;
    unsigned state = 0;   // 1 established, 5 FIN_WAIT2, 6 TIME_WAIT, 8 CLOSE_WAIT
    unsigned unread = 0;  // bytes received and not yet read
};

std::vector<TcpEntry> tcpEntries() {
    std::vector<TcpEntry> out;
    std::ifstream in("/proc/net/tcp");
    std::string l;
    std::getline(in, l);
    while (std::getline(in, l)) {
        TcpEntry e;
        unsigned txQueue = 0;
        if (sscanf(l.c_str(), " %*d: %*x:%x %*x:%x %x %x:%x", &e.localPort, &e.remotePort, &e.state,
                   &txQueue, &e.unread) == 5)
            out.push_back(e);
    }
    return out;
}

// Waits up to 10 s until some connection of this namespace satisfies
// wanted (or, with none, until none does).
template <class F>
bool awaitConnection(F wanted, bool none = false) {
    for (int i = 0; i < 2000; i++) {
        std::vector<TcpEntry> all = tcpEntries();
        bool some = std::any_of(all.begin(), all.end(), wanted);
        if (some != none) return true;
        timespec t = {0, 5 * 1000 * 1000};
        nanosleep(&t, nullptr);
    }
    return false;
}

// Reads single bytes from fd until each of wanted has come (10 s at most).
bool awaitBytes(int fd, const std::string& wanted) {
    std::multiset<char> need(wanted.begin(), wanted.end());
    while (!need.empty()) {
        pollfd p{fd, POLLIN, 0};
        char c;
        if (poll(&p, 1, 10000) != 1 || read(fd, &c, 1) != 1) return false;
        auto it = need.find(c);
        if (it != need.end()) need.erase(it);
    }
    return true;
}

// A chosen list that, given a release descriptor, waits at its end until a
// byte comes on it, having said 'b' on notify: a master still reading its
// list.
class StallingReader : public PDRReaderVM {
  public:
    StallingReader(const PDRList* list, int notify, int release)
        : PDRReaderVM(list), notify_(notify), release_(release) {}
    int read(PDR& r) override {
        int rc = PDRReaderVM::read(r);
        if (rc == PDR_END && release_ >= 0) {
            (void)!::write(notify_, "b", 1);
            char c;
            (void)!::read(release_, &c, 1);
            release_ = -1;
        }
        return rc;
    }

  private:
    int notify_, release_;
};

// A helper run against the master of a real run, in two child processes:
// the master's listener and serving threads hand out the deletions of the
// files names, each of which the helper puts off for lack of room, and the
// master is killed (SIGKILL: its kernel ends its connections) or stopped
// at a chosen moment, with everything the helper sent read. The master's
// end reaches the helper as a reset, even when the master had shut down
// its sending side (a plain end of that side is the end of the list): a
// helper whose master's connection is gone when a put-off deletion would
// be tried again tries none and ends with 104; one whose master is stopped
// waits.
TEST(ExecutionEnding, HelperOfAKilledMasterTriesNoPutOffDeletion) {
    const HelperFs& top = helperFs();
    ASSERT_TRUE(std::filesystem::is_directory(top.dir));
    enum When {
        // Killed while it reads its chosen list, the helper waiting for a
        // record.
        KilledBeforeItsEnd,
        // Killed after its end of list (its sending side shut down), the
        // helper about to try its deletion again.
        KilledAfterItsEnd,
        // Killed after the helper tried its first deletion again and
        // answered, before the second.
        KilledBetweenTwoRetries,
        // Killed while the helper tries its deletion again (the file is
        // already set aside): the deletion finishes with its line, and
        // the answer that finds the connection gone ends the helper as
        // the master's normal end would.
        KilledDuringTheRetry,
        // Stopped while it reads its chosen list, continued later.
        StoppedBeforeItsEnd,
        // Stopped after its end of list, the helper trying its deletion
        // again meanwhile.
        StoppedAfterItsEnd,
    };
    const std::string lost = "Error during policy execution (104)\n";
    const struct {
        const char* what;
        When when;
        int threads;
        int files;     // put-off deletions
        int status;    // the helper's
        int deleted;   // how many of the files, in order
        bool endLine;  // "Error during policy execution (104)"
    } cases[] = {
        {"killed before its end of list", KilledBeforeItsEnd, 1, 1, ECONNRESET, 0, true},
        {"killed before its end of list", KilledBeforeItsEnd, 2, 1, ECONNRESET, 0, true},
        {"killed after its end of list", KilledAfterItsEnd, 1, 1, ECONNRESET, 0, true},
        {"killed after its end of list", KilledAfterItsEnd, 2, 1, ECONNRESET, 0, true},
        {"killed between two retries", KilledBetweenTwoRetries, 1, 2, ECONNRESET, 1, true},
        {"killed during the retry", KilledDuringTheRetry, 1, 1, 0, 1, false},
        {"stopped before its end of list", StoppedBeforeItsEnd, 2, 1, 0, 1, false},
        {"stopped after its end of list", StoppedAfterItsEnd, 1, 1, 0, 1, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", -m " + std::to_string(c.threads));
        std::vector<std::string> names, paths;
        round++;
        for (int i = 0; i < c.files; i++) {
            names.push_back("gone" + std::to_string(round) + char('a' + i));
            paths.push_back(top.dir + "/" + names.back());
            std::ofstream(paths.back()) << round;
        }
        const bool stall = c.when == KilledBeforeItsEnd || c.when == StoppedBeforeItsEnd;
        const bool checkHeld = !stall;
        std::string base = top.top.path() + "/" + names[0];
        int masterSays[2], release[2], finish[2], helperSays[2], go[2];
        for (int* p : {masterSays, release, finish, helperSays, go}) ASSERT_EQ(pipe(p), 0);
        fflush(stdout);
        fflush(stderr);

        pid_t master = fork();
        if (master == 0) {
            // Ends once the test has gone, at the latest.
            for (int fd : {release[1], finish[1], go[1]}) close(fd);
            signal(SIGPIPE, SIG_IGN);
            int e = open((base + ".master").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(e, 2);
            PDRList list;
            for (int i = 0; i < c.files; i++) {
                struct stat st;
                if (lstat(paths[i].c_str(), &st) != 0) _exit(90);
                PDR r;
                r.inode = static_cast<uint32_t>(st.st_ino);
                r.generation = generationOf(r.inode, paths[i]);
                r.dirPath = "d";
                r.name = names[i].c_str();
                r.action = PDR_DELETE;
                r.ruleIndex = 0;
                r.fromPool = "system";
                r.toPool = "";
                list.append(r, true);
            }
            StallingReader reader(&list, masterSays[1], stall ? release[0] : -1);
            ChosenSource source(&reader);
            auto* service = new XService(0, false, fcString(top.fs.c_str()), "localhost");
            if (startListener(service) != 0) _exit(91);
            service->lock();
            int port = service->port;
            service->chosen = &source;
            service->broadcast();
            service->unlock();
            (void)!write(masterSays[1], &port, sizeof port);
            char c0;
            (void)!read(finish[0], &c0, 1);
            waitServiceDone(service);
            _exit(static_cast<int>(std::min<uint64_t>(reader.failures(), 100)));
        }
        int port = 0;
        pollfd pp{masterSays[0], POLLIN, 0};
        ASSERT_EQ(poll(&pp, 1, 10000), 1);
        ASSERT_EQ(read(masterSays[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));

        pid_t helper = fork();
        if (helper == 0) {
            for (int fd : {release[1], finish[1], go[1]}) close(fd);
            hooks::notifyFd = helperSays[1];
            hooks::checkGoFd = checkHeld ? go[0] : -1;
            hooks::napMs = c.when == KilledDuringTheRetry ? 1000 : 0;
            hooks::heldMigrate = hooks::heldDelete = hooks::staleMigrate = "";
            hooks::noRoomOnce = std::set<std::string>(names.begin(), names.end());
            int o = open((base + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open((base + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, 1);
            dup2(e, 2);
            prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
            prShared.threadCount = c.threads;
            startInterruptHandling();
            XService h(port, false, fcString(), "");
            h.peerTimeout = 10;
            int rc = h.client("localhost", port, true);
            awaitFatalEnding();
            fflush(stdout);
            _exit(rc);
        }

        // The master's connection with nothing unread, and the helper's end
        // of it.
        const unsigned served = static_cast<unsigned>(port);
        auto masterSide = [&](unsigned state) {
            return [=](const TcpEntry& e) {
                return e.localPort == served && e.remotePort != 0 && e.state == state &&
                       e.unread == 0;
            };
        };
        auto helperSide = [&](const TcpEntry& e) {
            return e.remotePort == served && e.localPort != served && e.state != 6;
        };
        // SIGKILL, and the kernel's end of the master's connection reaches
        // the helper as a reset: its end of the connection is gone.
        auto kill9 = [&] {
            kill(master, SIGKILL);
            waitpid(master, nullptr, 0);
            master = -1;
            EXPECT_TRUE(awaitConnection(helperSide, true))
                << "the master's end reached the helper as no reset";
        };
        auto stop = [&] {
            kill(master, SIGSTOP);
            int st = 0;
            waitpid(master, &st, WUNTRACED);
            EXPECT_TRUE(WIFSTOPPED(st));
        };
        auto letGo = [&] { (void)!write(go[1], "g", 1); };

        EXPECT_TRUE(awaitBytes(helperSays[0], std::string(c.files, 'n')))
            << "the deletions were never put off";
        switch (c.when) {
            case KilledBeforeItsEnd:
                EXPECT_TRUE(awaitBytes(masterSays[0], "b"));
                // With two threads one request stays unread: the serving
                // thread waits in the list with the other one.
                if (c.threads == 1) {
                    EXPECT_TRUE(awaitConnection(masterSide(1)));
                }
                kill9();
                break;
            case KilledAfterItsEnd:
                EXPECT_TRUE(awaitBytes(helperSays[0], "r"));
                EXPECT_TRUE(awaitConnection(masterSide(5)));
                kill9();
                letGo();
                break;
            case KilledBetweenTwoRetries:
                EXPECT_TRUE(awaitBytes(helperSays[0], "r"));
                letGo();
                EXPECT_TRUE(awaitBytes(helperSays[0], "r"));
                EXPECT_TRUE(awaitConnection(masterSide(5)));
                kill9();
                letGo();
                break;
            case KilledDuringTheRetry:
                EXPECT_TRUE(awaitBytes(helperSays[0], "r"));
                letGo();
                EXPECT_TRUE(awaitBytes(helperSays[0], "s"));
                kill9();
                break;
            case StoppedBeforeItsEnd: {
                EXPECT_TRUE(awaitBytes(masterSays[0], "b"));
                stop();
                (void)!write(release[1], "r", 1);
                timespec t = {0, 500 * 1000 * 1000};
                nanosleep(&t, nullptr);
                EXPECT_EQ(waitpid(helper, nullptr, WNOHANG), 0) << "the helper did not wait";
                kill(master, SIGCONT);
                break;
            }
            case StoppedAfterItsEnd:
                EXPECT_TRUE(awaitBytes(helperSays[0], "r"));
                stop();
                letGo();
                break;
        }

        // The helper ends by itself.
        int st = 0;
        for (int i = 0; i < 400 && waitpid(helper, &st, WNOHANG) == 0; i++) {
            timespec t = {0, 50 * 1000 * 1000};
            nanosleep(&t, nullptr);
        }
        if (waitpid(helper, &st, WNOHANG) == 0) {
            ADD_FAILURE() << "the helper did not end";
            kill(helper, SIGKILL);
            waitpid(helper, &st, 0);
        }
        if (master > 0) {
            // The master served the helper to the end: nothing it sent is
            // counted as failed.
            kill(master, SIGCONT);
            (void)!write(finish[1], "f", 1);
            int mst = 0;
            waitpid(master, &mst, 0);
            EXPECT_TRUE(WIFEXITED(mst) && WEXITSTATUS(mst) == 0)
                << mst << " " << readAll(base + ".master");
        }
        for (int* p : {masterSays, release, finish, helperSays, go}) {
            close(p[0]);
            close(p[1]);
        }

        std::string out = readAll(base + ".stdout"), err = readAll(base + ".stderr");
        ASSERT_TRUE(WIFEXITED(st)) << st;
        EXPECT_EQ(WEXITSTATUS(st), c.status) << err;
        std::string deletedLines;
        for (int i = 0; i < c.files; i++) {
            bool left = access(paths[i].c_str(), F_OK) == 0;
            EXPECT_EQ(left, i >= c.deleted) << paths[i];
            if (i < c.deleted) deletedLines += "DELETED " + paths[i] + "\n";
        }
        EXPECT_EQ(out, deletedLines);
        EXPECT_EQ(err.find(lost) != std::string::npos, c.endLine) << err;
        for (int i = c.deleted; i < c.files; i++)
            EXPECT_EQ(err.find(names[i]), std::string::npos) << err;
    }
}

}  // namespace
