#include "foundation/fcDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>

#include "foundation/fcOutStream.h"

namespace {

using namespace std::chrono;

// Day number of a civil date by the standard library (0001-01-01 = 1).
int chronoDayNumber(int y, unsigned m, unsigned d) {
    const sys_days day = year_month_day{year{y}, month{m}, std::chrono::day{d}};
    const sys_days first = year_month_day{year{1}, January, std::chrono::day{1}};
    return static_cast<int>((day - first).count()) + 1;
}

std::string printed(const fcDate& d) {
    char buf[64];
    fcBufOutStream os(buf, sizeof buf);
    d.print(os);
    os.terminate();
    return buf;
}

// Counts the calls so that a test sees that the cache protocol is kept.
class CountingCache : public fcDayOfEpochCache {
  public:
    bool lookup(const fcDate& firstOfMonth, int* dayNumber) override {
        ++lookups;
        if (firstOfMonth.day() != 1) ++badKeys;
#if defined(__SANITIZE_ADDRESS__)
        // Under the address sanitizer the unoptimised walk over every day is
        // slow; there the month asked for last is answered here. The inner
        // cache's own hits are checked by the other cache tests, and every
        // day number is still checked.
        if (haveLast && firstOfMonth.compare(lastKey) == 0) {
            *dayNumber = lastNumber;
            return true;
        }
#endif
        const bool found = inner.lookup(firstOfMonth, dayNumber);
        if (found) remember(firstOfMonth, *dayNumber);
        return found;
    }
    void insert(const fcDate& firstOfMonth, int dayNumber) override {
        ++inserts;
        inner.insert(firstOfMonth, dayNumber);
        remember(firstOfMonth, dayNumber);
    }
    fcDayOfEpochCache1 inner;
    int lookups = 0;
    int inserts = 0;
    int badKeys = 0;

  private:
    void remember(const fcDate& key, int number) {
        haveLast = true;
        lastKey = key;
        lastNumber = number;
    }
    bool haveLast = false;
    fcDate lastKey;
    int lastNumber = 0;
};

class CacheGuard {
  public:
    explicit CacheGuard(fcDayOfEpochCache* c) { fcDate::dayOfEpochCache = c; }
    ~CacheGuard() { fcDate::dayOfEpochCache = nullptr; }
};

// Every day of years 1 to 9999, walked with chrono, against the utilities.
// Plain comparisons in the loop (3.6 million days); the first mismatch fails.
void checkEveryDay() {
    const sys_days first = year_month_day{year{1}, January, day{1}};
    const sys_days last = year_month_day{year{9999}, December, day{31}};
    int expectedNumber = 1;
    int prevYear = 0;
    int dayOfYear = 0;
    for (sys_days sd = first; sd <= last; sd += days{1}, ++expectedNumber) {
        const year_month_day ymd{sd};
        const int y = static_cast<int>(ymd.year());
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
        dayOfYear = y == prevYear ? dayOfYear + 1 : 1;
        prevYear = y;
        const fcDate date(y, m, d, 0);
        // chrono weekday: 0 = Sunday; ours: 0 = Monday.
        const int wd = static_cast<int>((weekday{sd}.c_encoding() + 6) % 7);
        const int dim = static_cast<int>(static_cast<unsigned>(
            year_month_day_last{year{y}, month_day_last{month{static_cast<unsigned>(m)}}}.day()));
        if (date.isClamped() || ucDayOfEpoch(date) != expectedNumber || ucDayOfWeek(date) != wd ||
            ucDayOfYear(date) != dayOfYear || ucWeekOfYear(date) != (dayOfYear + 6) / 7 ||
            ucQuarter(date) != (m + 2) / 3 ||
            ucDaysInYear(date) != (year{y}.is_leap() ? 366 : 365) || date.daysInMonth() != dim) {
            ADD_FAILURE() << y << "-" << m << "-" << d << ": clamped " << date.isClamped()
                          << ", day number " << ucDayOfEpoch(date) << " (" << expectedNumber
                          << "), weekday " << ucDayOfWeek(date) << " (" << wd << "), day of year "
                          << ucDayOfYear(date) << " (" << dayOfYear << "), week "
                          << ucWeekOfYear(date) << ", quarter " << ucQuarter(date)
                          << ", days in year " << ucDaysInYear(date) << ", days in month "
                          << date.daysInMonth() << " (" << dim << ")";
            return;
        }
    }
    EXPECT_EQ(expectedNumber - 1, fcDate::kMaxDayNumber);
}

TEST(fcDate, EveryDayAgainstChronoWithoutCache) {
    ASSERT_EQ(fcDate::dayOfEpochCache.load(), nullptr);
    checkEveryDay();
}

TEST(fcDate, EveryDayAgainstChronoWithCache) {
    CountingCache cache;
    CacheGuard guard(&cache);
    checkEveryDay();
    // One insert per month of the calendar, each after a missed lookup; the
    // later days of a month are found.
    EXPECT_EQ(cache.inserts, 9999 * 12);
    EXPECT_EQ(cache.inner.size(), 9999u * 12u);
    EXPECT_GT(cache.lookups, cache.inserts);
    EXPECT_EQ(cache.badKeys, 0);
}

TEST(fcDate, CacheStoresDaysBeforeTheMonth) {
    fcDayOfEpochCache1 cache;
    CacheGuard guard(&cache);
    EXPECT_EQ(ucDayOfEpoch(fcDate(1, 1, 1, 0)), 1);
    EXPECT_EQ(ucDayOfEpoch(fcDate(1, 12, 31, 0)), 365);
    int n = -1;
    ASSERT_TRUE(cache.lookup(fcDate(1, 1, 1, 0), &n));
    EXPECT_EQ(n, 0);
    ASSERT_TRUE(cache.lookup(fcDate(1, 12, 1, 0), &n));
    EXPECT_EQ(n, 334);
    EXPECT_FALSE(cache.lookup(fcDate(1, 11, 1, 0), &n));
    // An installed cache's numbers are what the day number uses.
    cache.insert(fcDate(2000, 1, 1, 0), 1000);
    EXPECT_EQ(ucDayOfEpoch(fcDate(2000, 1, 5, 0)), 1005);
    cache.insert(fcDate(2000, 1, 1, 0), 2000);  // overwrites
    EXPECT_EQ(ucDayOfEpoch(fcDate(2000, 1, 5, 0)), 2005);
}

TEST(fcDate, ConstructorsClampAndFlag) {
    struct Case {
        int y, m, d;
        int ey, em, ed;
        bool flag;
    } cases[] = {
        {2001, 2, 29, 2001, 2, 28, true},
        {2000, 2, 29, 2000, 2, 29, false},
        {0, 13, 40, 1, 12, 31, true},
        {1900, 2, 29, 1900, 2, 28, true},
        {10000, 1, 1, 9999, 1, 1, true},
        {INT_MIN, INT_MIN, INT_MIN, 1, 1, 1, true},
        {INT_MAX, INT_MAX, INT_MAX, 9999, 12, 31, true},
        {9999, 12, 31, 9999, 12, 31, false},
        {2004, 4, 31, 2004, 4, 30, true},
        {2004, 0, 0, 2004, 1, 1, true},
    };
    for (const Case& c : cases) {
        const fcDate d(c.y, c.m, c.d, 3);
        EXPECT_EQ(d.year(), c.ey) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(d.month(), c.em);
        EXPECT_EQ(d.day(), c.ed);
        EXPECT_EQ(d.isClamped(), c.flag);
        EXPECT_EQ(d.weekday(), 3);
    }
}

TEST(fcDate, CopiesDropTheFlagAndComparisonIgnoresIt) {
    const fcDate clamped(2001, 2, 29, 0);
    ASSERT_TRUE(clamped.isClamped());
    const fcDate copy(clamped);
    EXPECT_FALSE(copy.isClamped());
    fcDate assigned;
    assigned = clamped;
    EXPECT_FALSE(assigned.isClamped());
    EXPECT_EQ(copy.compare(clamped), 0);
    EXPECT_EQ(assigned.year(), 2001);
    fcDate self(2001, 2, 29, 0);
    self = self;  // NOLINT: assignment to itself keeps everything
    EXPECT_TRUE(self.isClamped());
    EXPECT_EQ(fcDate(2000, 1, 2, 0).compare(fcDate(2000, 1, 1, 5)), 1);
    EXPECT_EQ(fcDate(1999, 12, 31, 0).compare(fcDate(2000, 1, 1, 0)), -1);
    EXPECT_EQ(fcDate(2000, 3, 1, 0).compare(fcDate(2000, 2, 29, 0)), 1);
}

TEST(fcDate, Modes) {
    const fcDate max(1);
    EXPECT_EQ(printed(max), "9999-12-31");
    for (int mode : {0, 4, -1}) {
        const fcDate min(mode);
        EXPECT_EQ(printed(min), "1-1-1");
        EXPECT_EQ(min.weekday(), 0);
    }
    // Today: its weekday field agrees with the computed weekday.
    for (int mode : {2, 3}) {
        const fcDate today(mode);
        EXPECT_FALSE(today.isClamped());
        EXPECT_GE(today.year(), 2020);
        ASSERT_GE(today.weekday(), 1);
        // field: 1 = Sunday; ucDayOfWeek: 6 = Sunday.
        EXPECT_EQ((ucDayOfWeek(today) + 1) % 7 + 1, today.weekday());
    }
}

TEST(fcDate, Print) {
    EXPECT_EQ(printed(fcDate(2005, 7, 4, 0)), "2005-7-4");
    EXPECT_EQ(printed(fcDate(5, 3, 7, 0)), "5-3-7");
}

TEST(fcDate, AddMonths) {
    struct Case {
        int y, m, d, months;
        int ey, em, ed;
        int dayClamped;  // -1: left untouched
        bool flag;
    } cases[] = {
        {2000, 1, 31, 1, 2000, 2, 29, 1, false},
        {2001, 1, 31, 1, 2001, 2, 28, 1, false},
        {2000, 1, 15, 1, 2000, 2, 15, 0, false},
        {9999, 6, 15, 0, 9999, 6, 15, 0, false},
        {9999, 6, 15, 6, 9999, 12, 15, 0, false},
        {9999, 6, 15, 7, 9999, 12, 31, -1, true},
        {1, 3, 1, -2, 1, 1, 1, 0, false},
        {1, 3, 1, -3, 1, 1, 1, -1, true},
        {2000, 12, 31, -10, 2000, 2, 29, 1, false},
        {2000, 5, 31, 12 * 7999 + 7, 9999, 12, 31, 0, false},
        {2000, 5, 20, INT_MAX, 9999, 12, 31, -1, true},
        {2000, 5, 20, INT_MIN, 1, 1, 1, -1, true},
        {1, 1, 1, INT_MIN, 1, 1, 1, -1, true},
        {9999, 12, 31, INT_MAX, 9999, 12, 31, -1, true},
        {1, 1, 31, 119987, 9999, 12, 31, 0, false},
        {9999, 12, 31, -119987, 1, 1, 31, 0, false},
    };
    for (const Case& c : cases) {
        fcDate d(c.y, c.m, c.d, 4);
        int dayClamped = -1;
        d.addMonths(c.months, &dayClamped);
        const std::string what = std::to_string(c.y) + "-" + std::to_string(c.m) + "-" +
                                 std::to_string(c.d) + " + " + std::to_string(c.months);
        EXPECT_EQ(d.year(), c.ey) << what;
        EXPECT_EQ(d.month(), c.em) << what;
        EXPECT_EQ(d.day(), c.ed) << what;
        EXPECT_EQ(dayClamped, c.dayClamped) << what;
        EXPECT_EQ(d.isClamped(), c.flag) << what;
        EXPECT_EQ(d.weekday(), 0) << what;
    }
    // A successful move clears an earlier flag.
    fcDate d(1, 1, 1, 0);
    d.addMonths(-1);
    ASSERT_TRUE(d.isClamped());
    d.addMonths(1);
    EXPECT_FALSE(d.isClamped());
    EXPECT_EQ(printed(d), "1-2-1");
}

TEST(fcDate, AddDays) {
    struct Case {
        int y, m, d, days;
        int ey, em, ed;
        bool flag;
    } cases[] = {
        {2000, 12, 31, 1, 2001, 1, 1, false},
        {2001, 3, 1, -1, 2001, 2, 28, false},
        {2000, 3, 1, -1, 2000, 2, 29, false},
        {9999, 12, 31, 1, 9999, 12, 31, true},
        {1, 1, 1, -1, 1, 1, 1, true},
        {9999, 12, 30, 1, 9999, 12, 31, false},
        {1, 1, 2, -1, 1, 1, 1, false},
        {2000, 1, 1, INT_MAX, 9999, 12, 31, true},
        {2000, 1, 1, INT_MIN, 1, 1, 1, true},
        {1, 1, 1, 3652058, 9999, 12, 31, false},
        {9999, 12, 31, -3652058, 1, 1, 1, false},
        {1, 1, 1, 3652059, 9999, 12, 31, true},
        {2024, 2, 28, 366, 2025, 2, 28, false},
        {2024, 1, 31, 29, 2024, 2, 29, false},
    };
    for (const Case& c : cases) {
        fcDate d(c.y, c.m, c.d, 4);
        d.addDays(c.days);
        const std::string what = std::to_string(c.y) + "-" + std::to_string(c.m) + "-" +
                                 std::to_string(c.d) + " + " + std::to_string(c.days);
        EXPECT_EQ(d.year(), c.ey) << what;
        EXPECT_EQ(d.month(), c.em) << what;
        EXPECT_EQ(d.day(), c.ed) << what;
        EXPECT_EQ(d.isClamped(), c.flag) << what;
        EXPECT_EQ(d.weekday(), 0) << what;
    }
    // Adding 0 clears the flag and the weekday only.
    fcDate d(2001, 2, 29, 6);
    ASSERT_TRUE(d.isClamped());
    d.addDays(0);
    EXPECT_FALSE(d.isClamped());
    EXPECT_EQ(d.weekday(), 0);
    EXPECT_EQ(printed(d), "2001-2-28");
}

TEST(fcDate, AddDaysMatchesChronoOnSamples) {
    // Pseudo-random start dates and counts across the whole range.
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 1;
    };
    const sys_days first = year_month_day{year{1}, January, day{1}};
    for (int i = 0; i < 20000; ++i) {
        const int start = static_cast<int>(next() % fcDate::kMaxDayNumber) + 1;
        const int delta = static_cast<int>(next() % 2000001) - 1000000;
        const year_month_day s{first + days{start - 1}};
        fcDate d(static_cast<int>(s.year()), static_cast<int>(static_cast<unsigned>(s.month())),
                 static_cast<int>(static_cast<unsigned>(s.day())), 0);
        d.addDays(delta);
        const long long target = static_cast<long long>(start) + delta;
        if (target < 1 || target > fcDate::kMaxDayNumber) {
            ASSERT_TRUE(d.isClamped());
            continue;
        }
        const year_month_day e{first + days{target - 1}};
        ASSERT_FALSE(d.isClamped());
        ASSERT_EQ(d.year(), static_cast<int>(e.year()));
        ASSERT_EQ(d.month(), static_cast<int>(static_cast<unsigned>(e.month())));
        ASSERT_EQ(d.day(), static_cast<int>(static_cast<unsigned>(e.day())));
    }
}

TEST(fcDate, Differences) {
    const fcDate a(2004, 3, 1, 0);
    const fcDate b(2004, 1, 31, 0);
    EXPECT_EQ(a.monthsBetween(b), 2);
    EXPECT_EQ(b.monthsBetween(a), -2);
    EXPECT_EQ(a.daysBetween(b), 30);
    EXPECT_EQ(b.daysBetween(a), -30);
    EXPECT_EQ(a.daysBetweenByMonths(b), 30);
    EXPECT_EQ(fcDate(2004, 3, 20, 0).daysBetweenByMonths(fcDate(2004, 3, 5, 0)), 15);
    EXPECT_EQ(fcDate(9999, 12, 31, 0).daysBetween(fcDate(1, 1, 1, 0)), fcDate::kMaxDayNumber - 1);
    EXPECT_EQ(fcDate(1, 1, 1, 0).daysBetweenByMonths(fcDate(9999, 12, 31, 0)),
              1 - fcDate::kMaxDayNumber);
    EXPECT_EQ(fcDate(1, 1, 1, 0).monthsBetween(fcDate(9999, 12, 31, 0)), -119987);
    // Against chrono for a spread of pairs.
    for (int y1 : {1, 1582, 1900, 1970, 2000, 2024, 9999}) {
        for (int y2 : {1, 400, 1600, 2001, 9998}) {
            const fcDate d1(y1, 7, 19, 0), d2(y2, 2, 28, 0);
            const int expected = chronoDayNumber(y1, 7, 19) - chronoDayNumber(y2, 2, 28);
            EXPECT_EQ(d1.daysBetween(d2), expected);
            EXPECT_EQ(d1.daysBetweenByMonths(d2), expected);
        }
    }
}

TEST(fcDate, WeekdayReference) {
    EXPECT_EQ(ucDayOfWeek(fcDate(1996, 1, 1, 0)), 0);
    EXPECT_EQ(ucDayOfWeek(fcDate(1995, 12, 31, 0)), 6);
    EXPECT_EQ(ucDayOfWeek(fcDate(1, 1, 1, 0)), 0);  // a Monday in the proleptic calendar
    EXPECT_EQ(ucWeekOfYear(fcDate(2001, 12, 31, 0)), 53);
    EXPECT_EQ(ucWeekOfYear(fcDate(2000, 1, 7, 0)), 1);
    EXPECT_EQ(ucWeekOfYear(fcDate(2000, 1, 8, 0)), 2);
}

}  // namespace
