// Several walkers, each with its own handle, scan and directory handles,
// read one tree at once through the shared inode index (as the walk of
// policyrun does), while another thread changes files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "tarqTestWorld.h"

using namespace tarqtest;

TEST(TarqThreads, ParallelWalkersAgreeWithTheTree) {
    std::string dir = makeScratch("threads");
    writeText(dir + "/tarq.conf", "fs t " + dir + "/fs\nfileset t 5 five d5\n");
    ::setenv("TARQ_CONFIG", (dir + "/tarq.conf").c_str(), 1);
    ::unsetenv("TARQ_JOURNAL");
    mkdirs(dir + "/fs");
    const int dirs = 24, files = 20;
    for (int d = 0; d < dirs; ++d) {
        std::string sub = dir + "/fs/d" + std::to_string(d);
        mkdirs(sub);
        mkdirs(sub + "/inner");
        for (int f = 0; f < files; ++f) writeFile(sub + "/inner/f" + std::to_string(f), 1);
    }
    // Files of two links, which the first walker to read one of them makes
    // the library walk the whole tree for: f0 of each directory also in
    // the next one (so across the junction of d5 for d4 and d5), and f1
    // of d5 twice in d5.
    std::map<uint32_t, uint32_t> filesetOf;
    for (int d = 0; d < dirs; ++d) {
        std::string from = dir + "/fs/d" + std::to_string(d) + "/inner/";
        std::string to = dir + "/fs/d" + std::to_string((d + 1) % dirs) + "/x" + std::to_string(d);
        if (::link((from + "f0").c_str(), to.c_str()) != 0) std::abort();
        for (int f = 1; f < files; ++f)
            filesetOf[static_cast<uint32_t>(inoOf(from + "f" + std::to_string(f)))] =
                d == 5 ? 5 : 0;
        filesetOf[static_cast<uint32_t>(inoOf(from + "f0"))] = 0;
    }
    if (::link((dir + "/fs/d5/inner/f1").c_str(), (dir + "/fs/d5/y").c_str()) != 0) std::abort();
    const std::map<uint32_t, uint32_t>& wantFileset = filesetOf;

    std::mutex lock;
    std::vector<uint32_t> queue{static_cast<uint32_t>(inoOf(dir + "/fs"))};
    std::atomic<int> busy{0}, regular{0}, mismatches{0}, failures{0};
    auto walker = [&] {
        tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path((dir + "/fs").c_str());
        tarq_iscan_t* scan = h ? tarq_open_inodescan(h, nullptr, nullptr) : nullptr;
        if (!scan) {
            ++failures;
            return;
        }
        for (;;) {
            uint32_t ino = 0;
            {
                std::lock_guard<std::mutex> g(lock);
                if (queue.empty()) {
                    if (busy == 0) break;
                } else {
                    ino = queue.back();
                    queue.pop_back();
                    ++busy;
                }
            }
            if (!ino) {
                std::this_thread::yield();
                continue;
            }
            tarq_ifile_t* d = tarq_iopen(h, ino, 0, nullptr, nullptr);
            const tarq_direntx_t* e = nullptr;
            while (d && tarq_ireaddir(d, &e) == 0 && e) {
                if (e->d_type == TARQ_DE_DIR) {
                    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) {
                        std::lock_guard<std::mutex> g(lock);
                        queue.push_back(e->d_ino);
                    }
                    continue;
                }
                const tarq_iattr_t* r = nullptr;
                if (tarq_seek_inode(scan, e->d_ino) != 0 || tarq_next_inode(scan, 0, &r) != 0 ||
                    !r) {
                    ++failures;
                    continue;
                }
                if (r->ia_inode != e->d_ino || r->ia_gen != e->d_gen ||
                    r->ia_filesetid != wantFileset.at(e->d_ino))
                    ++mismatches;
                ++regular;
            }
            if (!d) ++failures;
            tarq_iclose(d);
            --busy;
        }
        tarq_close_inodescan(scan);
        tarq_free_fssnaphandle(h);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) threads.emplace_back(walker);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(regular.load(), dirs * files + dirs + 1);
    removeTree(dir);
}

// The two-pass pattern: walkers read the tree, then one thread reads
// every file back in inode order, through far more directories than the
// scan keeps open at once. Files removed or replaced in between are passed
// over; a FIFO is read without being opened (that would block); the state
// attribute is read by the file's name in its directory.
TEST(TarqThreads, InodeOrderScanAfterTheWalk) {
    std::string dir = makeScratch("inodeorder");
    std::string fs = dir + "/fs";
    writeText(dir + "/tarq.conf",
              "fs t " + fs + "\npool t 0 system data total=1000\npool t 4 cold data total=1000\n");
    ::setenv("TARQ_CONFIG", (dir + "/tarq.conf").c_str(), 1);
    ::unsetenv("TARQ_JOURNAL");
    mkdirs(fs);
    const int dirs = 40, files = 5;
    for (int d = 0; d < dirs; ++d) {
        std::string sub = fs + "/d" + std::to_string(d);
        mkdirs(sub);
        for (int f = 0; f < files; ++f)
            writeFile(sub + "/f" + std::to_string(f), static_cast<size_t>(d * files + f));
    }
    ASSERT_EQ(::mkfifo((fs + "/d7/pipe").c_str(), 0600), 0);
    setState(fs + "/d9/f3", "pool=4");

    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path(fs.c_str());
    ASSERT_NE(h, nullptr);
    auto top = readDir(h, static_cast<uint32_t>(inoOf(fs)));
    struct Seen {
        std::string path;
        Entry e;
    };
    std::vector<Seen> seen;
    std::mutex lock;
    auto walker = [&](int first) {
        tarq_fssnap_handle_t* wh = tarq_get_fssnaphandle_by_path(fs.c_str());
        for (int d = first; d < dirs; d += 2) {
            std::string name = "d" + std::to_string(d);
            for (auto& [n, e] : readDir(wh, top[name].ino)) {
                if (n == "." || n == "..") continue;
                std::lock_guard<std::mutex> g(lock);
                seen.push_back({name + "/" + n, e});
            }
        }
        tarq_free_fssnaphandle(wh);
    };
    std::thread w1(walker, 0), w2(walker, 1);
    w1.join();
    w2.join();
    ASSERT_EQ(seen.size(), size_t(dirs * files + 1));
    // Gone before the scan: one removed, one replaced by a new file.
    ::unlink((fs + "/d3/f1").c_str());
    ::unlink((fs + "/d4/f2").c_str());
    writeFile(fs + "/d4/f2", 1);
    std::sort(seen.begin(), seen.end(),
              [](const Seen& a, const Seen& b) { return a.e.ino < b.e.ino; });

    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    ASSERT_NE(scan, nullptr);
    int read = 0;
    for (const Seen& s : seen) {
        const tarq_iattr_t* r = nullptr;
        ASSERT_EQ(tarq_seek_inode(scan, s.e.ino), 0);
        ASSERT_EQ(tarq_next_inode(scan, 0, &r), 0) << s.path << ": " << std::strerror(errno);
        bool gone = s.path == "d3/f1" || s.path == "d4/f2";
        if (gone) {
            // Passed over, or the inode number taken again by the new file:
            // then its generation tells them apart.
            EXPECT_TRUE(r == nullptr || r->ia_inode != s.e.ino || r->ia_gen != s.e.gen) << s.path;
            continue;
        }
        ASSERT_NE(r, nullptr) << s.path;
        ++read;
        EXPECT_EQ(r->ia_inode, s.e.ino) << s.path;
        EXPECT_EQ(r->ia_gen, s.e.gen) << s.path;
        struct stat st;
        ASSERT_EQ(::lstat((fs + "/" + s.path).c_str(), &st), 0);
        EXPECT_EQ(r->ia_mode, st.st_mode) << s.path;
        EXPECT_EQ(+r->ia_size, static_cast<uint64_t>(st.st_size)) << s.path;
        EXPECT_EQ(r->ia_poolid, s.path == "d9/f3" ? 4u : 0u) << s.path;
    }
    EXPECT_EQ(read, dirs * files + 1 - 2);
    tarq_close_inodescan(scan);
    tarq_free_fssnaphandle(h);
    removeTree(dir);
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

}  // namespace

TEST(TarqThreads, ConcurrentMigrationsKeepPoolUseExact) {
    std::string dir = makeScratch("migrate");
    std::string fs = dir + "/fs";
    mkdirs(fs);
    writeText(dir + "/tarq.conf", "fs t " + fs + "\npool t 0 system data total=1000000 base=0\n" +
                                      "pool t 1 cold data total=1000000 base=0\n");
    ::setenv("TARQ_CONFIG", (dir + "/tarq.conf").c_str(), 1);
    ::unsetenv("TARQ_JOURNAL");
    const int perThread = 10, threads = 4;
    int64_t total = 0;
    for (int i = 0; i < perThread * threads; ++i) {
        writeFile(fs + "/f" + std::to_string(i), 4096);
        struct stat st;
        ::stat((fs + "/f" + std::to_string(i)).c_str(), &st);
        total += (st.st_blocks + 1) / 2;
    }
    ASSERT_EQ(usedKB(fs, 0), total);
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            int64_t a = usedKB(fs, 0), b = usedKB(fs, 1);
            if (a < 0 || b < 0) ++failures;
        }
    });
    std::vector<std::thread> movers;
    for (int t = 0; t < threads; ++t) {
        movers.emplace_back([&, t] {
            const char* order[] = {"cold", "system", "cold"};
            for (const char* pool : order) {
                for (int i = t * perThread; i < (t + 1) * perThread; ++i) {
                    Request r;
                    r.pool(pool).restripe(4);
                    int err = 0;
                    if (fcntlOn(fs + "/f" + std::to_string(i), r, &err) != 0) ++failures;
                }
            }
        });
    }
    for (auto& m : movers) m.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(usedKB(fs, 0), 0);
    EXPECT_EQ(usedKB(fs, 1), total);
    EXPECT_EQ(stateOf(fs + "/f0"), "pool=1");
    removeTree(dir);
}
