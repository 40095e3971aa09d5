// BOOLEAN and the binary integers: text, hexadecimal, readers, conversions
// and overflow-checked arithmetic. In-range arithmetic is compared with an
// independent SQL engine's integer arithmetic.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

int32_t setText(sqlValueBase* v, const char* text) {
    return v->setFromText(text, static_cast<int32_t>(std::strlen(text)));
}

TEST(BooleanValue, Text) {
    struct Row {
        const char* text;
        int32_t rc;
        int32_t truth;
    } rows[] = {
        {" true ", 0, 2},  {"TRUE", 0, 2},  {"tRuE", 0, 2}, {"1", 0, 2},      {" 0", 0, 1},
        {"false", 0, 1},   {"FALSE", 0, 1}, {"Yes", -1, 0}, {"", -1, 0},      {"   ", -1, 0},
        {"FALSE1", -1, 0}, {"t", -1, 0},    {"10", -1, 0},  {"tr ue", -1, 0},
    };
    valueOwner owner;
    for (const Row& r : rows) {
        sqlValueBase* b = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);
        EXPECT_EQ(setText(b, r.text), r.rc) << '\'' << r.text << '\'';
        EXPECT_EQ(b->booleanValue(), r.truth) << '\'' << r.text << '\'';
        EXPECT_EQ(b->isNull() != 0, r.truth == 0) << '\'' << r.text << '\'';
    }
}

TEST(BooleanValue, TextHexOrderAndConversions) {
    valueOwner owner;
    sqlValueBase* t = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);
    sqlValueBase* f = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);
    t->setBoolean(sqlTruthTrue);
    f->setBoolean(sqlTruthFalse);
    EXPECT_EQ(valueText(*t), "TRUE");
    EXPECT_EQ(valueText(*f), "FALSE");
    EXPECT_EQ(valueHex(*t), "02");
    EXPECT_EQ(valueHex(*f), "01");
    EXPECT_EQ(t->compare(*f), 1);
    EXPECT_EQ(f->compare(*t), -1);
    EXPECT_EQ(t->compare(*t), 0);

    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeVarchar, 10, 0);
    i->setInteger(1);
    c->setFromText(" false", 6);
    EXPECT_EQ(t->compare(*i), -1);
    EXPECT_EQ(t->combineType(*i), nullptr);
    EXPECT_FALSE(t->isAssignableFrom(*i));
    EXPECT_EQ(t->assignFrom(*i), -1);
    EXPECT_TRUE(t->isAssignableFrom(*c));
    EXPECT_EQ(t->assignFrom(*c), 0);
    EXPECT_EQ(t->booleanValue(), sqlTruthFalse);
    EXPECT_EQ(t->assignFrom(*t), 0);
    sqlValueBase* k = t->combineType(*f);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->sqlType(), sqlTypeBoolean);
    EXPECT_TRUE(k->isNull());
}

struct TextRow {
    int32_t type;
    const char* text;
    int32_t rc;
    const char* shown;  // text form after a successful set
};

// SMALLINT and INTEGER text goes through a double: fractions are
// truncated, exponents read. LARGEINT text is read exactly, truncated
// toward zero and then range-checked.
const TextRow kIntegerTexts[] = {
    {sqlTypeInteger, "2147483647", 0, "2147483647"},
    {sqlTypeInteger, "2147483648", -1, nullptr},
    {sqlTypeInteger, "-2147483648", 0, "-2147483648"},
    {sqlTypeInteger, "-2147483649", -1, nullptr},
    {sqlTypeInteger, "3.99", 0, "3"},
    {sqlTypeInteger, "-3.99", 0, "-3"},
    {sqlTypeInteger, "-0.5", 0, "0"},
    {sqlTypeInteger, "1e3", 0, "1000"},
    {sqlTypeInteger, "  +42  ", 0, "42"},
    {sqlTypeInteger, "4 2", -1, nullptr},
    {sqlTypeInteger, "", -1, nullptr},
    {sqlTypeInteger, "0x10", -1, nullptr},
    {sqlTypeSmallInt, "32767", 0, "32767"},
    {sqlTypeSmallInt, "32768", -1, nullptr},
    {sqlTypeSmallInt, "-32768", 0, "-32768"},
    {sqlTypeSmallInt, "-32768.9", -1, nullptr},
    {sqlTypeSmallInt, "32767.9", -1, nullptr},
    {sqlTypeSmallInt, "32766.9", 0, "32766"},
    {sqlTypeLargeInt, "9223372036854775807", 0, "9223372036854775807"},
    {sqlTypeLargeInt, "9223372036854775807.9", 0, "9223372036854775807"},
    {sqlTypeLargeInt, "9223372036854775808", -1, nullptr},
    {sqlTypeLargeInt, "92233720368547758070e-1", 0, "9223372036854775807"},
    {sqlTypeLargeInt, "-9223372036854775808", 0, "-9223372036854775808"},
    {sqlTypeLargeInt, "-9223372036854775808.9", 0, "-9223372036854775808"},
    {sqlTypeLargeInt, "-9223372036854775809", -1, nullptr},
    {sqlTypeLargeInt, "-9223372036854775807", 0, "-9223372036854775807"},
    {sqlTypeLargeInt, "9223372036854774784", 0, "9223372036854774784"},
    {sqlTypeLargeInt, "9007199254740993", 0, "9007199254740993"},
    {sqlTypeLargeInt, "9007199254740992", 0, "9007199254740992"},
    {sqlTypeLargeInt, "  +12.9  ", 0, "12"},
    {sqlTypeLargeInt, "-0.5", 0, "0"},
    {sqlTypeLargeInt, "-0", 0, "0"},
    {sqlTypeLargeInt, ".5", 0, "0"},
    {sqlTypeLargeInt, "1e3", 0, "1000"},
    {sqlTypeLargeInt, "1.5E1", 0, "15"},
    {sqlTypeLargeInt, "123456789e-5", 0, "1234"},
    {sqlTypeLargeInt, "1e-400", 0, "0"},
    {sqlTypeLargeInt, "1e18", 0, "1000000000000000000"},
    {sqlTypeLargeInt, "1e19", -1, nullptr},
    {sqlTypeLargeInt, "1e400", -1, nullptr},
    {sqlTypeLargeInt, "00000000000000000000000000000000001", 0, "1"},
    {sqlTypeLargeInt, "1.2.3", -1, nullptr},
    {sqlTypeLargeInt, "1e", -1, nullptr},
    {sqlTypeLargeInt, "e3", -1, nullptr},
    {sqlTypeLargeInt, "12x", -1, nullptr},
};

TEST(IntegerValue, Text) {
    valueOwner owner;
    for (const TextRow& r : kIntegerTexts) {
        SCOPED_TRACE(std::string(sqlTypeNames[r.type]) + " '" + r.text + "'");
        sqlValueBase* v = sqlCreateValue(&owner, r.type, 0, 0);
        EXPECT_EQ(setText(v, r.text), r.rc);
        if (r.shown != nullptr) {
            EXPECT_EQ(valueText(*v), r.shown);
        }
        if (r.rc != 0) {
            EXPECT_TRUE(v->isNull());
        }
    }
}

TEST(IntegerValue, HexIsTheStreamsWidenedForm) {
    valueOwner owner;
    struct Row {
        int32_t type;
        int64_t v;
        const char* hex;
    } rows[] = {
        {sqlTypeSmallInt, -1, "FFFFFFFF"},
        {sqlTypeSmallInt, -32768, "FFFF8000"},
        {sqlTypeInteger, -2, "FFFFFFFE"},
        {sqlTypeInteger, 255, "FF"},
        {sqlTypeInteger, INT_MIN, "80000000"},
        {sqlTypeLargeInt, -1, "FFFFFFFFFFFFFFFF"},
        {sqlTypeLargeInt, LLONG_MIN, "8000000000000000"},
        {sqlTypeLargeInt, 0, "0"},
    };
    for (const Row& r : rows) {
        sqlValueBase* v = sqlCreateValue(&owner, r.type, 0, 0);
        if (r.type == sqlTypeSmallInt) v->setSmallInt(static_cast<int16_t>(r.v));
        if (r.type == sqlTypeInteger) v->setInteger(static_cast<int32_t>(r.v));
        if (r.type == sqlTypeLargeInt) v->setLargeInt(r.v);
        EXPECT_EQ(valueHex(*v), r.hex) << r.v;
    }
}

TEST(IntegerValue, ReadersAtTheirLimits) {
    valueOwner owner;
    sqlValueBase* v = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
    struct Row {
        int64_t v;
        bool fits16;
        bool fits32;
    } rows[] = {
        {32767, true, true},          {32768, false, true},          {-32768, true, true},
        {-32769, false, true},        {2147483647, false, true},     {2147483648LL, false, false},
        {-2147483648LL, false, true}, {-2147483649LL, false, false}, {LLONG_MAX, false, false},
    };
    for (const Row& r : rows) {
        v->setLargeInt(r.v);
        int16_t s = 99;
        int32_t i = 99;
        int64_t l = 0;
        double d = 0;
        EXPECT_EQ(v->getInt16(s), r.fits16 ? 0 : -1) << r.v;
        EXPECT_EQ(s, r.fits16 ? r.v : 99) << r.v;
        EXPECT_EQ(v->getInt32(i), r.fits32 ? 0 : -1) << r.v;
        EXPECT_EQ(i, r.fits32 ? r.v : 99) << r.v;
        EXPECT_EQ(v->getInt64(l), 0);
        EXPECT_EQ(l, r.v);
        EXPECT_EQ(v->getDouble(d), 0);
        EXPECT_EQ(d, static_cast<double>(r.v));
    }
    // Digits at a scale: at most 31 of them.
    fcDecInt out;
    v->setLargeInt(-123);
    ASSERT_EQ(v->getDecimal(out, 2), 0);
    EXPECT_EQ(out.compare(fcDecInt(-12300)), 0);
    v->setLargeInt(LLONG_MAX);
    EXPECT_EQ(v->getDecimal(out, 12), 0);
    EXPECT_EQ(out.digitCount(), 31);
    EXPECT_EQ(v->getDecimal(out, 13), -1);
}

struct ArithRow {
    int32_t type;
    int32_t op;
    int64_t left;
    int64_t right;
    int32_t rc;
    int64_t result;  // when rc is 0
};

const ArithRow kArith[] = {
    {sqlTypeSmallInt, sqlOpAdd, 32767, 1, -1, 0},
    {sqlTypeSmallInt, sqlOpSubtract, -32768, 1, -1, 0},
    {sqlTypeSmallInt, sqlOpDivide, -32768, -1, -1, 0},
    {sqlTypeSmallInt, sqlOpMultiply, 181, 181, 0, 32761},
    {sqlTypeSmallInt, sqlOpMultiply, 182, 181, -1, 0},
    {sqlTypeSmallInt, sqlOpRemainder, -32768, -1, 0, 0},
    {sqlTypeInteger, sqlOpAdd, 2147483647, 1, -1, 0},
    {sqlTypeInteger, sqlOpSubtract, INT_MIN, 1, -1, 0},
    {sqlTypeInteger, sqlOpMultiply, 46341, 46341, -1, 0},
    {sqlTypeInteger, sqlOpMultiply, -46340, 46340, 0, -2147395600},
    {sqlTypeInteger, sqlOpDivide, 7, 0, 1, 0},
    {sqlTypeInteger, sqlOpRemainder, 7, 0, 1, 0},
    {sqlTypeInteger, sqlOpDivide, INT_MIN, -1, -1, 0},
    {sqlTypeInteger, sqlOpRemainder, INT_MIN, -1, 0, 0},
    {sqlTypeInteger, sqlOpRemainder, 7, -1, 0, 0},
    {sqlTypeInteger, sqlOpRemainder, -7, 2, 0, -1},
    {sqlTypeInteger, sqlOpRemainder, 7, -2, 0, 1},
    {sqlTypeInteger, sqlOpDivide, -7, 2, 0, -3},
    {sqlTypeInteger, 5, 1, 1, -1, 0},
    {sqlTypeLargeInt, sqlOpDivide, LLONG_MIN, -1, -1, 0},
    {sqlTypeLargeInt, sqlOpRemainder, LLONG_MIN, -1, 0, 0},
    {sqlTypeLargeInt, sqlOpRemainder, 5, 0, 1, 0},
    {sqlTypeLargeInt, sqlOpAdd, LLONG_MAX, 1, -1, 0},
    {sqlTypeLargeInt, sqlOpSubtract, LLONG_MIN, 1, -1, 0},
    {sqlTypeLargeInt, sqlOpMultiply, 3037000500LL, 3037000500LL, -1, 0},
    {sqlTypeLargeInt, sqlOpMultiply, 3037000499LL, 3037000499LL, 0, 9223372030926249001LL},
};

sqlValueBase* largeInt(valueOwner& owner, int64_t v) {
    sqlValueBase* x = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
    x->setLargeInt(v);
    return x;
}

TEST(IntegerValue, Arithmetic) {
    valueOwner owner;
    for (const ArithRow& r : kArith) {
        SCOPED_TRACE(std::string(sqlTypeNames[r.type]) + " " + std::to_string(r.left) + " op" +
                     std::to_string(r.op) + " " + std::to_string(r.right));
        sqlValueBase* result = sqlCreateValue(&owner, r.type, 0, 0);
        sqlValueBase* l = largeInt(owner, r.left);
        sqlValueBase* rr = largeInt(owner, r.right);
        // The operands are read at the result's width, so LARGEINT operands
        // serve every result type here.
        ASSERT_EQ(result->setFromText("-77", 3), 0);
        EXPECT_EQ(result->arithmetic(r.op, *l, *rr), r.rc);
        int64_t got = 0;
        result->getInt64(got);
        EXPECT_EQ(got, r.rc == 0 ? r.result : -77);
    }
}

TEST(IntegerValue, MixedOperandsAndNonNumericOnes) {
    valueOwner owner;
    sqlValueBase* result = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* s = sqlCreateValue(&owner, sqlTypeSmallInt, 0, 0);
    sqlValueBase* d = sqlCreateValue(&owner, sqlTypeDecimal, 5, 2);
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeChar, 2, 0);
    s->setSmallInt(-300);
    setText(d, "2.50");
    setText(c, "1");
    EXPECT_EQ(result->arithmetic(sqlOpMultiply, *s, *d), 0);
    EXPECT_EQ(result->integerValue(), -900);  // 2.50 read as 3 (rounded)
    owner.setRound(0);
    EXPECT_EQ(result->arithmetic(sqlOpMultiply, *s, *d), 0);
    EXPECT_EQ(result->integerValue(), -600);
    EXPECT_EQ(result->arithmetic(sqlOpAdd, *s, *c), -1);
    sqlValueBase* big = largeInt(owner, 1LL << 40);
    EXPECT_EQ(result->arithmetic(sqlOpAdd, *s, *big), -1);
}

TEST(IntegerValue, NegateAndSign) {
    valueOwner owner;
    sqlValueBase* s = sqlCreateValue(&owner, sqlTypeSmallInt, 0, 0);
    s->setSmallInt(-32768);
    EXPECT_EQ(s->negate(), -1);
    EXPECT_EQ(s->smallIntValue(), -32768);
    EXPECT_EQ(s->sign(), -1);
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    i->setInteger(INT_MIN);
    EXPECT_EQ(i->negate(), -1);
    i->setInteger(5);
    EXPECT_EQ(i->negate(), 0);
    EXPECT_EQ(i->integerValue(), -5);
    i->setInteger(0);
    EXPECT_EQ(i->sign(), 0);
    sqlValueBase* l = largeInt(owner, LLONG_MIN);
    EXPECT_EQ(l->negate(), -1);
    l->setLargeInt(LLONG_MAX);
    EXPECT_EQ(l->negate(), 0);
    EXPECT_EQ(l->largeIntValue(), -LLONG_MAX);
    EXPECT_EQ(l->sign(), -1);
}

TEST(IntegerValue, CombineAssignAndCompare) {
    valueOwner owner;
    sqlValueBase* s = sqlCreateValue(&owner, sqlTypeSmallInt, 0, 0);
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* l = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
    sqlValueBase* d = sqlCreateValue(&owner, sqlTypeDecimal, 5, 2);
    sqlValueBase* f = sqlCreateValue(&owner, sqlTypeReal, 0, 0);
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeVarchar, 20, 0);
    sqlValueBase* b = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);

    struct Combine {
        sqlValueBase* a;
        sqlValueBase* b;
        const char* type;
    } combos[] = {
        {s, i, "INTEGER"},       {i, s, "INTEGER"},       {s, l, "LARGEINT"},
        {i, d, "DECIMAL(12,2)"}, {d, i, "DECIMAL(12,2)"}, {l, d, "DECIMAL(21,2)"},
        {s, d, "DECIMAL(7,2)"},  {i, f, "REAL"},          {f, l, "REAL"},
    };
    for (const Combine& k : combos) {
        sqlValueBase* v = k.a->combineType(*k.b);
        ASSERT_NE(v, nullptr) << k.type;
        EXPECT_EQ(valueTypeName(*v), k.type);
        EXPECT_TRUE(v->isNull());
    }
    EXPECT_EQ(i->combineType(*c), nullptr);
    EXPECT_EQ(i->combineType(*b), nullptr);

    // Assignment.
    setText(d, "2.50");
    EXPECT_TRUE(i->isAssignableFrom(*d));
    EXPECT_EQ(i->assignFrom(*d), 0);
    EXPECT_EQ(i->integerValue(), 3);
    owner.setRound(0);
    EXPECT_EQ(i->assignFrom(*d), 0);
    EXPECT_EQ(i->integerValue(), 2);
    l->setLargeInt(40000);
    s->setSmallInt(7);
    EXPECT_EQ(s->assignFrom(*l), -1);
    EXPECT_EQ(s->smallIntValue(), 7);
    setText(c, " 12 ");
    EXPECT_EQ(s->assignFrom(*c), 0);
    EXPECT_EQ(s->smallIntValue(), 12);
    f->setDouble(1e10);
    EXPECT_EQ(i->assignFrom(*f), -1);
    EXPECT_EQ(l->assignFrom(*f), 0);
    EXPECT_EQ(l->largeIntValue(), 10000000000LL);
    EXPECT_FALSE(i->isAssignableFrom(*b));
    EXPECT_EQ(i->assignFrom(*b), -1);

    // Comparison: the higher class decides.
    i->setInteger(3);
    setText(d, "2.5");
    EXPECT_EQ(i->compare(*d), 1);
    EXPECT_EQ(d->compare(*i), -1);
    i->setInteger(2);
    EXPECT_EQ(i->compare(*d), -1);
    l->setLargeInt(1LL << 40);
    s->setSmallInt(-1);
    EXPECT_EQ(s->compare(*l), -1);
    EXPECT_EQ(l->compare(*s), 1);
    i->setInteger(INT_MIN);
    l->setLargeInt(INT_MIN);
    EXPECT_EQ(i->compare(*l), 0);
    EXPECT_EQ(i->compare(*c), -1);
}

// The independent engine computes in 64 bits and turns an overflowing
// result into a real; its integer results inside our width must equal ours,
// and everything outside it must be refused as overflow.
class SqliteArithmetic {
  public:
    SqliteArithmetic() {
        EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        const char* ops[] = {"+", "-", "*", "/", "%"};
        for (int i = 0; i < 5; ++i) {
            const std::string sql =
                std::string("SELECT typeof(?1 ") + ops[i] + " ?2), ?1 " + ops[i] + " ?2";
            EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_[i], nullptr), SQLITE_OK);
        }
    }
    ~SqliteArithmetic() {
        for (sqlite3_stmt* s : st_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    SqliteArithmetic(const SqliteArithmetic&) = delete;
    SqliteArithmetic& operator=(const SqliteArithmetic&) = delete;

    // "integer", "real" or "null" and the integer result.
    std::string run(int op, int64_t a, int64_t b, int64_t* out) {
        sqlite3_stmt* s = st_[op];
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, a);
        sqlite3_bind_int64(s, 2, b);
        EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        *out = sqlite3_column_int64(s, 1);
        return type;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_[5] = {};
};

TEST(IntegerValue, ArithmeticAgreesWithAnIndependentEngine) {
    SqliteArithmetic oracle;
    valueOwner owner;
    std::mt19937_64 rng(20261216);
    struct Width {
        int32_t type;
        int64_t min, max;
    } widths[] = {
        {sqlTypeSmallInt, -32768, 32767},
        {sqlTypeInteger, INT_MIN, INT_MAX},
        {sqlTypeLargeInt, LLONG_MIN, LLONG_MAX},
    };
    for (const Width& w : widths) {
        std::vector<int64_t> samples = {0,     1,     -1,        2,         -2,        7,        -7,
                                        w.min, w.max, w.min + 1, w.max - 1, w.max / 2, w.min / 2};
        for (int i = 0; i < 60; ++i) {
            const int64_t span = static_cast<int64_t>(rng() % 4);
            int64_t v = static_cast<int64_t>(rng());
            // Mix full-width values with small and mid-sized ones.
            if (span == 0) v %= 100;
            if (span == 1) v %= 100000;
            if (span == 2 && w.type == sqlTypeLargeInt) v %= 4000000000LL;
            if (v < w.min || v > w.max) v = v % (w.max / 2 + 1);
            samples.push_back(v);
        }
        sqlValueBase* result = sqlCreateValue(&owner, w.type, 0, 0);
        sqlValueBase* a = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
        sqlValueBase* b = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
        for (int64_t x : samples) {
            for (int64_t y : samples) {
                a->setLargeInt(x);
                b->setLargeInt(y);
                for (int op = 0; op < 5; ++op) {
                    int64_t expected = 0;
                    const std::string type = oracle.run(op, x, y, &expected);
                    result->setNull();
                    const int32_t rc = result->arithmetic(op, *a, *b);
                    SCOPED_TRACE(std::string(sqlTypeNames[w.type]) + " " + std::to_string(x) +
                                 " op" + std::to_string(op) + " " + std::to_string(y));
                    if (type == "null") {
                        EXPECT_EQ(rc, 1);  // zero divisor
                    } else if (type == "integer" && expected >= w.min && expected <= w.max) {
                        ASSERT_EQ(rc, 0);
                        int64_t got = 0;
                        result->getInt64(got);
                        EXPECT_EQ(got, expected);
                    } else {
                        EXPECT_EQ(rc, -1);
                    }
                }
            }
        }
    }
}

}  // namespace
