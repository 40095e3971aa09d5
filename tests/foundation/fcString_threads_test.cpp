#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/fcString.h"

namespace {

// Threads copy and drop strings that share one block with the main thread's
// string; the count must come back exactly and the text stay intact.
TEST(FcStringThreadsTest, SharedBlockCountSurvivesConcurrentCopies) {
    const fcString source("shared record text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&source] {
            fcString local(source);  // each thread works on its own objects
            for (int i = 0; i < 20000; ++i) {
                fcString copy(local);
                fcString other;
                other = copy;
                if (i % 1000 == 0) {
                    other.toUpper();
                    EXPECT_STREQ(other.text(), "SHARED RECORD TEXT");
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(source.refCount(), 1);
    EXPECT_STREQ(source.text(), "shared record text");
}

}  // namespace
