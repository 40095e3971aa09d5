// The value factory and what every value shares: type descriptions, the
// NULL flag, registration with the owning statement and the comparison
// truth table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

struct FactoryRow {
    int32_t code;
    int32_t a;
    int32_t b;
    uint8_t classCode;
    uint32_t family;
    const char* catalogueName;
    const char* typeName;
    int32_t precision;
    int32_t scale;
    int32_t width;
    int32_t storage;
};

const FactoryRow kFactoryRows[] = {
    {0, 0, 0, sqlClassBoolean, sqlFamilyBoolean, "BOOLEAN", "BOOLEAN", 0, 0, 5, 1},
    {1, 0, 0, sqlClassSmallInt, sqlFamilyNumeric, "SMALLINT", "SMALLINT", 5, 0, 6, 2},
    {2, 0, 0, sqlClassInteger, sqlFamilyNumeric, "INTEGER", "INTEGER", 10, 0, 11, 4},
    {3, 0, 0, sqlClassLargeInt, sqlFamilyNumeric, "LARGEINT", "LARGEINT", 19, 0, 20, 8},
    {4, 10, 2, sqlClassDecimal, sqlFamilyNumeric, "DECIMAL", "DECIMAL(10,2)", 10, 2, 12, 19},
    {5, 7, 3, sqlClassDecimal, sqlFamilyNumeric, "NUMERIC", "NUMERIC(7,3)", 7, 3, 9, 19},
    {6, 0, 0, sqlClassFloat, sqlFamilyNumeric, "REAL", "REAL", 0, 0, 22, 8},
    {7, 0, 0, sqlClassFloat, sqlFamilyNumeric, "FLOAT", "FLOAT", 0, 0, 22, 8},
    {8, 0, 0, sqlClassFloat, sqlFamilyNumeric, "DOUBLE", "DOUBLE_PRECISION", 0, 0, 22, 8},
    {9, 12, 0, sqlClassChar, sqlFamilyCharacter, "CHAR", "CHAR(12)", 12, 0, 12, 12},
    {10, 40, 0, sqlClassChar, sqlFamilyCharacter, "VARCHAR", "VARCHAR(40)", 40, 0, 40, 0},
};

TEST(ValueFactory, MakesEachTypeWithItsDescription) {
    valueOwner owner;
    for (const FactoryRow& r : kFactoryRows) {
        SCOPED_TRACE(r.typeName);
        sqlValueBase* v = sqlCreateValue(&owner, r.code, r.a, r.b);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(owner.holds(v));
        EXPECT_EQ(v->sqlType(), r.code);
        EXPECT_EQ(v->classCode(), r.classCode);
        EXPECT_EQ(v->family(), r.family);
        EXPECT_STREQ(sqlTypeNames[r.code], r.catalogueName);
        EXPECT_EQ(valueTypeName(*v), r.typeName);
        EXPECT_EQ(v->precision(), r.precision);
        EXPECT_EQ(v->scale(), r.scale);
        EXPECT_EQ(v->displayWidth(), r.width);
        EXPECT_EQ(v->storageSize(), r.storage);
        EXPECT_TRUE(v->isNull());
        EXPECT_EQ(v->owner(), &owner);
    }
    EXPECT_EQ(owner.registered(), 11);
}

TEST(ValueFactory, UnknownCodesMakeNothing) {
    valueOwner owner;
    for (int32_t code : {-1, 28, 1000}) {
        EXPECT_EQ(sqlCreateValue(&owner, code, 5, 2), nullptr) << code;
    }
    EXPECT_EQ(owner.registered(), 0);
}

TEST(ValueFactory, NamesOfTheOtherTypesAndFields) {
    EXPECT_STREQ(sqlTypeNames[11], "DATE");
    EXPECT_STREQ(sqlTypeNames[13], "TIMESTAMP");
    EXPECT_STREQ(sqlTypeNames[14], "INTERVAL_YEAR");
    EXPECT_STREQ(sqlTypeNames[20], "INTERVAL_DAY_TO_SECOND");
    EXPECT_STREQ(sqlTypeNames[26], "INTERVAL_SECOND");
    EXPECT_STREQ(sqlTypeNames[27], "ENUMERATED");
    const char* fields[] = {"SECOND", "MINUTE", "HOUR", "DAY", "MONTH", "YEAR"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(sqlDateTimeFieldNames[i], fields[i]);
}

// A decimal's scale never exceeds its precision: digits are never stored
// under a scale they were not rescaled to.
TEST(ValueFactory, DecimalParametersAreClamped) {
    valueOwner owner;
    struct Row {
        int32_t a, b, precision, scale;
    } rows[] = {{5, 8, 5, 5}, {0, 0, 1, 0}, {40, 35, 31, 31}, {10, -3, 10, 0}, {31, 31, 31, 31}};
    for (const Row& r : rows) {
        sqlValueBase* v = sqlCreateValue(&owner, sqlTypeDecimal, r.a, r.b);
        EXPECT_EQ(v->precision(), r.precision) << r.a << "," << r.b;
        EXPECT_EQ(v->scale(), r.scale) << r.a << "," << r.b;
    }
    sqlValueBase* d = sqlCreateValue(&owner, sqlTypeDecimal, 5, 8);
    ASSERT_EQ(d->setFromText("0.12345678", 10), 0);
    EXPECT_EQ(valueText(*d), ".12346");
    owner.setRound(0);
    ASSERT_EQ(d->setFromText("0.12345678", 10), 0);
    EXPECT_EQ(valueText(*d), ".12345");
}

// The text set, and one that the type refuses, per type.
struct LifeRow {
    int32_t code;
    int32_t a;
    int32_t b;
    const char* good;
    const char* bad;
};

const LifeRow kLifeRows[] = {
    {0, 0, 0, "TRUE", "maybe"}, {1, 0, 0, "12", "40000"},   {2, 0, 0, "12", "x"},
    {3, 0, 0, "12", "1e30"},    {4, 5, 2, "1.25", "12345"}, {5, 5, 2, "1.25", "1..2"},
    {6, 0, 0, "1.5", "1e400"},  {7, 0, 0, "1.5", "abc"},    {8, 0, 0, "1.5", ""},
};

TEST(ValueNull, SetClearedAndSetAgain) {
    valueOwner owner;
    for (const LifeRow& r : kLifeRows) {
        SCOPED_TRACE(sqlTypeNames[r.code]);
        sqlValueBase* v = sqlCreateValue(&owner, r.code, r.a, r.b);
        // A refused text leaves a NULL value NULL.
        EXPECT_EQ(v->setFromText(r.bad, static_cast<int32_t>(std::strlen(r.bad))), -1);
        EXPECT_TRUE(v->isNull());
        ASSERT_EQ(v->setFromText(r.good, static_cast<int32_t>(std::strlen(r.good))), 0);
        EXPECT_FALSE(v->isNull());
        const std::string text = valueText(*v);
        // A refused text leaves a set value as it was.
        EXPECT_EQ(v->setFromText(r.bad, static_cast<int32_t>(std::strlen(r.bad))), -1);
        EXPECT_FALSE(v->isNull());
        EXPECT_EQ(valueText(*v), text);
        v->setNull();
        EXPECT_TRUE(v->isNull());
        ASSERT_EQ(v->setFromText(r.good, static_cast<int32_t>(std::strlen(r.good))), 0);
        EXPECT_FALSE(v->isNull());
        EXPECT_EQ(valueText(*v), text);
    }
}

TEST(ValueNull, SettersAValueDoesNotTakeChangeNothing) {
    valueOwner owner;
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    ASSERT_EQ(i->setInteger(7), 0);
    EXPECT_EQ(i->setDouble(1.5), -1);
    EXPECT_EQ(i->setBoolean(sqlTruthTrue), -1);
    EXPECT_EQ(i->setLargeInt(9), -1);
    EXPECT_EQ(i->setDate(fcDate(2004, 1, 15)), -1);
    EXPECT_EQ(i->setEnum(1), -1);
    EXPECT_EQ(i->integerValue(), 7);
    EXPECT_FALSE(i->isNull());

    sqlValueBase* b = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);
    ASSERT_EQ(b->setBoolean(sqlTruthTrue), 0);
    EXPECT_EQ(b->setBoolean(3), -1);
    EXPECT_EQ(b->booleanValue(), sqlTruthTrue);
    // Unknown is the NULL BOOLEAN.
    ASSERT_EQ(b->setBoolean(sqlTruthUnknown), 0);
    EXPECT_TRUE(b->isNull());
}

TEST(ValueNull, NegatingNullChangesNothing) {
    valueOwner owner;
    for (int32_t code : {1, 2, 3, 4, 6}) {
        sqlValueBase* v = sqlCreateValue(&owner, code, 10, 2);
        EXPECT_EQ(v->negate(), 0) << code;
        EXPECT_TRUE(v->isNull()) << code;
    }
}

TEST(ValueOwnership, DestroyedValueLeavesTheRegistry) {
    auto* owner = new valueOwner;
    sqlValueBase* a = sqlCreateValue(owner, sqlTypeInteger, 0, 0);
    sqlValueBase* b = sqlCreateValue(owner, sqlTypeVarchar, 100, 0);
    sqlValueBase* c = sqlCreateValue(owner, sqlTypeDecimal, 5, 2);
    EXPECT_EQ(owner->registered(), 3);
    delete b;
    EXPECT_EQ(owner->registered(), 2);
    EXPECT_FALSE(owner->holds(b));
    // The freed slot is used again.
    sqlValueBase* d = sqlCreateValue(owner, sqlTypeChar, 40, 0);
    EXPECT_EQ(d->registryIndex(), 1);
    EXPECT_EQ(owner->registered(), 3);
    // Clones and combined types belong to the same owner.
    sqlValueBase* e = a->clone();
    sqlValueBase* f = a->combineType(*c);
    EXPECT_EQ(owner->registered(), 5);
    EXPECT_EQ(e->owner(), owner);
    EXPECT_EQ(f->owner(), owner);
    // The reset deletes the rest once (the address sanitizer sees a second
    // delete of b).
    owner->reset();
    EXPECT_EQ(owner->registered(), 0);
    delete owner;
}

// A value of a chosen family that counts the comparisons it is asked for.
class SpyValue : public sqlValueBase {
  public:
    SpyValue(sqlQueryRep* owner, uint32_t family, int32_t answer)
        : sqlValueBase(owner, sqlClassInteger, family), answer_(answer) {}
    fcOutStream& appendTypeName(fcOutStream& os) const override { return os; }
    int32_t sqlType() const override { return sqlTypeInteger; }
    void setNull() override { markNull(); }
    int32_t displayWidth() const override { return 0; }
    int32_t setFromText(const char*, int32_t) override { return -1; }
    void appendText(fcOutStream&) const override {}
    void appendHex(fcOutStream&) const override {}
    sqlValueBase* clone() const override { return nullptr; }
    sqlValueBase* combineType(const sqlValueBase&) const override { return nullptr; }
    int32_t isAssignableFrom(const sqlValueBase&) const override { return 0; }
    int32_t assignFrom(const sqlValueBase&) override { return -1; }
    int32_t compare(const sqlValueBase&) const override {
        ++calls;
        return answer_;
    }
    int32_t storageSize() const override { return 0; }

    mutable int calls = 0;

  private:
    int32_t answer_;
};

TEST(ValueCompareOp, TruthTable) {
    valueOwner owner;
    // Rows: compare answers -1, 0, 1; columns: = <> < > <= >=.
    const int32_t expected[3][6] = {
        {1, 2, 2, 1, 2, 1},
        {2, 1, 1, 1, 2, 2},
        {1, 2, 1, 2, 1, 2},
    };
    for (int32_t c = -1; c <= 1; ++c) {
        SpyValue a(&owner, sqlFamilyNumeric, c);
        SpyValue b(&owner, sqlFamilyNumeric, 0);
        for (int32_t op = 0; op < 6; ++op)
            EXPECT_EQ(sqlValueBase::compareOp(a, b, op), expected[c + 1][op]) << c << " op " << op;
        EXPECT_EQ(sqlValueBase::compareOp(a, b, 6), sqlTruthUnknown);
        EXPECT_EQ(sqlValueBase::compareOp(a, b, -1), sqlTruthUnknown);
    }
}

TEST(ValueCompareOp, DifferentFamiliesAreUnknownWithoutComparing) {
    valueOwner owner;
    SpyValue number(&owner, sqlFamilyNumeric, 0);
    SpyValue text(&owner, sqlFamilyCharacter, 0);
    for (int32_t op = 0; op < 6; ++op) {
        EXPECT_EQ(sqlValueBase::compareOp(number, text, op), sqlTruthUnknown);
        EXPECT_EQ(sqlValueBase::compareOp(text, number, op), sqlTruthUnknown);
    }
    EXPECT_EQ(number.calls + text.calls, 0);

    // Real values: an INTEGER and a CHAR never compare; equal INTEGERs do.
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* j = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* s = sqlCreateValue(&owner, sqlTypeChar, 3, 0);
    i->setInteger(5);
    j->setInteger(5);
    s->setFromText("5", 1);
    EXPECT_EQ(sqlValueBase::compareOp(*i, *s, sqlCmpEqual), sqlTruthUnknown);
    EXPECT_EQ(sqlValueBase::compareOp(*i, *j, sqlCmpGreaterEqual), sqlTruthTrue);
    EXPECT_EQ(sqlValueBase::compareOp(*i, *j, sqlCmpNotEqual), sqlTruthFalse);
}

TEST(ValueClassTests, ByClassCodeAndFamily) {
    valueOwner owner;
    sqlValueBase* v[11];
    for (int32_t code = 0; code <= 10; ++code) v[code] = sqlCreateValue(&owner, code, 5, 2);
    for (int32_t code = 0; code <= 10; ++code) {
        SCOPED_TRACE(sqlTypeNames[code]);
        const sqlValueBase& x = *v[code];
        EXPECT_EQ(sqlValueBase::isBoolean(x), code == 0);
        EXPECT_EQ(sqlValueBase::isSmallInt(x), code == 1);
        EXPECT_EQ(sqlValueBase::isInteger(x), code == 2);
        EXPECT_EQ(sqlValueBase::isLargeInt(x), code == 3);
        EXPECT_EQ(sqlValueBase::isDecimal(x), code == 4 || code == 5);
        EXPECT_EQ(sqlValueBase::isFloat(x), code >= 6 && code <= 8);
        EXPECT_EQ(sqlValueBase::isCharacter(x), code >= 9);
        EXPECT_EQ(sqlValueBase::isExactNumeric(x), code >= 1 && code <= 5);
        EXPECT_EQ(sqlValueBase::isNumeric(x), code >= 1 && code <= 8);
        EXPECT_EQ(sqlValueBase::isDateTime(x), 0);
        EXPECT_EQ(sqlValueBase::isInterval(x), 0);
        EXPECT_EQ(sqlValueBase::isEnum(x), 0);
        EXPECT_EQ(x.charKind(), code == 9 ? 1 : 2);
        EXPECT_EQ(x.enumType(), -1);
        EXPECT_EQ(x.leadingField(), sqlFieldYear);
        EXPECT_EQ(x.trailingField(), sqlFieldSecond);
    }
}

}  // namespace
