#include "sql/sqlNumericFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>

#include "sql/sqlCode.h"
#include "sql/sqlMathRules.h"
#include "testLeaf.h"

namespace {

// kind: 0 ABS, 1 SIGN, else 2 + math function.
sqlFunction* make(testStatement& t, int kind, sqlFunction* operand) {
    if (kind == 0) return new sqlAbsFunction(t.q, -1, operand);
    if (kind == 1) return new sqlSignFunction(t.q, -1, operand);
    return new sqlMathUtil1Function(t.q, -1, kind - 2, operand);
}

TEST(sqlNumericFunctions, Table) {
    struct Case {
        int kind;
        int32_t type, a, b;
        const char* text;
        const char* resultType;
        const char* result;
        int32_t code;
    } cases[] = {
        {0, sqlTypeInteger, 0, 0, "-5", "INTEGER", "5", 0},
        {0, sqlTypeSmallInt, 0, 0, "-32768", "INTEGER", "32768", 0},
        {0, sqlTypeLargeInt, 0, 0, "-9223372036854775808", "", "", sqlCodeOverflow},
        {0, sqlTypeDecimal, 4, 2, "-1.25", "DECIMAL(4,2)", "1.25", 0},
        {0, sqlTypeIntervalDay, 2, 0, "-3", "INTERVAL DAY(2)", "3", 0},
        {0, sqlTypeVarchar, 3, 0, "-3", "", "", sqlCodeNumericOrIntervalExpected},
        {0, sqlTypeInteger, 0, 0, "NULL", "INTEGER", "NULL", 0},
        {1, sqlTypeDecimal, 2, 1, "0.0", "INTEGER", "0", 0},
        {1, sqlTypeIntervalDay, 2, 0, "-3", "INTEGER", "-1", 0},
        {1, sqlTypeDouble, 0, 0, "2.5", "INTEGER", "1", 0},
        {1, sqlTypeDate, 0, 0, "2004-01-01", "", "", sqlCodeNumericOrIntervalExpected},
        {2 + sqlMathSqrt, sqlTypeInteger, 0, 0, "-1", "", "", sqlCodeInvalidArgument},
        {2 + sqlMathLog, sqlTypeInteger, 0, 0, "0", "", "", sqlCodeInvalidArgument},
        {2 + sqlMathLog10, sqlTypeInteger, 0, 0, "1000", "DOUBLE_PRECISION",
         "+3.00000000000000E+000", 0},
        {2 + sqlMathExp, sqlTypeInteger, 0, 0, "1000", "", "", sqlCodeOverflow},
        {2 + sqlMathExp, sqlTypeInteger, 0, 0, "-709", "", "", sqlCodeOverflow},
        {2 + sqlMathExp, sqlTypeInteger, 0, 0, "-1000", "DOUBLE_PRECISION",
         "+0.00000000000000E+000", 0},
        {2 + sqlMathSqrt, sqlTypeIntervalDay, 2, 0, "4", "", "", sqlCodeNumericExpected},
        {2 + sqlMathSqrt, sqlTypeInteger, 0, 0, "NULL", "DOUBLE_PRECISION", "NULL", 0},
    };
    for (const Case& c : cases) {
        testStatement t;
        sqlFunction* f = make(t, c.kind, t.col(c.type, c.a, c.b, c.text));
        const std::string what = std::string(f->getName()) + "(" + c.text + ")";
        int32_t rc = f->bind(nullptr, 0, 0);
        if (rc == 0) rc = f->evaluate();
        if (c.code != 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), c.code) << what;
            continue;
        }
        ASSERT_EQ(rc, 0) << what << " " << t.code();
        EXPECT_EQ(typeOf(f->resultValue()), c.resultType) << what;
        EXPECT_EQ(textOf(f->resultValue()), c.result) << what;
    }
}

// ABS and SIGN of integers, SQRT, EXP, LN and LOG10 of doubles against
// SQLite (whose log is base 10).
TEST(sqlNumericFunctions, AgreeWithSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT abs(?1), sign(?1), sqrt(?2), exp(?3), ln(?2), log(?2)", -1,
                           &st, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        GTEST_SKIP() << "SQLite without its math functions";
    }
    testStatement t;
    testLeaf* i = t.col(sqlTypeLargeInt, 0, 0, "0");
    testLeaf* d = t.col(sqlTypeDouble, 0, 0, "1");
    testLeaf* e = t.col(sqlTypeDouble, 0, 0, "1");
    sqlFunction* fs[6] = {make(t, 0, i),
                          make(t, 1, i),
                          make(t, 2 + sqlMathSqrt, d),
                          make(t, 2 + sqlMathExp, e),
                          make(t, 2 + sqlMathLog, d),
                          make(t, 2 + sqlMathLog10, d)};
    for (sqlFunction* f : fs) ASSERT_EQ(f->bind(nullptr, 0, 0), 0);
    std::mt19937_64 rng(145);
    for (int n = 0; n < 2000; ++n) {
        const int64_t iv = static_cast<int64_t>(rng()) >> (rng() % 63);
        const double dv = std::ldexp(static_cast<double>(rng() % 1000000 + 1), -10 + rng() % 40);
        const double ev = static_cast<double>(static_cast<int64_t>(rng() % 140000) - 70000) / 100;
        i->resultValue()->setLargeInt(iv);
        d->resultValue()->setDouble(dv);
        e->resultValue()->setDouble(ev);
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, iv);
        sqlite3_bind_double(st, 2, dv);
        sqlite3_bind_double(st, 3, ev);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        for (int k = 0; k < 6; ++k) ASSERT_EQ(fs[k]->evaluate(), 0) << k;
        EXPECT_EQ(fs[0]->resultValue()->largeIntValue(), sqlite3_column_int64(st, 0)) << iv;
        EXPECT_EQ(fs[1]->resultValue()->integerValue(), sqlite3_column_int(st, 1)) << iv;
        for (int k = 2; k < 6; ++k)
            EXPECT_DOUBLE_EQ(fs[k]->resultValue()->doubleValue(), sqlite3_column_double(st, k))
                << fs[k]->getName() << " " << dv << " " << ev;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(sqlNumericFunctions, RandSeedsEveryEvaluation) {
    testStatement t;
    auto* seeded = new sqlMathUtil1Function(t.q, -1, sqlMathRand, t.lit(sqlTypeInteger, 0, 0, "7"));
    auto* plain = new sqlMathUtil1Function(t.q, -1, sqlMathRand, nullptr);
    EXPECT_FALSE(seeded->isConstant());
    ASSERT_EQ(seeded->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(plain->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(seeded->evaluate(), 0);
    const double first = seeded->resultValue()->doubleValue();
    ASSERT_EQ(plain->evaluate(), 0);
    const double next1 = plain->resultValue()->doubleValue();
    ASSERT_EQ(plain->evaluate(), 0);
    const double next2 = plain->resultValue()->doubleValue();
    EXPECT_NE(next1, next2);
    ASSERT_EQ(seeded->evaluate(), 0);
    EXPECT_EQ(seeded->resultValue()->doubleValue(), first);
    EXPECT_GE(first, 0.0);
    EXPECT_LE(first, 1.0);
    // A huge seed is brought into range, not converted out of it.
    auto* huge =
        new sqlMathUtil1Function(t.q, -1, sqlMathRand, t.col(sqlTypeDouble, 0, 0, "1E300"));
    ASSERT_EQ(huge->bind(nullptr, 0, 0), 0);
    EXPECT_EQ(huge->evaluate(), 0);
}

TEST(sqlNumericFunctions, Counter) {
    struct Case {
        const char* start;
        int32_t descending;
        int32_t expected[3];
    } cases[] = {
        {nullptr, 0, {0, 1, 2}},
        {"5", 0, {5, 6, 7}},
        {"10", 1, {10, 9, 8}},
        {"2147483647", 0, {INT32_MAX, INT32_MIN, INT32_MIN + 1}},
        {"-2147483648", 1, {INT32_MIN, INT32_MAX, INT32_MAX - 1}},
    };
    for (const Case& c : cases) {
        testStatement t;
        sqlFunction* start = c.start ? t.lit(sqlTypeInteger, 0, 0, c.start) : nullptr;
        auto* f = new sqlCounterFunction(t.q, -1, start, c.descending);
        EXPECT_FALSE(f->isConstant());
        ASSERT_EQ(f->bind(nullptr, 0, 0), 0);
        for (int run = 0; run < 2; ++run) {
            for (int32_t want : c.expected) {
                ASSERT_EQ(f->evaluate(), 0);
                EXPECT_EQ(f->resultValue()->integerValue(), want) << (c.start ? c.start : "none");
            }
            f->reset();
        }
    }
    // The start must be a non-NULL INTEGER constant.
    const char* bad[][2] = {{"col", "5"}, {"lit", "NULL"}, {"big", "5"}};
    for (auto& b : bad) {
        testStatement t;
        sqlFunction* start = std::string(b[0]) == "col"   ? t.col(sqlTypeInteger, 0, 0, b[1], "x")
                             : std::string(b[0]) == "big" ? t.lit(sqlTypeLargeInt, 0, 0, b[1], "x")
                                                          : t.lit(sqlTypeInteger, 0, 0, b[1], "x");
        auto* f = new sqlCounterFunction(t.q, -1, start, 0);
        EXPECT_EQ(f->bind(nullptr, 0, 0), -1) << b[0];
        EXPECT_EQ(t.code(), sqlCodeIntegerConstantExpected) << b[0];
        EXPECT_EQ(t.token(1), "x");
    }
}

}  // namespace
