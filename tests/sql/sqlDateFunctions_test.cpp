#include "sql/sqlDateFunctions.h"

#include <gtest/gtest.h>

#include <string>

#include "sql/sqlCode.h"
#include "sql/sqlDateRules.h"
#include "testLeaf.h"

namespace {

struct Operand {
    int32_t type, a, b;
    const char* text;
};

TEST(sqlDateFunctions, CalendarFunctions) {
    struct Case {
        int32_t function;
        Operand x;
        const char* text;
        int32_t code;
    } cases[] = {
        {sqlDateUtilDayOfWeek, {sqlTypeVarchar, 20, 0, "2004-01-04"}, "1", 0},
        {sqlDateUtilDayName, {sqlTypeVarchar, 20, 0, "2004-01-04"}, "Sunday", 0},
        {sqlDateUtilDayOfWeek, {sqlTypeDate, 0, 0, "2004-01-05"}, "2", 0},
        {sqlDateUtilDays, {sqlTypeVarchar, 20, 0, "0001-01-01"}, "1", 0},
        {sqlDateUtilDays, {sqlTypeVarchar, 20, 0, "2004-01-15 10:30"}, "731595", 0},
        {sqlDateUtilDays, {sqlTypeTimestamp, 0, 0, "2004-01-15 10:30:00"}, "731595", 0},
        {sqlDateUtilWeek, {sqlTypeDate, 0, 0, "2004-01-07"}, "1", 0},
        {sqlDateUtilWeek, {sqlTypeDate, 0, 0, "2004-01-08"}, "2", 0},
        {sqlDateUtilQuarter, {sqlTypeDate, 0, 0, "2004-04-01"}, "2", 0},
        {sqlDateUtilDaysInMonth, {sqlTypeDate, 0, 0, "2004-02-10"}, "29", 0},
        {sqlDateUtilDaysInMonth, {sqlTypeDate, 0, 0, "1900-02-10"}, "28", 0},
        {sqlDateUtilDaysInYear, {sqlTypeDate, 0, 0, "2000-06-01"}, "366", 0},
        {sqlDateUtilMonthName, {sqlTypeChar, 12, 0, " 15.01.2004 "}, "January", 0},
        {sqlDateUtilDays, {sqlTypeVarchar, 20, 0, ""}, "", sqlCodeInvalidDate},
        {sqlDateUtilDays, {sqlTypeVarchar, 20, 0, "2004-01-15x"}, "", sqlCodeInvalidDate},
        {sqlDateUtilDays, {sqlTypeTime, 0, 0, "10:00:00"}, "", sqlCodeDateOrTimestampExpected},
        {sqlDateUtilDays, {sqlTypeDate, 0, 0, "NULL"}, "NULL", 0},
    };
    for (const Case& c : cases) {
        testStatement t;
        auto* f =
            new sqlDateUtilFunction(t.q, -1, c.function, t.col(c.x.type, c.x.a, c.x.b, c.x.text));
        const std::string what = std::string(f->getName()) + " of '" + c.x.text + "'";
        int32_t rc = f->bind(nullptr, 0, 0);
        if (rc == 0) rc = f->evaluate();
        if (c.code != 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), c.code) << what;
            continue;
        }
        ASSERT_EQ(rc, 0) << what;
        EXPECT_EQ(textOf(f->resultValue()), c.text) << what;
    }
}

TEST(sqlDateFunctions, Extract) {
    struct Case {
        int32_t field;
        Operand x;
        const char* type;
        const char* text;
        int32_t code;
    } cases[] = {
        {sqlFieldSecond,
         {sqlTypeTimestamp, 0, 0, "2004-01-15 10:30:05.25"},
         "DECIMAL(8,6)",
         "5.250000",
         0},
        {sqlFieldMinute, {sqlTypeTimestamp, 0, 0, "2004-01-15 10:30:05.25"}, "INTEGER", "30", 0},
        {sqlFieldYear, {sqlTypeDate, 0, 0, "2004-01-15"}, "INTEGER", "2004", 0},
        {sqlFieldDay, {sqlTypeTime, 0, 0, "10:30:00"}, "DAY", "", sqlCodeMissingField},
        {sqlFieldHour, {sqlTypeIntervalDayToHour, 3, 0, "3 05"}, "DECIMAL(3,0)", "5", 0},
        {sqlFieldHour, {sqlTypeIntervalDayToHour, 3, 0, "-3 05"}, "DECIMAL(3,0)", "-5", 0},
        {sqlFieldMinute,
         {sqlTypeIntervalDayToHour, 3, 0, "3 05"},
         "MINUTE",
         "",
         sqlCodeMissingField},
        {sqlFieldMonth, {sqlTypeVarchar, 20, 0, "15.01.2004"}, "INTEGER", "1", 0},
        {sqlFieldHour, {sqlTypeVarchar, 20, 0, "2004-01-15 10:30"}, "INTEGER", "10", 0},
        {sqlFieldHour, {sqlTypeVarchar, 20, 0, "abc"}, "", "", sqlCodeInvalidTime},
        {sqlFieldHour, {sqlTypeVarchar, 20, 0, ""}, "", "", sqlCodeInvalidTime},
        {sqlFieldYear, {sqlTypeVarchar, 20, 0, "   "}, "", "", sqlCodeInvalidDate},
        {sqlFieldYear, {sqlTypeInteger, 0, 0, "1"}, "", "", sqlCodeDateFieldOperand},
        {sqlFieldSecond, {sqlTypeInteger, 0, 0, "1"}, "", "", sqlCodeTimeFieldOperand},
    };
    for (const Case& c : cases) {
        testStatement t;
        auto* f = new sqlExtractFunction(t.q, -1, c.field, t.col(c.x.type, c.x.a, c.x.b, c.x.text));
        const std::string what =
            std::string(sqlDateTimeFieldNames[c.field]) + " of '" + c.x.text + "'";
        int32_t rc = f->bind(nullptr, 0, 0);
        if (rc == 0) rc = f->evaluate();
        if (c.code != 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), c.code) << what;
            if (c.code == sqlCodeMissingField) {
                EXPECT_EQ(t.token(1), c.type) << what;
            }
            continue;
        }
        ASSERT_EQ(rc, 0) << what << " " << t.code();
        EXPECT_EQ(typeOf(f->resultValue()), c.type) << what;
        EXPECT_EQ(textOf(f->resultValue()), c.text) << what;
    }
}

TEST(sqlDateFunctions, FormatDateTime) {
    struct Case {
        Operand x;
        const char* style;
        const char* text;
        int32_t code;
    } cases[] = {
        {{sqlTypeDate, 0, 0, "2004-01-15"}, "usa", "01/15/2004", 0},
        {{sqlTypeDate, 0, 0, "2004-01-15"}, "EUR", "15.01.2004", 0},
        {{sqlTypeDate, 0, 0, "2004-01-15"}, "jis", "2004-01-15", 0},
        {{sqlTypeTime, 0, 0, "10:30:00"}, "ISO", "10:30:00          ", 0},
        {{sqlTypeTimestamp, 0, 0, "2004-01-15 13:30:45.123456"},
         "U",
         "01/15/2004 01:30:45.123456 PM",
         0},
        {{sqlTypeDate, 0, 0, "2004-01-15"}, "X", "", sqlCodeInvalidArgument},
        {{sqlTypeDate, 0, 0, "2004-01-15"}, "", "", sqlCodeInvalidArgument},
        {{sqlTypeInteger, 0, 0, "1"}, "ISO", "", sqlCodeFormatDateTimeOperand},
        {{sqlTypeDate, 0, 0, "NULL"}, "ISO", "NULL", 0},
    };
    for (const Case& c : cases) {
        testStatement t;
        auto* f = new sqlFormatDateTimeFunction(t.q, -1, t.col(c.x.type, c.x.a, c.x.b, c.x.text),
                                                t.col(sqlTypeVarchar, 10, 0, c.style, "s"));
        const std::string what = std::string(c.x.text) + " " + c.style;
        int32_t rc = f->bind(nullptr, 0, 0);
        if (rc == 0) rc = f->evaluate();
        if (c.code != 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), c.code) << what;
            continue;
        }
        ASSERT_EQ(rc, 0) << what;
        EXPECT_EQ(textOf(f->resultValue()), c.text) << what;
    }
    testStatement t;
    auto* f = new sqlFormatDateTimeFunction(t.q, -1, t.col(sqlTypeDate, 0, 0, "2004-01-15"),
                                            t.col(sqlTypeInteger, 0, 0, "1", "s"));
    EXPECT_EQ(f->bind(nullptr, 0, 0), -1);
    EXPECT_EQ(t.code(), sqlCodeCharacterExpected);
}

// A statement whose evaluation instant a test sets as open would.
class instantStatement : public sqlQueryRep {
  public:
    instantStatement(sqlDatabase* db, sqlStatusArea* status) : sqlQueryRep(db, status) {}
    void setInstant(const fcDate& d, const fcTime& t, int32_t zone) {
        currentDate_ = d;
        currentTime_ = t;
        timeZoneMinutes_ = zone;
    }
};

// Registers hold the instant of the run: computed once, kept until reset,
// and taken again from the next run's instant.
TEST(sqlDateFunctions, CurrentRegisters) {
    testDatabase db;
    sqlStatusArea status;
    instantStatement q(&db, &status);
    sqlFunction* regs[4];
    for (int32_t i = 0; i < 4; ++i) {
        regs[i] = new sqlCurrentDateFunction(&q, -1, i);
        ASSERT_EQ(regs[i]->bind(nullptr, 0, 0), 0);
        EXPECT_FALSE(regs[i]->isConstant());
    }
    // DAYS over CURRENT_TIMESTAMP holds for the run as its operand does.
    sqlFunction* days = new sqlDateUtilFunction(&q, -1, sqlDateUtilDays, regs[2]);
    ASSERT_EQ(days->bind(nullptr, 0, 0), 0);
    struct Instant {
        fcDate d;
        fcTime tm;
        int32_t zone;
        const char* date;
        const char* time;
        const char* timestamp;
        const char* zoneText;
        const char* days;
    } instants[] = {
        {fcDate(2004, 1, 15), fcTime(10, 30, 0, 0), 120, "2004-01-15", "10:30:00",
         "2004-01-15 10:30:00.000000", "2:00", "731595"},
        {fcDate(2006, 3, 10), fcTime(23, 59, 59, 0), -330, "2006-03-10", "23:59:59",
         "2006-03-10 23:59:59.000000", "-5:30", "732380"},
    };
    for (const Instant& in : instants) {
        q.setInstant(in.d, in.tm, in.zone);
        for (int row = 0; row < 2; ++row) {
            if (row == 0) {
                EXPECT_FALSE(days->isCurrent());
                ASSERT_EQ(days->evaluate(), 0);
            }
            EXPECT_TRUE(days->isCurrent());
            for (sqlFunction* r : regs) {
                if (!r->isCurrent()) {
                    ASSERT_EQ(r->evaluate(), 0);
                }
                EXPECT_TRUE(r->isCurrent());
            }
            // Within a run the value stays, whatever the statement holds.
            q.setInstant(fcDate(1999, 1, 1), fcTime(0, 0, 0, 0), 0);
            EXPECT_EQ(textOf(regs[0]->resultValue()), in.date);
            EXPECT_EQ(textOf(regs[1]->resultValue()), in.time);
            EXPECT_EQ(textOf(regs[2]->resultValue()), in.timestamp);
            EXPECT_EQ(textOf(regs[3]->resultValue()), in.zoneText);
            EXPECT_EQ(textOf(days->resultValue()), in.days);
        }
        days->reset();
        EXPECT_FALSE(days->isCurrent());
        for (sqlFunction* r : regs) {
            r->reset();
            EXPECT_FALSE(r->isCurrent());
        }
    }
    EXPECT_STREQ(regs[3]->getName(), "CURRENT_TIMEZONE");
}

}  // namespace
