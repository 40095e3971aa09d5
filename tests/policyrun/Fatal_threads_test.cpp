// Fatal endings and interrupts, each in a forked child.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ChildRun.h"
#include "policyrun/Fatal.h"
#include "policyrun/Interrupt.h"
#include "policyrun/Laundry.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/Threads.h"
#include "policyrun/Timing.h"
#include "policyrun/WorkFile.h"

namespace {
WorkFile* registeredWriter(const std::string& path) {
    auto* w = new WorkFile(fcString(path.c_str()), "w", true, true);
    registerCleanable(w);
    return w;
}

void* fatalFromThread(void*) {
    set_fatal(5);
    chk_fatal(0);
    return nullptr;
}
}  // namespace

TEST(ChkFatal, TableOfEndings) {
    struct Case {
        const char* what;
        int preset;  // set_fatal before, 0 for none
        int code;    // chk_fatal argument
        bool diagnostics;
        int status;       // expected exit status (0: chk_fatal returned)
        const char* err;  // expected on standard error
    } cases[] = {
        {"no status, code 0 returns", 0, 0, false, 0, ""},
        {"no status, code 22 returns", 0, 22, false, 0, ""},
        {"stale handle ends with 116", 0, 116, false, 116, ""},
        {"recorded status ends at next check", 5, 0, false, 5, ""},
        {"diagnostics name the status", 0, 116, true, 116, "Exiting via chk_fatal(116)\n"},
        {"a zero failure is recorded as EIO", -1, 0, false, EIO, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildResult r = runInChild([&] {
            if (c.diagnostics) prShared.debugFlags |= DEBUG_DIAGNOSTICS;
            if (c.preset > 0) set_fatal(c.preset);
            if (c.preset < 0) set_fatal(0);
            int rc = chk_fatal(c.code);
            _exit(rc == c.code ? 0 : 99);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(FatalExit, FromWorkerThreadRemovesWorkFilesOnceAndKeepsThemWith0x20) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "remove");
        TempDir dir;
        std::string path = dir.file("inodelist");
        ChildResult r = runInChild([&] {
            if (keep) prShared.debugFlags |= DEBUG_KEEP_WORK_FILES;
            atexit(washLaundry);
            registeredWriter(path);
            pthread_t t;
            createThread(&t, nullptr, fatalFromThread, nullptr);
            pthread_join(t, nullptr);
            _exit(99);  // not reached: the thread ends the process
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(fileExists(path), keep);
    }
}

TEST(FatalExit, RegistryRunsOnceOnly) {
    TempDir dir;
    std::string path = dir.file("once");
    ChildResult r = runInChild([&] {
        registeredWriter(path);
        washLaundry();
        // A new file at the same path after the first wash stays.
        FILE* f = fopen(path.c_str(), "w");
        fclose(f);
        fatalExit(3);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(fileExists(path));
}

TEST(FatalExit, HandleErrorEndsWithCodeOnlyWithExitFlag) {
    TempDir dir;
    ChildResult r = runInChild([&] {
        prShared.debugFlags |= DEBUG_DIAGNOSTICS;
        WorkFile quiet(fcString(dir.file("a").c_str()), "w", true, false);
        quiet.handle_error(28);
        if (quiet.error() != 28) _exit(98);
        WorkFile loud(fcString(dir.file("b").c_str()), "w", true, true);
        registerCleanable(&loud);
        loud.handle_error(28);
        _exit(99);
    });
    EXPECT_EQ(r.status, 28);
    EXPECT_EQ(r.err, "Exiting via WorkFile::handle_error(28)\n");
    EXPECT_FALSE(fileExists(dir.file("b")));
}

TEST(Interrupt, EndsWithTwoAndRemovesWorkFiles) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "remove");
        TempDir dir;
        std::string path = dir.file("wghtdlist");
        ChildResult r = runInChild([&] {
            startInterruptHandling();
            if (keep) prShared.debugFlags |= DEBUG_KEEP_WORK_FILES;
            registeredWriter(path);
            kill(getpid(), SIGINT);
            sleep(20);
            _exit(99);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(fileExists(path), keep);
    }
}

// The termination and hang-up signals end the run as an interrupt does:
// an exit (never death by the signal) after the clean-up, with 128 plus
// the signal number; SIGINT keeps 2.
TEST(Interrupt, TerminationSignalsEndLikeAnInterrupt) {
    struct Case {
        int sig;
        bool keep;
        int status;
    } cases[] = {
        {SIGINT, false, 2},
        {SIGTERM, false, 128 + SIGTERM},
        {SIGHUP, false, 128 + SIGHUP},
        {SIGTERM, true, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.keep ? ", keep" : ""));
        TempDir dir;
        std::string path = dir.file("chosnlist");
        ChildResult r = runInChild([&] {
            startInterruptHandling();
            if (c.keep) prShared.debugFlags |= DEBUG_KEEP_WORK_FILES;
            registeredWriter(path);
            kill(getpid(), c.sig);
            sleep(20);
            _exit(99);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(fileExists(path), c.keep);
    }
}

// An interrupt sent while main waits at a pause whose read then ends (end
// of input), or just before main returns its result, ends the run with 2
// however late its waiter thread gets to run: main must not go on to the
// next phase or end normally.
TEST(Interrupt, ArrivedBeforeMainGoesOnStillEndsWithTwo) {
    for (bool atPause : {true, false}) {
        SCOPED_TRACE(atPause ? "pause at end of input" : "end of main");
        for (int round = 0; round < 20; round++) {
            TempDir dir;
            std::string path = dir.file("inodelist");
            ChildResult r = runInChild([&] {
                startInterruptHandling();
                registeredWriter(path);
                int null = open("/dev/null", O_RDONLY);
                dup2(null, 0);
                kill(getpid(), SIGINT);
                if (atPause)
                    phasePause("inodeScan");
                else
                    endIfInterrupted();
                _exit(0);
            });
            ASSERT_TRUE(r.exited);
            ASSERT_EQ(r.status, 2) << "round " << round << "\n" << r.err;
            EXPECT_FALSE(fileExists(path));
        }
    }
}

// An interrupt that arrives while main registers an object: the ending
// waits for the registration and then washes once.
TEST(Interrupt, DuringARegistrationEndsWithTwoAfterIt) {
    TempDir dir;
    std::string first = dir.file("inodelist");
    std::string second = dir.file("wghtdlist");
    ChildResult r = runInChild([&] {
        startInterruptHandling();
        registeredWriter(first);
        auto* w = new WorkFile(fcString(second.c_str()), "w", true, true);
        theLaundry.lock();
        kill(getpid(), SIGINT);
        usleep(300 * 1000);
        theLaundry.append(w);
        theLaundry.unlock();
        sleep(30);
        _exit(99);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(fileExists(first));
    EXPECT_FALSE(fileExists(second));
}

TEST(Interrupt, ThreadsStartedWithCreateThreadBlockEverySignal) {
    ChildResult r = runInChild([&] {
        startInterruptHandling();
        pthread_t t;
        static int blocked = 0;
        createThread(
            &t, nullptr,
            [](void*) -> void* {
                sigset_t mask;
                pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                blocked = sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM) &&
                          sigismember(&mask, SIGUSR1);
                return nullptr;
            },
            nullptr);
        pthread_join(t, nullptr);
        // The creating thread's mask is back as it was (the ending signals
        // blocked for their waiter, nothing else).
        sigset_t mine;
        pthread_sigmask(SIG_BLOCK, nullptr, &mine);
        _exit(blocked && sigismember(&mine, SIGTERM) && !sigismember(&mine, SIGUSR1) ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0);
}

namespace {
class Counter : public Threads {
  public:
    explicit Counter(int n) : Threads(n) {}
    int run() override {
        lock();
        total++;
        unlock();
        return 0;
    }
    int total = 0;
};
}  // namespace

TEST(Threads, GroupRunsEachThreadOnceAndEmptyGroupNothing) {
    for (int n : {0, 1, 6}) {
        Counter g(n);
        g.start();
        g.join();
        EXPECT_EQ(g.total, n);
    }
}
