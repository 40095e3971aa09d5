// Enumerated values over the test database's enumerated types: lazy
// resolution, members of another type, ordinals, declaration order,
// combination and assignment; and a database without types, as the policy
// database is.
#include "sql/sqlEnumValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sql/sqlValue.h"
#include "testdb.h"
#include "valueOwner.h"

namespace {

// The value owner with a database.
class enumOwner : public valueOwner {
  public:
    explicit enumOwner(sqlDatabase* db) { database_ = db; }
};

int32_t len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

class SqlEnumValue : public ::testing::Test {
  protected:
    SqlEnumValue() {
        db_.addEnumType("COLOR", {"RED", "GREEN", "BLUE"});
        db_.addEnumType("SIZE", {"SMALL", "LARGE"});
    }
    sqlValueBase* unresolved() { return sqlCreateValue(&owner_, sqlTypeEnumerated, -1, 0); }
    sqlValueBase* color(const char* member = nullptr) {
        sqlValueBase* v = sqlCreateValue(&owner_, sqlTypeEnumerated, 0, 3);
        if (member != nullptr) {
            EXPECT_EQ(v->setFromText(member, len(member)), 0);
        }
        return v;
    }
    sqlValueBase* size(const char* member) {
        sqlValueBase* v = sqlCreateValue(&owner_, sqlTypeEnumerated, 1, 2);
        EXPECT_EQ(v->setFromText(member, len(member)), 0);
        return v;
    }

    testDatabase db_;
    enumOwner owner_{&db_};
};

}  // namespace

TEST(SqlEnumValueNoTypes, EveryTextAndOrdinalIsRefused) {
    testDatabase db;
    enumOwner owner(&db);
    sqlValueBase* made[] = {sqlCreateValue(&owner, sqlTypeEnumerated, -1, 0),
                            sqlCreateValue(&owner, sqlTypeEnumerated, 0, 0)};
    for (sqlValueBase* v : made) {
        ASSERT_NE(v, nullptr);
        for (const char* text : {"RED", "", " x ", "0"}) {
            EXPECT_EQ(v->setFromText(text, len(text)), -1) << text;
        }
        for (int32_t n : {-1, 0, 1, 1000}) EXPECT_EQ(v->setEnum(n), -1) << n;
        EXPECT_TRUE(v->isNull());
    }
    EXPECT_EQ(valueTypeName(*made[0]), "ENUMERATED(Unresolved)");
    EXPECT_EQ(made[0]->enumType(), -1);
    // Without any database at all.
    valueOwner bare;
    sqlValueBase* v = sqlCreateValue(&bare, sqlTypeEnumerated, -1, 0);
    EXPECT_EQ(v->setFromText("RED", 3), -1);
    EXPECT_EQ(valueTypeName(*v), "ENUMERATED(Unresolved)");
}

TEST_F(SqlEnumValue, ResolvesItsTypeFromTheFirstMember) {
    sqlValueBase* v = unresolved();
    EXPECT_EQ(valueTypeName(*v), "ENUMERATED(Unresolved)");
    EXPECT_EQ(v->setEnum(0), -1);  // no type, no ordinal
    EXPECT_EQ(v->setFromText("NAVY", 4), -1);
    EXPECT_EQ(v->enumType(), -1);
    ASSERT_EQ(v->setFromText(" GREEN ", 7), 0);
    EXPECT_EQ(valueTypeName(*v), "ENUMERATED(COLOR)");
    EXPECT_EQ(v->enumType(), 0);
    EXPECT_EQ(v->precision(), 0);
    EXPECT_EQ(v->scale(), 3);
    EXPECT_EQ(v->enumValue(), 1);
    EXPECT_EQ(valueText(*v), "GREEN");
    // A member of the other type is refused and changes nothing.
    EXPECT_EQ(v->setFromText("SMALL", 5), -1);
    EXPECT_EQ(valueText(*v), "GREEN");
    EXPECT_EQ(v->enumType(), 0);
    // NULL keeps the type.
    v->setNull();
    EXPECT_TRUE(v->isNull());
    EXPECT_EQ(v->enumValue(), -1);
    EXPECT_EQ(valueText(*v), "");
    EXPECT_EQ(v->enumType(), 0);
    EXPECT_EQ(v->setFromText("LARGE", 5), -1);
    EXPECT_EQ(v->setEnum(2), 0);
    EXPECT_EQ(valueText(*v), "BLUE");
}

TEST_F(SqlEnumValue, OrdinalsReadersAndDescription) {
    sqlValueBase* v = color("BLUE");
    EXPECT_EQ(v->setEnum(3), -1);  // the member count itself
    EXPECT_EQ(v->setEnum(-1), -1);
    EXPECT_EQ(valueText(*v), "BLUE");
    ASSERT_EQ(v->setEnum(0), 0);
    EXPECT_EQ(valueText(*v), "RED");
    ASSERT_EQ(v->setEnum(2), 0);
    int32_t i32 = 0;
    int64_t i64 = 0;
    int16_t i16 = 0;
    double d = 0;
    fcDecInt dec;
    EXPECT_EQ(v->getInt32(i32), 0);
    EXPECT_EQ(v->getInt64(i64), 0);
    EXPECT_EQ(v->getInt16(i16), 0);
    EXPECT_EQ(v->getDouble(d), 0);
    EXPECT_EQ(v->getDecimal(dec, 2), 0);
    EXPECT_EQ(i32, 2);
    EXPECT_EQ(i64, 2);
    EXPECT_EQ(i16, 2);
    EXPECT_EQ(d, 2.0);
    EXPECT_EQ(dec.toLongLong(), 200);
    EXPECT_EQ(valueHex(*v), "00000002");
    EXPECT_EQ(v->sqlType(), sqlTypeEnumerated);
    EXPECT_EQ(v->classCode(), sqlClassEnum);
    EXPECT_EQ(v->family(), sqlFamilyEnumerated);
    EXPECT_EQ(v->storageSize(), 4);
    EXPECT_EQ(v->displayWidth(), 5);  // the longest member name
    EXPECT_STREQ(sqlTypeNames[sqlTypeEnumerated], "ENUMERATED");
    EXPECT_EQ(valueTypeName(*size("SMALL")), "ENUMERATED(SIZE)");
}

TEST_F(SqlEnumValue, OrderIsDeclarationOrder) {
    struct Case {
        const char* a;
        const char* b;
        int32_t expected;
    };
    // By name BLUE < GREEN < RED; declared RED, GREEN, BLUE.
    const Case cases[] = {
        {"RED", "BLUE", -1}, {"BLUE", "RED", 1}, {"GREEN", "GREEN", 0}, {"BLUE", "GREEN", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(color(c.a)->compare(*color(c.b)), c.expected) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(sqlValueBase::compareOp(*color("RED"), *color("BLUE"), sqlCmpLess), sqlTruthTrue);
    // Another type, or no type, does not compare.
    EXPECT_EQ(color("RED")->compare(*size("SMALL")), -1);
    EXPECT_EQ(size("SMALL")->compare(*color("RED")), -1);
    sqlValueBase* none = unresolved();
    EXPECT_EQ(none->compare(*unresolved()), -1);
}

TEST_F(SqlEnumValue, CombinationAndAssignment) {
    sqlValueBase* red = color("RED");
    sqlValueBase* small = size("SMALL");
    sqlValueBase* c = red->combineType(*color());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->enumType(), 0);
    EXPECT_TRUE(c->isNull());
    EXPECT_EQ(red->combineType(*small), nullptr);
    EXPECT_NE(unresolved()->combineType(*unresolved()), nullptr);
    EXPECT_EQ(unresolved()->combineType(*red), nullptr);

    sqlValueBase* integer = sqlCreateValue(&owner_, sqlTypeInteger, 0, 0);
    sqlValueBase* days = sqlCreateValue(&owner_, sqlTypeIntervalDay, 2, 0);
    sqlValueBase* text = sqlCreateValue(&owner_, sqlTypeVarchar, 10, 0);
    sqlValueBase* date = sqlCreateValue(&owner_, sqlTypeDate, 0, 0);
    ASSERT_EQ(days->setFromText("2", 1), 0);
    ASSERT_EQ(text->setFromText(" LARGE ", 7), 0);
    ASSERT_EQ(date->setFromText("2004-01-15", 10), 0);

    sqlValueBase* target = color("GREEN");
    struct Case {
        sqlValueBase* source;
        long long integerValue;  // set first when the source is the integer
        int32_t assignable;
        int32_t result;
        const char* text;  // the target's text afterwards
    };
    const Case cases[] = {
        {red, 0, 1, 0, "RED"},       {small, 0, 1, -1, "RED"},  // another type
        {integer, 1, 1, 0, "GREEN"}, {integer, 3, 1, -1, "GREEN"}, {integer, -1, 1, -1, "GREEN"},
        {days, 0, 1, 0, "BLUE"},     {text, 0, 1, -1, "BLUE"},  // a member of SIZE
        {date, 0, 0, -1, "BLUE"},
    };
    for (const Case& k : cases) {
        if (k.source == integer) {
            ASSERT_EQ(integer->setInteger(static_cast<int32_t>(k.integerValue)), 0);
        }
        EXPECT_EQ(target->isAssignableFrom(*k.source), k.assignable) << k.text;
        EXPECT_EQ(target->assignFrom(*k.source), k.result) << k.text;
        EXPECT_EQ(valueText(*target), k.text);
    }

    // An unresolved target takes the type of what it is given.
    sqlValueBase* lazy = unresolved();
    EXPECT_EQ(lazy->assignFrom(*small), 0);
    EXPECT_EQ(valueTypeName(*lazy), "ENUMERATED(SIZE)");
    EXPECT_EQ(lazy->enumValue(), 0);
    sqlValueBase* lazy2 = unresolved();
    EXPECT_EQ(lazy2->assignFrom(*text), 0);
    EXPECT_EQ(valueText(*lazy2), "LARGE");
    EXPECT_EQ(lazy2->enumValue(), 1);
    // A resolved target checks the name of an unresolved source.
    sqlValueBase* empty = unresolved();
    EXPECT_EQ(red->assignFrom(*empty), -1);
    EXPECT_EQ(valueText(*red), "RED");
    sqlValueBase* copy = red->clone();
    EXPECT_EQ(valueTypeName(*copy), "ENUMERATED(COLOR)");
    EXPECT_TRUE(copy->isNull());
}

TEST_F(SqlEnumValue, NumbersFromMembers) {
    sqlValueBase* blue = color("BLUE");
    const int32_t types[] = {sqlTypeSmallInt, sqlTypeInteger, sqlTypeLargeInt, sqlTypeDecimal,
                             sqlTypeDouble};
    const char* texts[] = {"2", "2", "2", "2.00", "+2.00000000000000E+000"};
    for (int i = 0; i < 5; ++i) {
        sqlValueBase* n = sqlCreateValue(&owner_, types[i], 5, 2);
        EXPECT_TRUE(n->isAssignableFrom(*blue));
        EXPECT_EQ(n->assignFrom(*blue), 0);
        EXPECT_EQ(valueText(*n), texts[i]);
    }
    sqlValueBase* day = sqlCreateValue(&owner_, sqlTypeIntervalDay, 2, 0);
    EXPECT_TRUE(day->isAssignableFrom(*blue));
    EXPECT_EQ(day->assignFrom(*blue), 0);
    EXPECT_EQ(valueText(*day), "2");
    sqlValueBase* text = sqlCreateValue(&owner_, sqlTypeChar, 6, 0);
    EXPECT_EQ(text->assignFrom(*blue), 0);
    EXPECT_EQ(valueText(*text), "BLUE  ");
}
