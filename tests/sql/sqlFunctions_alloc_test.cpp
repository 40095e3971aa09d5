// Function nodes bound once evaluate again and again without allocating:
// arithmetic (with a per-row text conversion and an explicit result
// interval), numeric functions, every string function (HEX and LEFT/RIGHT
// in their work buffers), the conversion nodes, the date and time functions
// and their error paths. Counts every operator new of the test program and
// every foundation allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/fcAlloc.h"
#include "sql/sqlCastFunctions.h"
#include "sql/sqlDateFunctions.h"
#include "sql/sqlDateRules.h"
#include "sql/sqlMathFunction.h"
#include "sql/sqlMathRules.h"
#include "sql/sqlNumericFunctions.h"
#include "sql/sqlStringFunctions.h"
#include "testLeaf.h"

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

TEST(sqlFunctionsAlloc, RepeatedEvaluationAllocatesNothing) {
    fcAllocSetFailHook(countFoundation);
    testStatement t;
    testLeaf* n = t.col(sqlTypeInteger, 0, 0, "7");
    testLeaf* d = t.col(sqlTypeDecimal, 9, 2, "12.50");
    testLeaf* s = t.col(sqlTypeVarchar, 40, 0, "  Hello World  ");
    testLeaf* ts = t.col(sqlTypeTimestamp, 0, 0, "2006-03-11 13:00:00");
    testLeaf* text = t.col(sqlTypeVarchar, 30, 0, "2006-03-10-12.00.00");
    testLeaf* days = t.col(sqlTypeIntervalDay, 4, 0, "2");
    testLeaf* w = t.col(sqlTypeInteger, 0, 0, "60");
    auto lit = [&](int32_t type, const char* v) { return t.lit(type, 0, 0, v); };
    auto vlit = [&](const char* v) { return t.lit(sqlTypeVarchar, 10, 0, v); };

    auto* explicitDiff = new sqlMathFunction(t.q, -1, sqlOpSubtract, ts, text);
    explicitDiff->setResultInterval(sqlCreateValue(t.q, sqlTypeIntervalHour, 6, 0));
    std::vector<sqlFunction*> nodes = {
        new sqlMathFunction(t.q, -1, sqlOpAdd, n, d),
        new sqlMathFunction(t.q, -1, sqlOpDivide, d, n),
        new sqlMathFunction(t.q, -1, sqlOpSubtract, ts, text),
        explicitDiff,
        new sqlMathFunction(t.q, -1, sqlOpAdd, ts, days),
        new sqlMathFunction(t.q, -1, sqlOpMultiply, n, days),
        new sqlNegateFunction(t.q, -1, d),
        new sqlPowerFunction(t.q, -1, n, lit(sqlTypeInteger, "2")),
        new sqlAbsFunction(t.q, -1, d),
        new sqlSignFunction(t.q, -1, days),
        new sqlMathUtil1Function(t.q, -1, sqlMathLog10, n),
        new sqlMathUtil1Function(t.q, -1, sqlMathRand, n),
        new sqlCounterFunction(t.q, -1, nullptr, 1),
        new sqlLengthFunction(t.q, -1, sqlLengthBytes, s),
        new sqlPositionFunction(t.q, -1, vlit("World"), s),
        new sqlConcatFunction(t.q, -1, s, text),
        new sqlFoldFunction(t.q, -1, 1, s),
        new sqlSubstrFunction(t.q, -1, s, lit(sqlTypeInteger, "3"), n),
        new sqlTrimFunction(t.q, -1, 2, s, nullptr),
        new sqlHexFunction(t.q, -1, s),
        new sqlHexFunction(t.q, -1, days),
        new sqlJustifyFunction(t.q, -1, s, w, vlit("*"), 1),
        new sqlJustifyFunction(t.q, -1, s, lit(sqlTypeInteger, "5"), nullptr, 0),
        new sqlCastFunction(t.q, -1, d, sqlCreateValue(t.q, sqlTypeInteger, 0, 0)),
        new sqlCastFunction(t.q, -1, text, sqlCreateValue(t.q, sqlTypeTimestamp, 0, 0)),
        new sqlDecimalFunction(t.q, -1, n, nullptr, nullptr, 0),
        new sqlCharFunction(t.q, -1, ts, nullptr, 2),
        new sqlTimestampFunction(t.q, -1, vlit("2004-01-15"), vlit("10:30")),
        new sqlCurrentDateFunction(t.q, -1, 2),
        new sqlDateUtilFunction(t.q, -1, sqlDateUtilDayName, ts),
        new sqlDateUtilFunction(t.q, -1, sqlDateUtilWeek, text),
        new sqlExtractFunction(t.q, -1, sqlFieldSecond, ts),
        new sqlExtractFunction(t.q, -1, sqlFieldHour, text),
        new sqlFormatDateTimeFunction(t.q, -1, ts, vlit("usa")),
    };
    // Errors format their message tokens only when they happen.
    sqlFunction* failing[] = {
        new sqlMathFunction(t.q, -1, sqlOpDivide, n, lit(sqlTypeInteger, "0")),
        new sqlSubstrFunction(t.q, -1, s, t.col(sqlTypeLargeInt, 0, 0, "9999999999"), nullptr),
    };
    for (sqlFunction* f : nodes) ASSERT_EQ(f->bind(nullptr, 0, 0), 0) << f->getName();
    for (sqlFunction* f : failing) ASSERT_EQ(f->bind(nullptr, 0, 0), 0) << f->getName();

    // A first round reaches every lazily made part, then rounds are counted.
    for (sqlFunction* f : nodes) ASSERT_EQ(f->evaluate(), 0) << f->getName();
    t.clear();
    int errorAllocations = 0;
    counting = true;
    for (int round = 0; round < 50; ++round) {
        n->resultValue()->setInteger(round + 1);
        ts->set(round % 2 ? "2006-03-12 01:02:03.5" : "2007-07-01 23:00:00");
        w->resultValue()->setInteger(round * 3);
        for (sqlFunction* f : nodes) {
            ASSERT_EQ(f->evaluate(), 0) << f->getName();
            f->reset();
        }
        const int before = allocations.load();
        for (sqlFunction* f : failing) EXPECT_EQ(f->evaluate(), -1) << f->getName();
        errorAllocations += allocations.load() - before;
        allocations = before;
        t.clear();
    }
    counting = false;
    fcAllocSetFailHook(nullptr);
    EXPECT_EQ(allocations.load(), 0);
    // An error's message tokens go to the status area, which takes its
    // space when an error happens; that is the only allocation allowed.
    EXPECT_LE(errorAllocations, 50 * 3);
}

}  // namespace
