// The library's inner parts on their own: the inode index and the per-file
// state text.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tarqCore.h"
#include "tarqIndex.h"

using tarq::InodeIndex;

namespace {

uint32_t add(InodeIndex& ix, uint32_t parent, uint64_t ino, const char* name, uint8_t type = 8) {
    InodeIndex::NewEntry e{ino, name, static_cast<uint16_t>(std::strlen(name)), type};
    uint32_t idx = InodeIndex::NONE;
    ix.insert(parent, &e, 1, &idx);
    return idx;
}

std::string pathOf(const InodeIndex& ix, uint64_t ino, uint32_t* fileset = nullptr) {
    char buf[4096];
    int err = 0;
    uint32_t idx = ix.find(ino);
    if (idx == InodeIndex::NONE) return "<none>";
    int n = ix.relPath(idx, buf, sizeof buf, fileset, nullptr, &err);
    return n < 0 ? "<err " + std::to_string(err) + ">" : std::string(buf, static_cast<size_t>(n));
}

}  // namespace

TEST(TarqIndex, PathsFilesetsAndMoves) {
    InodeIndex ix;
    ASSERT_TRUE(ix.init(2, 0, {{30, 7}}));
    uint32_t a = add(ix, 0, 10, "a", 4);
    uint32_t b = add(ix, a, 11, "b", 4);
    add(ix, b, 12, "file");
    uint32_t j = add(ix, 0, 30, "proj", 4);  // a junction
    add(ix, j, 31, "pf");
    EXPECT_EQ(pathOf(ix, 2), "");
    EXPECT_EQ(pathOf(ix, 12), "a/b/file");
    uint32_t fs = 99;
    EXPECT_EQ(pathOf(ix, 31, &fs), "proj/pf");
    EXPECT_EQ(fs, 7u);
    EXPECT_EQ(pathOf(ix, 12, &fs), "a/b/file");
    EXPECT_EQ(fs, 0u);
    // b renamed into proj: its children follow, and take proj's fileset.
    EXPECT_EQ(add(ix, j, 11, "moved", 4), b);
    EXPECT_EQ(pathOf(ix, 12), "proj/moved/file");
    // The same place again changes nothing.
    EXPECT_EQ(add(ix, j, 11, "moved", 4), b);
    EXPECT_EQ(ix.size(), 6u);
    EXPECT_EQ(pathOf(ix, 99), "<none>");
    // A path that does not fit the buffer.
    char small[6];
    int err = 0;
    EXPECT_EQ(ix.relPath(ix.find(12), small, sizeof small, nullptr, nullptr, &err), -1);
    EXPECT_EQ(err, ENAMETOOLONG);
}

TEST(TarqIndex, ManyEntriesAndInodeOrder) {
    InodeIndex ix;
    ASSERT_TRUE(ix.init(1, 0, {}));
    const uint64_t n = 200000;
    std::vector<InodeIndex::NewEntry> batch;
    std::vector<std::string> names;
    names.reserve(n);
    for (uint64_t i = 0; i < n; ++i) names.push_back("f" + std::to_string(i));
    for (uint64_t i = 0; i < n; ++i)  // spread out, inserted out of order
        batch.push_back(
            {(i * 7919) % n * 3 + 5, names[i].c_str(), static_cast<uint16_t>(names[i].size()), 8});
    ix.insert(0, batch.data(), batch.size());
    EXPECT_EQ(ix.size(), n + 1);
    for (uint64_t i = 0; i < n; i += 997)
        EXPECT_EQ(pathOf(ix, (i * 7919) % n * 3 + 5), names[i]) << i;
    uint64_t ino = 0;
    uint32_t idx = 0;
    ASSERT_TRUE(ix.firstAtOrAfter(6, &ino, &idx));
    EXPECT_EQ(ino, 8u);
    ASSERT_TRUE(ix.firstAtOrAfter(8, &ino, &idx));
    EXPECT_EQ(ino, 8u);
    ASSERT_TRUE(ix.firstAtOrAfter(0, &ino, &idx));
    EXPECT_EQ(ino, 1u);  // the root
    EXPECT_FALSE(ix.firstAtOrAfter((n - 1) * 3 + 6, &ino, &idx));
    // Entries added later are found in order too.
    add(ix, 0, (n - 1) * 3 + 100, "late");
    ASSERT_TRUE(ix.firstAtOrAfter((n - 1) * 3 + 6, &ino, &idx));
    EXPECT_EQ(ino, (n - 1) * 3 + 100);
    // Many more: merged into the order at the next search.
    std::vector<InodeIndex::NewEntry> more;
    for (uint64_t i = 0; i < 30000; ++i) more.push_back({i * 3 + 4, "m", 1, 8});
    ix.insert(0, more.data(), more.size());
    ASSERT_TRUE(ix.firstAtOrAfter(6, &ino, &idx));
    EXPECT_EQ(ino, 7u);
    ASSERT_TRUE(ix.firstAtOrAfter((n - 1) * 3 + 6, &ino, &idx));
    EXPECT_EQ(ino, (n - 1) * 3 + 100);
    ASSERT_TRUE(ix.firstAtOrAfter(29999 * 3 + 4, &ino, &idx));
    EXPECT_EQ(ino, 29999u * 3 + 4);
    EXPECT_EQ(pathOf(ix, 29999 * 3 + 4), "m");
}

TEST(TarqFileState, ParseAndFormat) {
    struct Case {
        const char* text;
        bool ok, hasPool;
        uint32_t pool, data, meta;
        uint16_t ill;
        const char* formatted;  // with the pool made explicit
    } cases[] = {
        {"pool=3", true, true, 3, 1, 1, 0, "pool=3"},
        {"pool=1 data=2 meta=2 flags=1100", true, true, 1, 2, 2, 0x1100,
         "pool=1 data=2 meta=2 flags=1100"},
        {"pool=0 flags=ffff", true, true, 0, 1, 1, 0x1100,
         "pool=0 flags=1100"},  // only the ill bits
        {"data=2", true, false, 0, 2, 1, 0, "pool=0 data=2"},
        {"fileset=7 pool=1 data=2", true, true, 1, 2, 1, 0, "pool=1 fileset=7 data=2"},
        {"pool=1 fileset=x", false, true, 1, 1, 1, 0, "pool=1"},
        {"pool=x", false, false, 0, 1, 1, 0, "pool=0"},
        {"pool=2 data=3", false, true, 2, 1, 1, 0, "pool=2"},
        {"pool=99999999999", false, false, 0, 1, 1, 0, "pool=0"},
        {"junk", false, false, 0, 1, 1, 0, "pool=0"},
        {"pool=4 colour=blue", false, true, 4, 1, 1, 0, "pool=4"},
        {"", true, false, 0, 1, 1, 0, "pool=0"},
    };
    for (const Case& c : cases) {
        tarq::FileState st;
        EXPECT_EQ(tarq::parseState(c.text, std::strlen(c.text), &st), c.ok) << c.text;
        EXPECT_EQ(st.hasPool, c.hasPool) << c.text;
        EXPECT_EQ(st.pool, c.pool) << c.text;
        EXPECT_EQ(st.dataRepl, c.data) << c.text;
        EXPECT_EQ(st.metaRepl, c.meta) << c.text;
        EXPECT_EQ(st.ill, c.ill) << c.text;
        char buf[128];
        tarq::formatState(st, buf, sizeof buf);
        EXPECT_STREQ(buf, c.formatted) << c.text;
    }
    tarq::FileState st;
    st.dataRepl = 2;
    st.ill = TARQ_IAFLAG_ILLPLACED;
    EXPECT_EQ(tarq::flagWord(st), TARQ_IAFLAG_ILLPLACED | TARQ_IAFLAG_DATAREPLICATED);
}

// Walker threads enter their directories while others look entries up,
// build paths and move entries about: every path built is one the entry
// really had, and every entry ends where its last move put it.
TEST(TarqIndex, ConcurrentInsertsLookupsAndMoves) {
    InodeIndex ix;
    ASSERT_TRUE(ix.init(1, 0, {{500000, 9}}));
    const int threads = 6, dirsPer = 40, filesPer = 60;
    // Directory d of thread t is inode 1000 + t * dirsPer + d, its files
    // 1000000 + (t * dirsPer + d) * filesPer + f, named "f<f>".
    uint32_t junction = add(ix, 0, 500000, "junction", 4);
    ASSERT_NE(junction, InodeIndex::NONE);
    std::atomic<int> bad{0};
    std::atomic<bool> stop{false};
    auto fileIno = [&](int t, int d, int f) {
        return uint64_t(1000000) + uint64_t(t * dirsPer + d) * filesPer + uint64_t(f);
    };
    auto inserter = [&](int t) {
        std::vector<std::string> names;
        for (int f = 0; f < filesPer; ++f) names.push_back("f" + std::to_string(f));
        for (int d = 0; d < dirsPer; ++d) {
            std::string dn = "t" + std::to_string(t) + "d" + std::to_string(d);
            uint32_t dir = add(ix, 0, 1000 + uint64_t(t * dirsPer + d), dn.c_str(), 4);
            if (dir == InodeIndex::NONE) {
                ++bad;
                continue;
            }
            std::vector<InodeIndex::NewEntry> batch;
            for (int f = 0; f < filesPer; ++f)
                batch.push_back({fileIno(t, d, f), names[f].c_str(),
                                 static_cast<uint16_t>(names[f].size()), 8});
            ix.insert(dir, batch.data(), batch.size());
            // Every other directory moves under the junction at once.
            if (d % 2 == 0 &&
                add(ix, junction, 1000 + uint64_t(t * dirsPer + d), dn.c_str(), 4) != dir)
                ++bad;
        }
    };
    auto reader = [&] {
        char buf[256];
        uint64_t x = 12345;
        while (!stop.load()) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            int t = int(x >> 33) % threads, d = int(x >> 40) % dirsPer, f = int(x >> 50) % filesPer;
            uint32_t idx = ix.find(fileIno(t, d, f));
            if (idx == InodeIndex::NONE) continue;
            int err = 0;
            uint32_t fileset = 99;
            int n = ix.relPath(idx, buf, sizeof buf, &fileset, nullptr, &err);
            std::string want =
                "t" + std::to_string(t) + "d" + std::to_string(d) + "/f" + std::to_string(f);
            std::string got = n < 0 ? "" : std::string(buf, size_t(n));
            // Files keep the fileset they were entered with.
            bool ok = (got == want || got == "junction/" + want) && fileset == 0;
            if (!ok) ++bad;
        }
    };
    std::vector<std::thread> all;
    for (int r = 0; r < 2; ++r) all.emplace_back(reader);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) writers.emplace_back(inserter, t);
    for (auto& w : writers) w.join();
    stop = true;
    for (auto& r : all) r.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(ix.size(), size_t(2 + threads * dirsPer * (filesPer + 1)));
    for (int t = 0; t < threads; ++t)
        for (int d = 0; d < dirsPer; ++d) {
            std::string want = (d % 2 == 0 ? "junction/t" : "t") + std::to_string(t) + "d" +
                               std::to_string(d) + "/f7";
            uint32_t fileset = 99;
            EXPECT_EQ(pathOf(ix, fileIno(t, d, 7), &fileset), want);
            EXPECT_EQ(fileset, 0u);
            pathOf(ix, 1000 + uint64_t(t * dirsPer + d), &fileset);
            EXPECT_EQ(fileset, d % 2 == 0 ? 9u : 0u) << "a moved directory takes its new fileset";
        }
    // Whole scans in inode order see every entry once.
    uint64_t ino = 0, from = 0;
    uint32_t idx = 0;
    size_t seen = 0;
    while (ix.firstAtOrAfter(from, &ino, &idx)) {
        ++seen;
        from = ino + 1;
    }
    EXPECT_EQ(seen, ix.size());
}
