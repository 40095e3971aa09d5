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
// The name whose first setting aside finds no room (its deletion is put
// off); it says so with 'n'.
std::string noRoomOnce;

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
    if (oldName == hooks::noRoomOnce && hooks::toPrivatePlace(newDir, newName)) {
        hooks::noRoomOnce.clear();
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

// A helper whose master goes away while one of its actions hangs names the
// action and ends with 104 (the connection was lost), however the master's
// end reaches it: a reset alone, or the end of the master's sending side
// and then a reset (the socket's pending error is then EPIPE). At -m 1 and
// -m 2 (the other thread waits for a record and reads the end). A deletion
// put off for lack of room, whose master goes away before its retry, is
// not tried again: the file stays.
TEST(ExecutionEnding, HelperWhoseMasterWentAwayEndsWith104) {
    // One file system for every case: the library of this process keeps
    // the configuration it read first.
    TempDir top;
    std::string fs = top.path() + "/fs";
    std::string dir = fs + "/d";
    ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string cfg = top.path() + "/config";
    std::ofstream(cfg) << "fs fs1 " << fs << "\n"
                       << "pool fs1 0 system data total=100000 used=1000\n"
                       << "pool fs1 1 gold data total=100000 used=0\n";
    setenv("TARQ_CONFIG", cfg.c_str(), 1);
    setenv("TARQ_JOURNAL", (top.path() + "/journal").c_str(), 1);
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
            hooks::noRoomOnce = putOff ? name : "";

            int lfd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            ASSERT_EQ(listen(lfd, 4), 0);
            socklen_t len = sizeof a;
            getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
            int port = ntohs(a.sin_port);

            std::string outPath = top.path() + "/stdout" + name,
                        errPath = top.path() + "/stderr" + name;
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

}  // namespace
