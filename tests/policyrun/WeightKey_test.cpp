// Weight keys, the order of the weighted list in memory and through the
// sort command, and the sort command's text.
#include "policyrun/WeightKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "policyrun/SortFile.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

struct Rec {
    double weight;
    uint32_t inode;
    int id;
};

// The head of a decision record: the key of the negated weight, then the
// inode, then something unique to tell records apart.
std::string head(const Rec& r) {
    char buf[64];
    snprintf(buf, sizeof buf, "%016" PRIx64 ":%08x:%d", weightToKey(-r.weight), r.inode, r.id);
    return buf;
}
}  // namespace

TEST(WeightKey, Keys) {
    struct Case {
        double w;
        uint64_t key;
    } cases[] = {
        {kInf, 0xfff0000000000000ULL}, {1.0, 0xbff0000000000000ULL},
        {-1.0, 0x400fffffffffffffULL}, {0.0, 0x8000000000000000ULL},
        {-0.0, 0x8000000000000000ULL}, {-kInf, 0x000fffffffffffffULL},
        {kNaN, 0xfff8000000000000ULL}, {-kNaN, 0xfff8000000000000ULL},
    };
    for (const Case& c : cases) EXPECT_EQ(weightToKey(c.w), c.key) << c.w;
    // The inverse, sign of zero aside.
    for (double w : {kInf, -kInf, 1.0, -1.0, 2.5, -2.5, 1e-310, -1e-310, 1e300, 0.0}) {
        EXPECT_EQ(keyToWeight(weightToKey(w)), w);
    }
    EXPECT_TRUE(std::isnan(keyToWeight(weightToKey(kNaN))));
    // Keys order like the numbers.
    std::vector<double> ascending = {-kInf,  -1e300, -2.5, -1.0,  -1e-310, 0.0,
                                     1e-310, 1.0,    2.5,  1e300, kInf};
    for (size_t i = 1; i < ascending.size(); i++)
        EXPECT_LT(weightToKey(ascending[i - 1]), weightToKey(ascending[i])) << ascending[i];
}

// The in-memory order and the byte order of the records under the real
// sort command are one order: weights descending, equal keys (both zeros
// too) by inode, NaN weights last.
TEST(WeightKey, InMemoryOrderIsTheSortCommandsOrder) {
    std::vector<Rec> recs;
    double weights[] = {kInf, -kInf, kNaN, -kNaN, 0.0, -0.0, 1.0, -1.0, 2.5, 1e-310, 100.0, 7.0};
    std::mt19937 gen(12345);
    int id = 0;
    for (int i = 0; i < 400; i++) {
        double w = weights[gen() % (sizeof weights / sizeof weights[0])];
        uint32_t inode = gen() % 40;  // many equal inodes and weights
        recs.push_back({w, inode, id++});
    }
    TempDir dir;
    std::string path = dir.file("wghtdlist");
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const Rec& r : recs) {
        std::string h = head(r);
        fwrite(h.c_str(), 1, h.size() + 1, f);  // with the NUL terminator
    }
    fclose(f);
    ASSERT_EQ(sort_file(path.c_str(), "LC_ALL=C /bin/sort -z", "", dir.path().c_str()), 0);
    std::string sorted = readWholeFile(path);
    std::vector<std::string> fromSort;
    for (size_t start = 0; start < sorted.size();) {
        size_t end = sorted.find('\0', start);
        ASSERT_NE(end, std::string::npos);
        fromSort.push_back(sorted.substr(start, end - start));
        start = end + 1;
    }

    std::vector<Rec> mem = recs;
    std::stable_sort(mem.begin(), mem.end(),
                     [](const Rec& a, const Rec& b) { return pdrWeightLess(a, b); });
    ASSERT_EQ(fromSort.size(), mem.size());
    for (size_t i = 0; i < mem.size(); i++) {
        // The sort also orders what follows the inode; memory keeps insertion
        // order there. Key and inode must agree at every place.
        EXPECT_EQ(fromSort[i].substr(0, 25), head(mem[i]).substr(0, 25)) << i;
    }
    // Descending weights, NaN at the end.
    EXPECT_EQ(mem.front().weight, kInf);
    EXPECT_TRUE(std::isnan(mem.back().weight));
    EXPECT_FALSE(pdrWeightLess(kNaN, 1, kNaN, 1));
    EXPECT_TRUE(pdrWeightLess(kNaN, 1, -kNaN, 2));
    EXPECT_TRUE(pdrWeightLess(-kInf, 5, kNaN, 1));
    EXPECT_TRUE(pdrWeightLess(0.0, 1, -0.0, 2));
    EXPECT_TRUE(pdrWeightLess(-0.0, 1, 0.0, 2));
    EXPECT_TRUE(pdrWeightLess(2.0, 9, 1.0, 1));
    EXPECT_TRUE(pdrWeightLess(1.0, 0xfffffffe, 1.0, 0xffffffff));
}

TEST(SortFile, CommandText) {
    EXPECT_EQ(sortCommandText("/tmp/policyrun.inodelist.4711", "LC_ALL=C /bin/sort -z", "", "/tmp"),
              "LC_ALL=C /bin/sort -z  -T /tmp -o /tmp/policyrun.inodelist.4711 "
              "/tmp/policyrun.inodelist.4711");
    EXPECT_EQ(sortCommandText("list", "mysort", "", ""), "mysort  -o list list");
    // Names the shell would split or expand are single words.
    EXPECT_EQ(sortCommandText("/w d/l;rm", "s", "", "/w d"),
              "s  -T '/w d' -o '/w d/l;rm' '/w d/l;rm'");
    // A file that would read as an option is named from the current
    // directory; -T takes its word whatever it is.
    EXPECT_EQ(sortCommandText("-Tw/l", "s", "", "-Tw"), "s  -T -Tw -o ./-Tw/l ./-Tw/l");
    EXPECT_EQ(sortCommandText("-w d/l", "s", "", ""), "s  -o './-w d/l' './-w d/l'");
}

TEST(SortFile, FailureIsNeverZero) {
    TempDir dir;
    std::string path = dir.file("list");
    FILE* f = fopen(path.c_str(), "w");
    fputs("b\nxa\n", f);
    fclose(f);
    testing::internal::CaptureStderr();
    int rc = sort_file(path.c_str(), "exit 3;", "", "");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(err, "Error on system(exit 3;  -o " + path + " " + path + "): rc=3\n");
    // A file name with blanks sorts in place.
    std::string spaced = dir.file("with blank");
    f = fopen(spaced.c_str(), "w");
    fputs("b\na\n", f);
    fclose(f);
    EXPECT_EQ(sort_file(spaced.c_str(), "LC_ALL=C sort", "", dir.path().c_str()), 0);
    EXPECT_EQ(readWholeFile(spaced), "a\nb\n");
}
