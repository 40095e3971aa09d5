// REAL, FLOAT and DOUBLE values: the scientific text, the accepted range,
// readers, conversions and arithmetic; texts keep '.' under a locale whose
// decimal point is a comma.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sql/sqlDecimalValue.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

sqlValueBase* dbl(valueOwner& owner, double v, int32_t type = sqlTypeDouble) {
    sqlValueBase* x = sqlCreateValue(&owner, type, 0, 0);
    EXPECT_EQ(x->setDouble(v), 0) << v;
    return x;
}

TEST(FloatValue, Text) {
    struct Row {
        double v;
        const char* text;
    } rows[] = {
        {1.5, "+1.50000000000000E+000"},
        {-250, "-2.50000000000000E+002"},
        {0.001, "+1.00000000000000E-003"},
        {0.0, "+0.00000000000000E+000"},
        {DBL_MAX, "+1.79769313486231E+308"},
        {-DBL_MAX, "-1.79769313486231E+308"},
        {DBL_MIN, "+2.22507385850720E-308"},
        // Just below a power of ten: the mantissa stays in [1, 10).
        {999.9999999999994, "+9.99999999999999E+002"},
        {0.09999999999999999, "+1.00000000000000E-001"},
        {1e100, "+1.00000000000000E+100"},
        {1e-100, "+1.00000000000000E-100"},
        // Fifteen decimals written, the last one cut.
        {1.2345678901234567, "+1.23456789012345E+000"},
        {12345678, "+1.23456780000000E+007"},
    };
    valueOwner owner;
    for (const Row& r : rows) EXPECT_EQ(valueText(*dbl(owner, r.v)), r.text) << r.v;
}

TEST(FloatValue, AcceptedRange) {
    valueOwner owner;
    sqlValueBase* f = sqlCreateValue(&owner, sqlTypeFloat, 0, 0);
    struct Row {
        double v;
        int32_t rc;
    } rows[] = {
        {DBL_MIN, 0}, {-DBL_MIN, 0},  {DBL_MIN / 2, -1}, {1e-310, -1},
        {0.0, 0},     {DBL_MAX, 0},   {-DBL_MAX, 0},     {NAN, -1},
        {-NAN, -1},   {INFINITY, -1}, {-INFINITY, -1},   {42.0, 0},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(f->setDouble(7.0), 0);
        EXPECT_EQ(f->setDouble(r.v), r.rc) << r.v;
        EXPECT_EQ(f->doubleValue(), r.rc == 0 ? r.v : 7.0) << r.v;
    }
    struct Text {
        const char* text;
        int32_t rc;
        double v;
    } texts[] = {
        {" 1.5 ", 0, 1.5}, {"-2.5e2", 0, -250}, {"1e-310", -1, 0}, {"1e309", -1, 0},
        {"abc", -1, 0},    {"", -1, 0},         {"0", 0, 0},       {".5", 0, 0.5},
    };
    for (const Text& t : texts) {
        f->setNull();
        EXPECT_EQ(f->setFromText(t.text, static_cast<int32_t>(std::strlen(t.text))), t.rc)
            << t.text;
        if (t.rc == 0) {
            EXPECT_EQ(f->doubleValue(), t.v) << t.text;
        } else {
            EXPECT_TRUE(f->isNull()) << t.text;
        }
    }
}

TEST(FloatValue, HexIsTheDoublesBytes) {
    valueOwner owner;
    EXPECT_EQ(valueHex(*dbl(owner, 1.5)), "000000000000F83F");
    EXPECT_EQ(valueHex(*dbl(owner, -2.0)), "00000000000000C0");
}

TEST(FloatValue, Readers) {
    valueOwner owner;
    struct Row {
        double v;
        int32_t rc16, rc32, rc64;
        int64_t truncated;
    } rows[] = {
        {-0.5, 0, 0, 0, 0},
        {3.99, 0, 0, 0, 3},
        {-3.99, 0, 0, 0, -3},
        {32767.0, 0, 0, 0, 32767},
        {32767.5, -1, 0, 0, 32767},
        {-32768.0, 0, 0, 0, -32768},
        {-32768.5, -1, 0, 0, -32768},
        {2147483647.0, -1, 0, 0, 2147483647},
        {2147483647.5, -1, -1, 0, 2147483647},
        {-2147483648.9, -1, -1, 0, -2147483648LL},
        {9223372036854775807.0, -1, -1, -1, 0},
        {-9223372036854775808.0, -1, -1, 0, INT64_MIN},
    };
    for (const Row& r : rows) {
        sqlValueBase* f = dbl(owner, r.v);
        int16_t s = 0;
        int32_t i = 0;
        int64_t l = 0;
        EXPECT_EQ(f->getInt16(s), r.rc16) << r.v;
        EXPECT_EQ(f->getInt32(i), r.rc32) << r.v;
        EXPECT_EQ(f->getInt64(l), r.rc64) << r.v;
        if (r.rc64 == 0) {
            EXPECT_EQ(l, r.truncated) << r.v;
        }
    }
}

TEST(FloatValue, Arithmetic) {
    valueOwner owner;
    struct Row {
        double a;
        int32_t op;
        double b;
        int32_t rc;
        double result;
    } rows[] = {
        {7.5, sqlOpRemainder, 2, 0, 1.5},   {-7.5, sqlOpRemainder, 2, 0, -1.5},
        {7.5, sqlOpRemainder, 0, 1, 0},     {7.5, sqlOpDivide, 0, 1, 0},
        {7.5, sqlOpDivide, 2, 0, 3.75},     {1, sqlOpAdd, 2, 0, 3},
        {1, sqlOpSubtract, 2, 0, -1},       {1.5, sqlOpMultiply, -2, 0, -3},
        {DBL_MAX, sqlOpMultiply, 2, -1, 0}, {-DBL_MAX, sqlOpSubtract, DBL_MAX, -1, 0},
        {DBL_MIN, sqlOpDivide, 4, -1, 0},   {1, 7, 1, -1, 0},
    };
    sqlValueBase* result = sqlCreateValue(&owner, sqlTypeFloat, 0, 0);
    for (const Row& r : rows) {
        result->setDouble(-99);
        EXPECT_EQ(result->arithmetic(r.op, *dbl(owner, r.a), *dbl(owner, r.b)), r.rc)
            << r.a << " op" << r.op << " " << r.b;
        EXPECT_EQ(result->doubleValue(), r.rc == 0 ? r.result : -99.0);
    }
    // Exact operands are read as doubles.
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* d = sqlCreateValue(&owner, sqlTypeDecimal, 5, 2);
    i->setInteger(7);
    d->setFromText("0.25", 4);
    EXPECT_EQ(result->arithmetic(sqlOpAdd, *i, *d), 0);
    EXPECT_EQ(result->doubleValue(), 7.25);
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeChar, 1, 0);
    c->setFromText("1", 1);
    EXPECT_EQ(result->arithmetic(sqlOpAdd, *i, *c), -1);
}

TEST(FloatValue, CombineCompareAssignNegate) {
    valueOwner owner;
    sqlValueBase* real = sqlCreateValue(&owner, sqlTypeReal, 0, 0);
    sqlValueBase* flt = sqlCreateValue(&owner, sqlTypeFloat, 0, 0);
    sqlValueBase* dbl2 = sqlCreateValue(&owner, sqlTypeDouble, 0, 0);
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* d = sqlCreateValue(&owner, sqlTypeDecimal, 10, 3);
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeVarchar, 30, 0);
    struct Combine {
        sqlValueBase* a;
        sqlValueBase* b;
        const char* type;
    } combos[] = {
        {real, dbl2, "DOUBLE_PRECISION"},
        {dbl2, real, "DOUBLE_PRECISION"},
        {flt, real, "FLOAT"},
        {real, i, "REAL"},
        {d, flt, "FLOAT"},
        {i, dbl2, "DOUBLE_PRECISION"},
    };
    for (const Combine& k : combos) {
        sqlValueBase* v = k.a->combineType(*k.b);
        ASSERT_NE(v, nullptr) << k.type;
        EXPECT_EQ(valueTypeName(*v), k.type);
        EXPECT_EQ(v->sqlType() == sqlTypeDouble, std::string(k.type) == "DOUBLE_PRECISION");
    }
    EXPECT_EQ(real->combineType(*c), nullptr);

    real->setDouble(2.5);
    i->setInteger(2);
    d->setFromText("2.5", 3);
    EXPECT_EQ(real->compare(*i), 1);
    EXPECT_EQ(i->compare(*real), -1);
    EXPECT_EQ(real->compare(*d), 0);
    EXPECT_EQ(d->compare(*real), 0);
    EXPECT_EQ(real->compare(*c), -1);

    c->setFromText(" -1.25E1 ", 9);
    EXPECT_EQ(dbl2->assignFrom(*c), 0);
    EXPECT_EQ(dbl2->doubleValue(), -12.5);
    EXPECT_EQ(dbl2->assignFrom(*d), 0);
    EXPECT_EQ(dbl2->doubleValue(), 2.5);
    sqlValueBase* b = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);
    b->setBoolean(sqlTruthTrue);
    EXPECT_FALSE(dbl2->isAssignableFrom(*b));
    EXPECT_EQ(dbl2->assignFrom(*b), -1);

    EXPECT_EQ(dbl2->negate(), 0);
    EXPECT_EQ(dbl2->doubleValue(), -2.5);
    EXPECT_EQ(dbl2->sign(), -1);
    dbl2->setDouble(0.0);
    EXPECT_EQ(dbl2->negate(), 0);
    EXPECT_EQ(valueText(*dbl2), "+0.00000000000000E+000");
    EXPECT_EQ(dbl2->sign(), 0);
}

// A scratch locale whose decimal point is a comma, built with localedef
// into a directory that LOCPATH names.
class CommaLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/valuelocaleXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        (void)rc;
        setenv("LOCPATH", dir_.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no such locale";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        if (std::string(probe) != "1,5") GTEST_SKIP() << "locale without a decimal comma";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        const std::string cmd = "rm -rf " + dir_;
        const int rc = std::system(cmd.c_str());
        (void)rc;
    }

    std::string dir_;
};

TEST_F(CommaLocale, TextsKeepThePoint) {
    valueOwner owner;
    sqlValueBase* f = dbl(owner, 1.5);
    EXPECT_EQ(valueText(*f), "+1.50000000000000E+000");
    sqlValueBase* d = sqlCreateValue(&owner, sqlTypeDecimal, 10, 3);
    EXPECT_EQ(d->assignFrom(*f), 0);
    EXPECT_EQ(valueText(*d), "1.500");
    EXPECT_EQ(d->setFromText("2.25", 4), 0);
    double x = 0;
    EXPECT_EQ(d->getDouble(x), 0);
    EXPECT_EQ(x, 2.25);
    EXPECT_EQ(f->setFromText("0.125", 5), 0);
    EXPECT_EQ(f->doubleValue(), 0.125);
}

}  // namespace
