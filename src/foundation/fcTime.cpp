#include "foundation/fcTime.h"

#include <ctime>

#include "foundation/fcOutStream.h"

void fcTime::set(int mode) {
    if (mode == 2 || mode == 3) {
        std::time_t now = std::time(nullptr);
        struct tm tmv;
        struct tm* r = mode == 2 ? localtime_r(&now, &tmv) : gmtime_r(&now, &tmv);
        if (r != nullptr) {
            set(tmv.tm_hour, tmv.tm_min, tmv.tm_sec, 0);
            clearClampFlag();
            return;
        }
        mode = 0;
    }
    if (mode == 1) {
        hour_ = 23;
        minute_ = 59;
        second_ = 59;
        microsecond_ = 999999;
    } else {
        hour_ = 0;
        minute_ = 0;
        second_ = 0;
        microsecond_ = 0;
    }
}

namespace {
int clampField(int v, int max, bool* clamped) {
    if (v < 0) {
        *clamped = true;
        return 0;
    }
    if (v > max) {
        *clamped = true;
        return max;
    }
    return v;
}
}  // namespace

void fcTime::set(int h, int m, int s, int us) {
    bool clamped = false;
    h = clampField(h, 23, &clamped);
    m = clampField(m, 59, &clamped);
    s = clampField(s, 59, &clamped);
    us = clampField(us, 999999, &clamped);
    hour_ = static_cast<std::uint16_t>(h | (clamped ? kClampFlag : 0));
    minute_ = static_cast<std::uint8_t>(m);
    second_ = static_cast<std::uint8_t>(s);
    microsecond_ = static_cast<std::uint32_t>(us);
}

fcOutStream& fcTime::print(fcOutStream& os) const {
    os << hour() << ":" << minute() << ":" << second() << "." << microsecond();
    return os;
}

int fcTime::compare(const fcTime& o) const {
    if (hour() != o.hour()) return hour() < o.hour() ? -1 : 1;
    if (minute_ != o.minute_) return minute_ < o.minute_ ? -1 : 1;
    if (second_ != o.second_) return second_ < o.second_ ? -1 : 1;
    if (microsecond_ != o.microsecond_) return microsecond_ < o.microsecond_ ? -1 : 1;
    return 0;
}

int fcTime::addSeconds(int seconds, int microseconds) {
    clearClampFlag();
    if (microseconds < -999999 || microseconds > 999999 || (seconds > 0 && microseconds < 0) ||
        (seconds < 0 && microseconds > 0)) {
        microseconds = 0;
    }
    // Truncating division: every part carries the sign of the count.
    int days = seconds / 86400;
    int rest = seconds % 86400;
    const int hours = rest / 3600;
    rest %= 3600;
    const int minutes = rest / 60;
    const int secs = rest % 60;

    int carry = 0;
    int us = static_cast<int>(microsecond_) + microseconds;
    if (us > 999999) {
        us -= 1000000;
        carry = 1;
    } else if (us < 0) {
        us += 1000000;
        carry = -1;
    }
    int s = second_ + secs + carry;
    carry = 0;
    if (s >= 60) {
        s -= 60;
        carry = 1;
    } else if (s < 0) {
        s += 60;
        carry = -1;
    }
    int m = minute_ + minutes + carry;
    carry = 0;
    if (m >= 60) {
        m -= 60;
        carry = 1;
    } else if (m < 0) {
        m += 60;
        carry = -1;
    }
    int h = hour() + hours + carry;
    if (h >= 24) {
        h -= 24;
        days += 1;
    } else if (h < 0) {
        h += 24;
        days -= 1;
    }
    hour_ = static_cast<std::uint16_t>(h);
    minute_ = static_cast<std::uint8_t>(m);
    second_ = static_cast<std::uint8_t>(s);
    microsecond_ = static_cast<std::uint32_t>(us);
    return days;
}

int fcTime::secondsBetween(const fcTime& o, int* microseconds) const {
    int secs = secondOfDay() - o.secondOfDay();
    if (microseconds != nullptr) {
        if (microsecond_ < o.microsecond_) {
            *microseconds =
                static_cast<int>(microsecond_) - static_cast<int>(o.microsecond_) + 1000000;
            secs -= 1;
        } else {
            *microseconds = static_cast<int>(microsecond_ - o.microsecond_);
        }
    }
    return secs;
}
