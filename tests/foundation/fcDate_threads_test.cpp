#include "foundation/fcDate.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CacheGuard {
  public:
    explicit CacheGuard(fcDayOfEpochCache* c) { fcDate::dayOfEpochCache = c; }
    ~CacheGuard() { fcDate::dayOfEpochCache = nullptr; }
};

// Several threads asking for day numbers through one installed cache.
TEST(fcDate, CacheSharedByThreads) {
    fcDayOfEpochCache1 cache;
    CacheGuard guard(&cache);
    std::vector<std::thread> threads;
    std::vector<int> errors(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &errors] {
            for (int y = 1990; y < 2030; ++y) {
                for (int m = 1; m <= 12; ++m) {
                    const fcDate d(y, m, 1 + (t * 7 + y) % 28, 0);
                    if (ucDayOfEpoch(d) != d.dayNumber()) ++errors[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(errors, std::vector<int>(4, 0));
    EXPECT_EQ(cache.size(), 40u * 12u);
}

}  // namespace
