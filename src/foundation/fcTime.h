// Time of day with microseconds; clamps out-of-range fields (marked by a
// flag bit) and wraps within the day in arithmetic.
#ifndef TARQ_FOUNDATION_FCTIME_H
#define TARQ_FOUNDATION_FCTIME_H

#include <cstdint>

class fcOutStream;

class fcTime {
  public:
    static constexpr std::uint16_t kClampFlag = 0x8000;

    // mode 1: 23:59:59.999999; 2: now (local time); 3: now (UTC); other: 00:00:00.
    fcTime() { set(0); }
    explicit fcTime(int mode) { set(mode); }
    fcTime(int h, int m, int s, int us) { set(h, m, s, us); }
    fcTime(const fcTime& o)
        : hour_(static_cast<std::uint16_t>(o.hour())),
          minute_(o.minute_),
          second_(o.second_),
          microsecond_(o.microsecond_) {}
    fcTime& operator=(const fcTime& o) {
        if (this != &o) {
            hour_ = static_cast<std::uint16_t>(o.hour());
            minute_ = o.minute_;
            second_ = o.second_;
            microsecond_ = o.microsecond_;
        }
        return *this;
    }

    void set(int mode);
    // Each field clamped to its range; the clamp flag tells whether any changed.
    void set(int h, int m, int s, int us);

    int hour() const { return hour_ & 0x7FFF; }
    int minute() const { return minute_; }
    int second() const { return second_; }
    int microsecond() const { return static_cast<int>(microsecond_); }
    bool isClamped() const { return (hour_ & kClampFlag) != 0; }
    void setClampFlag() { hour_ |= kClampFlag; }
    void clearClampFlag() { hour_ &= static_cast<std::uint16_t>(~kClampFlag); }

    // Seconds since midnight.
    int secondOfDay() const { return hour() * 3600 + minute_ * 60 + second_; }

    fcOutStream& print(fcOutStream& os) const;

    int compare(const fcTime& o) const;
    bool operator==(const fcTime& o) const { return compare(o) == 0; }
    bool operator!=(const fcTime& o) const { return compare(o) != 0; }
    bool operator<(const fcTime& o) const { return compare(o) < 0; }
    bool operator<=(const fcTime& o) const { return compare(o) <= 0; }
    bool operator>(const fcTime& o) const { return compare(o) > 0; }
    bool operator>=(const fcTime& o) const { return compare(o) >= 0; }

    // Adds the count, wrapping within the day; returns the whole days carried
    // (negative backwards). The microseconds count only when they lie within
    // -999999..999999 and do not have the other sign than a non-zero seconds.
    int addSeconds(int seconds, int microseconds = 0);
    // Difference this - other in seconds; with microseconds requested, those are
    // 0..999999 and the seconds take the borrow.
    int secondsBetween(const fcTime& o, int* microseconds = nullptr) const;

  private:
    std::uint16_t hour_;
    std::uint8_t minute_;
    std::uint8_t second_;
    std::uint32_t microsecond_;
};

static_assert(sizeof(fcTime) == 8, "fcTime layout");

#endif
