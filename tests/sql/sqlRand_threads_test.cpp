// RAND on several threads at once: the unseeded draws of all threads
// together are the process's one sequence (that of the C library's first
// seed), each number drawn once; a thread that ran a seeded RAND continues
// that seed's sequence whatever the others draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sql/sqlMathRules.h"
#include "sql/sqlNumericFunctions.h"
#include "testLeaf.h"

namespace {

// The first n numbers of the C library's sequence for seed, as RAND gives
// them.
std::vector<double> sequence(unsigned seed, size_t n) {
    char state[128];
    random_data data{};
    initstate_r(seed, state, sizeof state, &data);
    std::vector<double> out(n);
    for (double& x : out) {
        int32_t r = 0;
        random_r(&data, &r);
        x = static_cast<double>(r) / 2147483647.0;
    }
    return out;
}

}  // namespace

TEST(sqlRand, ThreadsShareOneSequenceUnlessSeeded) {
    constexpr int kThreads = 8;
    constexpr size_t kDraws = 5000;
    std::vector<std::vector<double>> drawn(kThreads);
    std::vector<double> seededDraws;
    std::vector<std::thread> threads;
    for (int i = 0; i <= kThreads; i++) {
        threads.emplace_back([&, i] {
            testStatement t;
            if (i == kThreads) {
                // Seeded once, then unseeded: the seed's own sequence.
                auto* seeded = new sqlMathUtil1Function(t.q, -1, sqlMathRand,
                                                        t.lit(sqlTypeInteger, 0, 0, "7"));
                auto* plain = new sqlMathUtil1Function(t.q, -1, sqlMathRand, nullptr);
                ASSERT_EQ(seeded->bind(nullptr, 0, 0), 0);
                ASSERT_EQ(plain->bind(nullptr, 0, 0), 0);
                ASSERT_EQ(seeded->evaluate(), 0);
                seededDraws.push_back(seeded->resultValue()->doubleValue());
                for (size_t k = 1; k < kDraws; k++) {
                    ASSERT_EQ(plain->evaluate(), 0);
                    seededDraws.push_back(plain->resultValue()->doubleValue());
                }
                return;
            }
            auto* plain = new sqlMathUtil1Function(t.q, -1, sqlMathRand, nullptr);
            ASSERT_EQ(plain->bind(nullptr, 0, 0), 0);
            for (size_t k = 0; k < kDraws; k++) {
                ASSERT_EQ(plain->evaluate(), 0);
                drawn[static_cast<size_t>(i)].push_back(plain->resultValue()->doubleValue());
            }
        });
    }
    for (std::thread& t : threads) t.join();

    std::vector<double> all;
    for (const auto& d : drawn) {
        ASSERT_EQ(d.size(), kDraws);
        all.insert(all.end(), d.begin(), d.end());
    }
    std::vector<double> expected = sequence(1, kThreads * kDraws);
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(all == expected) << "the threads' draws are not the sequence of seed 1";
    EXPECT_TRUE(seededDraws == sequence(sqlRandSeed(7), kDraws));
}
