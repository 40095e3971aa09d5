#include "sql/sqlMathRules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "sql/sqlCode.h"
#include "valueOwner.h"

namespace {

std::string typeOf(const sqlValueBase* v) { return v == nullptr ? "null" : valueTypeName(*v); }

// Result types of arithmetic on two numbers.
TEST(sqlMathRules, NumericResultTypes) {
    valueOwner owner;
    struct Case {
        int32_t op;
        int32_t lt, lp, ls;
        int32_t rt, rp, rs;
        const char* expected;
    } cases[] = {
        {sqlOpAdd, sqlTypeDecimal, 5, 2, sqlTypeDecimal, 7, 4, "DECIMAL(8,4)"},
        {sqlOpAdd, sqlTypeDecimal, 9, 2, sqlTypeInteger, 0, 0, "DECIMAL(13,2)"},
        {sqlOpSubtract, sqlTypeInteger, 0, 0, sqlTypeDecimal, 9, 2, "DECIMAL(13,2)"},
        {sqlOpDivide, sqlTypeDecimal, 10, 2, sqlTypeDecimal, 5, 1, "DECIMAL(31,22)"},
        {sqlOpMultiply, sqlTypeDecimal, 20, 5, sqlTypeDecimal, 20, 5, "DECIMAL(31,10)"},
        {sqlOpMultiply, sqlTypeDecimal, 31, 20, sqlTypeDecimal, 31, 20, "DECIMAL(31,31)"},
        {sqlOpAdd, sqlTypeDecimal, 31, 0, sqlTypeDecimal, 31, 0, "DECIMAL(31,0)"},
        {sqlOpDivide, sqlTypeDecimal, 31, 0, sqlTypeDecimal, 31, 5, "DECIMAL(31,0)"},
        {sqlOpAdd, sqlTypeLargeInt, 0, 0, sqlTypeDecimal, 3, 3, "DECIMAL(23,3)"},
        {sqlOpRemainder, sqlTypeDecimal, 5, 2, sqlTypeInteger, 0, 0, "DOUBLE_PRECISION"},
        {sqlOpRemainder, sqlTypeInteger, 0, 0, sqlTypeSmallInt, 0, 0, "INTEGER"},
        {sqlOpAdd, sqlTypeSmallInt, 0, 0, sqlTypeSmallInt, 0, 0, "SMALLINT"},
        {sqlOpAdd, sqlTypeSmallInt, 0, 0, sqlTypeInteger, 0, 0, "INTEGER"},
        {sqlOpMultiply, sqlTypeLargeInt, 0, 0, sqlTypeInteger, 0, 0, "LARGEINT"},
        {sqlOpAdd, sqlTypeReal, 0, 0, sqlTypeDouble, 0, 0, "REAL"},
        {sqlOpAdd, sqlTypeDouble, 0, 0, sqlTypeReal, 0, 0, "DOUBLE_PRECISION"},
        {sqlOpAdd, sqlTypeDecimal, 5, 2, sqlTypeDouble, 0, 0, "DOUBLE_PRECISION"},
        {sqlOpAdd, sqlTypeInteger, 0, 0, sqlTypeVarchar, 5, 0, "null"},
        {sqlOpAdd, sqlTypeDate, 0, 0, sqlTypeInteger, 0, 0, "null"},
    };
    for (const Case& c : cases) {
        sqlValueBase* l = sqlCreateValue(&owner, c.lt, c.lp, c.ls);
        sqlValueBase* r = sqlCreateValue(&owner, c.rt, c.rp, c.rs);
        EXPECT_EQ(typeOf(sqlNumericResultValue(c.op, *l, *r)), c.expected)
            << valueTypeName(*l) << " op " << c.op << " " << valueTypeName(*r);
    }
}

// POWER: the domain errors come from the operands, the range errors from
// the C library, both ways.
TEST(sqlMathRules, PowerDomainAndRange) {
    struct Case {
        double x, y;
        int32_t code;
        double r;
    } cases[] = {
        {2, 10, 0, 1024},
        {-8, 0.5, sqlCodeInvalidArgument, 0},
        {-8, 3, 0, -512},
        {-2, -2, 0, 0.25},
        {0, -1, sqlCodeInvalidArgument, 0},
        {0, -0.5, sqlCodeInvalidArgument, 0},
        {0, 0, 0, 1},
        {0, 2, 0, 0},
        {10, 400, sqlCodeOverflow, 0},
        {10, -400, sqlCodeOverflow, 0},
        {-10, 401, sqlCodeOverflow, 0},
        {4, 0.5, 0, 2},
    };
    for (const Case& c : cases) {
        double r = -99;
        EXPECT_EQ(sqlPowerCompute(c.x, c.y, &r), c.code) << c.x << " ** " << c.y;
        if (c.code == 0) {
            EXPECT_DOUBLE_EQ(r, c.r) << c.x << " ** " << c.y;
        } else {
            EXPECT_EQ(r, -99) << "result touched after a failure";
        }
    }
}

TEST(sqlMathRules, OneArgumentDomains) {
    struct Case {
        int32_t f;
        double x;
        int32_t code;
    } cases[] = {
        {sqlMathSqrt, -1, sqlCodeInvalidArgument},
        {sqlMathSqrt, 0, 0},
        {sqlMathLog, 0, sqlCodeInvalidArgument},
        {sqlMathLog, -1, sqlCodeInvalidArgument},
        {sqlMathLog10, 0, sqlCodeInvalidArgument},
        {sqlMathLog10, 1000, 0},
        {sqlMathExp, 1000, 0},
        {sqlMathExp, -1000, 0},
    };
    for (const Case& c : cases) {
        double r = 0;
        EXPECT_EQ(sqlMathUtilCompute(c.f, c.x, &r), c.code) << c.f << "(" << c.x << ")";
    }
    double r = 0;
    ASSERT_EQ(sqlMathUtilCompute(sqlMathLog10, 1000, &r), 0);
    EXPECT_EQ(r, 3.0);
    // EXP's overflow is infinite, its underflow a denormal or zero: the
    // DOUBLE setter tells which ones fit.
    ASSERT_EQ(sqlMathUtilCompute(sqlMathExp, -709, &r), 0);
    EXPECT_TRUE(r > 0 && r < DBL_MIN);
    ASSERT_EQ(sqlMathUtilCompute(sqlMathExp, -1000, &r), 0);
    EXPECT_EQ(r, 0.0);
}

TEST(sqlMathRules, RandSeedStaysInRange) {
    struct Case {
        double x;
        uint32_t seed;
    } cases[] = {
        {7.9, 7u},
        {-7.9, static_cast<uint32_t>(-7)},
        {1e300, 2147483647u},
        {-1e300, 0x80000000u},
        {NAN, 0u},
        {INFINITY, 2147483647u},
        {4294967296.0, 2147483647u},
    };
    for (const Case& c : cases) EXPECT_EQ(sqlRandSeed(c.x), c.seed) << c.x;
}

TEST(sqlMathRules, CounterWrapsAtBothEnds) {
    EXPECT_EQ(sqlCounterStep(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(sqlCounterStep(INT32_MIN, -1), INT32_MAX);
    EXPECT_EQ(sqlCounterStep(10, -1), 9);
    EXPECT_EQ(sqlCounterStep(-1, 1), 0);
}

}  // namespace
