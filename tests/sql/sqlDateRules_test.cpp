#include "sql/sqlDateRules.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "foundation/fcDate.h"
#include "foundation/fcTimestamp.h"
#include "sql/sqlValue.h"

namespace {

TEST(sqlDateRules, CalendarCases) {
    struct Case {
        int32_t function;
        int y, m, d;
        int32_t expected;
    } cases[] = {
        {sqlDateUtilDayOfWeek, 2004, 1, 4, 1},     {sqlDateUtilDayOfWeek, 2004, 1, 5, 2},
        {sqlDateUtilDayOfWeek, 2004, 1, 10, 7},    {sqlDateUtilDays, 1, 1, 1, 1},
        {sqlDateUtilDays, 2004, 1, 15, 731595},    {sqlDateUtilWeek, 2004, 1, 7, 1},
        {sqlDateUtilWeek, 2004, 1, 8, 2},          {sqlDateUtilWeek, 2004, 12, 31, 53},
        {sqlDateUtilQuarter, 2004, 4, 1, 2},       {sqlDateUtilQuarter, 2004, 3, 31, 1},
        {sqlDateUtilQuarter, 2004, 12, 1, 4},      {sqlDateUtilDaysInMonth, 2004, 2, 10, 29},
        {sqlDateUtilDaysInMonth, 1900, 2, 10, 28}, {sqlDateUtilDaysInYear, 2000, 6, 1, 366},
        {sqlDateUtilDaysInYear, 1900, 6, 1, 365},  {sqlDateUtilDayOfYear, 2004, 12, 31, 366},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sqlDateUtilNumber(c.function, fcDate(c.y, c.m, c.d)), c.expected)
            << c.function << " of " << c.y << "-" << c.m << "-" << c.d;
    EXPECT_STREQ(sqlDateUtilName(sqlDateUtilDayName, fcDate(2004, 1, 4)), "Sunday");
    EXPECT_STREQ(sqlDateUtilName(sqlDateUtilMonthName, fcDate(2004, 1, 4)), "January");
}

// Random dates of years 1 to 9999 against SQLite's calendar and the C
// library's names.
TEST(sqlDateRules, RandomDatesAgreeWithSqliteAndStrftime) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT CAST(julianday(?1) - 1721424.5 AS INTEGER), "
                                 "strftime('%w', ?1) + 1, CAST(strftime('%j', ?1) AS INTEGER), "
                                 "CAST(strftime('%d', ?1, 'start of month', '+1 month', "
                                 "'-1 day') AS INTEGER)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    std::mt19937 rng(2004);
    for (int i = 0; i < 3000; ++i) {
        const int y = 1 + static_cast<int>(rng() % 9999);
        const int m = 1 + static_cast<int>(rng() % 12);
        const int d =
            1 + static_cast<int>(rng() % static_cast<unsigned>(fcDate::daysInMonth(y, m)));
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, text, -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << text;
        const fcDate date(y, m, d);
        EXPECT_EQ(sqlDateUtilNumber(sqlDateUtilDays, date), sqlite3_column_int(st, 0)) << text;
        const int dow = sqlite3_column_int(st, 1);
        EXPECT_EQ(sqlDateUtilNumber(sqlDateUtilDayOfWeek, date), dow) << text;
        const int doy = sqlite3_column_int(st, 2);
        EXPECT_EQ(sqlDateUtilNumber(sqlDateUtilDayOfYear, date), doy) << text;
        EXPECT_EQ(sqlDateUtilNumber(sqlDateUtilWeek, date), (doy + 6) / 7) << text;
        EXPECT_EQ(sqlDateUtilNumber(sqlDateUtilQuarter, date), (m + 2) / 3) << text;
        EXPECT_EQ(sqlDateUtilNumber(sqlDateUtilDaysInMonth, date), sqlite3_column_int(st, 3))
            << text;

        struct tm tm {};
        tm.tm_wday = dow - 1;
        tm.tm_mon = m - 1;
        char name[32];
        std::strftime(name, sizeof name, "%A", &tm);
        EXPECT_STREQ(sqlDateUtilName(sqlDateUtilDayName, date), name) << text;
        std::strftime(name, sizeof name, "%B", &tm);
        EXPECT_STREQ(sqlDateUtilName(sqlDateUtilMonthName, date), name) << text;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A timestamp made from a time_t carries its weekday; DAYOFWEEK of it is
// that of the same date read from text.
TEST(sqlDateRules, StoredWeekdayAgreesWithComputed) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 500; ++i) {
        const time_t t = static_cast<time_t>(rng() % 253402300799ULL);  // to 9999-12-31
        fcTimestamp ts;
        ts.set(t);
        const fcDate stored = ts.date();
        ASSERT_NE(stored.weekday(), 0);
        const fcDate plain(stored.year(), stored.month(), stored.day());
        EXPECT_EQ(sqlDateUtilNumber(sqlDateUtilDayOfWeek, stored),
                  sqlDateUtilNumber(sqlDateUtilDayOfWeek, plain))
            << stored.year() << "-" << stored.month() << "-" << stored.day();
    }
}

TEST(sqlDateRules, StyleLetters) {
    struct Case {
        const char* text;
        int32_t style;
    } cases[] = {{"usa", sqlStyleUsa},
                 {"ISO", sqlStyleIso},
                 {"e", sqlStyleEur},
                 {"Jx", sqlStyleJis},
                 {"local", sqlStyleLocal},
                 {"X", -1},
                 {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(sqlStyleFromText(c.text, static_cast<int32_t>(std::string(c.text).size())),
                  c.style)
            << c.text;
}

}  // namespace
