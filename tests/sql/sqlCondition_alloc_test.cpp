// A condition prepared once runs over a one-row table refilled between runs
// (the policy pattern: open and fetch per file) without allocating: the
// predicates, LIKE with a pattern of many '%' runs, IN, BETWEEN on dates,
// CASE, NULLIF, COALESCE and CURRENT_USER. Counts every operator new of the
// test program and every foundation allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/fcAlloc.h"
#include "nodeFixture.h"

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
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class ConditionRunAllocation : public NodeTest {
  protected:
    ConditionRunAllocation() { fcAllocSetFailHook(countFoundation); }
    ~ConditionRunAllocation() override { fcAllocSetFailHook(nullptr); }

    // Runs the prepared statement once per row (open, one fetch), refilling
    // the row outside the count; gives the allocations and the rows taken.
    int runs(const std::vector<testRow>& rows, int rounds, int* taken) {
        allocations = 0;
        *taken = 0;
        for (int r = 0; r < rounds; ++r) {
            for (const testRow& row : rows) {
                db.setOneRow("KOLM", "ROW1", row);
                counting = true;
                const bool opened = open("administrator") == 0;
                const int32_t rc = q->fetch();
                counting = false;
                EXPECT_TRUE(opened);
                if (rc == 0)
                    ++*taken;
                else
                    EXPECT_EQ(area.code(), sqlCodeNoData);
            }
        }
        return allocations.load();
    }
};

const std::vector<testRow> kRows = {
    {"11", "1", "xaybzc.tmp", "a%", "ab", "\\", "2024-01-31", "12", "TRUE"},
    {"12", "4", "abcdefghijklmnopqr", "%q%", "abc", "x ", "2007-06-30", "5", "FALSE"},
    {"13", N, N, "x", N, N, "2031-01-01", "7", N},
    {N, "2", "y", "y", "zz", "z", N, "0", "TRUE"},
};

TEST_F(ConditionRunAllocation, ConditionsRunWithoutAllocating) {
    const char* conditions[] = {
        "WHERE (AND (> A 10) (OR (LIKE S '%a%b%c%d%e%f%g%h%i%j%k%l%m%n%o%p%q%r%') "
        "(IN S 'x' 'y' 'z')) (BETWEEN D '2006-01-01' '2030-01-01') (IS NOT NULL X))",
        "WHERE (OR (LIKE S P) (LIKE F 'ab%') (NOT (= (COALESCE B A) 4)))",
        "WHERE (OR (LIKE S P E) (IN B 1 2 3))",
        "WHERE (= (CASE A (WHEN 11 THEN 'one') (WHEN 12 THEN 'two') (ELSE 'many')) "
        "(COALESCE S 'many'))",
        "WHERE (AND (= (NULLIF X 0) 7) (= CURRENT_USER 'administrator'))",
    };
    for (const char* c : conditions) {
        SCOPED_TRACE(c);
        ASSERT_EQ(condition(c), 0) << area.code();
        int taken = 0;
        runs(kRows, 1, &taken);  // a first round may size what it keeps
        EXPECT_EQ(runs(kRows, 50, &taken), 0);
        EXPECT_GT(taken, 0);
    }
}

TEST_F(ConditionRunAllocation, TheCounterSeesAllocations) {
    counting = true;
    allocations = 0;
    auto* v = new int(3);
    counting = false;
    EXPECT_GE(allocations.load(), 1);
    delete v;
}

}  // namespace
