// The factory rows of the date, time, timestamp, interval and enumerated
// types: class, family, description and registration of each code 11..27,
// with the parameters a column description gives.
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
    const char* typeName;
    int32_t precision;
    int32_t scale;
    int32_t width;
    int32_t storage;
    const char* good;  // a text the type reads
};

const FactoryRow kRows[] = {
    {11, 0, 0, sqlClassDate, sqlFamilyDate, "DATE", 0, 0, 10, 4, "2004-01-15"},
    {12, 0, 0, sqlClassTime, sqlFamilyTime, "TIME", 0, 0, 18, 3, "13:30"},
    {13, 0, 0, sqlClassTimestamp, sqlFamilyTimestamp, "TIMESTAMP", 0, 6, 29, 10, "2004-01-15"},
    {14, 4, 6, sqlClassInterval, sqlFamilyYearMonth, "INTERVAL YEAR(4)", 4, 0, 5, 3, "12"},
    {15, 2, 6, sqlClassInterval, sqlFamilyYearMonth, "INTERVAL YEAR(2) TO MONTH", 2, 0, 6, 3,
     "1-2"},
    {16, 3, 6, sqlClassInterval, sqlFamilyYearMonth, "INTERVAL MONTH(3)", 3, 0, 4, 2, "12"},
    {17, 9, 6, sqlClassInterval, sqlFamilyDayTime, "INTERVAL DAY(9)", 9, 0, 10, 5, "12"},
    // A fractional precision is kept only by the qualifiers that end in SECOND.
    {18, 2, 6, sqlClassInterval, sqlFamilyDayTime, "INTERVAL DAY(2) TO HOUR", 2, 0, 6, 3, "1 2"},
    {19, 2, 6, sqlClassInterval, sqlFamilyDayTime, "INTERVAL DAY(2) TO MINUTE", 2, 0, 9, 4,
     "1 2:3"},
    {20, 2, 3, sqlClassInterval, sqlFamilyDayTime, "INTERVAL DAY(2) TO SECOND(3)", 2, 3, 16, 6,
     "1 2:3:4.5"},
    {21, 2, 6, sqlClassInterval, sqlFamilyDayTime, "INTERVAL HOUR(2)", 2, 0, 3, 2, "12"},
    {22, 2, 6, sqlClassInterval, sqlFamilyDayTime, "INTERVAL HOUR(2) TO MINUTE", 2, 0, 6, 3, "1:2"},
    {23, 2, 0, sqlClassInterval, sqlFamilyDayTime, "INTERVAL HOUR(2) TO SECOND(0)", 2, 0, 9, 4,
     "1:2:3"},
    {24, 2, 6, sqlClassInterval, sqlFamilyDayTime, "INTERVAL MINUTE(2)", 2, 0, 3, 2, "12"},
    {25, 2, 1, sqlClassInterval, sqlFamilyDayTime, "INTERVAL MINUTE(2) TO SECOND(1)", 2, 1, 8, 3,
     "1:2.5"},
    {26, 2, 6, sqlClassInterval, sqlFamilyDayTime, "INTERVAL SECOND(2,6)", 2, 6, 10, 5, "1.5"},
    {27, -1, 0, sqlClassEnum, sqlFamilyEnumerated, "ENUMERATED(Unresolved)", -1, 0, 0, 4, nullptr},
};

}  // namespace

TEST(ValueFactory, MakesTheDateTimeIntervalAndEnumeratedTypes) {
    valueOwner owner;
    for (const FactoryRow& r : kRows) {
        SCOPED_TRACE(r.typeName);
        sqlValueBase* v = sqlCreateValue(&owner, r.code, r.a, r.b);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(owner.holds(v));
        EXPECT_EQ(v->sqlType(), r.code);
        EXPECT_EQ(v->classCode(), r.classCode);
        EXPECT_EQ(v->family(), r.family);
        EXPECT_EQ(valueTypeName(*v), r.typeName);
        EXPECT_EQ(v->precision(), r.precision);
        EXPECT_EQ(v->scale(), r.scale);
        EXPECT_EQ(v->displayWidth(), r.width);
        EXPECT_EQ(v->storageSize(), r.storage);
        EXPECT_TRUE(v->isNull());
        EXPECT_EQ(v->owner(), &owner);
        if (r.code >= sqlTypeIntervalYear && r.code <= sqlTypeIntervalSecond) {
            EXPECT_EQ(v->qualifier(), r.code - sqlTypeIntervalYear);
        }
        if (r.good != nullptr) {
            EXPECT_EQ(v->setFromText(r.good, static_cast<int32_t>(std::strlen(r.good))), 0);
            EXPECT_FALSE(v->isNull());
            v->setNull();
            EXPECT_TRUE(v->isNull());
        }
        // A clone is a NULL value of the same type, registered too.
        sqlValueBase* c = v->clone();
        EXPECT_TRUE(owner.holds(c));
        EXPECT_EQ(valueTypeName(*c), r.typeName);
        EXPECT_TRUE(c->isNull());
        // A value destroyed before its owner leaves the registry.
        delete c;
        EXPECT_FALSE(owner.holds(c));
    }
    EXPECT_EQ(owner.registered(), 17);
}
