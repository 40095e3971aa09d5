// Intervals: literals of every start field, the text form, type names and
// widths, unit converters and packers, comparison across qualifiers,
// + and - with leading-precision overflow, scaling by an exact number.
#include "sql/sqlIntervalValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sql/sqlIntervalFields.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

constexpr int32_t kDay = sqlTypeIntervalDay;
constexpr int32_t kDayToHour = sqlTypeIntervalDayToHour;
constexpr int32_t kDayToSecond = sqlTypeIntervalDayToSecond;
constexpr int32_t kHour = sqlTypeIntervalHour;
constexpr int32_t kHourToMinute = sqlTypeIntervalHourToMinute;
constexpr int32_t kMinute = sqlTypeIntervalMinute;
constexpr int32_t kSecond = sqlTypeIntervalSecond;
constexpr int32_t kYear = sqlTypeIntervalYear;
constexpr int32_t kYearToMonth = sqlTypeIntervalYearToMonth;
constexpr int32_t kMonth = sqlTypeIntervalMonth;

int32_t len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

// A value of the type set from text (which must read).
sqlValueBase* interval(valueOwner& owner, int32_t type, int32_t a, int32_t b, const char* text) {
    sqlValueBase* v = sqlCreateValue(&owner, type, a, b);
    EXPECT_EQ(v->setFromText(text, len(text)), 0) << text;
    return v;
}

std::string packedText(const fcDecInt& packed, int32_t qualifier, int32_t fraction) {
    char buf[64];
    fcBufOutStream os(buf, sizeof buf);
    sqlIntervalFormat(packed, qualifier, fraction, os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

long long packedOf(const sqlValueBase& v) {
    return v.intervalValue(v.qualifier(), v.scale()).toLongLong();
}

}  // namespace

TEST(SqlIntervalValue, LiteralsOfEveryStartField) {
    struct Case {
        int32_t type, a, b;
        const char* text;
        int32_t round;
        const char* result;  // null: -1
    };
    const Case cases[] = {
        {kYear, 4, 0, "2004", 1, "2004"},
        {kYearToMonth, 2, 0, "2-6", 1, "2-06"},
        {kYearToMonth, 2, 0, "-2-6", 1, "-2-06"},
        {kYearToMonth, 2, 0, "+2-11", 1, "2-11"},
        {kYearToMonth, 2, 0, "  2-6  ", 1, "2-06"},
        {kYearToMonth, 2, 0, "2", 1, nullptr},  // does not reach the month
        {kYearToMonth, 2, 0, "2-12", 1, nullptr},
        {kYearToMonth, 2, 0, "2-6x", 1, nullptr},
        {kYearToMonth, 2, 0, "2-", 1, nullptr},
        {kYearToMonth, 2, 0, "2-006", 1, nullptr},
        {kYearToMonth, 2, 0, "2 6", 1, nullptr},
        {kMonth, 2, 0, "12", 1, "12"},
        {kMonth, 2, 0, "12x", 1, nullptr},
        {kMonth, 2, 0, "123", 1, nullptr},
        {kMonth, 2, 0, "0012", 1, "12"},  // leading zeros are not significant
        {kDay, 2, 0, "123", 1, nullptr},
        {kDay, 3, 0, "123", 1, "123"},
        {kDay, 15, 0, "999999999999999", 1, "999999999999999"},
        {kDay, 15, 0, "1000000000000000", 1, nullptr},  // 16 significant digits
        {kDay, 9, 0, "", 1, nullptr},
        {kDay, 9, 0, "-", 1, nullptr},
        {kDay, 9, 0, "+-1", 1, nullptr},
        {kDay, 9, 0, "- 1", 1, nullptr},
        {kDayToHour, 2, 6, "3 04", 1, "3 04"},
        {kDayToHour, 2, 0, "3", 1, nullptr},
        {kDayToHour, 2, 0, "3 04:00", 1, nullptr},
        {kDayToHour, 2, 0, "3 24", 1, nullptr},
        {kDayToHour, 2, 0, "3  4", 1, nullptr},
        {kDayToHour, 2, 0, "3 004", 1, nullptr},
        {sqlTypeIntervalDayToMinute, 2, 0, "3 4:5", 1, "3 04:05"},
        {kDayToSecond, 2, 2, "1 25:00:00", 1, nullptr},
        {kDayToSecond, 2, 2, "1 2:3:4.567", 1, "1 02:03:04.57"},
        {kDayToSecond, 2, 2, "1 2:3:4.567", 0, "1 02:03:04.56"},
        {kDayToSecond, 2, 6, "3 04:05:06.5", 1, "3 04:05:06.500000"},
        {kDayToSecond, 2, 2, "1 2:60:4", 1, nullptr},
        {kDayToSecond, 2, 2, "1 2:3:60", 1, nullptr},
        {kHour, 2, 0, "7", 1, "7"},
        {kHourToMinute, 3, 0, "100:00", 1, "100:00"},
        {kHourToMinute, 2, 0, "-1:30", 1, "-1:30"},
        {kHourToMinute, 2, 0, "1:30:00", 1, nullptr},
        {sqlTypeIntervalHourToSecond, 2, 6, "1:2:3.1234567", 1, "1:02:03.123456"},
        {kMinute, 2, 0, "59", 1, "59"},
        {sqlTypeIntervalMinuteToSecond, 2, 0, "5:07", 1, "5:07"},
        {sqlTypeIntervalMinuteToSecond, 2, 0, "5:07.9", 1, "5:08"},
        {kSecond, 2, 3, "-1.2345", 1, "-1.235"},
        {kSecond, 2, 3, "-1.2345", 0, "-1.234"},
        {kSecond, 2, 6, "12.", 1, "12.000000"},
        {kSecond, 2, 0, "12.", 1, "12"},
        {kSecond, 2, 6, "12.3x", 1, nullptr},
        {kSecond, 2, 6, "1.2.3", 1, nullptr},
        {kSecond, 2, 6, "1:30", 1, nullptr},
        {kSecond, 2, 2, "99.996", 1, nullptr},  // rounds to 100.00: three digits
        {kSecond, 2, 2, "99.996", 0, "99.99"},
        // A fraction rounded up carries into the seconds and on through
        // every field; a carry past the leading precision is refused.
        {sqlTypeIntervalMinuteToSecond, 2, 1, "1:59.95", 1, "2:00.0"},
        {sqlTypeIntervalMinuteToSecond, 2, 1, "1:59.95", 0, "1:59.9"},
        {sqlTypeIntervalMinuteToSecond, 2, 1, "-1:59.95", 1, "-2:00.0"},
        {sqlTypeIntervalMinuteToSecond, 2, 1, "99:59.95", 1, nullptr},
        {sqlTypeIntervalMinuteToSecond, 3, 1, "99:59.95", 1, "100:00.0"},
        {sqlTypeIntervalMinuteToSecond, 2, 0, "5:59.5", 1, "6:00"},
        {kDayToSecond, 2, 1, "0 23:59:59.95", 1, "1 00:00:00.0"},
        {kDayToSecond, 2, 1, "99 23:59:59.95", 1, nullptr},
        {kDayToSecond, 2, 5, "0 23:59:59.999994", 1, "0 23:59:59.99999"},
        {kDayToSecond, 2, 5, "0 23:59:59.999995", 1, "1 00:00:00.00000"},
        {sqlTypeIntervalHourToSecond, 2, 0, "1:59:59.5", 1, "2:00:00"},
        {kSecond, 2, 1, "59.95", 1, "60.0"},  // one field: no limit of 59
    };
    for (const Case& c : cases) {
        valueOwner owner(c.round);
        sqlValueBase* v = sqlCreateValue(&owner, c.type, c.a, c.b);
        const int32_t r = v->setFromText(c.text, len(c.text));
        EXPECT_EQ(r, c.result != nullptr ? 0 : -1) << sqlTypeNames[c.type] << " '" << c.text << "'";
        if (c.result != nullptr) {
            EXPECT_EQ(valueText(*v), c.result) << c.text;
            EXPECT_FALSE(v->isNull());
        } else {
            EXPECT_TRUE(v->isNull()) << c.text;
        }
    }
}

TEST(SqlIntervalValue, FailedTextLeavesTheValue) {
    valueOwner owner;
    sqlValueBase* v = interval(owner, kYearToMonth, 2, 0, "2-6");
    EXPECT_EQ(v->setFromText("2-12", 4), -1);
    EXPECT_EQ(valueText(*v), "2-06");
    EXPECT_EQ(packedOf(*v), 206);
}

TEST(SqlIntervalValue, TypeNamesWidthsAndSizes) {
    struct Row {
        int32_t qualifier;
        const char* name;
        int32_t width;
        int32_t storage;
        int32_t scale;
    };
    // Every qualifier made with leading precision 2 and fractional precision 6.
    const Row rows[] = {
        {0, "INTERVAL YEAR(2)", 3, 2, 0},
        {1, "INTERVAL YEAR(2) TO MONTH", 6, 3, 0},
        {2, "INTERVAL MONTH(2)", 3, 2, 0},
        {3, "INTERVAL DAY(2)", 3, 2, 0},
        {4, "INTERVAL DAY(2) TO HOUR", 6, 3, 0},
        {5, "INTERVAL DAY(2) TO MINUTE", 9, 4, 0},
        {6, "INTERVAL DAY(2) TO SECOND(6)", 19, 8, 6},
        {7, "INTERVAL HOUR(2)", 3, 2, 0},
        {8, "INTERVAL HOUR(2) TO MINUTE", 6, 3, 0},
        {9, "INTERVAL HOUR(2) TO SECOND(6)", 16, 7, 6},
        {10, "INTERVAL MINUTE(2)", 3, 2, 0},
        {11, "INTERVAL MINUTE(2) TO SECOND(6)", 13, 6, 6},
        {12, "INTERVAL SECOND(2,6)", 10, 5, 6},
    };
    valueOwner owner;
    for (const Row& r : rows) {
        sqlValueBase* v = sqlCreateValue(&owner, sqlTypeIntervalYear + r.qualifier, 2, 6);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(valueTypeName(*v), r.name);
        EXPECT_EQ(v->sqlType(), sqlTypeIntervalYear + r.qualifier);
        EXPECT_EQ(v->qualifier(), r.qualifier);
        EXPECT_EQ(v->precision(), 2);
        EXPECT_EQ(v->scale(), r.scale) << r.name;
        EXPECT_EQ(v->displayWidth(), r.width) << r.name;
        EXPECT_EQ(v->storageSize(), r.storage) << r.name;
        EXPECT_EQ(v->classCode(), sqlClassInterval);
        EXPECT_EQ(v->family(), r.qualifier <= 2 ? sqlFamilyYearMonth : sqlFamilyDayTime);
        EXPECT_EQ(v->leadingField(), sqlIntervalStartField(r.qualifier));
        EXPECT_EQ(v->trailingField(), sqlIntervalEndField(r.qualifier));
        EXPECT_EQ(sqlIntervalValue::qualifierOf(v->leadingField(), v->trailingField()),
                  r.qualifier);
    }
    // Precisions are clamped: leading 2..15, fraction 0..6.
    EXPECT_EQ(valueTypeName(*sqlCreateValue(&owner, kDay, 1, 0)), "INTERVAL DAY(2)");
    EXPECT_EQ(valueTypeName(*sqlCreateValue(&owner, kDayToSecond, 40, 9)),
              "INTERVAL DAY(15) TO SECOND(6)");
    EXPECT_EQ(valueTypeName(*sqlCreateValue(&owner, kSecond, 3, -2)), "INTERVAL SECOND(3,0)");
    EXPECT_EQ(sqlIntervalValue::qualifierOf(99, 0), sqlIntervalSecond);
}

TEST(SqlIntervalFields, ConvertersAndPackers) {
    struct Case {
        long long packed;
        int32_t from, fromFraction;
        int32_t endField, toFraction, round;
        long long units;
    };
    const Case units[] = {
        {304, sqlIntervalDayToHour, 0, sqlFieldHour, 0, 1, 76},
        {50, sqlIntervalHour, 0, sqlFieldDay, 0, 1, 2},
        {-50, sqlIntervalHour, 0, sqlFieldDay, 0, 1, -2},
        {206, sqlIntervalYearToMonth, 0, sqlFieldMonth, 0, 1, 30},
        {206, sqlIntervalYearToMonth, 0, sqlFieldYear, 0, 1, 2},
        {206, sqlIntervalYearToMonth, 0, sqlFieldSecond, 6, 1, 206},  // other family
        {3040506500000, sqlIntervalDayToSecond, 6, sqlFieldSecond, 6, 1, 273906500000},
        {3040506500000, sqlIntervalDayToSecond, 6, sqlFieldSecond, 0, 1, 273907},
        {3040506500000, sqlIntervalDayToSecond, 6, sqlFieldSecond, 0, 0, 273906},
        {-3040506500000, sqlIntervalDayToSecond, 6, sqlFieldSecond, 0, 1, -273907},
        {3040506500000, sqlIntervalDayToSecond, 6, sqlFieldMinute, 0, 1, 4565},
        {1999999, sqlIntervalSecond, 6, sqlFieldSecond, 2, 1, 200},
        {1999999, sqlIntervalSecond, 6, sqlFieldSecond, 2, 0, 199},
        {15, sqlIntervalSecond, 1, sqlFieldSecond, 4, 1, 15000},
        {2, sqlIntervalDay, 0, sqlFieldSecond, 6, 1, 172800000000},
        {130, sqlIntervalMinuteToSecond, 0, sqlFieldHour, 0, 1, 0},
    };
    for (const Case& c : units) {
        fcDecInt v(c.packed);
        ASSERT_EQ(sqlIntervalToUnits(v, c.from, c.fromFraction, c.endField, c.toFraction, c.round),
                  0);
        EXPECT_EQ(v.toLongLong(), c.units) << c.packed << " of " << c.from << " to " << c.endField;
    }

    struct Pack {
        long long count;
        int32_t fraction, qualifier;
        const char* text;
    };
    const Pack packs[] = {
        {76, 0, sqlIntervalDayToHour, "3 04"},
        {-330, 0, sqlIntervalHourToMinute, "-5:30"},
        {150, 0, sqlIntervalHourToMinute, "2:30"},
        {6000, 0, sqlIntervalHourToMinute, "100:00"},
        {30, 0, sqlIntervalYearToMonth, "2-06"},
        {273906500000, 6, sqlIntervalDayToSecond, "3 04:05:06.500000"},
        {-61, 0, sqlIntervalMinuteToSecond, "-1:01"},
        {150, 0, sqlIntervalMinute, "150"},
        {0, 3, sqlIntervalHourToSecond, "0:00:00.000"},
    };
    for (const Pack& p : packs) {
        fcDecInt v(p.count);
        ASSERT_EQ(sqlIntervalPack(v, p.fraction, p.qualifier), 0);
        EXPECT_EQ(packedText(v, p.qualifier, p.fraction), p.text) << p.count;
    }

    // Counts past 36 digits are refused and leave the value alone.
    uint8_t digits[35];
    for (uint8_t& d : digits) d = 9;
    fcDecInt huge(digits, 35, 1);
    fcDecInt copy(huge);
    EXPECT_EQ(sqlIntervalToUnits(huge, sqlIntervalDay, 0, sqlFieldSecond, 6, 1), -1);
    EXPECT_EQ(huge.compare(copy), 0);
    EXPECT_EQ(sqlIntervalPack(huge, 0, sqlIntervalDayToSecond), -1);
    EXPECT_EQ(huge.compare(copy), 0);
}

TEST(SqlIntervalValue, SetIntervalConvertsToOwnQualifier) {
    valueOwner owner;
    sqlValueBase* hm = sqlCreateValue(&owner, kHourToMinute, 2, 0);
    sqlValueBase* h = sqlCreateValue(&owner, kHour, 2, 0);
    EXPECT_EQ(hm->setInterval(fcDecInt(150), sqlIntervalMinute, 0), 0);
    EXPECT_EQ(valueText(*hm), "2:30");
    EXPECT_EQ(h->setInterval(fcDecInt(150), sqlIntervalMinute, 0), 0);
    EXPECT_EQ(valueText(*h), "2");
    // Too many digits for the leading precision: refused, unchanged.
    EXPECT_EQ(h->setInterval(fcDecInt(6000), sqlIntervalMinute, 0), -1);
    EXPECT_EQ(h->setInterval(fcDecInt(100), sqlIntervalHour, 0), -1);
    EXPECT_EQ(valueText(*h), "2");
    // A count of the other family has no meaning for this value.
    EXPECT_EQ(h->setInterval(fcDecInt(5), sqlIntervalMonth, 0), -1);
    EXPECT_EQ(valueText(*h), "2");
    // Read back in another qualifier.
    sqlValueBase* ds = interval(owner, kDayToSecond, 2, 6, "3 04:05:06.5");
    EXPECT_EQ(ds->intervalValue(sqlIntervalHour, 0).toLongLong(), 76);
    EXPECT_EQ(ds->intervalValue(sqlIntervalHourToMinute, 0).toLongLong(), 7605);
    EXPECT_EQ(ds->intervalValue(sqlIntervalSecond, 3).toLongLong(), 273906500);
    EXPECT_EQ(packedOf(*ds), 3040506500000);
}

TEST(SqlIntervalValue, ReadersAndFields) {
    valueOwner owner;
    sqlValueBase* ds = interval(owner, kDayToSecond, 2, 6, "-3 04:05:06.5");
    int64_t i64 = 0;
    int32_t i32 = 0;
    int16_t i16 = 0;
    double d = 0;
    fcDecInt dec;
    // A multi-field interval reads as its packed number.
    ASSERT_EQ(ds->getInt64(i64), 0);
    EXPECT_EQ(i64, -3040507);  // -3040506.5 rounded half away from zero
    ASSERT_EQ(ds->getDouble(d), 0);
    EXPECT_DOUBLE_EQ(d, -3040506.5);
    ASSERT_EQ(ds->getDecimal(dec, 6), 0);
    EXPECT_EQ(dec.toLongLong(), -3040506500000);
    EXPECT_EQ(ds->getInt32(i32), 0);
    EXPECT_EQ(ds->getInt16(i16), -1);
    struct Field {
        int32_t field;
        long long value;
    };
    const Field fields[] = {{sqlFieldDay, -3},          {sqlFieldHour, -4}, {sqlFieldMinute, -5},
                            {sqlFieldSecond, -6500000}, {sqlFieldMonth, 0}, {sqlFieldYear, 0}};
    for (const Field& f : fields) EXPECT_EQ(ds->extractField(f.field).toLongLong(), f.value);

    sqlValueBase* ym = interval(owner, kYearToMonth, 4, 0, "1234-06");
    EXPECT_EQ(ym->extractField(sqlFieldYear).toLongLong(), 1234);
    EXPECT_EQ(ym->extractField(sqlFieldMonth).toLongLong(), 6);
    EXPECT_EQ(ym->extractField(sqlFieldDay).toLongLong(), 0);

    sqlValueBase* days = interval(owner, kDay, 12, 0, "100000");
    ASSERT_EQ(days->getInt16(i16), -1);
    ASSERT_EQ(days->getInt32(i32), 0);
    EXPECT_EQ(i32, 100000);
    sqlValueBase* big = interval(owner, kDay, 15, 0, "999999999999999");
    EXPECT_EQ(big->getInt32(i32), -1);
    ASSERT_EQ(big->getInt64(i64), 0);
    EXPECT_EQ(i64, 999999999999999);

    // The 19-byte packed decimal form.
    EXPECT_EQ(valueHex(*ym), "0" + std::string(30, '0') + "123406C");
    ym->negate();
    EXPECT_EQ(valueHex(*ym), "0" + std::string(30, '0') + "123406D");
    EXPECT_EQ(valueText(*ym), "-1234-06");
    EXPECT_EQ(ym->sign(), -1);
    ym->setNull();
    EXPECT_EQ(ym->negate(), 0);
    EXPECT_TRUE(ym->isNull());
    EXPECT_EQ(ym->sign(), 0);
}

TEST(SqlIntervalValue, CompareAcrossQualifiersAndPrecisions) {
    valueOwner owner;
    struct Case {
        int32_t typeA, a1, a2;
        const char* textA;
        int32_t typeB, b1, b2;
        const char* textB;
        int32_t expected;
    };
    const Case cases[] = {
        {kDay, 2, 0, "1", kHour, 2, 0, "24", 0},
        {kDay, 2, 0, "1", kHour, 2, 0, "25", -1},
        {kHour, 2, 0, "25", kDay, 2, 0, "1", 1},
        {kSecond, 2, 2, "1.50", kSecond, 2, 6, "1.500000", 0},
        {kSecond, 2, 2, "1.50", kSecond, 2, 6, "1.500001", -1},
        {kHourToMinute, 2, 0, "1:30", kMinute, 3, 0, "91", -1},
        {kHourToMinute, 2, 0, "-1:30", kMinute, 3, 0, "-90", 0},
        {kYearToMonth, 2, 0, "1-0", kMonth, 2, 0, "12", 0},
        {kYear, 2, 0, "1", kMonth, 2, 0, "13", -1},
        {kDayToHour, 2, 0, "1 20", kDayToHour, 3, 0, "1 21", -1},
        {kDay, 2, 0, "1", kYear, 2, 0, "1", -1},  // other family
    };
    for (const Case& c : cases) {
        sqlValueBase* a = interval(owner, c.typeA, c.a1, c.a2, c.textA);
        sqlValueBase* b = interval(owner, c.typeB, c.b1, c.b2, c.textB);
        EXPECT_EQ(a->compare(*b), c.expected) << c.textA << " vs " << c.textB;
    }
    sqlValueBase* day = interval(owner, kDay, 2, 0, "1");
    sqlValueBase* year = interval(owner, kYear, 2, 0, "1");
    for (int32_t op = 0; op < 6; ++op) EXPECT_EQ(sqlValueBase::compareOp(*day, *year, op), 0);
}

TEST(SqlIntervalValue, AddAndSubtract) {
    struct Case {
        int32_t resultType, p, f;
        int32_t op;
        int32_t leftType, l1, l2;
        const char* left;
        int32_t rightType, r1, r2;
        const char* right;
        const char* result;  // null: -1
    };
    const Case cases[] = {
        {kDayToHour, 2, 0, sqlOpAdd, kDayToHour, 2, 0, "1 20", kHour, 2, 0, "10", "2 06"},
        {kDayToHour, 2, 0, sqlOpSubtract, kDayToHour, 2, 0, "1 20", kHour, 2, 0, "50", "-0 06"},
        {kDay, 2, 0, sqlOpAdd, kDay, 2, 0, "99", kDay, 2, 0, "1", nullptr},
        {kDay, 3, 0, sqlOpAdd, kDay, 2, 0, "99", kDay, 2, 0, "1", "100"},
        {kYearToMonth, 2, 0, sqlOpAdd, kYearToMonth, 2, 0, "1-11", kMonth, 2, 0, "1", "2-00"},
        // Each operand is first brought to the result's fraction (rounded).
        {kSecond, 2, 1, sqlOpAdd, kSecond, 2, 2, "1.25", kSecond, 2, 2, "1.25", "2.6"},
        {kSecond, 2, 0, sqlOpSubtract, kSecond, 2, 3, "0.5", kSecond, 2, 3, "2.0", "-1"},
        {kDay, 2, 0, sqlOpAdd, kDay, 2, 0, "1", kYear, 2, 0, "1", nullptr},
        {kYear, 2, 0, sqlOpAdd, kDay, 2, 0, "1", kDay, 2, 0, "1", nullptr},
    };
    for (const Case& c : cases) {
        valueOwner owner;
        sqlValueBase* result = sqlCreateValue(&owner, c.resultType, c.p, c.f);
        sqlValueBase* left = interval(owner, c.leftType, c.l1, c.l2, c.left);
        sqlValueBase* right = interval(owner, c.rightType, c.r1, c.r2, c.right);
        const int32_t r = result->arithmetic(c.op, *left, *right);
        EXPECT_EQ(r, c.result != nullptr ? 0 : -1) << c.left << " op " << c.right;
        if (c.result != nullptr) {
            EXPECT_EQ(valueText(*result), c.result) << c.left;
        }
        EXPECT_EQ(result->isNull(), c.result == nullptr) << c.left;
    }
}

TEST(SqlIntervalValue, ScaledByAnExactNumber) {
    struct Case {
        int32_t type, p, f;
        const char* interval;
        int32_t op;
        int32_t numberType, n1, n2;
        const char* number;
        int32_t expected;
        const char* result;  // null: the result stays NULL
    };
    const Case cases[] = {
        {kDay, 15, 0, "2", sqlOpMultiply, sqlTypeInteger, 0, 0, "3", 0, "6"},
        {kDay, 15, 0, "7", sqlOpDivide, sqlTypeInteger, 0, 0, "2", 0, "3"},
        {kDay, 15, 0, "-7", sqlOpDivide, sqlTypeInteger, 0, 0, "2", 0, "-3"},
        {kDay, 15, 0, "7", sqlOpDivide, sqlTypeSmallInt, 0, 0, "-2", 0, "-3"},
        {kHourToMinute, 15, 0, "1:30", sqlOpDivide, sqlTypeInteger, 0, 0, "4", 0, "0:22"},
        {kSecond, 15, 3, "1.5", sqlOpMultiply, sqlTypeLargeInt, 0, 0, "3", 0, "4.500"},
        {kDay, 15, 0, "7", sqlOpDivide, sqlTypeInteger, 0, 0, "0", 1, nullptr},
        {kDay, 15, 0, "7", sqlOpMultiply, sqlTypeDecimal, 10, 0, "5", 0, "35"},
        {kDay, 15, 0, "7", sqlOpMultiply, sqlTypeDecimal, 10, 2, "5", -1, nullptr},
        {kDay, 15, 0, "7", sqlOpMultiply, sqlTypeDouble, 0, 0, "5", -1, nullptr},
        {kDay, 15, 0, "7", sqlOpRemainder, sqlTypeInteger, 0, 0, "5", -1, nullptr},
        {kDay, 2, 0, "50", sqlOpMultiply, sqlTypeInteger, 0, 0, "3", -1, nullptr},
        {kDay, 15, 0, "999999999999999", sqlOpMultiply, sqlTypeLargeInt, 0, 0, "1000000", -1,
         nullptr},
    };
    for (const Case& c : cases) {
        valueOwner owner;
        sqlValueBase* result = sqlCreateValue(&owner, c.type, c.p, c.f);
        sqlValueBase* left = interval(owner, c.type, c.p, c.f, c.interval);
        sqlValueBase* n = sqlCreateValue(&owner, c.numberType, c.n1, c.n2);
        ASSERT_EQ(n->setFromText(c.number, len(c.number)), 0) << c.number;
        EXPECT_EQ(result->arithmetic(c.op, *left, *n), c.expected)
            << c.interval << " by " << c.number;
        if (c.result != nullptr) {
            EXPECT_EQ(valueText(*result), c.result) << c.interval << " by " << c.number;
        }
        EXPECT_EQ(result->isNull(), c.result == nullptr);
    }
}

TEST(SqlIntervalValue, ConversionsAndCombination) {
    valueOwner owner;
    sqlValueBase* dh = sqlCreateValue(&owner, kDayToHour, 2, 0);
    sqlValueBase* day = sqlCreateValue(&owner, kDay, 2, 0);
    sqlValueBase* sec = sqlCreateValue(&owner, kSecond, 2, 2);
    sqlValueBase* hours = interval(owner, kHour, 2, 0, "50");
    sqlValueBase* months = interval(owner, kMonth, 2, 0, "5");
    sqlValueBase* integer = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* dec = sqlCreateValue(&owner, sqlTypeDecimal, 6, 3);
    sqlValueBase* text = sqlCreateValue(&owner, sqlTypeVarchar, 20, 0);
    sqlValueBase* date = sqlCreateValue(&owner, sqlTypeDate, 0, 0);
    ASSERT_EQ(integer->setInteger(5), 0);
    ASSERT_EQ(dec->setFromText("1.257", 5), 0);
    ASSERT_EQ(text->setFromText(" 12 ", 4), 0);
    ASSERT_EQ(date->setFromText("2004-01-15", 10), 0);

    EXPECT_TRUE(dh->isAssignableFrom(*hours));
    EXPECT_FALSE(dh->isAssignableFrom(*months));
    EXPECT_FALSE(dh->isAssignableFrom(*integer));  // numbers only for one field
    EXPECT_TRUE(day->isAssignableFrom(*integer));
    EXPECT_TRUE(day->isAssignableFrom(*text));
    EXPECT_FALSE(day->isAssignableFrom(*date));

    EXPECT_EQ(dh->assignFrom(*hours), 0);
    EXPECT_EQ(valueText(*dh), "2 02");
    EXPECT_EQ(dh->assignFrom(*months), -1);
    EXPECT_EQ(dh->assignFrom(*integer), -1);
    EXPECT_EQ(valueText(*dh), "2 02");
    EXPECT_EQ(day->assignFrom(*integer), 0);
    EXPECT_EQ(valueText(*day), "5");
    EXPECT_EQ(sec->assignFrom(*dec), 0);
    EXPECT_EQ(valueText(*sec), "1.26");
    EXPECT_EQ(day->assignFrom(*text), 0);
    EXPECT_EQ(valueText(*day), "12");
    EXPECT_EQ(day->assignFrom(*date), -1);

    // The common type: coarser start, finer end, larger precisions.
    sqlValueBase* hm = sqlCreateValue(&owner, kHourToMinute, 5, 0);
    sqlValueBase* s3 = sqlCreateValue(&owner, kSecond, 2, 3);
    sqlValueBase* m4 = sqlCreateValue(&owner, kMinute, 4, 0);
    sqlValueBase* c1 = day->combineType(*hm);
    sqlValueBase* c2 = s3->combineType(*m4);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(valueTypeName(*c1), "INTERVAL DAY(5) TO MINUTE");
    EXPECT_EQ(valueTypeName(*c2), "INTERVAL MINUTE(4) TO SECOND(3)");
    EXPECT_TRUE(c1->isNull());
    EXPECT_EQ(day->combineType(*months), nullptr);
    EXPECT_EQ(day->combineType(*integer), nullptr);
    sqlValueBase* copy = s3->clone();
    EXPECT_EQ(valueTypeName(*copy), "INTERVAL SECOND(2,3)");
}

TEST(SqlIntervalValue, NumbersFromIntervals) {
    valueOwner owner;
    struct Case {
        int32_t type, a, b;
        int32_t intervalType, p, f;
        const char* interval;
        const char* number;  // null: -1
    };
    const Case cases[] = {
        {sqlTypeInteger, 0, 0, kDay, 9, 0, "-30", "-30"},
        {sqlTypeSmallInt, 0, 0, kDay, 9, 0, "40000", nullptr},
        {sqlTypeLargeInt, 0, 0, kDay, 15, 0, "999999999999999", "999999999999999"},
        {sqlTypeInteger, 0, 0, kSecond, 2, 3, "1.5", "2"},  // rounded by the round flag
        {sqlTypeDecimal, 6, 3, kSecond, 2, 3, "1.5", "1.500"},
        {sqlTypeDouble, 0, 0, kSecond, 2, 3, "-1.25", "-1.25000000000000E+000"},
        // A multi-field interval reads as its packed number.
        {sqlTypeInteger, 0, 0, kDayToHour, 2, 0, "3 04", "304"},
    };
    for (const Case& c : cases) {
        sqlValueBase* iv = interval(owner, c.intervalType, c.p, c.f, c.interval);
        sqlValueBase* n = sqlCreateValue(&owner, c.type, c.a, c.b);
        EXPECT_TRUE(n->isAssignableFrom(*iv));
        EXPECT_EQ(n->assignFrom(*iv), c.number != nullptr ? 0 : -1) << c.interval;
        if (c.number != nullptr) {
            EXPECT_EQ(valueText(*n), c.number) << c.interval;
        }
    }
}
