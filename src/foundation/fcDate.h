// Calendar dates 0001-01-01 .. 9999-12-31 (proleptic Gregorian) with
// saturating month and day arithmetic, the date utilities, and the
// per-month day-number cache interface.
#ifndef TARQ_FOUNDATION_FCDATE_H
#define TARQ_FOUNDATION_FCDATE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

class fcOutStream;
class fcDate;

// Cache of day numbers per month. The key is the first of a month; the number
// stored is the count of days from 0001-01-01 to that day (0 for 0001-01).
class fcDayOfEpochCache {
  public:
    virtual bool lookup(const fcDate& firstOfMonth, int* dayNumber) = 0;
    virtual void insert(const fcDate& firstOfMonth, int dayNumber) = 0;

  protected:
    fcDayOfEpochCache() = default;
    ~fcDayOfEpochCache() = default;  // never deleted through this interface
};

class fcDate {
  public:
    static constexpr std::uint16_t kClampFlag = 0x8000;
    static constexpr int kMinYear = 1;
    static constexpr int kMaxYear = 9999;

    // Process-wide day-number cache, none by default.
    static std::atomic<fcDayOfEpochCache*> dayOfEpochCache;

    // mode 1: 9999-12-31; 2: today (local time); 3: today (UTC); other: 0001-01-01.
    fcDate() { set(0); }
    explicit fcDate(int mode) { set(mode); }
    fcDate(int y, int m, int d, int weekday = 0) { set(y, m, d, weekday); }
    fcDate(const fcDate& o)
        : year_(o.year()), month_(o.month_), day_(o.day_), weekday_(o.weekday_) {}
    fcDate& operator=(const fcDate& o) {
        if (this != &o) {
            year_ = static_cast<std::uint16_t>(o.year());
            month_ = o.month_;
            day_ = o.day_;
            weekday_ = o.weekday_;
        }
        return *this;
    }

    void set(int mode);
    // Clamps year to 1..9999, then month to 1..12, then day to the month;
    // sets the clamp flag when any of them changed. The weekday is kept as given.
    void set(int y, int m, int d, int weekday = 0);

    int year() const { return year_ & 0x7FFF; }
    int month() const { return month_; }
    int day() const { return day_; }
    // 1 = Sunday .. 7 = Saturday, 0 = unknown.
    int weekday() const { return weekday_; }
    bool isClamped() const { return (year_ & kClampFlag) != 0; }
    void setClampFlag() { year_ |= kClampFlag; }
    void clearClampFlag() { year_ &= static_cast<std::uint16_t>(~kClampFlag); }

    fcOutStream& print(fcOutStream& os) const;

    int daysInMonth() const { return daysInMonth(year(), month_); }
    bool isLeapYear() const { return isLeapYear(year()); }
    static bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
    static int daysInMonth(int y, int m);

    int compare(const fcDate& o) const {
        if (year() != o.year()) return year() < o.year() ? -1 : 1;
        if (month_ != o.month_) return month_ < o.month_ ? -1 : 1;
        if (day_ != o.day_) return day_ < o.day_ ? -1 : 1;
        return 0;
    }
    bool operator==(const fcDate& o) const { return compare(o) == 0; }
    bool operator!=(const fcDate& o) const { return compare(o) != 0; }
    bool operator<(const fcDate& o) const { return compare(o) < 0; }
    bool operator<=(const fcDate& o) const { return compare(o) <= 0; }
    bool operator>(const fcDate& o) const { return compare(o) > 0; }
    bool operator>=(const fcDate& o) const { return compare(o) >= 0; }

    // Moves by whole months; the day is cut to the new month's length, and
    // *dayClamped (when given) tells whether it was. Past either end the date
    // saturates at 9999-12-31 / 0001-01-01 with the clamp flag.
    void addMonths(int months, int* dayClamped = nullptr);
    // Moves by days, saturating at the ends with the clamp flag.
    void addDays(int days);

    int monthsBetween(const fcDate& o) const;
    int daysBetween(const fcDate& o) const;
    int daysBetweenByMonths(const fcDate& o) const;

    // The first of the date's month (weekday unknown, no clamp flag).
    fcDate firstOfMonth() const {
        fcDate first(*this);
        first.day_ = 1;
        first.weekday_ = 0;
        return first;
    }

    // Day number (0001-01-01 = 1) computed directly, without the cache.
    int dayNumber() const;
    // The date of a day number; out of 1..3652059 saturates with the clamp flag.
    void setDayNumber(long long dayNumber);

    static constexpr int kMaxDayNumber = 3652059;  // 9999-12-31

  private:
    std::uint16_t year_;
    std::uint8_t month_;
    std::uint8_t day_;
    std::uint8_t weekday_;
};

static_assert(sizeof(fcDate) == 6, "fcDate layout");

// The date utilities.
int ucDayOfEpoch(const fcDate& d);  // 0001-01-01 = 1; uses the cache when set
int ucDayOfYear(const fcDate& d);   // January 1 = 1
int ucDayOfWeek(const fcDate& d);   // 0 = Monday .. 6 = Sunday
int ucWeekOfYear(const fcDate& d);  // (day of year + 6) / 7
int ucQuarter(const fcDate& d);     // 1..4
int ucDaysInYear(const fcDate& d);  // 365 or 366

// The day-number cache of the policy engine: one word per month of the
// calendar (0001-01 .. 9999-12), 0 while the month is not known, else the
// month's number plus 1. A lookup is one atomic load, an insert one atomic
// exchange, so threads may share the cache without a lock. The table is
// zero-filled memory from the system, so only the pages of the months
// asked for are ever touched.
class fcDayOfEpochCache1 : public fcDayOfEpochCache {
  public:
    static constexpr int kMonths = 9999 * 12;

    fcDayOfEpochCache1();
    ~fcDayOfEpochCache1();
    fcDayOfEpochCache1(const fcDayOfEpochCache1&) = delete;
    fcDayOfEpochCache1& operator=(const fcDayOfEpochCache1&) = delete;

    bool lookup(const fcDate& firstOfMonth, int* dayNumber) override;
    // A negative number is not kept (no month has one): the month stays unknown.
    void insert(const fcDate& firstOfMonth, int dayNumber) override;
    // The number of months known.
    std::size_t size() const;

  private:
    std::uint32_t* months_;
    std::atomic<std::size_t> known_{0};
};

#endif
