// DECIMAL and NUMERIC values and the decimal functions, against golden
// tables made with Python's decimal module (decimal_golden.py writes
// decimal_golden.inc).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "sql/sqlDecimalValue.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

struct RescaleRow {
    const char* digits;
    int32_t currentScale, precision, newScale, round, rc;
    const char* result;
};

struct TextRow {
    const char* text;
    int32_t precision, scale, round, rc;
    const char* shown;
    const char* hex;
};

struct ArithRow {
    const char* left;
    int32_t lp, ls;
    const char* right;
    int32_t rp, rs, op, precision, scale, round, rc;
    const char* shown;
};

struct CompareRow {
    const char* a;
    int32_t ap, as;
    const char* b;
    int32_t bp, bs, result;
};

struct FloatToDecimalRow {
    double v;
    int32_t precision, scale, round, rc;
    const char* shown;
};

struct ToDoubleRow {
    const char* digits;
    int32_t scale;
    double v;
};

#include "decimal_golden.inc"

fcDecInt digitsOf(const char* text) {
    uint8_t d[40];
    int n = 0;
    int sign = 1;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '-')
            sign = -1;
        else
            d[n++] = static_cast<uint8_t>(*p - '0');
    }
    fcDecInt v;
    v.setDigits(d, n, sign);
    return v;
}

std::string textOf(const fcDecInt& v) {
    uint8_t d[40];
    const int n = v.getDigits(d, 40, false);
    if (n == 0) return "0";
    std::string s = v.sign() < 0 ? "-" : "";
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + d[i]);
    return s;
}

sqlValueBase* decimal(valueOwner& owner, int32_t p, int32_t s, const char* text) {
    sqlValueBase* v = sqlCreateValue(&owner, sqlTypeDecimal, p, s);
    EXPECT_EQ(v->setFromText(text, static_cast<int32_t>(std::strlen(text))), 0) << text;
    return v;
}

TEST(DecimalRescale, Golden) {
    for (const RescaleRow& r : kRescale) {
        SCOPED_TRACE(std::string(r.digits) + " scale " + std::to_string(r.currentScale) + " to (" +
                     std::to_string(r.precision) + "," + std::to_string(r.newScale) + ") round " +
                     std::to_string(r.round));
        fcDecInt d = digitsOf(r.digits);
        const int32_t rc = sqlRescaleDecimal(d, r.currentScale, r.precision, r.newScale, r.round);
        EXPECT_EQ(rc, r.rc);
        if (r.rc == 0) {
            EXPECT_EQ(textOf(d), r.result);
        }
    }
}

TEST(DecimalText, Golden) {
    valueOwner owner;
    for (const TextRow& r : kTexts) {
        SCOPED_TRACE(std::string("'") + r.text + "' DECIMAL(" + std::to_string(r.precision) + "," +
                     std::to_string(r.scale) + ") round " + std::to_string(r.round));
        owner.setRound(r.round);
        sqlValueBase* v = sqlCreateValue(&owner, sqlTypeDecimal, r.precision, r.scale);
        EXPECT_EQ(v->setFromText(r.text, static_cast<int32_t>(std::strlen(r.text))), r.rc);
        if (r.rc == 0) {
            EXPECT_EQ(valueText(*v), r.shown);
            EXPECT_EQ(valueHex(*v), r.hex);
        } else {
            EXPECT_TRUE(v->isNull());
        }
    }
}

TEST(DecimalArithmetic, Golden) {
    valueOwner owner;
    const char* names[] = {"+", "-", "*", "/"};
    for (const ArithRow& r : kArith) {
        SCOPED_TRACE(std::string(r.left) + " " + names[r.op] + " " + r.right + " into (" +
                     std::to_string(r.precision) + "," + std::to_string(r.scale) + ") round " +
                     std::to_string(r.round));
        owner.setRound(1);
        sqlValueBase* l = decimal(owner, r.lp, r.ls, r.left);
        sqlValueBase* rr = decimal(owner, r.rp, r.rs, r.right);
        owner.setRound(r.round);
        sqlValueBase* result = decimal(owner, r.precision, r.scale, "0");
        EXPECT_EQ(result->arithmetic(r.op, *l, *rr), r.rc);
        if (r.rc == 0) {
            EXPECT_EQ(valueText(*result), r.shown);
        } else {
            EXPECT_EQ(result->sign(), 0);  // unchanged
        }
    }
}

TEST(DecimalCompare, Golden) {
    valueOwner owner;
    for (const CompareRow& r : kCompare) {
        SCOPED_TRACE(std::string(r.a) + " vs " + r.b);
        sqlValueBase* a = decimal(owner, r.ap, r.as, r.a);
        sqlValueBase* b = decimal(owner, r.bp, r.bs, r.b);
        EXPECT_EQ(a->compare(*b), r.result);
        EXPECT_EQ(b->compare(*a), -r.result);
    }
}

TEST(DecimalCompare, AgainstIntegersAndFloats) {
    valueOwner owner;
    sqlValueBase* half = decimal(owner, 31, 20, "0.5");
    sqlValueBase* big = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
    big->setLargeInt(1000000000000000000LL);
    // The integer's digits cannot be brought to scale 20: it is the larger.
    EXPECT_EQ(half->compare(*big), -1);
    EXPECT_EQ(big->compare(*half), 1);
    big->setLargeInt(-1000000000000000000LL);
    sqlValueBase* minusHalf = decimal(owner, 31, 20, "-0.5");
    EXPECT_EQ(minusHalf->compare(*big), 1);
    EXPECT_EQ(big->compare(*minusHalf), -1);

    sqlValueBase* two = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    two->setInteger(2);
    sqlValueBase* d = decimal(owner, 5, 2, "2.50");
    EXPECT_EQ(d->compare(*two), 1);
    sqlValueBase* f = sqlCreateValue(&owner, sqlTypeDouble, 0, 0);
    f->setDouble(2.5);
    EXPECT_EQ(d->compare(*f), 0);
    f->setDouble(2.5000001);
    EXPECT_EQ(d->compare(*f), -1);
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeChar, 4, 0);
    c->setFromText("2.50", 4);
    EXPECT_EQ(d->compare(*c), -1);
}

TEST(DecimalArithmetic, MixedOperands) {
    valueOwner owner;
    sqlValueBase* seven = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    seven->setInteger(7);
    sqlValueBase* d = decimal(owner, 5, 2, "1.25");
    sqlValueBase* sum = seven->combineType(*d);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(valueTypeName(*sum), "DECIMAL(12,2)");
    EXPECT_EQ(sum->arithmetic(sqlOpAdd, *seven, *d), 0);
    EXPECT_EQ(valueText(*sum), "8.25");

    // A float operand counts with six decimals.
    sqlValueBase* f = sqlCreateValue(&owner, sqlTypeFloat, 0, 0);
    f->setDouble(0.1234567);
    sqlValueBase* r = decimal(owner, 20, 8, "0");
    EXPECT_EQ(r->arithmetic(sqlOpAdd, *d, *f), 0);
    EXPECT_EQ(valueText(*r), "1.37345700");

    // No remainder for decimals; non-numeric operands are refused.
    sqlValueBase* x = decimal(owner, 5, 1, "10.5");
    sqlValueBase* three = decimal(owner, 5, 0, "3");
    EXPECT_EQ(r->arithmetic(sqlOpRemainder, *x, *three), -1);
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeVarchar, 5, 0);
    c->setFromText("1", 1);
    EXPECT_EQ(r->arithmetic(sqlOpAdd, *x, *c), -1);
    EXPECT_EQ(valueText(*r), "1.37345700");
}

TEST(DecimalValue, CombineAssignReadAndNegate) {
    valueOwner owner;
    sqlValueBase* a = sqlCreateValue(&owner, sqlTypeNumeric, 7, 5);
    sqlValueBase* b = sqlCreateValue(&owner, sqlTypeDecimal, 12, 1);
    sqlValueBase* s = sqlCreateValue(&owner, sqlTypeSmallInt, 0, 0);
    sqlValueBase* l = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
    sqlValueBase* f = sqlCreateValue(&owner, sqlTypeReal, 0, 0);
    sqlValueBase* wide = sqlCreateValue(&owner, sqlTypeDecimal, 30, 20);
    sqlValueBase* frac = sqlCreateValue(&owner, sqlTypeDecimal, 5, 4);
    sqlValueBase* whole = sqlCreateValue(&owner, sqlTypeDecimal, 6, 1);
    // The common type keeps the integer digits of either side and the
    // fraction digits of either side, up to 31 digits.
    struct Combine {
        sqlValueBase* x;
        sqlValueBase* y;
        const char* type;
    } combos[] = {
        {a, b, "DECIMAL(16,5)"},       {b, a, "DECIMAL(16,5)"},
        {a, a, "NUMERIC(7,5)"},        {a, s, "NUMERIC(10,5)"},
        {a, l, "NUMERIC(24,5)"},       {l, a, "NUMERIC(24,5)"},
        {frac, whole, "DECIMAL(9,4)"}, {wide, l, "DECIMAL(31,20)"},
        {wide, b, "DECIMAL(31,20)"},   {a, f, "REAL"},
    };
    for (const Combine& k : combos) {
        sqlValueBase* v = k.x->combineType(*k.y);
        ASSERT_NE(v, nullptr) << k.type;
        EXPECT_EQ(valueTypeName(*v), k.type);
    }

    // Readers round with the flag and check the range.
    sqlValueBase* d = decimal(owner, 31, 1, "2147483647.5");
    int32_t i = 0;
    int64_t w = 0;
    int16_t h = 0;
    double x = 0;
    EXPECT_EQ(d->getInt32(i), -1);
    EXPECT_EQ(d->getInt64(w), 0);
    EXPECT_EQ(w, 2147483648LL);
    owner.setRound(0);
    EXPECT_EQ(d->getInt32(i), 0);
    EXPECT_EQ(i, 2147483647);
    EXPECT_EQ(d->getInt16(h), -1);
    EXPECT_EQ(d->getDouble(x), 0);
    EXPECT_EQ(x, 2147483647.5);
    sqlValueBase* huge = decimal(owner, 31, 0, "9999999999999999999");
    EXPECT_EQ(huge->getInt64(w), -1);
    sqlValueBase* m = decimal(owner, 31, 0, "-9223372036854775808");
    EXPECT_EQ(m->getInt64(w), 0);
    EXPECT_EQ(w, LLONG_MIN);

    // Assignment from other numbers at this scale, and from text.
    sqlValueBase* target = sqlCreateValue(&owner, sqlTypeDecimal, 5, 2);
    f->setDouble(1.005);
    owner.setRound(1);
    EXPECT_EQ(target->assignFrom(*f), 0);
    EXPECT_EQ(valueText(*target), "1.01");  // 1.00500000000000 (16 digits)
    l->setLargeInt(1000);
    EXPECT_EQ(target->assignFrom(*l), -1);
    EXPECT_EQ(valueText(*target), "1.01");
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeChar, 8, 0);
    c->setFromText("-3.14159", 8);
    EXPECT_EQ(target->assignFrom(*c), 0);
    EXPECT_EQ(valueText(*target), "-3.14");
    EXPECT_EQ(target->sign(), -1);
    EXPECT_EQ(target->negate(), 0);
    EXPECT_EQ(valueText(*target), "3.14");
    sqlValueBase* bo = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);
    bo->setBoolean(sqlTruthTrue);
    EXPECT_FALSE(target->isAssignableFrom(*bo));
    EXPECT_EQ(target->assignFrom(*bo), -1);

    // setDecimal takes digits at the value's own scale, checked against
    // the precision.
    EXPECT_EQ(target->setDecimal(fcDecInt(99999)), 0);
    EXPECT_EQ(valueText(*target), "999.99");
    EXPECT_EQ(target->setDecimal(fcDecInt(100000)), -1);
    EXPECT_EQ(target->decimalValue().compare(fcDecInt(99999)), 0);
}

TEST(DecimalConversions, FloatToDecimalGolden) {
    valueOwner owner;
    for (const FloatToDecimalRow& r : kFloatToDecimal) {
        SCOPED_TRACE(std::to_string(r.v) + " into (" + std::to_string(r.precision) + "," +
                     std::to_string(r.scale) + ") round " + std::to_string(r.round));
        owner.setRound(r.round);
        sqlValueBase* f = sqlCreateValue(&owner, sqlTypeDouble, 0, 0);
        ASSERT_EQ(f->setDouble(r.v), 0);
        sqlValueBase* d = sqlCreateValue(&owner, sqlTypeDecimal, r.precision, r.scale);
        EXPECT_EQ(d->assignFrom(*f), r.rc);
        if (r.rc == 0) {
            EXPECT_EQ(valueText(*d), r.shown);
        }
    }
}

TEST(DecimalConversions, ToDoubleKeepsFifteenDigits) {
    for (const ToDoubleRow& r : kToDouble) {
        EXPECT_EQ(sqlDecimalToDouble(digitsOf(r.digits), r.scale), r.v) << r.digits;
    }
}

// The conversion's arithmetic shortcut must give the double that reading
// the 15-digit text gives.
TEST(DecimalConversions, ToDoubleMatchesReadingTheText) {
    std::mt19937_64 rng(42);
    for (int n = 0; n < 20000; ++n) {
        const int count = 1 + static_cast<int>(rng() % 36);
        uint8_t d[36];
        for (int i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(rng() % 10);
        d[0] = static_cast<uint8_t>(1 + rng() % 9);
        const int sign = rng() % 2 == 0 ? 1 : -1;
        const int32_t scale = static_cast<int32_t>(rng() % 37);
        fcDecInt v;
        ASSERT_EQ(v.setDigits(d, count, sign), 0);
        std::string text = sign < 0 ? "-" : "";
        const int kept = count < 15 ? count : 15;
        for (int i = 0; i < kept; ++i) text += static_cast<char>('0' + d[i]);
        text += "E" + std::to_string(count - kept - scale);
        EXPECT_EQ(sqlDecimalToDouble(v, scale), std::strtod(text.c_str(), nullptr)) << text;
    }
}

TEST(DecimalParse, DigitsAndScale) {
    struct Row {
        const char* text;
        int32_t rc;
        const char* digits;
        int32_t scale;
    } rows[] = {
        {"1.5E2", 0, "1500", 1},
        {"0.00", 0, "0", 0},
        {"-0.050", 0, "-50", 3},
        {"1E-40", 0, "0", 36},
        {"123E-36", 0, "123", 36},
        {"123E-38", 0, "1", 36},
        {"1E35", 0, "100000000000000000000000000000000000", 0},
        {"1.5E35", 0, "150000000000000000000000000000000000", 0},
        {"1E36", -1, "", 0},
        {"0.000000000000000000000000000000000000000123", 0, "0", 36},
        {"0.0000000000000000000000000000000001234", 0, "123", 36},
        {"1234567890123456789012345678901234567", -1, "", 0},
        {"1.23456789012345678901234567890123456789", 0, "123456789012345678901234567890123456", 35},
    };
    for (const Row& r : rows) {
        fcDecInt d;
        int32_t scale = -1;
        EXPECT_EQ(sqlParseNumber(r.text, static_cast<int32_t>(std::strlen(r.text)), &d, &scale),
                  r.rc)
            << r.text;
        if (r.rc == 0) {
            EXPECT_EQ(textOf(d), r.digits) << r.text;
            EXPECT_EQ(scale, r.scale) << r.text;
        }
    }
}

}  // namespace
