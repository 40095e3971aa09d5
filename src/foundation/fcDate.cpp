#include "foundation/fcDate.h"

#include <cstdlib>
#include <ctime>

#include "foundation/fcAlloc.h"
#include "foundation/fcOutStream.h"

std::atomic<fcDayOfEpochCache*> fcDate::dayOfEpochCache{nullptr};

namespace {

const short kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days from 1970-01-01 to the civil date (y, m, d); exact for any year.
long long daysFromCivil(long long y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, int* y, int* m, int* d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Day number of 1970-01-01 minus one: dayNumber = daysFromCivil + this.
constexpr long long kEpochOffset = 719163;

}  // namespace

int fcDate::daysInMonth(int y, int m) {
    if (m < 1 || m > 12) return 0;
    if (m == 2 && isLeapYear(y)) return 29;
    return kMonthDays[m];
}

void fcDate::set(int mode) {
    if (mode == 2 || mode == 3) {
        std::time_t now = std::time(nullptr);
        struct tm tmv;
        struct tm* r = mode == 2 ? localtime_r(&now, &tmv) : gmtime_r(&now, &tmv);
        if (r != nullptr) {
            set(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_wday + 1);
            clearClampFlag();
            return;
        }
        mode = 0;
    }
    if (mode == 1) {
        year_ = kMaxYear;
        month_ = 12;
        day_ = 31;
    } else {
        year_ = kMinYear;
        month_ = 1;
        day_ = 1;
    }
    weekday_ = 0;
}

void fcDate::set(int y, int m, int d, int weekday) {
    bool clamped = false;
    if (y < kMinYear) {
        y = kMinYear;
        clamped = true;
    } else if (y > kMaxYear) {
        y = kMaxYear;
        clamped = true;
    }
    if (m < 1) {
        m = 1;
        clamped = true;
    } else if (m > 12) {
        m = 12;
        clamped = true;
    }
    const int dim = daysInMonth(y, m);
    if (d < 1) {
        d = 1;
        clamped = true;
    } else if (d > dim) {
        d = dim;
        clamped = true;
    }
    year_ = static_cast<std::uint16_t>(y | (clamped ? kClampFlag : 0));
    month_ = static_cast<std::uint8_t>(m);
    day_ = static_cast<std::uint8_t>(d);
    weekday_ = static_cast<std::uint8_t>(weekday);
}

fcOutStream& fcDate::print(fcOutStream& os) const {
    os << year() << "-" << month() << "-" << day();
    return os;
}

int fcDate::dayNumber() const {
    return static_cast<int>(daysFromCivil(year(), month_, day_) + kEpochOffset);
}

void fcDate::setDayNumber(long long n) {
    weekday_ = 0;
    if (n < 1) {
        year_ = kMinYear | kClampFlag;
        month_ = 1;
        day_ = 1;
        return;
    }
    if (n > kMaxDayNumber) {
        year_ = kMaxYear | kClampFlag;
        month_ = 12;
        day_ = 31;
        return;
    }
    int y, m, d;
    civilFromDays(n - kEpochOffset, &y, &m, &d);
    year_ = static_cast<std::uint16_t>(y);
    month_ = static_cast<std::uint8_t>(m);
    day_ = static_cast<std::uint8_t>(d);
}

void fcDate::addMonths(int months, int* dayClamped) {
    // Month index: 0001-01 is 0, 9999-12 is 119987. Computed in 64 bits, which
    // gives the same answers as an overflow-checked 32-bit sum.
    const long long index = static_cast<long long>(year()) * 12 + month_ - 13 + months;
    weekday_ = 0;
    if (index < 0 || index > (kMaxYear - 1) * 12LL + 11) {
        if (months >= 1) {
            year_ = kMaxYear | kClampFlag;
            month_ = 12;
            day_ = 31;
        } else {
            year_ = kMinYear | kClampFlag;
            month_ = 1;
            day_ = 1;
        }
        return;
    }
    const int y = static_cast<int>(index / 12) + 1;
    const int m = static_cast<int>(index % 12) + 1;
    year_ = static_cast<std::uint16_t>(y);
    month_ = static_cast<std::uint8_t>(m);
    const int dim = daysInMonth(y, m);
    int cut = 0;
    if (day_ > dim) {
        day_ = static_cast<std::uint8_t>(dim);
        cut = 1;
    }
    if (dayClamped != nullptr) *dayClamped = cut;
}

void fcDate::addDays(int days) {
    clearClampFlag();
    if (days == 0) {
        weekday_ = 0;
        return;
    }
    // 64-bit sum: any 32-bit count saturates cleanly at the ends.
    setDayNumber(static_cast<long long>(dayNumber()) + days);
}

int fcDate::monthsBetween(const fcDate& o) const {
    return (year() * 12 + month_) - (o.year() * 12 + o.month_);
}

int fcDate::daysBetween(const fcDate& o) const { return ucDayOfEpoch(*this) - ucDayOfEpoch(o); }

int fcDate::daysBetweenByMonths(const fcDate& o) const {
    // Equal to the difference of the day numbers for every valid date.
    return dayNumber() - o.dayNumber();
}

int ucDayOfEpoch(const fcDate& d) {
    fcDayOfEpochCache* cache = fcDate::dayOfEpochCache.load(std::memory_order_acquire);
    if (cache == nullptr) return d.dayNumber();
    const fcDate first = d.firstOfMonth();
    int before = 0;
    if (!cache->lookup(first, &before)) {
        before = first.dayNumber() - 1;
        cache->insert(first, before);
    }
    return before + d.day();
}

int ucDayOfYear(const fcDate& d) {
    return d.dayNumber() - fcDate(d.year(), 1, 1, 0).dayNumber() + 1;
}

int ucDayOfWeek(const fcDate& d) {
    // 1996-01-01, a Monday, is 0.
    static const int kMonday1996 = fcDate(1996, 1, 1, 0).dayNumber();
    int r = (ucDayOfEpoch(d) - kMonday1996) % 7;
    if (r < 0) r += 7;
    return r;
}

int ucWeekOfYear(const fcDate& d) { return (ucDayOfYear(d) + 6) / 7; }

int ucQuarter(const fcDate& d) { return (d.month() + 2) / 3; }

int ucDaysInYear(const fcDate& d) { return d.isLeapYear() ? 366 : 365; }

namespace {

const char kCacheTraceFile[] = "pc/fc/fcdate";

int monthIndex(const fcDate& d) { return (d.year() - 1) * 12 + d.month() - 1; }

}  // namespace

fcDayOfEpochCache1::fcDayOfEpochCache1()
    : months_(static_cast<std::uint32_t*>(std::calloc(kMonths, sizeof(std::uint32_t)))) {
    if (months_ == nullptr)
        fcAllocExhausted(kCacheTraceFile, __LINE__, kMonths * sizeof(std::uint32_t));
}

fcDayOfEpochCache1::~fcDayOfEpochCache1() { std::free(months_); }

bool fcDayOfEpochCache1::lookup(const fcDate& firstOfMonth, int* dayNumber) {
    const std::uint32_t word = std::atomic_ref<std::uint32_t>(months_[monthIndex(firstOfMonth)])
                                   .load(std::memory_order_relaxed);
    if (word == 0) return false;
    if (dayNumber != nullptr) *dayNumber = static_cast<int>(word - 1);
    return true;
}

void fcDayOfEpochCache1::insert(const fcDate& firstOfMonth, int dayNumber) {
    if (dayNumber < 0) return;
    const std::uint32_t word = static_cast<std::uint32_t>(dayNumber) + 1;
    const std::uint32_t before = std::atomic_ref<std::uint32_t>(months_[monthIndex(firstOfMonth)])
                                     .exchange(word, std::memory_order_relaxed);
    if (before == 0) known_.fetch_add(1, std::memory_order_relaxed);
}

std::size_t fcDayOfEpochCache1::size() const { return known_.load(std::memory_order_relaxed); }
