// Conditions over the file tables, prepared once, run for file after file
// (the record refilled, the statement opened and fetched) without
// allocating, long paths included. Counts every operator new of the test
// program and every foundation allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "foundation/fcAlloc.h"
#include "foundation/fcDate.h"
#include "foundation/fcTime.h"
#include "policy/pcRulesPkg.h"
#include "sql/sqlQueryRep.h"
#include "treeBuilder.h"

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

TEST(FileStatementAllocation, RunsAllocateNothing) {
    const sqlParseStep saved = sqlStatementParseStep;
    sqlStatementParseStep = treeConditionParseStep;
    fcAllocSetFailHook(countFoundation);
    {
        pcRulesPkg pkg;
        struct Prepared {
            const char* table;
            const char* text;
        };
        const Prepared conditions[] = {
            {"FILE_ALL",
             "WHERE (OR (LIKE PATH_NAME '%/keep/%.dat') (AND (IS NULL FILESET_NAME) "
             "(> FILE_SIZE 1000) (= POOL_NAME 'data')) (IN NAME 'a' 'b' 'c'))"},
            {"FILE_PLACEMENT", "WHERE (AND (LIKE NAME '%.c') (<> USER_ID 0))"},
            {"EMPTY", "WHEN (= 1 1)"},
        };
        sqlQueryRep* statements[3];
        for (int i = 0; i < 3; ++i) {
            statements[i] = sqlQueryRep::create(&pkg.database(), &pkg.status());
            const std::string text = conditions[i].text;
            ASSERT_EQ(statements[i]->prepareCondition("KOLM", conditions[i].table, text.data(),
                                                      static_cast<int32_t>(text.size()), 1),
                      0)
                << conditions[i].text << ": " << pkg.status().code();
        }
        const std::string longPath = "/fs/" + std::string(4000, 'p') + "/keep/x.dat";
        const std::string shortPath = "/fs/a/b.c";
        const fcDate date(2024, 2, 29);
        const fcTime time(13, 14, 15, 0);
        int rows = 0;
        counting = true;
        for (int file = 0; file < 1000; ++file) {
            pkg.attributes().set(file % 3 ? "b" : "x.c", file, file,
                                 file % 2 ? longPath.c_str() : shortPath.c_str(), file, file, file,
                                 file * 10, file % 5 ? "data" : nullptr, file % 7 ? nullptr : "set",
                                 file);
            for (sqlQueryRep* q : statements) {
                q->close();
                if (q->open(date, time, 0, "") == 0 && q->fetch() == 0) ++rows;
                pkg.status().clear();
            }
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_GT(rows, 1000);
        for (sqlQueryRep* q : statements) sqlQueryRep::destroy(q);
    }
    fcAllocSetFailHook(nullptr);
    sqlStatementParseStep = saved;
}

}  // namespace
