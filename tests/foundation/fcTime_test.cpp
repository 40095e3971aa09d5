#include "foundation/fcTime.h"
#include "foundation/fcTimestamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <string>

#include "foundation/fcOutStream.h"

namespace {

using namespace std::chrono;

template <typename T>
std::string printed(const T& v) {
    char buf[80];
    fcBufOutStream os(buf, sizeof buf);
    v.print(os);
    os.terminate();
    return buf;
}

// Microseconds since 0001-01-01 00:00:00 of a timestamp, through chrono.
long long chronoMicros(const fcTimestamp& t) {
    const sys_days day =
        year_month_day{year{t.date().year()}, month{static_cast<unsigned>(t.date().month())},
                       std::chrono::day{static_cast<unsigned>(t.date().day())}};
    const sys_days first = year_month_day{year{1}, January, std::chrono::day{1}};
    return ((day - first).count() * 86400LL + t.time().secondOfDay()) * 1000000LL +
           t.time().microsecond();
}

fcTimestamp fromChronoMicros(long long us) {
    const sys_days first = year_month_day{year{1}, January, std::chrono::day{1}};
    long long days = us / 86400000000LL;
    long long rest = us % 86400000000LL;
    const year_month_day ymd{first + std::chrono::days{days}};
    const int secs = static_cast<int>(rest / 1000000);
    return fcTimestamp(static_cast<int>(ymd.year()),
                       static_cast<int>(static_cast<unsigned>(ymd.month())),
                       static_cast<int>(static_cast<unsigned>(ymd.day())), secs / 3600,
                       secs / 60 % 60, secs % 60, static_cast<int>(rest % 1000000));
}

TEST(fcTime, ClampingAndFlag) {
    struct Case {
        int h, m, s, us;
        const char* text;
        bool flag;
    } cases[] = {
        {24, 60, 61, 1000000, "23:59:59.999999", true},
        {-1, 0, 0, 0, "0:0:0.0", true},
        {23, 59, 59, 999999, "23:59:59.999999", false},
        {9, 5, 0, 7, "9:5:0.7", false},
        {12, -5, 60, -1, "12:0:59.0", true},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX, "0:59:0.999999", true},
    };
    for (const Case& c : cases) {
        const fcTime t(c.h, c.m, c.s, c.us);
        EXPECT_EQ(printed(t), c.text);
        EXPECT_EQ(t.isClamped(), c.flag) << c.text;
        const fcTime copy(t);
        EXPECT_FALSE(copy.isClamped());
        EXPECT_EQ(copy.compare(t), 0);
    }
    fcTime a;
    a = fcTime(25, 0, 0, 0);
    EXPECT_FALSE(a.isClamped());
    EXPECT_EQ(printed(fcTime(1)), "23:59:59.999999");
    EXPECT_EQ(printed(fcTime(0)), "0:0:0.0");
    EXPECT_EQ(printed(fcTime(7)), "0:0:0.0");
    EXPECT_EQ(fcTime(3).microsecond(), 0);
    EXPECT_FALSE(fcTime(2).isClamped());
}

TEST(fcTime, Compare) {
    EXPECT_EQ(fcTime(10, 0, 0, 1).compare(fcTime(10, 0, 0, 0)), 1);
    EXPECT_EQ(fcTime(9, 59, 59, 999999).compare(fcTime(10, 0, 0, 0)), -1);
    EXPECT_EQ(fcTime(10, 1, 0, 0).compare(fcTime(10, 0, 59, 0)), 1);
    EXPECT_EQ(fcTime(24, 0, 0, 0).compare(fcTime(23, 0, 0, 0)), 0);  // flag ignored
}

TEST(fcTime, AddSeconds) {
    struct Case {
        int h, m, s, us;
        int seconds, micros;
        const char* text;
        int days;
    } cases[] = {
        {23, 59, 59, 999999, 0, 1, "0:0:0.0", 1},
        {0, 0, 0, 0, -1, 0, "23:59:59.0", -1},
        {0, 0, 0, 0, 10, -5, "0:0:10.0", 0},  // microseconds of the other sign ignored
        {0, 0, 0, 0, -10, 5, "23:59:50.0", -1},
        {0, 0, 0, 0, 0, -1, "23:59:59.999999", -1},
        {12, 0, 0, 0, 0, 1000000, "12:0:0.0", 0},  // out of range: ignored
        {12, 0, 0, 500000, 1, 600000, "12:0:2.100000", 0},
        {12, 0, 0, 500000, -1, -600000, "11:59:58.900000", 0},
        {12, 0, 0, 0, 86400 * 3 + 3661, 0, "13:1:1.0", 3},
        {12, 0, 0, 0, -(86400 * 3 + 3661), 0, "10:58:59.0", -3},
        {0, 0, 0, 0, INT_MAX, 0, "3:14:7.0", 24855},
        {0, 0, 0, 0, INT_MIN, 0, "20:45:52.0", -24856},
    };
    for (const Case& c : cases) {
        fcTime t(c.h, c.m, c.s, c.us);
        const int days = t.addSeconds(c.seconds, c.micros);
        EXPECT_EQ(printed(t), c.text) << c.seconds << " " << c.micros;
        EXPECT_EQ(days, c.days) << c.seconds << " " << c.micros;
        EXPECT_FALSE(t.isClamped());
    }
}

TEST(fcTime, AddSecondsAgainstArithmetic) {
    unsigned seed = 99;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 1;
    };
    for (int i = 0; i < 50000; ++i) {
        const int start = static_cast<int>(next() % 86400);
        const int startUs = static_cast<int>(next() % 1000000);
        const int secs = static_cast<int>(next() % 400000) - 200000;
        int micros = static_cast<int>(next() % 1999999) - 999999;
        fcTime t(start / 3600, start / 60 % 60, start % 60, startUs);
        const int days = t.addSeconds(secs, micros);
        if ((secs > 0 && micros < 0) || (secs < 0 && micros > 0)) micros = 0;
        const long long total =
            (static_cast<long long>(start) + secs) * 1000000LL + startUs + micros;
        long long expectedDays = total / 86400000000LL;
        long long rest = total % 86400000000LL;
        if (rest < 0) {
            rest += 86400000000LL;
            --expectedDays;
        }
        ASSERT_EQ(days, expectedDays);
        ASSERT_EQ(static_cast<long long>(t.secondOfDay()) * 1000000 + t.microsecond(), rest);
    }
}

TEST(fcTime, SecondsBetween) {
    int us = -1;
    EXPECT_EQ(fcTime(10, 0, 0, 0).secondsBetween(fcTime(9, 59, 59, 500000), &us), 0);
    EXPECT_EQ(us, 500000);
    EXPECT_EQ(fcTime(9, 59, 59, 500000).secondsBetween(fcTime(10, 0, 0, 0), &us), -1);
    EXPECT_EQ(us, 500000);
    EXPECT_EQ(fcTime(10, 0, 0, 0).secondsBetween(fcTime(9, 59, 59, 500000)), 1);
    EXPECT_EQ(fcTime(23, 59, 59, 0).secondsBetween(fcTime(0, 0, 0, 0), &us), 86399);
    EXPECT_EQ(us, 0);
}

TEST(fcTimestamp, FromTimeTAgainstGmtime) {
    // Across day and year ends, leap days, before 1970, and a spread of values.
    std::time_t samples[] = {
        0,          -1,           86399,         86400,          951782399,      951782400,
        978307199,  978307200,    -2208988801LL, 253402300799LL, -62135596800LL, 1700000000,
        2147483647, 2147483648LL, -2147483649LL};
    for (std::time_t t : samples) {
        struct tm tmv;
        ASSERT_NE(gmtime_r(&t, &tmv), nullptr);
        const fcTimestamp ts(t);
        EXPECT_FALSE(ts.isClamped()) << t;
        EXPECT_EQ(ts.date().year(), tmv.tm_year + 1900) << t;
        EXPECT_EQ(ts.date().month(), tmv.tm_mon + 1) << t;
        EXPECT_EQ(ts.date().day(), tmv.tm_mday) << t;
        EXPECT_EQ(ts.date().weekday(), tmv.tm_wday + 1) << t;
        EXPECT_EQ(ts.time().hour(), tmv.tm_hour) << t;
        EXPECT_EQ(ts.time().minute(), tmv.tm_min) << t;
        EXPECT_EQ(ts.time().second(), tmv.tm_sec) << t;
        EXPECT_EQ(ts.time().microsecond(), 0);
    }
    for (std::time_t t = -400LL * 86400 * 366; t < 400LL * 86400 * 366; t += 86400 * 7 + 3607) {
        struct tm tmv;
        gmtime_r(&t, &tmv);
        const fcTimestamp ts(t);
        ASSERT_EQ(ts.date().year(), tmv.tm_year + 1900) << t;
        ASSERT_EQ(ts.date().month(), tmv.tm_mon + 1) << t;
        ASSERT_EQ(ts.date().day(), tmv.tm_mday) << t;
        ASSERT_EQ(ts.time().secondOfDay(), tmv.tm_hour * 3600 + tmv.tm_min * 60 + tmv.tm_sec) << t;
    }
}

TEST(fcTimestamp, FromTimeTBeyondTheCalendarSaturates) {
    struct Case {
        std::time_t t;
        const char* text;
    } cases[] = {
        {253402300800LL, "9999-12-31 23:59:59.999999"},  // 10000-01-01
        {LLONG_MAX, "9999-12-31 23:59:59.999999"},       // beyond what gmtime_r converts
        {-62135596801LL, "1-1-1 0:0:0.0"},               // the second before 0001-01-01
        {LLONG_MIN, "1-1-1 0:0:0.0"},
    };
    for (const Case& c : cases) {
        const fcTimestamp ts(c.t);
        EXPECT_EQ(printed(ts), c.text) << c.t;
        EXPECT_TRUE(ts.date().isClamped()) << c.t;
    }
}

TEST(fcTimestamp, FromBrokenDownTime) {
    struct tm tmv = {};
    tmv.tm_year = 116;
    tmv.tm_mon = 11;
    tmv.tm_mday = 31;
    tmv.tm_hour = 23;
    tmv.tm_min = 59;
    tmv.tm_sec = 60;  // a leap second
    tmv.tm_wday = 6;
    const fcTimestamp ts(&tmv);
    EXPECT_EQ(printed(ts), "2016-12-31 23:59:59.0");
    EXPECT_TRUE(ts.time().isClamped());
    EXPECT_FALSE(ts.date().isClamped());
    EXPECT_EQ(ts.date().weekday(), 7);
    tmv.tm_year = INT_MAX;
    const fcTimestamp big(&tmv);
    EXPECT_TRUE(big.date().isClamped());
    EXPECT_EQ(big.date().year(), 9999);
}

TEST(fcTimestamp, ModesAndConstructors) {
    EXPECT_EQ(printed(fcTimestamp(1)), "9999-12-31 23:59:59.999999");
    EXPECT_EQ(printed(fcTimestamp(0)), "1-1-1 0:0:0.0");
    EXPECT_EQ(printed(fcTimestamp(9)), "1-1-1 0:0:0.0");
    EXPECT_EQ(printed(fcTimestamp()), "1-1-1 0:0:0.0");
    const fcTimestamp now(3);
    EXPECT_FALSE(now.isClamped());
    EXPECT_GE(now.date().year(), 2020);
    EXPECT_GE(now.date().weekday(), 1);
    EXPECT_EQ(printed(fcTimestamp(fcDate(2004, 2, 29, 0))), "2004-2-29 0:0:0.0");
    const fcTimestamp both(fcDate(2001, 2, 29, 0), fcTime(24, 0, 0, 0));
    EXPECT_FALSE(both.isClamped());  // flags are not carried
    fcTimestamp clamped(2001, 2, 29, 24, 0, 0, 0, 3);
    EXPECT_TRUE(clamped.date().isClamped());
    EXPECT_TRUE(clamped.time().isClamped());
    EXPECT_EQ(clamped.date().weekday(), 3);
    const fcTimestamp copy(clamped);
    EXPECT_FALSE(copy.isClamped());
    clamped.clearClampFlags();
    EXPECT_FALSE(clamped.isClamped());
    EXPECT_EQ(fcTimestamp(2000, 1, 1, 0, 0, 0, 1).compare(fcTimestamp(2000, 1, 1, 0, 0, 0, 0)), 1);
    EXPECT_EQ(
        fcTimestamp(1999, 12, 31, 23, 59, 59, 999999).compare(fcTimestamp(2000, 1, 1, 0, 0, 0, 0)),
        -1);
}

TEST(fcTimestamp, AddSecondsAcrossDayAndYearEnds) {
    fcTimestamp ts(2000, 12, 31, 23, 59, 30, 0);
    ts.addSeconds(45);
    EXPECT_EQ(printed(ts), "2001-1-1 0:0:15.0");
    ts.addSeconds(-16);
    EXPECT_EQ(printed(ts), "2000-12-31 23:59:59.0");
    fcTimestamp leap(2004, 2, 28, 23, 59, 59, 999999);
    leap.addSeconds(0, 1);
    EXPECT_EQ(printed(leap), "2004-2-29 0:0:0.0");
    fcTimestamp end(1);
    end.addSeconds(0, 1);
    EXPECT_TRUE(end.date().isClamped());
    fcTimestamp start(0);
    start.addSeconds(-1);
    EXPECT_TRUE(start.date().isClamped());

    // Random instants and moves against chrono arithmetic.
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 1;
    };
    const long long maxUs = 3652059LL * 86400000000LL;
    for (int i = 0; i < 30000; ++i) {
        const long long at =
            static_cast<long long>((static_cast<unsigned long long>(next()) << 31 | next()) %
                                   static_cast<unsigned long long>(maxUs));
        fcTimestamp t = fromChronoMicros(at);
        ASSERT_EQ(chronoMicros(t), at);
        const int secs = static_cast<int>(next() % 200001) - 100000;
        const int micros =
            secs >= 0 ? static_cast<int>(next() % 1000000) : -static_cast<int>(next() % 1000000);
        t.addSeconds(secs, micros);
        const long long target = at + secs * 1000000LL + micros;
        if (target < 0 || target >= maxUs) {
            ASSERT_TRUE(t.date().isClamped());
            continue;
        }
        ASSERT_FALSE(t.isClamped());
        ASSERT_EQ(chronoMicros(t), target);
        // secondsBetween gives the move back.
        const fcTimestamp origin = fromChronoMicros(at);
        int us = -1;
        const long long between = t.secondsBetween(origin, &us);
        ASSERT_GE(us, 0);
        ASSERT_LT(us, 1000000);
        ASSERT_EQ(between * 1000000 + us, target - at);
    }
}

TEST(fcTimestamp, MonthsDaysAndSecondsBetween) {
    fcTimestamp ts(2000, 1, 31, 12, 0, 0, 0);
    int clamped = -1;
    ts.addMonths(1, &clamped);
    EXPECT_EQ(printed(ts), "2000-2-29 12:0:0.0");
    EXPECT_EQ(clamped, 1);
    ts.addDays(1);
    EXPECT_EQ(printed(ts), "2000-3-1 12:0:0.0");
    fcTimestamp withFlag(2000, 1, 1, 25, 0, 0, 0);
    ASSERT_TRUE(withFlag.time().isClamped());
    withFlag.addDays(1);
    EXPECT_FALSE(withFlag.time().isClamped());
    withFlag = fcTimestamp(2000, 1, 1, 25, 0, 0, 0);
    withFlag.addMonths(-1);
    EXPECT_FALSE(withFlag.isClamped());
    EXPECT_EQ(printed(withFlag), "1999-12-1 23:0:0.0");

    EXPECT_EQ(
        fcTimestamp(2001, 1, 1, 0, 0, 0, 0).secondsBetween(fcTimestamp(2000, 12, 31, 23, 0, 0, 0)),
        3600);
    int us = -1;
    EXPECT_EQ(fcTimestamp(2001, 1, 1, 0, 0, 0, 0)
                  .secondsBetween(fcTimestamp(2000, 12, 31, 23, 59, 59, 1), &us),
              0);
    EXPECT_EQ(us, 999999);
    // The full range needs more than 32 bits.
    EXPECT_EQ(fcTimestamp(1).secondsBetween(fcTimestamp(0), &us), 3652059LL * 86400 - 1);
    EXPECT_EQ(us, 999999);
    EXPECT_EQ(
        fcTimestamp(2004, 3, 1, 0, 0, 0, 0).monthsBetween(fcTimestamp(2004, 1, 31, 0, 0, 0, 0)), 2);
    EXPECT_EQ(
        fcTimestamp(2004, 3, 1, 0, 0, 0, 0).daysBetween(fcTimestamp(2004, 1, 31, 23, 0, 0, 0)), 30);
}

}  // namespace
