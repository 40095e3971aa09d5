// The name stash: inode order of the files, directory paths from the
// parent links (cached, cycles broken), and what stays after the files are
// dropped.
#include "policyrun/pcStashMap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARQ_SANITIZED 1
#else
#define TARQ_SANITIZED 0
#endif

namespace {
struct Got {
    uint32_t inode, gen, dirInode, dirGen;
    uint16_t type;
    std::string name, dir;
};

std::vector<Got> readAll(pcStashReaderMap& r) {
    std::vector<Got> out;
    EXPECT_EQ(int(r.start(0, 0)), 0);
    for (;;) {
        Got g{};
        fcString name, dir;
        int rc = r.nextWithPath(g.inode, g.gen, g.dirInode, g.dirGen, &name, &dir, &g.type);
        if (rc == 42) break;
        EXPECT_EQ(rc, 0);
        if (rc != 0) break;
        g.name = name.text();
        g.dir = dir.text();
        out.push_back(g);
    }
    return out;
}

std::string pathOf(pcStashReaderMap& r, uint32_t inode) {
    fcString p;
    EXPECT_EQ(int(r.dirPath(inode, 0, p)), 0);
    return p.text();
}
}  // namespace

TEST(pcStash, FilesComeBackInInodeOrderWithTheirPaths) {
    pcStashWriterMap w(false);
    pcStashReaderMap r(&w);
    // The walk enters the starting directory with the starting path as name.
    ASSERT_EQ(int(w.putDir(100, 0, "/fs/sub", 0, 0)), 0);
    ASSERT_EQ(int(w.putDir(200, 1, "a", 100, 0)), 0);
    ASSERT_EQ(int(w.putDir(300, 1, "b", 200, 1)), 0);
    ASSERT_EQ(int(w.putFile(9, 1, "nine", 300, 1, 8)), 0);
    ASSERT_EQ(int(w.putFile(3, 1, "three", 100, 0, 8)), 0);
    ASSERT_EQ(int(w.putFile(9, 1, "link-z", 200, 1, 8)), 0);  // hard link elsewhere
    ASSERT_EQ(int(w.putFile(9, 1, "link-a", 200, 1, 8)), 0);
    ASSERT_EQ(int(w.putFile(7, 2, "pipe", 555, 0, 1)), 0);  // directory never entered
    EXPECT_EQ(w.count(), 5);
    ASSERT_EQ(int(w.sort()), 0);
    EXPECT_EQ(r.count(), 5);

    std::vector<Got> got = readAll(r);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].inode, 3u);
    EXPECT_EQ(got[0].dir, "/fs/sub");
    EXPECT_EQ(got[1].inode, 7u);
    EXPECT_EQ(got[1].type, 1);
    EXPECT_EQ(got[1].dir, "?");
    EXPECT_EQ(got[2].name, "link-a");  // inode 9: directory 200 before 300, then by name
    EXPECT_EQ(got[2].dir, "/fs/sub/a");
    EXPECT_EQ(got[3].name, "link-z");
    EXPECT_EQ(got[4].name, "nine");
    EXPECT_EQ(got[4].dir, "/fs/sub/a/b");
    EXPECT_EQ(got[4].dirInode, 300u);
    EXPECT_EQ(got[4].dirGen, 1u);
    EXPECT_EQ(got[4].gen, 1u);

    // Paths come from the cache the second time, unchanged.
    EXPECT_EQ(pathOf(r, 300), "/fs/sub/a/b");
    w.putDir(300, 1, "renamed", 200, 1);
    EXPECT_EQ(pathOf(r, 300), "/fs/sub/a/b");

    uint32_t p = 42, g = 42;
    fcString name("untouched");
    EXPECT_EQ(int(r.lookupDir(200, 0, p, g, name)), 0);
    EXPECT_EQ(p, 100u);
    EXPECT_STREQ(name.text(), "a");
    p = 42;
    EXPECT_EQ(int(r.lookupDir(999, 0, p, g, name)), 42);
    EXPECT_EQ(p, 42u);
    EXPECT_STREQ(name.text(), "a");

    // The files go, the directories stay for the executors.
    ASSERT_EQ(int(w.clearEntries()), 0);
    Got x{};
    EXPECT_EQ(int(r.next(x.inode, x.gen, x.dirInode, x.dirGen, nullptr, nullptr)), 42);
    EXPECT_EQ(r.count(), 0);
    EXPECT_EQ(w.count(), 5);
    pcStashReaderMap fresh(&w);
    EXPECT_EQ(pathOf(fresh, 300), "/fs/sub/a/renamed");
    ASSERT_EQ(int(w.clear()), 0);
    EXPECT_EQ(w.count(), 5);
    pcStashReaderMap empty(&w);
    EXPECT_EQ(pathOf(empty, 300), "?");
    EXPECT_STREQ(w.errorText(), "pcStashWriterMap has no errors defined.");
    EXPECT_STREQ(r.errorText(), "pcStashReaderMap has no errors defined.");
}

TEST(pcStash, EmptyStash) {
    pcStashWriterMap w(true);
    pcStashReaderMap r(&w);
    EXPECT_EQ(int(w.sort()), 0);
    Got x{};
    fcString name;
    EXPECT_EQ(int(r.next(x.inode, x.gen, x.dirInode, x.dirGen, &name, &x.type)), 42);
    EXPECT_EQ(r.count(), 0);
    EXPECT_EQ(w.count(), 0);
}

// Parent links that renames turned into a cycle end like a broken chain,
// whichever member is asked first.
TEST(pcStash, CycleOfParentLinksIsABrokenChain) {
    pcStashWriterMap w(false);
    w.putDir(1, 0, "/fs", 0, 0);
    w.putDir(5, 0, "a", 6, 0);
    w.putDir(6, 0, "b", 7, 0);
    w.putDir(7, 0, "c", 5, 0);
    w.putDir(8, 0, "under", 6, 0);
    w.putDir(10, 0, "self", 10, 0);
    pcStashReaderMap r(&w);
    EXPECT_EQ(pathOf(r, 8), "?/a/c/b/under");
    EXPECT_EQ(pathOf(r, 6), "?/a/c/b");
    EXPECT_EQ(pathOf(r, 10), "?/self");
    pcStashReaderMap r2(&w);
    EXPECT_EQ(pathOf(r2, 5), "?/c/b/a");
    // A chain of parent links longer than any path breaks off too.
    pcStashWriterMap deep(false);
    for (uint32_t i = 1; i <= 5000; i++) deep.putDir(i, 0, "x", i + 1, 0);
    pcStashReaderMap rd(&deep);
    std::string p = pathOf(rd, 1);
    EXPECT_EQ(p.substr(0, 2), "?/");
    EXPECT_EQ(p.size(), 2u + 2u * kMaxDirChain - 1);
}

// Several walker threads insert at once into a locked stash; several
// executor threads look paths up at once.
TEST(pcStash, ThreadsInsertAndLookUpAtOnce) {
    pcStashWriterMap w(true);
    w.putDir(1, 0, "/fs", 0, 0);
    std::vector<std::thread> ts;
    for (uint32_t t = 0; t < 4; t++) {
        ts.emplace_back([&w, t] {
            for (uint32_t i = 0; i < 500; i++) {
                uint32_t dir = 1000 + t * 1000 + i;
                w.putDir(dir, 0, "d", i == 0 ? 1 : dir - 1, 0);
                w.putFile(dir * 2, 0, "f", dir, 0, 8);
            }
        });
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(w.count(), 2000);
    w.sort();
    pcStashReaderMap r(&w);
    std::vector<Got> got = readAll(r);
    ASSERT_EQ(got.size(), 2000u);
    for (size_t i = 1; i < got.size(); i++) EXPECT_LT(got[i - 1].inode, got[i].inode);
    ts.clear();
    std::vector<size_t> lens(4);
    for (uint32_t t = 0; t < 4; t++) {
        ts.emplace_back([&r, &lens, t] {
            fcString p;
            r.dirPath(1000 + t * 1000 + 499, 0, p);
            lens[t] = static_cast<size_t>(p.length());
        });
    }
    for (auto& t : ts) t.join();
    for (size_t len : lens) EXPECT_EQ(len, 3u + 500u * 2u);
}

namespace {
// Puts count files, numbered from first down, from threads threads at once.
void putFiles(pcStashWriterMap& w, int threads, uint32_t first, uint32_t count) {
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; t++) {
        ts.emplace_back([&w, t, threads, first, count] {
            for (uint32_t i = static_cast<uint32_t>(t); i < count; i += threads)
                w.putFile(first - i, 0, "f", 1, 0, 8);
        });
    }
    for (auto& t : ts) t.join();
}

// A line of /proc/self/status in KB, or -1.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::string(field).size();
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line[n] == ':') return std::stol(line.substr(n + 1));
    return -1;
}
}  // namespace

// Whatever the threads that put the files, and whatever an earlier sort
// left, a sort gives every file once in inode order.
TEST(pcStash, SortGathersEveryThreadsFiles) {
    struct Round {
        int threads;
        uint32_t files;
        bool clearFirst;  // drop the entries sorted so far before the round
    };
    struct Case {
        const char* what;
        std::vector<Round> rounds;
    };
    const Case cases[] = {
        {"one thread", {{1, 1000, false}}},
        {"four threads", {{4, 1000, false}}},
        {"one thread after four", {{4, 1000, false}, {1, 500, false}}},
        {"four threads after one", {{1, 500, false}, {4, 1000, false}}},
        {"one thread after the entries were dropped", {{4, 1000, false}, {1, 700, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pcStashWriterMap w(true);
        uint32_t next = 1000000;
        int64_t put = 0;
        size_t kept = 0;
        uint32_t top = next;  // the largest inode held
        for (const Round& round : c.rounds) {
            if (round.clearFirst) {
                w.clearEntries();
                kept = 0;
                top = next;
            }
            putFiles(w, round.threads, next, round.files);
            next -= round.files;
            put += round.files;
            kept += round.files;
            ASSERT_EQ(int(w.sort()), 0);
            EXPECT_EQ(w.count(), put);
            ASSERT_EQ(w.files().size(), kept);
            for (size_t i = 1; i < kept; i++)
                ASSERT_LT(w.files()[i - 1].inode, w.files()[i].inode) << i;
            EXPECT_EQ(w.files().back().inode, top);
        }
    }
}

// Gathering the threads' files for the sort never holds a second copy of
// them all: the resident memory a sort adds stays well under what the
// files' entries take (the sort's own buffer is half of them).
TEST(pcStash, SortHoldsTheFilesOnce) {
    if (TARQ_SANITIZED) GTEST_SKIP() << "the sanitizers' allocators keep freed memory";
    // Lists this large are mapped and unmapped whole, as the lists of a
    // large walk are.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const uint32_t files = 400000;
    const long entriesKb = static_cast<long>(files * sizeof(pcStashWriterMap::FileEntry) / 1024);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        pcStashWriterMap w(true);
        putFiles(w, threads, files, files);
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5" << std::flush;
        if (!reset) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
        const long before = statusKb("VmRSS");
        ASSERT_EQ(int(w.sort()), 0);
        const long added = statusKb("VmHWM") - before;
        EXPECT_LT(added, entriesKb * 3 / 4) << "entries " << entriesKb << " KB";
        ASSERT_EQ(w.files().size(), files);
    }
}
