#include "foundation/fcMemoryPool.h"
#include "foundation/ccStringHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::pair<int, int> stats(const fcMemoryPool& p) {
    int total = -1, used = -1;
    p.stats(&total, &used);
    return {total, used};
}

TEST(fcMemoryPool, BlocksAndStatistics) {
    fcMemoryPool none(0, 0);
    EXPECT_EQ(stats(none), std::make_pair(0, 0));

    fcMemoryPool p(0, 100);
    EXPECT_EQ(p.allocate(0), nullptr);
    EXPECT_EQ(p.allocate(-4), nullptr);
    EXPECT_EQ(stats(p), std::make_pair(0, 0));
    char* a = static_cast<char*>(p.allocate(150));  // larger than a block
    EXPECT_EQ(stats(p), std::make_pair(150, 150));
    char* b = static_cast<char*>(p.allocate(30));  // new 100-byte block
    EXPECT_EQ(stats(p), std::make_pair(250, 180));
    char* c = static_cast<char*>(p.allocate(70));  // fills it exactly
    EXPECT_EQ(c, b + 30);
    EXPECT_EQ(stats(p), std::make_pair(250, 250));
    std::memset(a, 'a', 150);
    std::memset(b, 'b', 100);

    p.reset(40);
    EXPECT_EQ(stats(p), std::make_pair(40, 0));
    p.reset();
    EXPECT_EQ(stats(p), std::make_pair(0, 0));
}

TEST(fcMemoryPool, BlockSizeZeroMakesExactBlocks) {
    fcMemoryPool p(0, -10);
    EXPECT_EQ(p.blockSize(), 0);
    p.allocate(5);
    p.allocate(7);
    p.allocate(1);
    EXPECT_EQ(stats(p), std::make_pair(13, 13));
    p.setBlockSize(-1);
    EXPECT_EQ(p.blockSize(), 0);
    p.setBlockSize(64);
    EXPECT_EQ(p.blockSize(), 64);
    p.allocate(1);
    EXPECT_EQ(stats(p), std::make_pair(77, 14));
}

// A plain first-fit walk over every block, newest first: the pool must
// choose the same blocks.
struct ModelPool {
    struct Block {
        int size, used;
    };
    std::vector<Block> blocks;  // newest first
    int blockSize;
    explicit ModelPool(int initial, int bs) : blockSize(bs) {
        if (initial > 0) blocks.push_back({initial, 0});
    }
    // Returns (block index counted from the oldest, offset).
    std::pair<int, int> allocate(int n) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].size - blocks[i].used >= n) {
                int off = blocks[i].used;
                blocks[i].used += n;
                return {static_cast<int>(blocks.size() - 1 - i), off};
            }
        }
        blocks.insert(blocks.begin(), Block{n > blockSize ? n : blockSize, n});
        return {static_cast<int>(blocks.size() - 1), 0};
    }
};

TEST(fcMemoryPool, FirstFitMatchesFullWalk) {
    for (int blockSize : {0, 1, 16, 64}) {
        std::mt19937 rng(static_cast<unsigned>(blockSize) + 7);
        fcMemoryPool pool(32, blockSize);
        ModelPool model(32, blockSize);
        std::vector<std::pair<char*, int>> blocksSeen;  // start of each block
        std::vector<std::pair<char*, int>> handed;
        for (int i = 0; i < 3000; ++i) {
            int n = static_cast<int>(rng() % 40) + 1;
            if (rng() % 5 == 0) n = static_cast<int>(rng() % 4) + 1;
            char* p = static_cast<char*>(pool.allocate(n));
            auto [block, off] = model.allocate(n);
            if (block == static_cast<int>(blocksSeen.size())) blocksSeen.push_back({p, n});
            ASSERT_LT(block, static_cast<int>(blocksSeen.size()));
            ASSERT_EQ(p, blocksSeen[static_cast<size_t>(block)].first + off)
                << "request " << i << " of " << n << " bytes, block size " << blockSize;
            std::memset(p, i & 0x7F, static_cast<size_t>(n));
            handed.push_back({p, i & 0x7F});
        }
        int total = 0, used = 0;
        for (auto& b : model.blocks) {
            total += b.size;
            used += b.used;
        }
        EXPECT_EQ(stats(pool), std::make_pair(total, used));
        // Nothing handed out overlaps: every piece still holds its mark.
        for (auto& [p, mark] : handed) ASSERT_EQ(*p, static_cast<char>(mark));
    }
}

// After a reset the pool chooses as a fresh pool does, however many
// blocks it had before.
TEST(fcMemoryPool, ResetStartsAFreshChain) {
    fcMemoryPool pool(0, 8);
    for (int i = 0; i < 5000; ++i) pool.allocate(5);  // 5000 blocks with 3 bytes left
    pool.reset(16);
    ModelPool model(16, 8);
    std::vector<char*> blockStart;
    const int sizes[] = {10, 7, 3, 8, 2, 1, 1, 6, 9, 2, 3};
    for (int n : sizes) {
        char* p = static_cast<char*>(pool.allocate(n));
        auto [block, off] = model.allocate(n);
        if (block == static_cast<int>(blockStart.size())) blockStart.push_back(p - off);
        ASSERT_EQ(p, blockStart[static_cast<size_t>(block)] + off) << "request of " << n;
    }
    EXPECT_EQ(blockStart.size(), 6u);
    EXPECT_EQ(stats(pool), std::make_pair(16 + 8 + 8 + 8 + 9 + 8, 52));
}

TEST(ccStringHeap, CopiesAreTerminatedAndStable) {
    ccStringHeap h(0, 16);
    const char* empty = h.add(static_cast<const char*>(nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    int total, used;
    h.stats(&total, &used);
    EXPECT_EQ(used, 1);

    EXPECT_STREQ(h.add(nullptr, 5), "");
    EXPECT_STREQ(h.add("abc", -2), "");
    const char* partial = h.add("abcdef", 3);
    EXPECT_STREQ(partial, "abc");
    const char bytes[] = {'x', '\0', 'y'};
    const char* withNul = h.add(bytes, 3);
    EXPECT_EQ(std::memcmp(withNul, "x\0y\0", 4), 0);

    std::vector<std::pair<const char*, std::string>> kept;
    for (int i = 0; i < 200; ++i) {
        std::string s(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
        kept.push_back({h.add(s.c_str()), s});
    }
    for (auto& [copy, text] : kept) EXPECT_EQ(copy, text);
    h.stats(&total, &used);
    EXPECT_GE(total, used);

    h.setBlockSize(128);
    EXPECT_EQ(h.blockSize(), 128);
    h.reset(10);
    h.stats(&total, &used);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(used, 0);
}

}  // namespace
