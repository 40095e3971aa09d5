#include "sql/sqlMathFunction.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "sql/sqlCode.h"
#include "testLeaf.h"

namespace {

struct Operand {
    int32_t type, a, b;
    const char* text;
};

constexpr Operand kInt(const char* t) { return {sqlTypeInteger, 0, 0, t}; }
constexpr Operand kSmall(const char* t) { return {sqlTypeSmallInt, 0, 0, t}; }
constexpr Operand kDec(int32_t p, int32_t s, const char* t) { return {sqlTypeDecimal, p, s, t}; }
constexpr Operand kVar(const char* t) { return {sqlTypeVarchar, 30, 0, t}; }
constexpr Operand kDate(const char* t) { return {sqlTypeDate, 0, 0, t}; }
constexpr Operand kTime(const char* t) { return {sqlTypeTime, 0, 0, t}; }
constexpr Operand kTs(const char* t) { return {sqlTypeTimestamp, 0, 0, t}; }
constexpr Operand kDays(const char* t) { return {sqlTypeIntervalDay, 2, 0, t}; }

// One binary operation per row: result type and text, or the code with
// message tokens. Operands are columns (evaluated per row) unless the row
// asks for literals, which fold at bind.
struct Row {
    int32_t op;
    Operand l, r;
    const char* type;  // or the code's first token
    const char* text;  // or the code's further tokens, '|'-joined
    int32_t code = 0;
    int32_t literals = 0;
};

std::string tokens(const testStatement& t) {
    std::string s;
    for (int32_t i = 2; i <= 5; ++i) {
        if (t.token(i).empty()) break;
        if (!s.empty()) s += "|";
        s += t.token(i);
    }
    return s;
}

TEST(sqlMathFunction, BinaryTable) {
    const Row rows[] = {
        {sqlOpAdd, kInt("2"), kInt("3"), "INTEGER", "5"},
        {sqlOpDivide, kInt("7"), kInt("2"), "INTEGER", "3"},
        {sqlOpRemainder, kInt("-7"), kInt("2"), "INTEGER", "-1"},
        {sqlOpDivide, kInt("7"), kInt("0"), "/", "", sqlCodeDivisionByZero},
        {sqlOpRemainder, kInt("7"), kInt("0"), "%", "", sqlCodeDivisionByZero},
        {sqlOpDivide, kDec(2, 1, "7.0"), kInt("0"), "/", "", sqlCodeDivisionByZero},
        {sqlOpDivide, kInt("7"), kInt("0"), "/", "", sqlCodeDivisionByZero, 1},
        {sqlOpAdd, kSmall("32767"), kSmall("1"), "+", "32767|SMALLINT|1|SMALLINT",
         sqlCodeOverflowTwoValues},
        {sqlOpAdd, kSmall("32766"), kSmall("1"), "SMALLINT", "32767"},
        {sqlOpAdd, kDec(5, 2, "1.25"), kDec(7, 4, "2.0001"), "DECIMAL(8,4)", "3.2501"},
        {sqlOpAdd, kDec(9, 2, "1234567.89"), kInt("2147483647"), "DECIMAL(13,2)", "2148718214.89"},
        {sqlOpDivide, kDec(10, 2, "10.00"), kDec(5, 1, "3.0"), "DECIMAL(31,22)",
         "3.3333333333333333333333"},
        {sqlOpMultiply, kDec(20, 5, "12345.12345"), kDec(20, 5, "-2.00001"), "DECIMAL(31,10)",
         "-24690.3703512345"},
        {sqlOpRemainder, kDec(3, 1, "7.5"), kInt("2"), "DOUBLE_PRECISION",
         "+1.50000000000000E+000"},
        {sqlOpAdd, kInt("NULL"), kInt("1"), "INTEGER", "NULL"},
        {sqlOpAdd, kInt("1"), kInt("NULL"), "INTEGER", "NULL"},
        {sqlOpAdd, kInt("1"), kVar("1"), "INTEGER", "VARCHAR(30)|+", sqlCodeTypeMismatch},
        // Date-times and intervals.
        {sqlOpSubtract, kDate("2004-03-01"), kDate("2004-01-31"), "INTERVAL DAY(7)", "30"},
        {sqlOpSubtract, kTime("10:30:00"), kTime("12:00:15"), "INTERVAL HOUR(2) TO SECOND(0)",
         "-1:30:15"},
        {sqlOpSubtract, kTs("2006-03-11 13:00:00.5"), kVar("2006-03-10-12.00.00"),
         "INTERVAL DAY(7) TO SECOND(6)", "1 01:00:00.500000"},
        {sqlOpSubtract, kTs("2006-03-11 13:00:00"), kVar("2006-02-30-12.00.00"),
         "2006-02-30-12.00.00", "TIMESTAMP", sqlCodeConversion},
        {sqlOpSubtract, kVar("2006-03-10"), kDate("2006-03-12"), "INTERVAL DAY(7)", "-2"},
        {sqlOpSubtract, kVar("2006-03-14"), kDate("2006-03-12"), "INTERVAL DAY(7)", "2"},
        {sqlOpAdd, kDate("2004-01-31"), {sqlTypeIntervalMonth, 2, 0, "1"}, "DATE", "2004-02-29"},
        {sqlOpAdd, {sqlTypeIntervalMonth, 2, 0, "1"}, kDate("2004-01-31"), "DATE", "2004-02-29"},
        {sqlOpSubtract,
         kTs("2004-03-01 00:00:00"),
         {sqlTypeIntervalHour, 2, 0, "36"},
         "TIMESTAMP",
         "2004-02-28 12:00:00.000000"},
        {sqlOpAdd,
         kDate("2006-03-10"),
         {sqlTypeIntervalHour, 2, 0, "1"},
         "HOUR",
         "col|DATE",
         sqlCodeMissingField},
        {sqlOpAdd,
         kTime("10:00:00"),
         {sqlTypeIntervalDayToHour, 2, 0, "1 02"},
         "DAY",
         "col|TIME",
         sqlCodeMissingField},
        {sqlOpAdd,
         {sqlTypeIntervalHour, 2, 0, "1"},
         kDate("2006-03-10"),
         "HOUR",
         "col|DATE",
         sqlCodeMissingField},
        {sqlOpMultiply, kDays("2"), kInt("3"), "INTERVAL DAY(15)", "6"},
        {sqlOpMultiply, kInt("3"), kDays("2"), "INTERVAL DAY(15)", "6"},
        {sqlOpDivide, kDays("7"), kInt("2"), "INTERVAL DAY(15)", "3"},
        {sqlOpDivide, kDays("7"), kInt("0"), "/", "", sqlCodeDivisionByZero},
        {sqlOpMultiply, kDays("2"), kDec(2, 1, "1.5"), "col", "DECIMAL(2,1)",
         sqlCodeIntegerExpected},
        {sqlOpMultiply, kDec(2, 1, "1.5"), kDays("2"), "col", "DECIMAL(2,1)",
         sqlCodeIntegerExpected},
        {sqlOpDivide, kInt("3"), kDays("2"), "INTEGER", "INTERVAL DAY(2)|/", sqlCodeTypeMismatch},
        {sqlOpAdd, kDays("99"), kDays("99"), "INTERVAL DAY(3)", "198"},
        {sqlOpAdd,
         kDays("99"),
         {sqlTypeIntervalHourToMinute, 2, 0, "1:30"},
         "INTERVAL DAY(3) TO MINUTE",
         "99 01:30"},
        {sqlOpAdd,
         kDays("99"),
         {sqlTypeIntervalMonth, 2, 0, "1"},
         "INTERVAL DAY(2)",
         "INTERVAL MONTH(2)|+",
         sqlCodeTypeMismatch},
    };
    for (const Row& row : rows) {
        testStatement t;
        sqlFunction* l = row.literals ? t.lit(row.l.type, row.l.a, row.l.b, row.l.text)
                                      : t.col(row.l.type, row.l.a, row.l.b, row.l.text);
        sqlFunction* r = row.literals ? t.lit(row.r.type, row.r.a, row.r.b, row.r.text)
                                      : t.col(row.r.type, row.r.a, row.r.b, row.r.text);
        auto* m = new sqlMathFunction(t.q, -1, row.op, l, r);
        const std::string what = std::string(row.l.text) + " " + m->getName() + " " + row.r.text;
        int32_t rc = m->bind(nullptr, 0, 0);
        if (rc == 0 && !row.literals) rc = m->evaluate();
        if (row.code != 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), row.code) << what;
            EXPECT_EQ(t.token(1), row.type) << what;
            EXPECT_EQ(tokens(t), row.text) << what;
            continue;
        }
        ASSERT_EQ(rc, 0) << what << ": " << t.code() << " " << t.token(1);
        EXPECT_EQ(typeOf(m->resultValue()), row.type) << what;
        EXPECT_EQ(textOf(m->resultValue()), row.text) << what;
    }
}

// DECIMAL results against Python's decimal module (mathFunction_golden.py):
// types by the arithmetic rules, values truncated at the result's scale,
// and too many digits an overflow.
TEST(sqlMathFunction, DecimalsAgainstPython) {
    struct Golden {
        const char* k1;
        int32_t p1, s1;
        const char *v1, *k2;
        int32_t p2, s2;
        const char *v2, *op, *type, *text;
    };
    static const Golden rows[] = {
#include "mathFunction_golden.inc"
    };
    auto typeCode = [](const std::string& k) {
        return k == "SMALLINT"   ? sqlTypeSmallInt
               : k == "INTEGER"  ? sqlTypeInteger
               : k == "LARGEINT" ? sqlTypeLargeInt
                                 : sqlTypeDecimal;
    };
    for (const Golden& g : rows) {
        testStatement t;
        const std::string op = g.op;
        const int32_t operation = op == "+"   ? sqlOpAdd
                                  : op == "-" ? sqlOpSubtract
                                  : op == "*" ? sqlOpMultiply
                                              : sqlOpDivide;
        auto* m = new sqlMathFunction(t.q, -1, operation, t.col(typeCode(g.k1), g.p1, g.s1, g.v1),
                                      t.col(typeCode(g.k2), g.p2, g.s2, g.v2));
        const std::string what = std::string(g.v1) + " " + op + " " + g.v2;
        ASSERT_EQ(m->bind(nullptr, 0, 0), 0) << what;
        EXPECT_EQ(typeOf(m->resultValue()), g.type) << what;
        const int32_t rc = m->evaluate();
        if (std::string(g.text) == "overflow") {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), sqlCodeOverflowTwoValues) << what;
        } else {
            ASSERT_EQ(rc, 0) << what << " " << t.code();
            EXPECT_EQ(textOf(m->resultValue()), g.text) << what;
        }
    }
}

// Constant operands fold at bind: the node is not evaluated again, and a
// constant error fails the bind.
TEST(sqlMathFunction, FoldsConstants) {
    testStatement t;
    auto* m = new sqlMathFunction(t.q, -1, sqlOpMultiply, t.lit(sqlTypeInteger, 0, 0, "6"),
                                  t.lit(sqlTypeInteger, 0, 0, "7"));
    ASSERT_TRUE(m->isConstant());
    ASSERT_EQ(m->bind(nullptr, 0, 0), 0);
    EXPECT_EQ(textOf(m->resultValue()), "42");
}

// An explicit result interval: a difference is computed into it, a number
// or interval operation into its natural result first.
TEST(sqlMathFunction, ExplicitResultInterval) {
    testStatement t;
    auto* d = new sqlMathFunction(t.q, -1, sqlOpSubtract,
                                  t.col(sqlTypeTimestamp, 0, 0, "2006-03-11 13:00:00"),
                                  t.col(sqlTypeTimestamp, 0, 0, "2006-03-10 12:00:00"));
    d->setResultInterval(sqlCreateValue(t.q, sqlTypeIntervalHour, 4, 0));
    ASSERT_EQ(d->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(d->evaluate(), 0);
    EXPECT_EQ(typeOf(d->resultValue()), "INTERVAL HOUR(4)");
    EXPECT_EQ(textOf(d->resultValue()), "25");

    auto* s = new sqlMathFunction(t.q, -1, sqlOpAdd, t.col(sqlTypeIntervalDay, 2, 0, "1"),
                                  t.col(sqlTypeIntervalHour, 2, 0, "2"));
    s->setResultInterval(sqlCreateValue(t.q, sqlTypeIntervalMinute, 5, 0));
    ASSERT_EQ(s->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(s->evaluate(), 0);
    EXPECT_EQ(textOf(s->resultValue()), "1560");

    auto* bad = new sqlMathFunction(t.q, -1, sqlOpSubtract, t.col(sqlTypeDate, 0, 0, "2006-03-11"),
                                    t.col(sqlTypeDate, 0, 0, "2006-03-10"));
    bad->setResultInterval(sqlCreateValue(t.q, sqlTypeIntervalHour, 4, 0));
    EXPECT_EQ(bad->bind(nullptr, 0, 0), -1);
    EXPECT_EQ(t.code(), sqlCodeMissingField);
    EXPECT_EQ(t.token(1), "HOUR");
}

TEST(sqlMathFunction, NegationAndPower) {
    struct Case {
        int kind;  // 0 negate, 1 power
        Operand a, b;
        const char* type;
        const char* text;
        int32_t code;
    } cases[] = {
        {0, kSmall("-32768"), {}, "INTEGER", "32768", 0},
        {0, kInt("-2147483648"), {}, "", "", sqlCodeOverflow},
        {0, {sqlTypeLargeInt, 0, 0, "-9223372036854775808"}, {}, "", "", sqlCodeOverflow},
        {0, kDec(5, 2, "1.25"), {}, "DECIMAL(5,2)", "-1.25", 0},
        {0, kDays("3"), {}, "INTERVAL DAY(2)", "-3", 0},
        {0, kVar("3"), {}, "", "", sqlCodeNumericOrIntervalExpected},
        {0, kInt("NULL"), {}, "INTEGER", "NULL", 0},
        {1, kInt("2"), kInt("10"), "DOUBLE_PRECISION", "+1.02400000000000E+003", 0},
        {1, kInt("-8"), kDec(1, 1, ".5"), "", "", sqlCodeInvalidArgument},
        {1, kInt("0"), kInt("-1"), "", "", sqlCodeInvalidArgument},
        {1, kInt("10"), kInt("400"), "", "", sqlCodeOverflow},
        {1, kInt("10"), kInt("-400"), "", "", sqlCodeOverflow},
        {1, kInt("NULL"), kInt("2"), "DOUBLE_PRECISION", "NULL", 0},
        {1, kVar("2"), kInt("2"), "", "", sqlCodeNumericExpected},
        {1, kInt("2"), kDays("2"), "", "", sqlCodeNumericExpected},
    };
    for (const Case& c : cases) {
        testStatement t;
        sqlFunction* f;
        if (c.kind == 0)
            f = new sqlNegateFunction(t.q, -1, t.col(c.a.type, c.a.a, c.a.b, c.a.text));
        else
            f = new sqlPowerFunction(t.q, -1, t.col(c.a.type, c.a.a, c.a.b, c.a.text, "x"),
                                     t.col(c.b.type, c.b.a, c.b.b, c.b.text, "y"));
        const std::string what = std::string(f->getName()) + " " + c.a.text;
        int32_t rc = f->bind(nullptr, 0, 0);
        if (rc == 0) rc = f->evaluate();
        if (c.code != 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), c.code) << what;
            continue;
        }
        ASSERT_EQ(rc, 0) << what << " " << t.code();
        EXPECT_EQ(typeOf(f->resultValue()), c.type) << what;
        EXPECT_EQ(textOf(f->resultValue()), c.text) << what;
    }
    // POWER's domain error names the left operand, its type and "**".
    testStatement t;
    auto* p = new sqlPowerFunction(t.q, -1, t.col(sqlTypeInteger, 0, 0, "-8", "x"),
                                   t.col(sqlTypeDecimal, 1, 1, ".5", "y"));
    ASSERT_EQ(p->bind(nullptr, 0, 0), 0);
    EXPECT_EQ(p->evaluate(), -1);
    EXPECT_EQ(t.token(1), "-8");
    EXPECT_EQ(t.token(2), "INTEGER");
    EXPECT_EQ(t.token(3), "**");
}

// A chain nested on the left, 100,000 terms deep, binds, evaluates and
// resets on a thread with a small stack.
struct ChainRun {
    int32_t bindRc = -2, evalRc = -2;
    std::string text;
};

void* runChain(void* arg) {
    auto* run = static_cast<ChainRun*>(arg);
    testStatement t;
    testLeaf* first = t.col(sqlTypeLargeInt, 0, 0, "1");
    first->markAggregate();
    sqlFunction* e = first;
    std::vector<testLeaf*> leaves;
    for (int i = 1; i < 100000; ++i) {
        testLeaf* leaf = t.col(sqlTypeInteger, 0, 0, "2");
        leaves.push_back(leaf);
        e = new sqlMathFunction(t.q, -1, i % 2 ? sqlOpAdd : sqlOpSubtract, e, leaf);
    }
    run->bindRc = e->bind(nullptr, 0, 0);
    if (run->bindRc == 0) {
        leaves.back()->set("5");
        run->evalRc = e->evaluate();
        run->text = textOf(e->resultValue());
        e->reset();
        if (first->resets != 1 || leaves.front()->resets != 1) run->text += " reset missed";
        if (e->accumulate(0) != 0 || first->accumulations != 1 ||
            leaves.front()->accumulations != 0)
            run->text += " accumulate missed";
    }
    return nullptr;
}

// A chain alternating ** and + (3 ** 1 + 0 ** 1 + 0 ...), walked the same
// way across the two kinds of node.
void* runMixedChain(void* arg) {
    auto* run = static_cast<ChainRun*>(arg);
    testStatement t;
    testLeaf* first = t.col(sqlTypeInteger, 0, 0, "3");
    first->markAggregate();
    sqlFunction* e = first;
    testLeaf* firstRight = nullptr;
    for (int i = 1; i < 100000; ++i) {
        testLeaf* leaf = t.col(sqlTypeInteger, 0, 0, i % 2 ? "1" : "0");
        if (firstRight == nullptr) firstRight = leaf;
        if (i % 2)
            e = new sqlPowerFunction(t.q, -1, e, leaf);
        else
            e = new sqlMathFunction(t.q, -1, sqlOpAdd, e, leaf);
    }
    run->bindRc = e->bind(nullptr, 0, 0);
    if (run->bindRc == 0) {
        run->evalRc = e->evaluate();
        double d = 0;
        run->text = e->resultValue()->getDouble(d) == 0 ? std::to_string(d) : "no double";
        e->reset();
        if (first->resets != 1 || firstRight->resets != 1) run->text += " reset missed";
        if (e->accumulate(0) != 0 || first->accumulations != 1 || firstRight->accumulations != 0)
            run->text += " accumulate missed";
    }
    return nullptr;
}

ChainRun onSmallStack(void* (*body)(void*)) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    ChainRun run;
    pthread_t th;
    EXPECT_EQ(pthread_create(&th, &attr, body, &run), 0);
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
    return run;
}

TEST(sqlMathFunction, DeepLeftChainNeedsNoStack) {
    ChainRun run = onSmallStack(runChain);
    EXPECT_EQ(run.bindRc, 0);
    EXPECT_EQ(run.evalRc, 0);
    // 1 + 2 - 2 + 2 ... (99,999 terms alternating, the last one 5 and added).
    EXPECT_EQ(run.text, "6");
    run = onSmallStack(runMixedChain);
    EXPECT_EQ(run.bindRc, 0);
    EXPECT_EQ(run.evalRc, 0);
    EXPECT_EQ(run.text, "3.000000");
}

}  // namespace
