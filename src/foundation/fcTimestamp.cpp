#include "foundation/fcTimestamp.h"

#include <climits>

#include "foundation/fcOutStream.h"

void fcTimestamp::set(int mode) {
    if (mode == 2 || mode == 3) {
        std::time_t now = std::time(nullptr);
        struct tm tmv;
        struct tm* r = mode == 2 ? localtime_r(&now, &tmv) : gmtime_r(&now, &tmv);
        if (r != nullptr) {
            set(&tmv);
            return;
        }
        mode = 0;
    }
    date_.set(mode == 1 ? 1 : 0);
    time_.set(mode == 1 ? 1 : 0);
}

void fcTimestamp::set(std::time_t t) {
    // Broken down here in 64 bits rather than through gmtime_r, so that every
    // time_t gives a value: beyond the calendar range it saturates.
    const long long secs = static_cast<long long>(t);
    long long days = secs / 86400;
    long long rest = secs % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    const long long dayNumber = days + 719163;  // 1970-01-01
    if (dayNumber < 1) {
        date_.set(0);
        time_.set(0);
        date_.setClampFlag();
        return;
    }
    if (dayNumber > fcDate::kMaxDayNumber) {
        date_.set(1);
        time_.set(1);
        date_.setClampFlag();
        return;
    }
    date_.setDayNumber(dayNumber);
    // 1970-01-01 was a Thursday; the weekday field counts 1 = Sunday.
    int wday = static_cast<int>((days % 7 + 4) % 7);
    if (wday < 0) wday += 7;
    date_.set(date_.year(), date_.month(), date_.day(), wday + 1);
    const int r = static_cast<int>(rest);
    time_.set(r / 3600, r / 60 % 60, r % 60, 0);
}

namespace {
int clampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
}  // namespace

void fcTimestamp::set(const struct tm* tmv) {
    if (tmv == nullptr) {
        set(0);
        return;
    }
    date_.set(clampToInt(static_cast<long long>(tmv->tm_year) + 1900),
              clampToInt(static_cast<long long>(tmv->tm_mon) + 1), tmv->tm_mday,
              clampToInt(static_cast<long long>(tmv->tm_wday) + 1));
    time_.set(tmv->tm_hour, tmv->tm_min, tmv->tm_sec, 0);
}

void fcTimestamp::set(int y, int mo, int d, int h, int mi, int s, int us, int weekday) {
    date_.set(y, mo, d, weekday);
    time_.set(h, mi, s, us);
}

void fcTimestamp::set(const fcDate& d) {
    date_ = d;
    time_.set(0);
}

void fcTimestamp::set(const fcDate& d, const fcTime& t) {
    date_ = d;
    time_ = t;
}

fcOutStream& fcTimestamp::print(fcOutStream& os) const {
    date_.print(os);
    os << " ";
    return time_.print(os);
}
