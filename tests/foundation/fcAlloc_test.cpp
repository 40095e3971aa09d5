#include "foundation/fcAlloc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/fcAssert.h"
#include "foundation/traceNew.h"

namespace {

constexpr size_t kRefused = 123457;

bool refuseMarkedSize(size_t size) { return size == kRefused; }

class FcAllocTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { fcAllocSetFailHook(nullptr); }
};

TEST_F(FcAllocTest, AllocatesUsableMemoryAndFreeAcceptsNull) {
    char* p = static_cast<char*>(fcAlloc("mod/a", 1, 64, 0));
    ASSERT_NE(p, nullptr);
    std::memset(p, 'x', 64);
    fcFree(p);
    fcFree(nullptr);
    // A zero-byte request still gives a pointer that can be freed.
    void* z = fcAlloc("mod/a", 2, 0, 0);
    EXPECT_NE(z, nullptr);
    fcFree(z);
}

TEST_F(FcAllocTest, MayFailOneGivesNullSilently) {
    fcAllocSetFailHook(refuseMarkedSize);
    testing::internal::CaptureStderr();
    void* p = fcAlloc("mod/b", 7, kRefused, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(err, "");
    // Other sizes are unaffected by the hook.
    void* q = fcAlloc("mod/b", 8, 16, 1);
    EXPECT_NE(q, nullptr);
    fcFree(q);
}

TEST_F(FcAllocTest, ExhaustionStopsWithMessageForEveryOtherFlag) {
    // The size, file and line appear in that order, then the assertion line
    // naming the allocator's own module, then abort.
    const char* pattern =
        "Available memory exceeded on request to allocate 123457 bytes\\. "
        "Trace point mod/c-77\\.\n"
        "Assertion failed in file pc/fc/fcalloc line [0-9]+\n";
    for (int flag : {0, 2, -1}) {
        EXPECT_DEATH(
            {
                fcAllocSetFailHook(refuseMarkedSize);
                fcAlloc("mod/c", 77, kRefused, flag);
            },
            pattern)
            << "mayFail " << flag;
    }
}

TEST_F(FcAllocTest, AssertFailedPrintsFileAndLineAndAborts) {
    EXPECT_DEATH(fcAssertFailed("some/module", 42),
                 "^Assertion failed in file some/module line 42\n$");
}

struct Tracked {
    static int live;
    int value;
    explicit Tracked(int v) : value(v) { ++live; }
    ~Tracked() { --live; }
};
int Tracked::live = 0;

TEST(TraceNewTest, EveryFormPairsWithOrdinaryDelete) {
    int heapObject = 0;
    Tracked* a = new ("mod/d", __LINE__, 0) Tracked(1);
    Tracked* b = new ("mod/d", __LINE__, &heapObject, 0) Tracked(2);
    Tracked* arr = new ("mod/d", __LINE__, 0) Tracked[3]{Tracked(3), Tracked(4), Tracked(5)};
    EXPECT_EQ(a->value + b->value + arr[2].value, 8);
    EXPECT_EQ(Tracked::live, 5);
    delete a;
    delete b;
    delete[] arr;
    EXPECT_EQ(Tracked::live, 0);
}

}  // namespace
