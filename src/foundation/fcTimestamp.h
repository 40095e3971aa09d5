// Timestamp: a calendar date and a time of day, each with its clamp flag.
#ifndef TARQ_FOUNDATION_FCTIMESTAMP_H
#define TARQ_FOUNDATION_FCTIMESTAMP_H

#include <ctime>

#include "foundation/fcDate.h"
#include "foundation/fcTime.h"

class fcOutStream;

class fcTimestamp {
  public:
    // mode 1: 9999-12-31 23:59:59.999999; 2: now (local time); 3: now (UTC);
    // other: 0001-01-01 00:00:00.000000.
    fcTimestamp() {}
    explicit fcTimestamp(int mode) { set(mode); }
    // Seconds since 1970-01-01 00:00:00 UTC, broken down in UTC. Pass a
    // time_t: a plain int selects the mode constructor above.
    explicit fcTimestamp(std::time_t t) { set(t); }
    explicit fcTimestamp(const struct tm* tmv) { set(tmv); }
    fcTimestamp(int y, int mo, int d, int h, int mi, int s, int us, int weekday = 0) {
        set(y, mo, d, h, mi, s, us, weekday);
    }
    explicit fcTimestamp(const fcDate& d) { set(d); }
    fcTimestamp(const fcDate& d, const fcTime& t) : date_(d), time_(t) {}
    fcTimestamp(const fcTimestamp& o) : date_(o.date_), time_(o.time_) {}
    fcTimestamp& operator=(const fcTimestamp& o) {
        if (this != &o) {
            date_ = o.date_;
            time_ = o.time_;
        }
        return *this;
    }

    void set(int mode);
    // Out of the calendar range the value saturates at the nearer end with the
    // date's clamp flag.
    void set(std::time_t t);
    void set(const struct tm* tmv);
    void set(int y, int mo, int d, int h, int mi, int s, int us, int weekday = 0);
    void set(const fcDate& d);
    void set(const fcDate& d, const fcTime& t);

    const fcDate& date() const { return date_; }
    const fcTime& time() const { return time_; }
    fcDate& date() { return date_; }
    fcTime& time() { return time_; }
    bool isClamped() const { return date_.isClamped() || time_.isClamped(); }
    void clearClampFlags() {
        date_.clearClampFlag();
        time_.clearClampFlag();
    }

    fcOutStream& print(fcOutStream& os) const;

    int compare(const fcTimestamp& o) const {
        const int c = date_.compare(o.date_);
        return c != 0 ? c : time_.compare(o.time_);
    }
    bool operator==(const fcTimestamp& o) const { return compare(o) == 0; }
    bool operator!=(const fcTimestamp& o) const { return compare(o) != 0; }
    bool operator<(const fcTimestamp& o) const { return compare(o) < 0; }
    bool operator<=(const fcTimestamp& o) const { return compare(o) <= 0; }
    bool operator>(const fcTimestamp& o) const { return compare(o) > 0; }
    bool operator>=(const fcTimestamp& o) const { return compare(o) >= 0; }

    void addMonths(int months, int* dayClamped = nullptr) {
        date_.addMonths(months, dayClamped);
        time_.clearClampFlag();
    }
    void addDays(int days) {
        date_.addDays(days);
        time_.clearClampFlag();
    }
    // The time's addSeconds, then the date moves by the days it carried.
    void addSeconds(int seconds, int microseconds = 0) {
        date_.addDays(time_.addSeconds(seconds, microseconds));
    }

    int monthsBetween(const fcTimestamp& o) const { return date_.monthsBetween(o.date_); }
    int daysBetween(const fcTimestamp& o) const { return date_.daysBetween(o.date_); }
    long long secondsBetween(const fcTimestamp& o, int* microseconds = nullptr) const {
        return static_cast<long long>(daysBetween(o)) * 86400 +
               time_.secondsBetween(o.time_, microseconds);
    }

  private:
    fcDate date_;
    fcTime time_;
};

static_assert(sizeof(fcTimestamp) == 16, "fcTimestamp layout");

#endif
