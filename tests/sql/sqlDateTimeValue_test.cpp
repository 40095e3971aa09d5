// DATE, TIME and TIMESTAMP values: text in and out by style, conversions,
// arithmetic with intervals and differences (agreeing with Python's
// datetime), and a property test over random dates against the C
// library's calendar.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "foundation/fcDate.h"
#include "foundation/fcDecInt.h"
#include "foundation/fcTimestamp.h"
#include "sql/sqlTimestampValue.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

int32_t len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

sqlValueBase* make(valueOwner& owner, int32_t type, const char* text, int32_t a = 0,
                   int32_t b = 0) {
    sqlValueBase* v = sqlCreateValue(&owner, type, a, b);
    if (text != nullptr) {
        EXPECT_EQ(v->setFromText(text, len(text)), 0) << text;
    }
    return v;
}

std::string styled(const sqlValueBase& v, int32_t style) {
    char buf[64];
    fcBufOutStream os(buf, sizeof buf);
    v.appendStyled(os, style);
    return std::string(buf, static_cast<size_t>(os.position()));
}

// The ISO text with microseconds of a TIME (its own text drops them).
std::string fullTime(const fcTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06d", t.hour(), t.minute(), t.second(),
                  t.microsecond());
    return buf;
}

}  // namespace

TEST(SqlDateTimeValue, TextInAndOut) {
    struct Case {
        int32_t type;
        const char* text;
        const char* iso;  // null: -1
    };
    const Case cases[] = {
        {sqlTypeDate, "2004-1-5", "2004-01-05"},
        {sqlTypeDate, " 1/5/2004 ", "2004-01-05"},
        {sqlTypeDate, "5.1.2004", "2004-01-05"},
        {sqlTypeDate, "04-01-05", "2004-01-05"},
        {sqlTypeDate, "50-01-01", "2050-01-01"},
        {sqlTypeDate, "51-01-01", "1951-01-01"},
        {sqlTypeDate, "2004-02-30", nullptr},
        {sqlTypeDate, "2004/01/05", nullptr},
        {sqlTypeDate, "2004-01-05x", nullptr},
        {sqlTypeDate, "004-01-05", nullptr},
        {sqlTypeDate, "", nullptr},
        {sqlTypeDate, "   ", nullptr},
        {sqlTypeDate, "2004-01-15 10:00", nullptr},  // a date text only
        {sqlTypeTime, "24:00:00", "00:00:00"},
        {sqlTypeTime, "24:00:01", nullptr},
        {sqlTypeTime, "7:5", "07:05:00"},
        {sqlTypeTime, "12:30:45.1234567", "12:30:45"},
        {sqlTypeTime, "12:30:45.", nullptr},
        {sqlTypeTime, "12:30:45+01", "12:30:45"},
        {sqlTypeTime, "12:30:45.5-", nullptr},
        {sqlTypeTime, "12:30:45.1234567890", nullptr},  // 19 bytes
        {sqlTypeTime, "12:30:456", nullptr},
        {sqlTypeTime, "1:30 pm", "13:30:00"},
        {sqlTypeTime, "12 AM", "00:00:00"},
        {sqlTypeTime, "0:30 PM", nullptr},
        {sqlTypeTime, "13:00 PM", nullptr},
        {sqlTypeTime, "10:30 A", "10:30:00"},
        {sqlTypeTime, " 00:00:00 AM ", "00:00:00"},
        {sqlTypeTimestamp, "2004-01-15", "2004-01-15 00:00:00.000000"},
        {sqlTypeTimestamp, "2004-01-15 ", "2004-01-15 00:00:00.000000"},
        {sqlTypeTimestamp, "2004-01-15 13:30", "2004-01-15 13:30:00.000000"},
        {sqlTypeTimestamp, "2004-01-15-13.30.45.123456", "2004-01-15 13:30:45.123456"},
        {sqlTypeTimestamp, "01/15/2004 01:30 PM", "2004-01-15 13:30:00.000000"},
        {sqlTypeTimestamp, "2004-01-15 13:30:45 +0100", "2004-01-15 13:30:45.000000"},
        {sqlTypeTimestamp, "2004-01-15T10:00", nullptr},
        {sqlTypeTimestamp, "2004-01-15 13:30:45.5-", nullptr},
        // The USA text with a fraction is written but not read back.
        {sqlTypeTimestamp, "01/15/2004 01:30:45.000000 PM", nullptr},
    };
    valueOwner owner;
    for (const Case& c : cases) {
        sqlValueBase* v = sqlCreateValue(&owner, c.type, 0, 0);
        EXPECT_EQ(v->setFromText(c.text, len(c.text)), c.iso != nullptr ? 0 : -1)
            << sqlTypeNames[c.type] << " '" << c.text << "'";
        if (c.iso != nullptr) {
            EXPECT_EQ(valueText(*v), c.iso) << c.text;
        } else {
            EXPECT_TRUE(v->isNull()) << c.text;
        }
    }
    // A TIME keeps the microseconds its text does not show; a failed text
    // leaves the value as it was.
    sqlValueBase* t = make(owner, sqlTypeTime, "12:30:45.1234567");
    EXPECT_EQ(t->timeValue().microsecond(), 123456);
    EXPECT_EQ(t->setFromText("25:00", 5), -1);
    EXPECT_EQ(fullTime(t->timeValue()), "12:30:45.123456");
    EXPECT_FALSE(t->isNull());
}

TEST(SqlDateTimeValue, StylesDescriptionsAndHex) {
    valueOwner owner;
    sqlValueBase* d = make(owner, sqlTypeDate, "2004-01-15");
    sqlValueBase* t = make(owner, sqlTypeTime, "00:15:00");
    sqlValueBase* ts = make(owner, sqlTypeTimestamp, "2004-01-15-13.30.45.123456");
    const char* dates[5] = {"2004-01-15", "01/15/2004", "15.01.2004", "2004-01-15", "2004-01-15"};
    const char* times[5] = {"00:15:00", "00:15:00 AM", "00.15.00", "00:15:00", "00:15:00"};
    const char* stamps[5] = {"2004-01-15 13:30:45.123456", "01/15/2004 01:30:45.123456 PM",
                             "15.01.2004 13.30.45.123456", "2004-01-15 13:30:45.123456",
                             "2004-01-15 13:30:45.123456"};
    for (int32_t style = 0; style < 5; ++style) {
        owner.setStyle(style);
        EXPECT_EQ(valueText(*d), dates[style]);
        EXPECT_EQ(valueText(*t), times[style]);
        EXPECT_EQ(valueText(*ts), stamps[style]);
        owner.setStyle(sqlStyleIso);
        EXPECT_EQ(styled(*d, style), dates[style]);
        EXPECT_EQ(styled(*t, style), times[style]);
        EXPECT_EQ(styled(*ts, style), stamps[style]);
    }
    EXPECT_EQ(styled(*ts, sqlStyleUsa).size(), static_cast<size_t>(ts->displayWidth()));

    struct Desc {
        const sqlValueBase* v;
        const char* name;
        int32_t type, scale, width, storage, leading, trailing;
        uint8_t classCode;
        uint32_t family;
        const char* hex;
    };
    const Desc descs[] = {
        {d, "DATE", 11, 0, 10, 4, sqlFieldYear, sqlFieldDay, sqlClassDate, sqlFamilyDate,
         "1404010F"},
        {t, "TIME", 12, 0, 18, 3, sqlFieldHour, sqlFieldSecond, sqlClassTime, sqlFamilyTime,
         "000F00"},
        {ts, "TIMESTAMP", 13, 6, 29, 10, sqlFieldYear, sqlFieldSecond, sqlClassTimestamp,
         sqlFamilyTimestamp, "1404010F0D1E2D0C2238"},
    };
    for (const Desc& x : descs) {
        EXPECT_EQ(valueTypeName(*x.v), x.name);
        EXPECT_EQ(x.v->sqlType(), x.type);
        EXPECT_EQ(x.v->precision(), 0);
        EXPECT_EQ(x.v->scale(), x.scale);
        EXPECT_EQ(x.v->displayWidth(), x.width);
        EXPECT_EQ(x.v->storageSize(), x.storage);
        EXPECT_EQ(x.v->leadingField(), x.leading);
        EXPECT_EQ(x.v->trailingField(), x.trailing);
        EXPECT_EQ(x.v->classCode(), x.classCode);
        EXPECT_EQ(x.v->family(), x.family);
        EXPECT_EQ(valueHex(*x.v), x.hex);
    }

    // setNull goes back to the minimum.
    ts->setNull();
    EXPECT_TRUE(ts->isNull());
    EXPECT_EQ(valueText(*ts), "0001-01-01 00:00:00.000000");
    EXPECT_EQ(ts->setFromText("2004-01-15", 10), 0);
    EXPECT_FALSE(ts->isNull());
}

TEST(SqlDateTimeValue, ClampedCalendarValuesAreRefused) {
    valueOwner owner;
    sqlValueBase* d = make(owner, sqlTypeDate, "2004-01-15");
    sqlValueBase* t = make(owner, sqlTypeTime, "10:00");
    sqlValueBase* ts = make(owner, sqlTypeTimestamp, "2004-01-15");
    EXPECT_EQ(d->setDate(fcDate(2004, 2, 30)), -1);
    EXPECT_EQ(t->setTime(fcTime(24, 0, 0, 0)), -1);
    // Built in place: a copy of a calendar value drops its clamp flag.
    fcTimestamp badDate;
    badDate.date().set(2004, 13, 1);
    fcTimestamp badTime;
    badTime.time().set(0, 60, 0, 0);
    EXPECT_EQ(ts->setTimestamp(badDate), -1);
    EXPECT_EQ(ts->setTimestamp(badTime), -1);
    fcDate end(9999, 12, 31);
    end.addDays(1);  // saturates with the clamp flag
    EXPECT_EQ(d->setDate(end), -1);
    EXPECT_EQ(valueText(*d), "2004-01-15");
    EXPECT_EQ(valueText(*t), "10:00:00");
    EXPECT_EQ(valueText(*ts), "2004-01-15 00:00:00.000000");
}

TEST(SqlDateTimeValue, Conversions) {
    valueOwner owner;
    owner.setNow(fcDate(2004, 1, 15), fcTime(8, 0, 0, 0));
    sqlValueBase* date = sqlCreateValue(&owner, sqlTypeDate, 0, 0);
    sqlValueBase* time = sqlCreateValue(&owner, sqlTypeTime, 0, 0);
    sqlValueBase* stamp = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    sqlValueBase* integer = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* large = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
    sqlValueBase* dec = make(owner, sqlTypeDecimal, "10.7", 5, 1);
    sqlValueBase* srcDate = make(owner, sqlTypeDate, "2004-01-15");
    sqlValueBase* srcTime = make(owner, sqlTypeTime, "13:30:45.25");
    sqlValueBase* srcStamp = make(owner, sqlTypeTimestamp, "2003-12-31-23.59.58.5");
    sqlValueBase* text = make(owner, sqlTypeVarchar, " 15.01.2004 ", 20);
    sqlValueBase* days = make(owner, sqlTypeIntervalDay, "3", 2);

    // DATE from a number n: 0001-01-01 plus n days.
    struct Number {
        long long n;
        const char* date;  // null: -1
    };
    const Number numbers[] = {{0, nullptr},           {1, "0001-01-02"},       {-5, nullptr},
                              {731594, "2004-01-15"}, {3652058, "9999-12-31"}, {3652059, nullptr},
                              {1LL << 40, nullptr}};
    for (const Number& c : numbers) {
        date->setNull();
        ASSERT_EQ(large->setLargeInt(c.n), 0);
        EXPECT_EQ(date->assignFrom(*large), c.date != nullptr ? 0 : -1) << c.n;
        if (c.date != nullptr) {
            EXPECT_EQ(valueText(*date), c.date);
        }
    }
    ASSERT_EQ(integer->setInteger(1), 0);
    EXPECT_EQ(date->assignFrom(*integer), 0);
    EXPECT_EQ(valueText(*date), "0001-01-02");
    EXPECT_EQ(date->assignFrom(*dec), 0);  // 10.7 reads as 11
    EXPECT_EQ(valueText(*date), "0001-01-12");

    struct Assign {
        sqlValueBase* target;
        sqlValueBase* source;
        int32_t assignable;
        const char* text;  // null: -1
    };
    const Assign cases[] = {
        {date, srcDate, 1, "2004-01-15"},
        {date, srcStamp, 1, "2003-12-31"},
        {date, text, 1, "2004-01-15"},
        {date, srcTime, 0, nullptr},
        {date, days, 0, nullptr},
        {time, srcTime, 1, "13:30:45"},
        {time, srcStamp, 1, "23:59:58"},
        {time, srcDate, 0, nullptr},
        {time, integer, 0, nullptr},
        {stamp, srcStamp, 1, "2003-12-31 23:59:58.500000"},
        {stamp, srcDate, 1, "2004-01-15 00:00:00.000000"},
        // A time of day goes on the statement's evaluation date.
        {stamp, srcTime, 1, "2004-01-15 13:30:45.250000"},
        {stamp, text, 1, "2004-01-15 00:00:00.000000"},
        {stamp, integer, 0, nullptr},
    };
    for (const Assign& c : cases) {
        c.target->setNull();
        EXPECT_EQ(c.target->isAssignableFrom(*c.source), c.assignable)
            << valueTypeName(*c.target) << " from " << valueTypeName(*c.source);
        EXPECT_EQ(c.target->assignFrom(*c.source), c.text != nullptr ? 0 : -1)
            << valueTypeName(*c.target) << " from " << valueTypeName(*c.source);
        if (c.text != nullptr) {
            EXPECT_EQ(valueText(*c.target), c.text);
        }
    }

    // Microseconds travel with the time.
    ASSERT_EQ(time->assignFrom(*srcTime), 0);
    EXPECT_EQ(fullTime(time->timeValue()), "13:30:45.250000");
    ASSERT_EQ(time->assignFrom(*srcStamp), 0);
    EXPECT_EQ(fullTime(time->timeValue()), "23:59:58.500000");

    // Characters from every new type, in the statement's style.
    struct Chars {
        int32_t type, length;
        sqlValueBase* source;
        int32_t style;
        int32_t result;
        const char* text;
    };
    const Chars chars[] = {
        {sqlTypeChar, 10, srcDate, sqlStyleIso, 0, "2004-01-15"},
        {sqlTypeChar, 9, srcDate, sqlStyleIso, 1, "2004-01-1"},
        {sqlTypeChar, 12, srcDate, sqlStyleEur, 0, "15.01.2004  "},
        {sqlTypeVarchar, 20, srcTime, sqlStyleUsa, 0, "01:30:45 PM"},
        {sqlTypeVarchar, 40, srcStamp, sqlStyleIso, 0, "2003-12-31 23:59:58.500000"},
        {sqlTypeVarchar, 29, srcStamp, sqlStyleUsa, 0, "12/31/2003 11:59:58.500000 PM"},
        {sqlTypeVarchar, 10, days, sqlStyleIso, 0, "3"},
    };
    for (const Chars& c : chars) {
        owner.setStyle(c.style);
        sqlValueBase* v = sqlCreateValue(&owner, c.type, c.length, 0);
        EXPECT_TRUE(v->isAssignableFrom(*c.source));
        EXPECT_EQ(v->assignFrom(*c.source), c.result) << c.text;
        EXPECT_EQ(valueText(*v), c.text);
    }
    owner.setStyle(sqlStyleIso);

    // Combination and comparison stay within one class.
    EXPECT_EQ(srcDate->combineType(*srcStamp), nullptr);
    sqlValueBase* c = srcStamp->combineType(*stamp);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sqlType(), sqlTypeTimestamp);
    EXPECT_TRUE(c->isNull());
    EXPECT_EQ(srcDate->compare(*srcStamp), -1);
    EXPECT_EQ(sqlValueBase::compareOp(*srcDate, *srcStamp, sqlCmpEqual), sqlTruthUnknown);
}

TEST(SqlDateTimeValue, Comparison) {
    valueOwner owner;
    struct Case {
        int32_t type;
        const char* a;
        const char* b;
        int32_t expected;
    };
    const Case cases[] = {
        {sqlTypeDate, "2004-01-15", "2004-01-15", 0},
        {sqlTypeDate, "2004-01-15", "2004-02-01", -1},
        {sqlTypeDate, "2005-01-01", "2004-12-31", 1},
        {sqlTypeTime, "12:00:00.000001", "12:00:00", 1},
        {sqlTypeTime, "11:59:59", "12:00", -1},
        {sqlTypeTimestamp, "2004-01-15 00:00:00.000001", "2004-01-15", 1},
        {sqlTypeTimestamp, "2004-01-14 23:59:59.999999", "2004-01-15", -1},
    };
    for (const Case& c : cases) {
        sqlValueBase* a = make(owner, c.type, c.a);
        sqlValueBase* b = make(owner, c.type, c.b);
        EXPECT_EQ(a->compare(*b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(SqlDateTimeValue, ArithmeticWithIntervals) {
    struct Case {
        int32_t type;
        const char* operand;
        int32_t op;
        int32_t intervalType, p, f;
        const char* interval;
        const char* result;  // null: -1
    };
    const Case cases[] = {
        {sqlTypeDate, "2004-01-31", sqlOpAdd, sqlTypeIntervalMonth, 2, 0, "1", "2004-02-29"},
        {sqlTypeDate, "2004-01-31", sqlOpAdd, sqlTypeIntervalYearToMonth, 2, 0, "1-1",
         "2005-02-28"},
        {sqlTypeDate, "2004-03-31", sqlOpSubtract, sqlTypeIntervalMonth, 2, 0, "1", "2004-02-29"},
        {sqlTypeDate, "9999-12-31", sqlOpAdd, sqlTypeIntervalDay, 2, 0, "1", nullptr},
        {sqlTypeDate, "0001-01-01", sqlOpSubtract, sqlTypeIntervalDay, 2, 0, "1", nullptr},
        {sqlTypeDate, "0001-01-01", sqlOpSubtract, sqlTypeIntervalMonth, 2, 0, "1", nullptr},
        {sqlTypeDate, "2004-03-01", sqlOpSubtract, sqlTypeIntervalHour, 2, 0, "36", "2004-02-29"},
        {sqlTypeDate, "2004-01-15", sqlOpAdd, sqlTypeIntervalDay, 9, 0, "999999999", nullptr},
        {sqlTypeDate, "2004-01-15", sqlOpAdd, sqlTypeIntervalDay, 15, 0, "4294967296", nullptr},
        {sqlTypeDate, "2004-01-15", sqlOpSubtract, sqlTypeIntervalYear, 15, 0, "999999999999999",
         nullptr},
        {sqlTypeTime, "23:30:00", sqlOpAdd, sqlTypeIntervalHour, 2, 0, "2", "01:30:00"},
        {sqlTypeTime, "00:30:00", sqlOpSubtract, sqlTypeIntervalHour, 2, 0, "1", "23:30:00"},
        {sqlTypeTime, "10:00:00", sqlOpAdd, sqlTypeIntervalDay, 2, 0, "1", "10:00:00"},
        {sqlTypeTime, "10:00:00", sqlOpAdd, sqlTypeIntervalSecond, 2, 6, "0.6", "10:00:01"},
        {sqlTypeTime, "10:00:00", sqlOpAdd, sqlTypeIntervalYear, 2, 0, "1", nullptr},
        // Far beyond 64 bits of seconds: only the remainder within a day counts.
        {sqlTypeTime, "10:00:00", sqlOpAdd, sqlTypeIntervalDayToSecond, 15, 0,
         "999999999999999 01:00:00", "11:00:00"},
        {sqlTypeTime, "10:00:00", sqlOpSubtract, sqlTypeIntervalDayToHour, 15, 0,
         "106751991167301 01", "09:00:00"},
        {sqlTypeTimestamp, "2004-01-01", sqlOpSubtract, sqlTypeIntervalSecond, 2, 6, "1.5",
         "2003-12-31 23:59:58.500000"},
        {sqlTypeTimestamp, "2004-01-31 10:00", sqlOpAdd, sqlTypeIntervalMonth, 2, 0, "1",
         "2004-02-29 10:00:00.000000"},
        {sqlTypeTimestamp, "2004-01-15-13.30.45.5", sqlOpAdd, sqlTypeIntervalDayToSecond, 2, 6,
         "1 12:00:00.6", "2004-01-17 01:30:46.100000"},
        {sqlTypeTimestamp, "2004-01-15", sqlOpAdd, sqlTypeIntervalDay, 9, 0, "999999999", nullptr},
        // 213503982 days of microseconds wrap a 64-bit count to about -8 hours.
        {sqlTypeTimestamp, "2004-01-15", sqlOpAdd, sqlTypeIntervalDay, 9, 0, "213503982", nullptr},
        {sqlTypeTimestamp, "2004-01-15", sqlOpSubtract, sqlTypeIntervalDay, 9, 0, "213503982",
         nullptr},
        {sqlTypeTimestamp, "2004-01-15", sqlOpAdd, sqlTypeIntervalDay, 15, 0, "4294967296",
         nullptr},
        {sqlTypeTimestamp, "9999-12-31 23:59:59", sqlOpAdd, sqlTypeIntervalSecond, 2, 0, "1",
         nullptr},
        {sqlTypeTimestamp, "0001-01-01", sqlOpSubtract, sqlTypeIntervalSecond, 2, 6, "0.000001",
         nullptr},
        {sqlTypeTimestamp, "9999-12-31 00:00", sqlOpAdd, sqlTypeIntervalHour, 5, 0, "23",
         "9999-12-31 23:00:00.000000"},
        {sqlTypeTimestamp, "2004-02-29 12:00", sqlOpSubtract, sqlTypeIntervalYearToMonth, 2, 0,
         "1-0", "2003-02-28 12:00:00.000000"},
        {sqlTypeTimestamp, "2004-01-15", sqlOpMultiply, sqlTypeIntervalDay, 2, 0, "1", nullptr},
    };
    for (const Case& c : cases) {
        valueOwner owner;
        sqlValueBase* operand = make(owner, c.type, c.operand);
        sqlValueBase* iv = make(owner, c.intervalType, c.interval, c.p, c.f);
        sqlValueBase* result = sqlCreateValue(&owner, c.type, 0, 0);
        EXPECT_EQ(result->arithmetic(c.op, *operand, *iv), c.result != nullptr ? 0 : -1)
            << c.operand << (c.op == sqlOpAdd ? " + " : " - ") << c.interval;
        if (c.result != nullptr) {
            EXPECT_EQ(valueText(*result), c.result) << c.operand;
        }
        EXPECT_EQ(result->isNull(), c.result == nullptr) << c.operand;
    }
    // The operand must be of the result's class.
    valueOwner owner;
    sqlValueBase* date = make(owner, sqlTypeDate, "2004-01-15");
    sqlValueBase* day = make(owner, sqlTypeIntervalDay, "1", 2);
    sqlValueBase* stamp = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    EXPECT_EQ(stamp->arithmetic(sqlOpAdd, *date, *day), -1);
    EXPECT_EQ(date->arithmetic(sqlOpAdd, *date, *date), -1);
}

TEST(SqlDateTimeValue, Differences) {
    struct Case {
        int32_t type;
        const char* a;
        const char* b;
        int32_t resultType, p, f;
        const char* result;  // null: -1
    };
    const Case cases[] = {
        {sqlTypeDate, "2004-03-01", "2004-01-31", sqlTypeIntervalMonth, 2, 0, "2"},
        {sqlTypeDate, "2004-03-01", "2004-01-31", sqlTypeIntervalDay, 2, 0, "30"},
        {sqlTypeDate, "2004-01-31", "2004-03-01", sqlTypeIntervalYearToMonth, 2, 0, "-0-02"},
        {sqlTypeDate, "9999-12-31", "0001-01-01", sqlTypeIntervalDay, 7, 0, "3652058"},
        {sqlTypeDate, "9999-12-31", "0001-01-01", sqlTypeIntervalDay, 2, 0, nullptr},
        {sqlTypeDate, "2004-03-01", "2004-01-31", sqlTypeIntervalDayToHour, 3, 0, "30 00"},
        {sqlTypeTime, "13:30:45.9", "12:00:00", sqlTypeIntervalHourToSecond, 2, 6,
         "1:30:45.000000"},
        {sqlTypeTime, "12:00:00", "13:30:45.9", sqlTypeIntervalMinute, 3, 0, "-90"},
        {sqlTypeTime, "12:00:00", "11:00:00", sqlTypeIntervalMonth, 2, 0, nullptr},
        {sqlTypeTimestamp, "2004-01-15 13:30:45.5", "2004-01-14 13:30:45.75",
         sqlTypeIntervalDayToSecond, 9, 6, "0 23:59:59.750000"},
        {sqlTypeTimestamp, "2004-01-15 13:30:45.5", "2004-01-14 13:30:45.75", sqlTypeIntervalMonth,
         2, 0, "0"},
        {sqlTypeTimestamp, "9999-12-31 23:59:59.999999", "0001-01-01", sqlTypeIntervalSecond, 15, 6,
         "315537897599.999999"},
        {sqlTypeTimestamp, "2004-03-01", "2004-01-31 23:00", sqlTypeIntervalYearToMonth, 2, 0,
         "0-02"},
    };
    for (const Case& c : cases) {
        valueOwner owner;
        sqlValueBase* a = make(owner, c.type, c.a);
        sqlValueBase* b = make(owner, c.type, c.b);
        sqlValueBase* result = sqlCreateValue(&owner, c.resultType, c.p, c.f);
        EXPECT_EQ(a->difference(*b, *result), c.result != nullptr ? 0 : -1) << c.a << " - " << c.b;
        if (c.result != nullptr) {
            EXPECT_EQ(valueText(*result), c.result) << c.a << " - " << c.b;
        }
    }
    valueOwner owner;
    sqlValueBase* date = make(owner, sqlTypeDate, "2004-01-15");
    sqlValueBase* stamp = make(owner, sqlTypeTimestamp, "2004-01-15");
    sqlValueBase* day = sqlCreateValue(&owner, sqlTypeIntervalDay, 9, 0);
    sqlValueBase* integer = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    EXPECT_EQ(date->difference(*stamp, *day), -1);
    EXPECT_EQ(date->difference(*date, *integer), -1);
}

TEST(SqlDateTimeValue, ExtractFields) {
    valueOwner owner;
    sqlValueBase* d = make(owner, sqlTypeDate, "2004-01-15");
    sqlValueBase* t = make(owner, sqlTypeTime, "13:30:45.25");
    sqlValueBase* ts = make(owner, sqlTypeTimestamp, "2004-01-15-13.30.45.25");
    // SECOND, MINUTE, HOUR, DAY, MONTH, YEAR.
    const long long date[6] = {0, 0, 0, 15, 1, 2004};
    const long long time[6] = {45, 30, 13, 0, 0, 0};
    const long long stamp[6] = {45250000, 30, 13, 15, 1, 2004};
    for (int32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(d->extractField(f).toLongLong(), date[f]) << f;
        EXPECT_EQ(t->extractField(f).toLongLong(), time[f]) << f;
        EXPECT_EQ(ts->extractField(f).toLongLong(), stamp[f]) << f;
    }
}

// Random dates of years 1 to 9999 against the C library's proleptic
// calendar (64-bit time_t): day numbers, moving by days and months,
// differences and weekdays.
TEST(SqlDateTimeValue, RandomDatesAgreeWithTheCLibrary) {
    static_assert(sizeof(time_t) == 8, "64-bit time_t");
    constexpr long long kEpochDay = 719163;  // day number of 1970-01-01
    valueOwner owner;
    sqlValueBase* a = sqlCreateValue(&owner, sqlTypeDate, 0, 0);
    sqlValueBase* b = sqlCreateValue(&owner, sqlTypeDate, 0, 0);
    sqlValueBase* moved = sqlCreateValue(&owner, sqlTypeDate, 0, 0);
    sqlValueBase* days = sqlCreateValue(&owner, sqlTypeIntervalDay, 9, 0);
    sqlValueBase* diff = sqlCreateValue(&owner, sqlTypeIntervalDay, 9, 0);
    sqlValueBase* number = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    std::mt19937 rng(20040115);
    std::uniform_int_distribution<int> year(1, 9999), month(1, 12), day(1, 31);
    std::uniform_int_distribution<int> offset(-800000, 800000);
    for (int i = 0; i < 20000; ++i) {
        const int y = year(rng), m = month(rng);
        const int dd = 1 + (day(rng) - 1) % fcDate::daysInMonth(y, m);
        struct tm tmv = {};
        tmv.tm_year = y - 1900;
        tmv.tm_mon = m - 1;
        tmv.tm_mday = dd;
        const time_t t = timegm(&tmv);
        const long long dayNumber = (t - ((t % 86400) + 86400) % 86400) / 86400 + kEpochDay;
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, dd);
        ASSERT_EQ(a->setFromText(text, 10), 0) << text;
        ASSERT_EQ(a->dateValue().dayNumber(), dayNumber) << text;
        // 0 Monday .. 6 Sunday against tm_wday (0 Sunday).
        ASSERT_EQ(ucDayOfWeek(a->dateValue()), (tmv.tm_wday + 6) % 7) << text;

        // DATE from a number n is day number n + 1.
        ASSERT_EQ(number->setInteger(static_cast<int32_t>(dayNumber - 1)), 0);
        ASSERT_EQ(b->assignFrom(*number), dayNumber > 1 ? 0 : -1) << text;
        if (dayNumber > 1) {
            ASSERT_EQ(b->compare(*a), 0) << text;
        }

        // Plus k days, and back by the difference.
        const int k = offset(rng);
        char ktext[16];
        std::snprintf(ktext, sizeof ktext, "%d", k);
        ASSERT_EQ(days->setFromText(ktext, static_cast<int32_t>(std::strlen(ktext))), 0);
        const long long target = dayNumber + k;
        const int32_t r = moved->arithmetic(sqlOpAdd, *a, *days);
        if (target < 1 || target > fcDate::kMaxDayNumber) {
            ASSERT_EQ(r, -1) << text << " + " << k;
            continue;
        }
        ASSERT_EQ(r, 0) << text << " + " << k;
        const time_t tk = t + static_cast<time_t>(k) * 86400;
        struct tm out = {};
        ASSERT_NE(gmtime_r(&tk, &out), nullptr);
        const fcDate got = moved->dateValue();
        ASSERT_EQ(got.year(), out.tm_year + 1900) << text << " + " << k;
        ASSERT_EQ(got.month(), out.tm_mon + 1) << text << " + " << k;
        ASSERT_EQ(got.day(), out.tm_mday) << text << " + " << k;
        ASSERT_EQ(moved->difference(*a, *diff), 0);
        int32_t back = 0;
        ASSERT_EQ(diff->getInt32(back), 0);
        ASSERT_EQ(back, k);
    }
}

TEST(SqlDateTimeValue, NumbersFromDates) {
    valueOwner owner;
    struct Case {
        int32_t type, a, b;
        const char* date;
        const char* number;  // null: -1
    };
    // The day number: 0001-01-01 is day 1, 2004-01-15 day 731595.
    const Case cases[] = {
        {sqlTypeInteger, 0, 0, "0001-01-31", "31"},
        {sqlTypeInteger, 0, 0, "2004-01-15", "731595"},
        {sqlTypeLargeInt, 0, 0, "9999-12-31", "3652059"},
        {sqlTypeSmallInt, 0, 0, "2004-01-01", nullptr},
        {sqlTypeSmallInt, 0, 0, "0090-09-17", "32767"},
        {sqlTypeSmallInt, 0, 0, "0090-09-18", nullptr},
        {sqlTypeDecimal, 9, 2, "2004-01-15", "731595.00"},
        {sqlTypeDecimal, 5, 0, "2004-01-15", nullptr},
        {sqlTypeDouble, 0, 0, "2004-01-15", "+7.31595000000000E+005"},
    };
    for (const Case& c : cases) {
        sqlValueBase* d = make(owner, sqlTypeDate, c.date);
        sqlValueBase* n = sqlCreateValue(&owner, c.type, c.a, c.b);
        EXPECT_TRUE(n->isAssignableFrom(*d));
        EXPECT_EQ(n->assignFrom(*d), c.number != nullptr ? 0 : -1) << c.date;
        if (c.number != nullptr) {
            EXPECT_EQ(valueText(*n), c.number) << c.date;
        }
    }
    // A number back to a date is one day later: DATE(n) is 0001-01-01 plus n days.
    sqlValueBase* d = make(owner, sqlTypeDate, "2004-01-15");
    sqlValueBase* n = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* back = sqlCreateValue(&owner, sqlTypeDate, 0, 0);
    ASSERT_EQ(n->assignFrom(*d), 0);
    ASSERT_EQ(back->assignFrom(*n), 0);
    EXPECT_EQ(valueText(*back), "2004-01-16");
    // Times and timestamps have no numeric reading.
    EXPECT_FALSE(n->isAssignableFrom(*make(owner, sqlTypeTime, "10:00")));
    EXPECT_FALSE(n->isAssignableFrom(*make(owner, sqlTypeTimestamp, "2004-01-15")));
}

// Random timestamps plus or minus random day-time intervals, and their
// differences, against gmtime_r on the exact count of seconds.
TEST(SqlDateTimeValue, RandomTimestampArithmeticAgreesWithTheCLibrary) {
    valueOwner owner;
    sqlValueBase* a = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    sqlValueBase* moved = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    sqlValueBase* span = sqlCreateValue(&owner, sqlTypeIntervalDayToSecond, 9, 6);
    sqlValueBase* diff = sqlCreateValue(&owner, sqlTypeIntervalSecond, 15, 6);
    constexpr long long kFirst = -62135596800LL;  // 0001-01-01 00:00:00
    constexpr long long kLast = 253402300799LL;   // 9999-12-31 23:59:59
    std::mt19937_64 rng(0x1404010F);
    std::uniform_int_distribution<long long> when(kFirst, kLast);
    std::uniform_int_distribution<long long> seconds(-400000LL * 86400, 400000LL * 86400);
    std::uniform_int_distribution<int> micros(0, 999999);
    for (int i = 0; i < 20000; ++i) {
        const time_t t = when(rng);
        const int us = micros(rng);
        struct tm tmv = {};
        ASSERT_NE(gmtime_r(&t, &tmv), nullptr);
        ASSERT_EQ(a->setTimestamp(fcTimestamp(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                                              tmv.tm_hour, tmv.tm_min, tmv.tm_sec, us)),
                  0);
        // The interval: s seconds and u microseconds, both of one sign.
        const long long s = seconds(rng);
        const int u = s < 0 ? -micros(rng) : micros(rng);
        char text[64];
        const long long as = s < 0 ? -s : s;
        std::snprintf(text, sizeof text, "%s%lld %02lld:%02lld:%02lld.%06d", s < 0 ? "-" : "",
                      as / 86400, as % 86400 / 3600, as % 3600 / 60, as % 60, u < 0 ? -u : u);
        ASSERT_EQ(span->setFromText(text, len(text)), 0) << text;
        const int op = i % 2 == 0 ? sqlOpAdd : sqlOpSubtract;
        const long long sign = op == sqlOpAdd ? 1 : -1;
        // The exact result in microseconds since the epoch, floored to seconds.
        const long long total = (static_cast<long long>(t) + sign * s) * 1000000 + us + sign * u;
        const long long resultSeconds =
            total >= 0 ? total / 1000000 : -((-total + 999999) / 1000000);
        const int resultMicros = static_cast<int>(total - resultSeconds * 1000000);
        const int32_t r = moved->arithmetic(op, *a, *span);
        if (resultSeconds < kFirst || resultSeconds > kLast) {
            ASSERT_EQ(r, -1) << text;
            continue;
        }
        ASSERT_EQ(r, 0) << text;
        const time_t rt = resultSeconds;
        struct tm out = {};
        ASSERT_NE(gmtime_r(&rt, &out), nullptr);
        const fcTimestamp got = moved->timestampValue();
        ASSERT_EQ(got.date().year(), out.tm_year + 1900) << text;
        ASSERT_EQ(got.date().month(), out.tm_mon + 1) << text;
        ASSERT_EQ(got.date().day(), out.tm_mday) << text;
        ASSERT_EQ(got.time().secondOfDay(), out.tm_hour * 3600 + out.tm_min * 60 + out.tm_sec)
            << text;
        ASSERT_EQ(got.time().microsecond(), resultMicros) << text;
        // The difference gives the interval back.
        ASSERT_EQ(moved->difference(*a, *diff), 0);
        fcDecInt back;
        ASSERT_EQ(diff->getDecimal(back, 6), 0);
        ASSERT_EQ(back.toLongLong(), sign * (s * 1000000 + u)) << text;
    }
}

namespace {

// A time_t kept in seconds reads as the timestamp made from it: text,
// fields, order, DAYS and copies; beyond the calendar it is refused and
// the value keeps what it held.
TEST(SqlDateTimeValue, TimestampsKeptInSeconds) {
    valueOwner owner;
    const int64_t times[] = {0,         -1,         86399,      86400,        -86400,      -86401,
                             951782400, 1700000000, 4102444799, -62135596800, 253402300799};
    for (int64_t t : times) {
        sqlValueBase* kept = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
        sqlValueBase* made = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
        ASSERT_EQ(kept->setEpochSeconds(t), 0) << t;
        ASSERT_EQ(made->setTimestamp(fcTimestamp(static_cast<std::time_t>(t))), 0) << t;
        EXPECT_EQ(styled(*kept, sqlStyleIso), styled(*made, sqlStyleIso)) << t;
        EXPECT_EQ(kept->compare(*made), 0) << t;
        EXPECT_EQ(made->compare(*kept), 0) << t;
        for (int32_t field : {sqlFieldYear, sqlFieldMonth, sqlFieldDay, sqlFieldHour,
                              sqlFieldMinute, sqlFieldSecond})
            EXPECT_EQ(kept->extractField(field).toInt(), made->extractField(field).toInt()) << t;
        EXPECT_EQ(static_cast<sqlTimestampValue*>(kept)->dayNumber(),
                  ucDayOfEpoch(made->timestampValue().date()))
            << t;
        sqlValueBase* copy = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
        ASSERT_EQ(copy->assignFrom(*kept), 0);
        EXPECT_EQ(styled(*copy, sqlStyleIso), styled(*made, sqlStyleIso)) << t;
        EXPECT_EQ(static_cast<sqlTimestampValue*>(copy)->dayNumber(),
                  static_cast<sqlTimestampValue*>(made)->dayNumber())
            << t;
    }
    sqlValueBase* v = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    ASSERT_EQ(v->setEpochSeconds(86400), 0);
    EXPECT_EQ(v->setEpochSeconds(-62135596801), -1);
    EXPECT_EQ(v->setEpochSeconds(253402300800), -1);
    EXPECT_EQ(styled(*v, sqlStyleIso), "1970-01-02 00:00:00.000000");
}

}  // namespace
