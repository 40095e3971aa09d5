// A prepared statement runs without allocating: open (with the close it
// makes first), rewind, fetch and close take no memory, whether the plan
// yields rows, runs out of them or is cancelled. Counts every operator new
// of the test program and every foundation allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/fcAlloc.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "stubPlan.h"
#include "testdb.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void* counted(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

bool countFoundation(size_t) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    return false;
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counting ? (allocations.fetch_add(1), std::malloc(size != 0 ? size : 1))
                    : std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class StatementRunAllocation : public ::testing::Test {
  protected:
    void SetUp() override {
        fcAllocSetFailHook(countFoundation);
        q = sqlQueryRep::create(&db, &area);
        stubConditionPlan.plan = {.columns = {{"A", nullptr}}, .rows = 5};
        const char text[] = "WHERE a = 1";
        ASSERT_EQ(q->prepareCondition("KOLM", "FILE_ALL", text, sizeof text - 1, 0), 0);
    }
    void TearDown() override {
        sqlQueryRep::destroy(q);
        fcAllocSetFailHook(nullptr);
    }

    // Runs the statement n times as the policy evaluation does (open, one
    // fetch) and then to the end; gives the allocations made.
    int runs(int n, const char* user) {
        allocations = 0;
        counting = true;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(q->open(date, time, 0, user), 0);
            EXPECT_EQ(q->fetch(), 0);
        }
        while (q->fetch() == 0) {
        }
        EXPECT_EQ(area.code(), sqlCodeNoData);
        EXPECT_EQ(q->rewind(), 0);
        EXPECT_EQ(q->fetch(), 0);
        q->cancel();
        EXPECT_EQ(q->fetch(), -1);
        q->close();
        counting = false;
        return allocations.load();
    }

    stubSteps steps;
    testDatabase db;
    sqlStatusArea area;
    sqlQueryRep* q = nullptr;
    fcDate date{2025, 6, 30};
    fcTime time{23, 59, 59, 0};
};

TEST_F(StatementRunAllocation, RunsWithoutAUserNameAllocateNothing) {
    EXPECT_EQ(runs(1000, nullptr), 0);
    EXPECT_EQ(runs(1000, ""), 0);
}

TEST_F(StatementRunAllocation, AUserNameIsKeptInPlaceAfterTheFirstRun) {
    runs(1, "administrator");
    EXPECT_EQ(runs(1000, "administrator"), 0);
    EXPECT_EQ(runs(1000, "root"), 0);  // a shorter name fits too
}

TEST_F(StatementRunAllocation, TheCounterSeesAllocations) {
    counting = true;
    allocations = 0;
    auto* v = new stubValue(q, "x");
    counting = false;
    EXPECT_GE(allocations.load(), 1);
    delete v;
}

}  // namespace
