// The directory walk with 1 to 200 walker threads: every entry is handed
// over exactly once whatever the tree's shape and however it changes, the
// walk always ends, an ending (an interrupt, a fatal status, a signal from
// outside) writes out every line handed over, failed directories are
// counted and passed by, and directories too deep for a name record are
// not walked. Also the inode list written by the walk and read back by the
// inode scan, and the scan's output in the list's order.
#include "policyrun/DirWalk.h"
#include "processorMask.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "ChildRun.h"
#include "WalkTree.h"
#include "policyrun/Fatal.h"
#include "policyrun/Interrupt.h"
#include "policyrun/OutOfMemory.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/SimpFileListMTDR.h"
#include "policyrun/SimpFileListReader.h"
#include "policyrun/SortFile.h"
#include "policyrun/pcStashMap.h"

using namespace walktest;

namespace {
testing::Environment* const fsEnv = testing::AddGlobalTestEnvironment(new FsEnvironment);

// Ends the whole test program when a walk does not end in time, naming the
// test and the case it was at (as given to at()).
class Watchdog {
  public:
    explicit Watchdog(int seconds)
        : test_(testing::UnitTest::GetInstance()->current_test_info()->name()), t_([this, seconds] {
              for (int i = 0; i < seconds * 10 && !done_; i++)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!done_) {
                  std::lock_guard<std::mutex> hold(m_);
                  fprintf(stderr, "walk did not end within %d seconds: %s%s%s\n", seconds,
                          test_.c_str(), at_.empty() ? "" : ", ", at_.c_str());
                  _exit(124);
              }
          }) {}
    ~Watchdog() {
        done_ = true;
        t_.join();
    }
    // The case the test is at now.
    void at(const std::string& what) {
        std::lock_guard<std::mutex> hold(m_);
        at_ = what;
    }

  private:
    const std::string test_;
    std::mutex m_;
    std::string at_;
    std::atomic<bool> done_{false};
    std::thread t_;
};

// The processors the process may run on.
int availableProcessors() {
    cpu_set_t all;
    CPU_ZERO(&all);
    return sched_getaffinity(0, sizeof all, &all) == 0 ? CPU_COUNT(&all) : 0;
}

}  // namespace

namespace {
// Records as RecordingMTDR does, reading every regular file's attributes
// first as an evaluating visitor does (so that the walk hands its entries
// over in batches) and staying `slowMicros` in each put.
class AttrReadingRecorder : public RecordingMTDR {
  public:
    AttrReadingRecorder(const std::string& start, int slowMicros)
        : RecordingMTDR(start), slowMicros_(slowMicros) {}
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override {
        if (type == TARQ_DE_REG) {
            const tarq_iattr_t* attr = nullptr;
            if (fetchInode(this, inode, generation, name, dirPath, ctx, &attr) != 0 ||
                attr->ia_inode != inode)
                wrongRecords++;
        }
        if (slowMicros_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(slowMicros_));
        return RecordingMTDR::put(inode, generation, type, name, dirInode, dirGeneration, dirPath,
                                  ctx);
    }
    bool readsInodes() const override { return true; }
    std::atomic<int> wrongRecords{0};

  private:
    int slowMicros_;
};
}  // namespace

// Every entry of nested random trees is handed over exactly once and every
// walk ends, with any walker count: to a visitor that reads no attributes
// (each entry handed over by the walker that reads it) and to one that
// does (entries handed over in batches, by fewer evaluating threads than
// walkers when the process has one or two processors), quick or slow.
TEST(DirWalk, EveryEntryOnceForAnyWalkerCount) {
    struct Tree {
        std::string start;
        std::multiset<Entry> expected;
        size_t dirs = 0;
    };
    std::vector<Tree> trees;
    for (unsigned seed : {7u, 8u, 9u}) {
        Tree t;
        t.start = fsRoot() + "/random" + std::to_string(seed);
        makeRandomTree(t.start, 300, seed);
        t.expected = expectedEntries(t.start);
        for (const Entry& e : t.expected) t.dirs += e.type == 4;
        trees.push_back(std::move(t));
    }
    // A tree of many batches for every reader: the readers run out of free
    // batches and wait for the evaluators, which must have been woken.
    Tree large;
    large.start = fsRoot() + "/random-large";
    makeRandomTree(large.start, 3000, 11u);
    large.expected = expectedEntries(large.start);
    for (const Entry& e : large.expected) large.dirs += e.type == 4;
    struct Row {
        const char* name;
        bool attributes;
        int slowMicros;
        int processors;  // 0: as many as the process has
        int rounds;
        bool large = false;
    };
    const Row rows[] = {
        {"no attributes", false, 0, 0, 12},
        {"attributes", true, 0, 0, 12},
        {"attributes, 1 processor", true, 0, 1, 12},
        {"attributes, 2 processors", true, 0, 2, 12},
        {"attributes, slow, 1 processor", true, 30, 1, 3},
        {"attributes, slow, 2 processors", true, 30, 2, 3},
        {"attributes, 1 processor, many batches", true, 0, 1, 2, true},
        {"attributes, 2 processors, many batches", true, 0, 2, 2, true},
    };
    const int available = availableProcessors();
    Watchdog dog(240);
    for (const Row& row : rows) {
        if (row.processors > available) continue;
        std::optional<ProcessorMask> mask;
        if (row.processors > 0) {
            mask.emplace(row.processors);
            ASSERT_TRUE(mask->set()) << row.name;
        }
        for (int threads : {1, 2, 3, 24}) {
            Settings s(threads, REPORT_SUMMARY);
            for (int round = 0; round < row.rounds; round++) {
                const std::string where = std::string(row.name) + ", " + std::to_string(threads) +
                                          " walkers, round " + std::to_string(round);
                SCOPED_TRACE(where);
                dog.at(where);
                const Tree& t =
                    row.large ? large : trees[static_cast<size_t>(round) % trees.size()];
                std::unique_ptr<RecordingMTDR> v;
                AttrReadingRecorder* reading = nullptr;
                if (row.attributes)
                    v.reset(reading = new AttrReadingRecorder(t.start, row.slowMicros));
                else
                    v.reset(new RecordingMTDR(t.start));
                ASSERT_EQ(dirInodeWalk(v.get()), 0);
                ASSERT_EQ(v->seen, t.expected);
                EXPECT_EQ(v->directories(), t.dirs);
                EXPECT_EQ(v->skipped(), 0u);
                if (reading != nullptr) {
                    EXPECT_EQ(reading->wrongRecords.load(), 0);
                }
                uint32_t gen = 99;
                struct stat st;
                stat(t.start.c_str(), &st);
                EXPECT_EQ(v->rootInode(gen), static_cast<uint32_t>(st.st_ino));
                EXPECT_EQ(gen, 0u);
                // Entries carry their own inode and their directory's.
                struct stat d0;
                ASSERT_EQ(lstat((t.start + "/d0 blank").c_str(), &d0), 0);
                EXPECT_EQ(v->inodes["d0 blank"], static_cast<uint32_t>(d0.st_ino));
                EXPECT_EQ(v->dirInodes["d0 blank"], v->rootInode(gen));
            }
        }
    }
}

// Every entry once, whatever the tree's shape, with up to 200 walkers on
// one processor or all: one directory far larger than a batch, a chain of
// directories each read by whichever walker takes it next, many empty
// directories (each ending its walker's batch with nothing in it) and a
// tree of nothing but its start.
TEST(DirWalk, EveryEntryOnceForAnyTreeShape) {
    struct Shape {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Shape shapes[] = {
        {"one large directory",
         [](const std::string& p) {
             std::filesystem::create_directories(p + "/big");
             for (int i = 0; i < 2000; i++) writeFile(p + "/big/f" + std::to_string(i));
         }},
        {"a chain of directories",
         [](const std::string& p) {
             std::string d = p;
             for (int i = 0; i < 200; i++) {
                 d += "/d";
                 std::filesystem::create_directories(d);
                 writeFile(d + "/f");
             }
         }},
        {"empty directories",
         [](const std::string& p) {
             for (int i = 0; i < 300; i++)
                 std::filesystem::create_directories(p + "/e" + std::to_string(i));
         }},
        {"nothing", [](const std::string& p) { std::filesystem::create_directories(p); }},
    };
#if defined(__SANITIZE_THREAD__)
    // Starting 200 walkers takes the sanitizer long.
    const int many = 24;
#else
    const int many = 200;
#endif
    Watchdog dog(240);
    int k = 0;
    for (const Shape& shape : shapes) {
        const std::string start = fsRoot() + "/shape" + std::to_string(k++);
        shape.make(start);
        const std::multiset<Entry> expected = expectedEntries(start);
        for (int processors : {1, 0}) {
            ProcessorMask mask(processors);
            for (bool attributes : {false, true}) {
                for (int threads : {1, 3, many}) {
                    const std::string where = std::string(shape.name) +
                                              (processors == 1 ? ", 1 processor" : "") +
                                              (attributes ? ", attributes, " : ", ") +
                                              std::to_string(threads) + " walkers";
                    SCOPED_TRACE(where);
                    dog.at(where);
                    Settings s(threads, REPORT_SUMMARY);
                    std::unique_ptr<RecordingMTDR> v(attributes ? new AttrReadingRecorder(start, 0)
                                                                : new RecordingMTDR(start));
                    ASSERT_EQ(dirInodeWalk(v.get()), 0);
                    ASSERT_EQ(v->seen, expected);
                    EXPECT_EQ(v->skipped(), 0u);
                }
            }
        }
    }
}

TEST(DirWalk, EmptyDirectoryAndBadStarts) {
    std::string start = fsRoot() + "/empty";
    std::filesystem::create_directories(start);
    Settings s(3, REPORT_SUMMARY);
    RecordingMTDR v(start);
    testing::internal::CaptureStderr();
    prShared.debugFlags |= DEBUG_THREAD_STATS;
    ASSERT_EQ(dirInodeWalk(&v), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(v.seen.empty());
    EXPECT_NE(err.find("3 Threads:\t1 Directories\t0 Visits\t0 Errors\n"), std::string::npos)
        << err;
    testing::internal::CaptureStdout();
    v.report(stdout, "Directories", false);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Directories scan: 0 files, 1 directories, 0 other objects, 0 'skipped' files and/or "
              "errors.\n");

    writeFile(start + "/plain");
    RecordingMTDR notDir(start + "/plain");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dirInodeWalk(&notDir), 20);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error starting directory scan(" + start + "/plain): " + strerror(ENOTDIR) + "\n");
    RecordingMTDR missing(start + "/missing");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dirInodeWalk(&missing), ENOENT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error on tarq_stat(" + start + "/missing): " + strerror(ENOENT) + "\n");
}

namespace {
#if defined(__SANITIZE_THREAD__)
// Whether every report of ThreadSanitizer in err is of threads leaked.
bool onlyThreadLeaks(const std::string& err) {
    size_t reports = 0;
    size_t leaks = 0;
    for (size_t at = 0; (at = err.find("WARNING: ThreadSanitizer: ", at)) != std::string::npos;
         at++) {
        reports++;
        leaks += err.compare(at, 38, "WARNING: ThreadSanitizer: thread leak ") == 0;
    }
    return reports > 0 && reports == leaks;
}
#endif

// How EndingMTDR ends the process.
enum class Ending { Interrupt, Fatal, OutOfMemory };

// Lists as the walk listing does and notes each entry's path in a log once
// its line is handed over; at the given count it ends the process (by an
// interrupt, a fatal status or running out of memory) and waits for the
// ending. One that says it reads attributes is handed its entries in
// batches.
class EndingMTDR : public SimpleMTDR {
  public:
    EndingMTDR(const std::string& start, int log, int endAt, Ending ending, bool attributes)
        : SimpleMTDR(fcString(start.c_str())),
          log_(log),
          endAt_(endAt),
          ending_(ending),
          attributes_(attributes) {}
    bool readsInodes() const override { return attributes_; }
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override {
        int rc =
            SimpleMTDR::put(inode, generation, type, name, dirInode, dirGeneration, dirPath, ctx);
        std::string line = *dirPath != '\0' ? std::string(dirPath) + "/" + name : name;
        line += "\n";
        if (write(log_, line.data(), line.size()) < 0) _exit(97);
        if (++count_ == endAt_) {
            if (ending_ == Ending::Interrupt) {
                kill(getpid(), SIGINT);
            } else if (ending_ == Ending::Fatal) {
                set_fatal(5);
                chk_fatal(0);
            } else {
                // What a failed allocation on this thread comes to.
                outOfMemory();
            }
            for (;;) pause();
        }
        return rc;
    }

  private:
    int log_;
    int endAt_;
    Ending ending_;
    bool attributes_;
    std::atomic<int> count_{0};
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
}  // namespace

// An interrupt or a fatal status in the middle of a walk listing: every
// line handed over before it is written, whole, before the process ends;
// with one walker exactly those lines, in their order. With several, the
// others stop at their next line at the latest. So it is when the entries
// are handed over in batches (a visitor that reads attributes).
TEST(DirWalk, EndingWritesOutTheWalkersBlocks) {
    std::string start = fsRoot() + "/ending";
    for (int d = 0; d < 30; d++) {
        std::string dir = start + "/d" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < 5; f++) writeFile(dir + "/f" + std::to_string(f));
    }
    // No watchdog thread here: the children are forked, and a child that
    // does not end is ended by its alarm instead.
    for (bool attributes : {false, true}) {
        for (Ending ending : {Ending::Interrupt, Ending::Fatal, Ending::OutOfMemory}) {
            for (int threads : {1, 3}) {
                const char* how = ending == Ending::Interrupt ? "interrupt, "
                                  : ending == Ending::Fatal   ? "fatal, "
                                                              : "out of memory, ";
                SCOPED_TRACE(std::string(attributes ? "attributes, " : "") + how +
                             std::to_string(threads) + " walkers");
                TempDir dir;
                std::string outPath = dir.file("out");
                std::string logPath = dir.file("log");
                ChildResult r = runInChild([&] {
                    alarm(60);
                    startInterruptHandling();
                    Settings s(threads, REPORT_SUMMARY);
                    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                    dup2(out, 1);
                    auto* v = new EndingMTDR(start, log, 40, ending, attributes);
                    dirInodeWalk(v);
                    _exit(99);
                });
                EXPECT_TRUE(r.exited);
                const int expected = ending == Ending::Interrupt ? 2
                                     : ending == Ending::Fatal   ? 5
                                                                 : ENOMEM;
                int status = r.status;
#if defined(__SANITIZE_THREAD__)
                // The ending joins no walker: the sanitizer reports those
                // that had ended as leaked and exits with 66.
                if (status == 66 && onlyThreadLeaks(r.err)) status = expected;
#endif
                EXPECT_EQ(status, expected) << r.err;
                if (ending == Ending::OutOfMemory) {
                    EXPECT_NE(r.err.find("Error: Out of memory, Code: "), std::string::npos)
                        << r.err;
                }
                std::string out = readWholeFile(outPath);
                std::vector<std::string> logged = linesOf(readWholeFile(logPath));
                std::vector<std::string> listed;
                for (const std::string& l : linesOf(out))
                    listed.push_back(l.substr(0, l.find('\t')));
                ASSERT_FALSE(out.empty());
                EXPECT_EQ(out.back(), '\n');
                if (threads == 1) {
                    EXPECT_EQ(listed, logged);
                    EXPECT_EQ(listed.size(), 40u);
                } else {
                    // Lines handed over but not yet logged: one per walker at most.
                    std::multiset<std::string> l(listed.begin(), listed.end());
                    std::multiset<std::string> g(logged.begin(), logged.end());
                    EXPECT_TRUE(std::includes(l.begin(), l.end(), g.begin(), g.end()));
                    EXPECT_LE(listed.size(), logged.size() + static_cast<size_t>(threads));
                    EXPECT_EQ(std::set<std::string>(l.begin(), l.end()).size(), l.size());
                }
            }
        }
    }
}

// SIGINT or SIGTERM sent from outside at any moment of a walk listing, with
// up to 200 walkers on one processor or all, to a run whose caller left
// the signal as it is, blocked it or ignored it: the run ends with the
// signal's status (a SIGTERM the caller ignored stays ignored), and every
// line handed over is written out whole and once (or the walk ends first
// and lists every entry).
TEST(DirWalk, SignalAtAnyMomentWritesOutWholeLines) {
    const std::string start = fsRoot() + "/signalled";
    for (int d = 0; d < 40; d++) {
        const std::string dir = start + "/d" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < 100; f++) writeFile(dir + "/f" + std::to_string(f));
    }
    std::mt19937 gen(5);
#if defined(__SANITIZE_THREAD__)
    // Each ending, with the sanitizer's own, takes seconds at 200 walkers.
    const int many = 24;
#else
    const int many = 200;
#endif
    for (int processors : {1, 0}) {
        for (bool attributes : {false, true}) {
            for (int threads : {1, 3, many}) {
                for (int sig : {SIGINT, SIGTERM}) {
                    for (const char* caller : {"", "blocked", "ignored"}) {
                        const unsigned delay = gen() % 30000;
                        const bool ends = !(sig == SIGTERM && strcmp(caller, "ignored") == 0);
                        SCOPED_TRACE(std::string(processors == 1 ? "1 processor, " : "") +
                                     (attributes ? "attributes, " : "") + std::to_string(threads) +
                                     " walkers, " + strsignal(sig) + " " + caller + " after " +
                                     std::to_string(delay) + " us");
                        TempDir dir;
                        const std::string outPath = dir.file("out");
                        const std::string logPath = dir.file("log");
                        const std::string errPath = dir.file("err");
                        int ready[2];
                        ASSERT_EQ(pipe(ready), 0);
                        fflush(nullptr);
                        const pid_t pid = fork();
                        ASSERT_GE(pid, 0);
                        if (pid == 0) {
                            ProcessorMask mask(processors);
                            alarm(60);
                            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                            dup2(err, 2);
                            if (strcmp(caller, "blocked") == 0) {
                                sigset_t set;
                                sigemptyset(&set);
                                sigaddset(&set, sig);
                                pthread_sigmask(SIG_BLOCK, &set, nullptr);
                            } else if (strcmp(caller, "ignored") == 0) {
                                signal(sig, SIG_IGN);
                            }
                            startInterruptHandling();
                            Settings s(threads, REPORT_SUMMARY);
                            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                            int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                            dup2(out, 1);
                            auto* v = new EndingMTDR(start, log, -1, Ending::Interrupt, attributes);
                            if (write(ready[1], "x", 1) != 1) _exit(98);
                            dirInodeWalk(v);
                            fflush(nullptr);
                            _exit(99);
                        }
                        close(ready[1]);
                        char c;
                        EXPECT_EQ(read(ready[0], &c, 1), 1);
                        close(ready[0]);
                        std::this_thread::sleep_for(std::chrono::microseconds(delay));
                        kill(pid, sig);
                        int status = 0;
                        ASSERT_EQ(waitpid(pid, &status, 0), pid);
                        ASSERT_TRUE(WIFEXITED(status)) << status;
                        int code = WEXITSTATUS(status);
                        const std::string err = readWholeFile(errPath);
#if defined(__SANITIZE_THREAD__)
                        // The ending joins no walker: the sanitizer reports
                        // those that had ended as leaked and exits with 66.
                        if (code == 66 && ends && onlyThreadLeaks(err))
                            code = sig == SIGINT ? 2 : 128 + sig;
#endif
                        const std::string out = readWholeFile(outPath);
                        const std::vector<std::string> logged = linesOf(readWholeFile(logPath));
                        std::vector<std::string> listed;
                        for (const std::string& l : linesOf(out))
                            listed.push_back(l.substr(0, l.find('\t')));
                        std::multiset<std::string> l(listed.begin(), listed.end());
                        std::multiset<std::string> g(logged.begin(), logged.end());
                        EXPECT_EQ(std::set<std::string>(l.begin(), l.end()).size(), l.size());
                        if (code == 99 || !ends) {
                            EXPECT_EQ(code, 99) << err;
                            EXPECT_EQ(listed.size(), 4040u);
                            continue;
                        }
                        EXPECT_EQ(code, sig == SIGINT ? 2 : 128 + sig) << err;
                        if (!out.empty()) {
                            EXPECT_EQ(out.back(), '\n');
                        }
                        EXPECT_TRUE(std::includes(l.begin(), l.end(), g.begin(), g.end()));
                        EXPECT_LE(listed.size(), logged.size() + static_cast<size_t>(threads));
                    }
                }
            }
        }
    }
}

namespace {
// Reads attributes as AttrReadingRecorder does and asks for far more memory
// than there is at the given entry.
class ExhaustingRecorder : public AttrReadingRecorder {
  public:
    ExhaustingRecorder(const std::string& start, int at) : AttrReadingRecorder(start, 0), at_(at) {}
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override {
        if (++count_ == at_) kept = new char[size_t{1} << 34];
        return AttrReadingRecorder::put(inode, generation, type, name, dirInode, dirGeneration,
                                        dirPath, ctx);
    }
    char* volatile kept = nullptr;

  private:
    int at_;
    std::atomic<int> count_{0};
};
}  // namespace

// An evaluator (or the one reader at -m 1) that runs out of memory ends the
// run with the walk's out-of-memory message and ENOMEM, whatever the other
// threads wait for.
TEST(DirWalk, OutOfMemoryOnAnEvaluatorEndsTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
    const std::string start = fsRoot() + "/exhausting";
    for (int d = 0; d < 20; d++) {
        const std::string dir = start + "/d" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < 50; f++) writeFile(dir + "/f" + std::to_string(f));
    }
    for (int processors : {1, 0}) {
        for (int threads : {1, 3, 24}) {
            for (int at : {1, 40, 900}) {
                SCOPED_TRACE(std::string(processors == 1 ? "1 processor, " : "") +
                             std::to_string(threads) + " walkers, at entry " + std::to_string(at));
                ChildResult r = runInChild([&] {
                    alarm(60);
                    ProcessorMask mask(processors);
                    installOutOfMemoryHandling();
                    setRunPhase(RunPhase::Walk);
                    Settings s(threads, REPORT_SUMMARY);
                    auto* v = new ExhaustingRecorder(start, at);
                    // Room for every thread's stack, far less than the request.
                    rlimit limit = {rlim_t{1} << 32, rlim_t{1} << 32};
                    setrlimit(RLIMIT_AS, &limit);
                    dirInodeWalk(v);
                    _exit(99);
                });
                EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
                EXPECT_EQ(r.status, ENOMEM);
                EXPECT_EQ(r.err, "Error: Out of memory, Code: 301\n");
            }
        }
    }
}

// A directory that cannot be read is counted (and reported from -L 2 on)
// and the walk goes on with every other directory, for one walker too.
TEST(DirWalk, FailedDirectoryIsCountedAndPassedBy) {
    std::string start = fsRoot() + "/faulty";
    for (const char* d : {"a", "a/deep", "gone", "gone/below", "broken", "z"})
        std::filesystem::create_directories(start + "/" + d);
    for (const char* f :
         {"a/f1", "a/deep/f2", "gone/f3", "gone/below/f4", "broken/f5", "z/f6", "f7"})
        writeFile(start + "/" + f);
    Watchdog dog(120);
    for (bool attributes : {false, true}) {
        for (int threads : {1, 2, 24}) {
            for (unsigned report : {unsigned(REPORT_SUMMARY),
                                    unsigned(REPORT_SUMMARY | REPORT_ACTIONS | REPORT_VANISHED)}) {
                const std::string where = std::string(attributes ? "attributes, " : "") +
                                          std::to_string(threads) + " walkers";
                SCOPED_TRACE(where);
                dog.at(where);
                Settings s(threads, report);
                std::unique_ptr<RecordingMTDR> owned(attributes ? new AttrReadingRecorder(start, 0)
                                                                : new RecordingMTDR(start));
                RecordingMTDR& v = *owned;
                testing::internal::CaptureStderr();
                ASSERT_EQ(dirInodeWalk(&v), 0);
                std::string err = testing::internal::GetCapturedStderr();
                std::multiset<Entry> expected = {{"a", 4},         {"a/deep", 4}, {"a/f1", 8},
                                                 {"a/deep/f2", 8}, {"gone", 4},   {"broken", 4},
                                                 {"z", 4},         {"z/f6", 8},   {"f7", 8}};
                EXPECT_EQ(v.seen, expected) << threads;
                EXPECT_EQ(v.skipped(), 2u);
                std::string ioErr =
                    "Error on tarq_ireaddir(" + start + "/broken): " + strerror(EIO) + "\n";
                std::string goneErr = "Error on tarq_iopen([" + start + "/gone]," +
                                      std::to_string(v.inodes["gone"]) + "): " + strerror(ENOENT) +
                                      "\n";
                EXPECT_NE(err.find(ioErr), std::string::npos) << err;
                if (report & REPORT_VANISHED)
                    EXPECT_NE(err.find(goneErr), std::string::npos) << err;
                else
                    EXPECT_EQ(err, ioErr);
            }
        }
    }
}

// A directory whose reading fails part way, in the middle of a batch: the
// entries read before the failure are handed over once each, the failure
// is reported and counted, and the rest of the tree is walked.
TEST(DirWalk, DirectoryFailingPartWayHandsOverWhatWasRead) {
    struct Row {
        bool attributes;
        int threads;
    };
    const Row rows[] = {{false, 1}, {false, 2}, {false, 24}, {true, 1}, {true, 2}, {true, 24}};
    Watchdog dog(120);
    int k = 0;
    for (const Row& row : rows) {
        const std::string where = std::string(row.attributes ? "attributes, " : "") +
                                  std::to_string(row.threads) + " walkers";
        SCOPED_TRACE(where);
        dog.at(where);
        ASSERT_LT(k, kFailingLate);
        const std::string start = fsRoot() + "/late/" + std::to_string(k++);
        for (const char* d : {"big", "other"}) {
            std::filesystem::create_directories(start + "/" + d);
            for (int f = 0; f < 100; f++) writeFile(start + "/" + d + "/f" + std::to_string(f));
        }
        // What the library reads before the failure: the first 45 entries
        // in the directory's own order, "." and ".." among them.
        std::multiset<Entry> expected = {{"big", 4}, {"other", 4}};
        for (const Entry& e : expectedEntries(start + "/other"))
            expected.insert({"other/" + e.path, e.type});
        DIR* d = opendir((start + "/big").c_str());
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < 45; i++) {
            const dirent* de = readdir(d);
            ASSERT_NE(de, nullptr);
            if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
                expected.insert({std::string("big/") + de->d_name, 8});
        }
        closedir(d);
        Settings s(row.threads, REPORT_SUMMARY);
        std::unique_ptr<RecordingMTDR> v(row.attributes ? new AttrReadingRecorder(start, 0)
                                                        : new RecordingMTDR(start));
        testing::internal::CaptureStderr();
        ASSERT_EQ(dirInodeWalk(v.get()), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "Error on tarq_ireaddir(" + start + "/big): " + strerror(EIO) + "\n");
        EXPECT_EQ(v->skipped(), 1u);
        EXPECT_EQ(v->seen, expected);
    }
}

namespace {
// Reads attributes as AttrReadingRecorder does and, when handed the entry
// named "trigger", changes the tree.
class ChangingRecorder : public AttrReadingRecorder {
  public:
    ChangingRecorder(const std::string& start, std::function<void()> change)
        : AttrReadingRecorder(start, 0), change_(std::move(change)) {}
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override {
        if (strcmp(name, "trigger") == 0) change_();
        return AttrReadingRecorder::put(inode, generation, type, name, dirInode, dirGeneration,
                                        dirPath, ctx);
    }

  private:
    std::function<void()> change_;
};
}  // namespace

// Directories removed, replaced by a file or moved elsewhere while the walk
// runs: whatever of them the walk still meets, no entry is handed over
// twice, every entry of the unchanged part exactly once, nothing is
// reported below -L 2, and the walk ends.
TEST(DirWalk, DirectoriesChangingUnderTheWalk) {
    Watchdog dog(240);
    int n = 0;
    for (int processors : {1, 0}) {
        ProcessorMask mask(processors);
        for (int threads : {1, 3, 200}) {
            for (int round = 0; round < 2; round++) {
                const std::string where = std::string(processors == 1 ? "1 processor, " : "") +
                                          std::to_string(threads) + " walkers, round " +
                                          std::to_string(round);
                SCOPED_TRACE(where);
                dog.at(where);
                const std::string start = fsRoot() + "/changing/" + std::to_string(n++);
                std::filesystem::create_directories(start + "/kept");
                for (int i = 0; i < 50; i++) writeFile(start + "/kept/f" + std::to_string(i));
                writeFile(start + "/trigger");
                for (const char* kind : {"gone", "file", "moved"}) {
                    for (int d = 0; d < 10; d++) {
                        const std::string dir = start + "/" + kind + "/d" + std::to_string(d);
                        std::filesystem::create_directories(dir + "/sub");
                        for (int i = 0; i < 40; i++) writeFile(dir + "/f" + std::to_string(i));
                        for (int i = 0; i < 5; i++) writeFile(dir + "/sub/g" + std::to_string(i));
                    }
                }
                std::filesystem::create_directories(start + "/elsewhere");
                const std::multiset<Entry> kept = expectedEntries(start + "/kept");
                Settings s(threads, REPORT_SUMMARY);
                ChangingRecorder v(start, [&] {
                    std::error_code ec;
                    for (int d = 0; d < 10; d++) {
                        const std::string name = "/d" + std::to_string(d);
                        std::filesystem::remove_all(start + "/gone" + name, ec);
                        std::filesystem::remove_all(start + "/file" + name, ec);
                        writeFile(start + "/file" + name);
                        std::filesystem::rename(start + "/moved" + name,
                                                start + "/elsewhere" + name, ec);
                    }
                });
                testing::internal::CaptureStderr();
                ASSERT_EQ(dirInodeWalk(&v), 0);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
                EXPECT_EQ(std::set<Entry>(v.seen.begin(), v.seen.end()).size(), v.seen.size());
                for (const Entry& e : kept)
                    EXPECT_EQ(v.seen.count({"kept/" + e.path, e.type}), 1u) << e.path;
                EXPECT_EQ(v.seen.count({"trigger", 8}), 1u);
            }
        }
    }
}

// A directory whose path below the start would not fit a name record is
// reported and counted, and not walked; what is above it is.
TEST(DirWalk, DirectoryTooDeepForARecordIsNotWalked) {
    std::string start = fsRoot() + "/deep";
    std::filesystem::create_directories(start);
    int fd = open(start.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string seg(200, 's');
    std::string rel;
    std::vector<std::string> files;
    for (int level = 0; level < 24; level++) {
        ASSERT_EQ(mkdirat(fd, seg.c_str(), 0700), 0);
        int next = openat(fd, seg.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        rel += (rel.empty() ? "" : "/") + seg;
        int f = openat(fd, "file", O_WRONLY | O_CREAT, 0600);
        close(f);
        if (rel.size() <= 4096) files.push_back(rel + "/file");
    }
    close(fd);
    Settings s(2, REPORT_SUMMARY);
    RecordingMTDR v(start);
    testing::internal::CaptureStderr();
    ASSERT_EQ(dirInodeWalk(&v), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not scanned: its path is longer than 4096 bytes\n"), std::string::npos)
        << err.substr(0, 200);
    EXPECT_EQ(v.skipped(), 1u);
    for (const std::string& f : files) EXPECT_EQ(v.seen.count({f, 8}), 1u) << f.size();
    EXPECT_EQ(v.files(), files.size());
    // The longest path still listed fits a record.
    for (const Entry& e : v.seen) EXPECT_LE(e.path.size(), 4096u + 1 + 200);
}

namespace {
std::multiset<Entry> readList(const std::string& list, char term,
                              std::map<std::string, uint32_t>* inodes) {
    SimpFileListReader r(fcString(list.c_str()), term);
    std::multiset<Entry> out;
    EXPECT_EQ(int(r.start(0, 0)), 0);
    uint32_t last = 0;
    for (;;) {
        uint32_t ino, gen, dino, dgen;
        uint16_t type;
        fcString name, dir;
        int rc = r.nextWithPath(ino, gen, dino, dgen, &name, &dir, &type);
        if (rc != 0) {
            EXPECT_EQ(rc, 42);
            break;
        }
        EXPECT_LE(last, ino);  // sorted
        last = ino;
        std::string p =
            dir.isEmpty() ? std::string(name.text()) : std::string(dir.text()) + "/" + name.text();
        out.insert({p, type});
        (*inodes)[p] = ino;
    }
    return out;
}
}  // namespace

// Several walkers write the inode list in blocks; the sort puts it in inode
// order and the reader gets every regular file back with its path.
TEST(DirWalk, InodeListRoundTrip) {
    std::string start = fsRoot() + "/list";
    makeRandomTree(start, 120, 11);
    std::multiset<Entry> files;
    for (const Entry& e : expectedEntries(start))
        if (e.type == 8) files.insert(e);
    for (char term : {'\0', '\n'}) {
        Settings s(4, REPORT_SUMMARY);
        std::string list = fsRoot() + ".list";
        {
            SimpFileListMTDR w(fcString(start.c_str()), fcString(list.c_str()), term, true);
            testing::internal::CaptureStderr();
            ASSERT_EQ(dirInodeWalk(&w), 0);
            std::string err = testing::internal::GetCapturedStderr();
            ASSERT_EQ(w.finish(), 0);
            std::string sortCmd = term == '\0' ? "LC_ALL=C sort -z" : "LC_ALL=C sort";
            ASSERT_EQ(sort_file(list.c_str(), sortCmd.c_str(), "", ""), 0);
            std::map<std::string, uint32_t> inodes;
            std::multiset<Entry> got = readList(list, term, &inodes);
            if (term == '\0') {
                EXPECT_EQ(got, files);
                EXPECT_EQ(w.skipped(), 0u);
                EXPECT_EQ(err, "");
            } else {
                // Names holding the terminator are reported and left out.
                std::multiset<Entry> fit;
                size_t holding = 0;
                for (const Entry& e : files) {
                    if (e.path.find('\n') == std::string::npos)
                        fit.insert(e);
                    else
                        holding++;
                }
                ASSERT_GT(holding, 0u);
                EXPECT_EQ(got, fit);
                EXPECT_EQ(w.skipped(), holding);
                EXPECT_NE(err.find("holds the work-file record terminator"), std::string::npos);
            }
            EXPECT_EQ(w.files(), files.size());
        }
        EXPECT_FALSE(std::filesystem::exists(list));  // the writer took its list along
    }
}

// The stash collects the same files as the list, in inode order, with
// absolute directory paths.
TEST(DirWalk, StashRoundTrip) {
    std::string start = fsRoot() + "/stash";
    makeRandomTree(start, 80, 5);
    std::multiset<Entry> files;
    for (const Entry& e : expectedEntries(start))
        if (e.type != 4) files.insert(e);
    Settings s(3, REPORT_SUMMARY);
    pcStashWriterMap stash(true);
    StowNamesMTDR v(fcString(start.c_str()), &stash);
    ASSERT_EQ(dirInodeWalk(&v), 0);
    stash.sort();
    pcStashReaderMap r(&stash);
    std::multiset<Entry> got;
    uint32_t last = 0;
    r.start(0, 0);
    for (;;) {
        uint32_t ino, gen, dino, dgen;
        uint16_t type;
        fcString name, dir;
        int rc = r.nextWithPath(ino, gen, dino, dgen, &name, &dir, &type);
        if (rc != 0) break;
        EXPECT_LE(last, ino);
        last = ino;
        std::string d = dir.text();
        ASSERT_EQ(d.substr(0, start.size()), start);
        d = d.substr(start.size());
        got.insert({(d.empty() ? "" : d.substr(1) + "/") + name.text(), type});
    }
    EXPECT_EQ(got, files);
}

namespace {
// Reads every entry's attributes as the listing does, recording the
// outcome in the order the scan hands the entries over.
class AttrRecordingMTDR : public SimpleMTDR {
  public:
    explicit AttrRecordingMTDR(const std::string& start) : SimpleMTDR(fcString(start.c_str())) {}
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t,
            uint32_t, const char* dirPath, WalkerContext* ctx) override {
        countEntry(type);
        const tarq_iattr_t* attr = nullptr;
        int rc = fetchInode(this, inode, generation, name, dirPath, ctx, &attr);
        std::string line = std::string(dirPath) + "/" + name + " " + std::to_string(inode);
        line += rc == 0 ? " size " + std::to_string(attr->ia_size) : " rc " + std::to_string(rc);
        seen.push_back(line);
        return rc;
    }
    bool readsInodes() const override { return true; }
    std::vector<std::string> seen;
};
}  // namespace

namespace {
// Makes dirs directories d0, d1, ... of files f0, f1, ... under start (file
// f holds f bytes), walks them with threads walkers into stash and sorts it.
void makeStashedTree(const std::string& start, int dirs, int files, int threads,
                     pcStashWriterMap& stash) {
    for (int d = 0; d < dirs; d++) {
        std::string dir = start + "/d" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < files; f++)
            writeFile(dir + "/f" + std::to_string(f), std::string(static_cast<size_t>(f), 'x'));
    }
    Settings walkers(threads, 0);
    StowNamesMTDR collector(fcString(start.c_str()), &stash);
    ASSERT_EQ(dirInodeWalk(&collector), 0);
    stash.sort();
}
}  // namespace

// The inode scan reads ahead with helpers when it has more than one thread:
// the visitor still gets every entry in inode order with the attributes it
// would have read itself, over many batches, and files gone since the walk
// are skipped and counted the same way.
TEST(DirWalk, ScanWithHelpersHandsOverWhatOneThreadWould) {
    std::string start = fsRoot() + "/ahead";
    pcStashWriterMap stash(true);
    ASSERT_NO_FATAL_FAILURE(makeStashedTree(start, 6, 300, 3, stash));
    // Gone after the walk: removed, and removed with a new file in its place.
    ASSERT_EQ(unlink((start + "/d1/f7").c_str()), 0);
    ASSERT_EQ(unlink((start + "/d4/f250").c_str()), 0);
    writeFile(start + "/d4/f250", "new");

    std::vector<std::string> first;
    Watchdog dog(240);
    for (int threads : {1, 2, 5}) {
        dog.at(std::to_string(threads) + " threads");
        Settings s(threads, 0);
        pcStashReaderMap reader(&stash);
        AttrRecordingMTDR v(start);
        ASSERT_EQ(inodeScan(start.c_str(), &reader, &v), 0) << threads;
        EXPECT_EQ(v.files(), 1800u) << threads;
        EXPECT_EQ(v.skipped(), 2u) << threads;
        ASSERT_EQ(v.seen.size(), 1800u) << threads;
        if (threads == 1)
            first = v.seen;
        else
            EXPECT_EQ(v.seen, first) << threads << " threads";
    }
    struct stat st;
    ASSERT_EQ(stat((start + "/d0/f5").c_str(), &st), 0);
    std::string f5 = start + "/d0/f5 " + std::to_string(st.st_ino) + " size 5";
    EXPECT_NE(std::find(first.begin(), first.end(), f5), first.end()) << f5;
}

namespace {
// Writes for every entry what an evaluating visitor writes: a line, for
// some entries an error text, for others a decision record. Each put first
// pauses for a time of its own, so that the helpers finish their entries
// out of the list's order. Records reach writeDecision on the thread that
// runs the scan.
class KeepingMTDR : public SimpleMTDR {
  public:
    explicit KeepingMTDR(const std::string& start)
        : SimpleMTDR(fcString(start.c_str())), caller_(pthread_self()) {}
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t,
            uint32_t, const char* dirPath, WalkerContext* ctx) override {
        countEntry(type);
        const tarq_iattr_t* attr = nullptr;
        int rc = fetchInode(this, inode, generation, name, dirPath, ctx, &attr);
        if (rc != 0) return rc;
        if (!pthread_equal(pthread_self(), caller_)) onHelpers++;
        std::this_thread::sleep_for(std::chrono::microseconds(inode * 7919 % 300));
        char* piece = outPiece(ctx);
        if (piece == nullptr) return ENOMEM;
        int n = snprintf(piece, kOutPieceMax, "%s/%s %lld\n", dirPath, name,
                         static_cast<long long>(attr->ia_size));
        outCommit(ctx, static_cast<size_t>(n));
        if (inode % 3 == 0) printError(ctx, "error for %s/%s\n", dirPath, name);
        if (inode % 2 == 0) {
            passed++;
            PDR r;
            r.inode = inode;
            r.generation = generation;
            r.dirPath = dirPath;
            r.name = name;
            r.fromPool = "system";
            r.toPool = inode % 4 == 0 ? "data" : "";
            passDecision(r, ctx);
        }
        return 0;
    }
    bool readsInodes() const override { return true; }
    bool putsOnHelpers() const override { return true; }
    int writeDecision(const PDR& r, WalkerContext*) override {
        if (!pthread_equal(pthread_self(), caller_)) offCaller++;
        records.push_back(std::to_string(r.inode) + " " + r.dirPath + "/" + r.name + " " +
                          r.fromPool + ">" + r.toPool);
        return 0;
    }

    std::vector<std::string> records;
    std::atomic<int> onHelpers{0};
    std::atomic<size_t> passed{0};
    int offCaller = 0;

  private:
    pthread_t caller_;
};
}  // namespace

// Helpers that evaluate for the inode scan keep each entry's lines, error
// texts and records, and the calling thread writes them in the list's
// order: with any number of threads the output is that of one thread,
// also around entries gone since the walk and entries whose inode now has
// another generation, which the calling thread handles in their place (a
// helper handing one over would print its report at once, while the
// calling thread holds back the batch's kept output until every entry of
// the batch is done: the report would come before those of earlier
// entries).
TEST(DirWalk, ScanHelpersOutputComesInTheListsOrder) {
    std::string start = fsRoot() + "/kept";
    pcStashWriterMap stash(true);
    ASSERT_NO_FATAL_FAILURE(makeStashedTree(start, 4, 400, 4, stash));
    ASSERT_EQ(unlink((start + "/d2/f9").c_str()), 0);
    ASSERT_EQ(unlink((start + "/d3/f399").c_str()), 0);
    writeFile(start + "/d3/f399", "new");

    std::string out1, err1;
    std::vector<std::string> records1;
    const size_t changed = std::size(kGenerationChanged);
    Watchdog dog(240);
    for (int threads : {1, 3, 8, 24}) {
        dog.at(std::to_string(threads) + " threads");
        Settings s(threads, REPORT_VANISHED);
        pcStashReaderMap reader(&stash);
        KeepingMTDR v(start);
        testing::internal::CaptureStderr();
        std::string out =
            captureStdout([&] { ASSERT_EQ(inodeScan(start.c_str(), &reader, &v), 0); });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v.files(), 1600u) << threads;
        EXPECT_EQ(v.skipped(), 2 + changed) << threads;
        EXPECT_EQ(v.offCaller, 0) << threads;
        if (threads == 1) {
            EXPECT_EQ(v.onHelpers, 0);
            EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')),
                      1598 - changed);
            // Each gone or changed entry reported (-L 2).
            size_t reports = 0;
            for (size_t at = 0;
                 (at = err.find("Error on tarq_next_inode(", at)) != std::string::npos; at++)
                reports++;
            EXPECT_EQ(reports, 2 + changed) << err;
            // Every record passed reaches the writer (about one entry in two:
            // how many depends on the inode numbers the file system gave).
            EXPECT_EQ(v.records.size(), v.passed.load());
            EXPECT_GT(v.records.size(), 100u);
            EXPECT_NE(err.find("error for "), std::string::npos);
            out1 = out;
            err1 = err;
            records1 = v.records;
            continue;
        }
        EXPECT_GT(v.onHelpers, 0) << threads;
        EXPECT_EQ(out, out1) << threads << " threads";
        EXPECT_EQ(err, err1) << threads << " threads";
        EXPECT_EQ(v.records, records1) << threads << " threads";
    }
}

// A long name list with many links (entries of one inode side by side in
// the list, each with a name of its own), scanned with up to 200 threads
// on one processor or all: the listing is that of one thread.
TEST(DirWalk, ScanOfALongListIsTheSameForAnyThreadCount) {
    const std::string start = fsRoot() + "/longlist";
    for (int d = 0; d < 20; d++) {
        const std::string dir = start + "/d" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < 500; f++)
            writeFile(dir + "/f" + std::to_string(f), std::string(static_cast<size_t>(f % 7), 'x'));
    }
    std::filesystem::create_directories(start + "/links");
    for (int f = 0; f < 500; f += 3)
        ASSERT_EQ(link((start + "/d0/f" + std::to_string(f)).c_str(),
                       (start + "/links/l" + std::to_string(f)).c_str()),
                  0);
    pcStashWriterMap stash(true);
    {
        Settings walkers(24, 0);
        StowNamesMTDR collector(fcString(start.c_str()), &stash);
        ASSERT_EQ(dirInodeWalk(&collector), 0);
        stash.sort();
    }
    Watchdog dog(240);
    std::string first;
    for (int processors : {1, 0}) {
        ProcessorMask mask(processors);
        for (int threads : {1, 3, 200}) {
            const std::string where = std::string(processors == 1 ? "1 processor, " : "") +
                                      std::to_string(threads) + " threads";
            SCOPED_TRACE(where);
            dog.at(where);
            Settings s(threads, 0);
            pcStashReaderMap reader(&stash);
            FindlsMTDR v{fcString(start.c_str())};
            const std::string out =
                captureStdout([&] { ASSERT_EQ(inodeScan(start.c_str(), &reader, &v), 0); });
            EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), 10167u);
            if (first.empty()) first = out;
            EXPECT_TRUE(out == first);
        }
    }
}

namespace {
// Reads every regular file's attributes and, while it holds them, stays a
// little in put, counting the threads inside put at once: the largest
// count is how many threads computed at once. Records what each file gave.
class ComputingMTDR : public SimpleMTDR {
  public:
    explicit ComputingMTDR(const std::string& start) : SimpleMTDR(fcString(start.c_str())) {}
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t,
            uint32_t, const char* dirPath, WalkerContext* ctx) override {
        countEntry(type);
        if (type != TARQ_DE_REG) return 0;
        const tarq_iattr_t* attr = nullptr;
        int rc = fetchInode(this, inode, generation, name, dirPath, ctx, &attr);
        if (rc != 0) return rc;
        const int now = inside_.fetch_add(1) + 1;
        int high = most.load();
        while (now > high && !most.compare_exchange_weak(high, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inside_.fetch_sub(1);
        // The scan's paths are absolute, the walk's below the start.
        std::string dir = dirPath;
        const std::string start = std::string(path()) + "/";
        if (dir.compare(0, start.size(), start) == 0) dir.erase(0, start.size());
        std::lock_guard<std::mutex> g(lock_);
        seen.insert(dir + "/" + name + " " + std::to_string(static_cast<long long>(attr->ia_size)));
        return 0;
    }
    bool readsInodes() const override { return true; }
    bool putsOnHelpers() const override { return true; }

    std::atomic<int> most{0};
    std::multiset<std::string> seen;

  private:
    std::atomic<int> inside_{0};
    std::mutex lock_;
};

// What ComputingMTDR records for a tree of makeStashedTree.
std::multiset<std::string> stashedTreeFiles(int dirs, int files) {
    std::multiset<std::string> expected;
    for (int d = 0; d < dirs; d++)
        for (int f = 0; f < files; f++)
            expected.insert("d" + std::to_string(d) + "/f" + std::to_string(f) + " " +
                            std::to_string(f));
    return expected;
}
}  // namespace

// However many walkers -m asks for, no more threads compute at once than
// the processors the process may run on, in the one-pass walk and in the
// inode scan, while every walker still reads; and each file is still
// handed over once, with its own attributes.
TEST(DirWalk, NoMoreThreadsComputeThanProcessors) {
    std::string start = fsRoot() + "/capped";
    pcStashWriterMap stash(true);
    ASSERT_NO_FATAL_FAILURE(makeStashedTree(start, 5, 120, 4, stash));
    const std::multiset<std::string> expected = stashedTreeFiles(5, 120);
    const int available = availableProcessors();
    ASSERT_GT(available, 0);
    Watchdog dog(240);
    for (int processors : {1, 2}) {
        if (processors > available) continue;
        ProcessorMask mask(processors);
        ASSERT_TRUE(mask.set());
        for (int threads : {processors + 1, 8, 24}) {
            Settings s(threads, 0);
            ComputingMTDR walked(start);
            ASSERT_EQ(dirInodeWalk(&walked), 0);
            EXPECT_EQ(walked.seen, expected) << threads << " walkers";
            EXPECT_GE(walked.most.load(), 1);
            EXPECT_LE(walked.most.load(), processors) << threads << " walkers, one-pass walk";

            pcStashReaderMap reader(&stash);
            ComputingMTDR scanned(start);
            ASSERT_EQ(inodeScan(start.c_str(), &reader, &scanned), 0);
            EXPECT_EQ(scanned.seen, expected) << threads << " threads";
            EXPECT_LE(scanned.most.load(), processors) << threads << " threads, inode scan";
        }
    }
}

// A directory far larger than the others, whose files take long to
// evaluate, is not left to the one walker that reads it: the walkers that
// wait for work take its batches, on as many processors as there are, and
// every file is still handed over once.
TEST(DirWalk, LargeDirectoryIsEvaluatedOnEveryProcessor) {
    std::string start = fsRoot() + "/large";
    pcStashWriterMap stash(true);
    // Several batches' worth, so that each evaluator can have one.
    ASSERT_NO_FATAL_FAILURE(makeStashedTree(start, 1, 2000, 2, stash));
    const std::multiset<std::string> expected = stashedTreeFiles(1, 2000);
    if (availableProcessors() < 3) GTEST_SKIP() << "needs three processors";
    Watchdog dog(240);
    ProcessorMask mask(3);
    ASSERT_TRUE(mask.set());
    for (int threads : {3, 24}) {
        Settings s(threads, 0);
        ComputingMTDR walked(start);
        ASSERT_EQ(dirInodeWalk(&walked), 0);
        EXPECT_EQ(walked.seen, expected) << threads << " walkers";
        EXPECT_EQ(walked.most.load(), 3) << threads << " walkers";
    }
}

namespace {
// Records every entry as RecordingMTDR does, staying a while in each file's
// put and counting how many walkers are in one at once. It reads no
// attributes, so each entry is handed over by the walker that reads it.
class SlowListingMTDR : public RecordingMTDR {
  public:
    using RecordingMTDR::RecordingMTDR;
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override {
        if (type == TARQ_DE_REG) {
            const int now = inside_.fetch_add(1) + 1;
            int high = most.load();
            while (now > high && !most.compare_exchange_weak(high, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            inside_.fetch_sub(1);
        }
        return RecordingMTDR::put(inode, generation, type, name, dirInode, dirGeneration, dirPath,
                                  ctx);
    }
    std::atomic<int> most{0};

  private:
    std::atomic<int> inside_{0};
};
}  // namespace

// The subdirectories one walker finds are taken up by as many of the
// walkers waiting for work, not by one more walker per time they are
// queued: a directory of many subdirectories, each slow to hand over, has
// most of the walkers reading at once, on one processor or all. The
// start's own files keep its walker long enough for every other walker to
// be waiting when the subdirectories are found.
TEST(DirWalk, FoundSubdirectoriesWakeAsManyWalkers) {
    const std::string start = fsRoot() + "/wide";
    for (int d = 0; d < 48; d++) {
        const std::string sub = start + "/a/s" + std::to_string(d);
        std::filesystem::create_directories(sub);
        for (int f = 0; f < 20; f++) writeFile(sub + "/f" + std::to_string(f));
    }
    for (int f = 0; f < 30; f++) writeFile(start + "/f" + std::to_string(f));
    const std::multiset<Entry> expected = expectedEntries(start);
    Watchdog dog(240);
    for (int processors : {1, 0}) {
        ProcessorMask mask(processors);
        const std::string where = processors == 1 ? "1 processor" : "every processor";
        SCOPED_TRACE(where);
        dog.at(where);
        Settings s(24, REPORT_SUMMARY);
        SlowListingMTDR v(start);
        ASSERT_EQ(dirInodeWalk(&v), 0);
        ASSERT_EQ(v.seen, expected);
        EXPECT_GE(v.most.load(), 12);
    }
}

// Attribute reads made slow on request, counting how many are under way at
// once. The scan's calls come here; the library's own function does the
// read.
namespace {
std::atomic<bool> slowReads{false};
std::atomic<int> readsUnderWay{0};
std::atomic<int> mostReadsUnderWay{0};
}  // namespace

extern "C" int tarq_next_inode(tarq_iscan_t* iscan, tarq_ino_t termIno,
                               const tarq_iattr_t** buffer) {
    using Next = int (*)(tarq_iscan_t*, tarq_ino_t, const tarq_iattr_t**);
    static const Next real = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "tarq_next_inode"));
    if (!slowReads) return real(iscan, termIno, buffer);
    const int now = readsUnderWay.fetch_add(1) + 1;
    int high = mostReadsUnderWay.load();
    while (now > high && !mostReadsUnderWay.compare_exchange_weak(high, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int rc = real(iscan, termIno, buffer);
    readsUnderWay.fetch_sub(1);
    return rc;
}

// With reads that keep their threads waiting, the inode scan has about as
// many of them under way as -m asks for, though only one thread computes.
TEST(DirWalk, SlowReadsAreMadeByEveryScanThread) {
    std::string start = fsRoot() + "/slowreads";
    pcStashWriterMap stash(true);
    // A list of more batches than there are readers: readers take whole
    // batches, so a shorter list would leave some of them nothing to read.
    ASSERT_NO_FATAL_FAILURE(makeStashedTree(start, 16, 400, 4, stash));
    ProcessorMask mask(1);
    ASSERT_TRUE(mask.set());
    Watchdog dog(240);
    Settings s(24, 0);
    pcStashReaderMap reader(&stash);
    ComputingMTDR scanned(start);
    mostReadsUnderWay = 0;
    slowReads = true;
    const int rc = inodeScan(start.c_str(), &reader, &scanned);
    slowReads = false;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(scanned.seen.size(), 6400u);
    EXPECT_LE(scanned.most.load(), 1);
    // Of the calling thread and 23 helpers, more than the batches open at
    // once (each of which wakes one reading helper) have reads under way.
    EXPECT_GE(mostReadsUnderWay.load(), 12);
}

// Thread creation that fails on request, from the given creation on.
namespace {
std::atomic<int> creationsBeforeFailure{-1};
}  // namespace

extern "C" int pthread_create(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (creationsBeforeFailure.load() == 0) return EAGAIN;
    if (creationsBeforeFailure.load() > 0) creationsBeforeFailure--;
    return real(id, attr, start, arg);
}

// A thread of the walk or the scan that cannot be started ends the process
// with the error number, its message naming the thread by a number of its
// own: never 0, which names the thread that waits for interrupts.
TEST(DirWalk, FailedThreadCreationNamesTheThread) {
    std::string start = fsRoot() + "/creation";
    pcStashWriterMap stash(true);
    ASSERT_NO_FATAL_FAILURE(makeStashedTree(start, 2, 10, 1, stash));
    struct Row {
        const char* name;
        bool scan;
        int before;  // creations that succeed first
        const char* message;
    };
    const Row rows[] = {
        {"walk, the first reader", false, 0, "Error on pthread_create #1: "},
        {"walk, the second reader", false, 1, "Error on pthread_create #2: "},
        {"scan, the first reader", true, 0, "Error on pthread_create #1: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
#if defined(__SANITIZE_THREAD__)
        // A thread started before the failed one is never joined: the
        // sanitizer's leak report would change the exit status.
        if (row.before > 0) continue;
#endif
        ChildResult r = runInChild([&] {
            alarm(60);
            Settings s(3, 0);
            creationsBeforeFailure = row.before;
            ComputingMTDR v(start);
            if (row.scan) {
                pcStashReaderMap reader(&stash);
                inodeScan(start.c_str(), &reader, &v);
            } else {
                dirInodeWalk(&v);
            }
            _exit(99);
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, EAGAIN) << r.err;
        EXPECT_EQ(r.err.find(row.message), 0u) << r.err;
    }
}
