#include "sql/sqlTimestampValue.h"

#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "sql/sqlDateTimeText.h"
#include "sql/sqlIntervalFields.h"
#include "sql/sqlQueryRep.h"

sqlTimestampValue::sqlTimestampValue(sqlQueryRep* owner)
    : sqlValueBase(owner, sqlClassTimestamp, sqlFamilyTimestamp),
      ts_(fcDate(1, 1, 1), fcTime(0, 0, 0, 0)) {}

fcOutStream& sqlTimestampValue::appendTypeName(fcOutStream& os) const { return os << "TIMESTAMP"; }

namespace {
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kEpochDayNumber = 719163;  // 1970-01-01

// The day number of a time_t, whatever its sign.
int64_t epochDayNumber(int64_t seconds) {
    int64_t days = seconds / kSecondsPerDay;
    if (seconds % kSecondsPerDay < 0) --days;
    return days + kEpochDayNumber;
}
}  // namespace

void sqlTimestampValue::materialize() const {
    ts_.set(static_cast<std::time_t>(epochSeconds_));
    pending_ = 0;
}

bool sqlTimestampValue::holdsEpochSeconds(int64_t seconds) {
    const int64_t day = epochDayNumber(seconds);
    return day >= 1 && day <= fcDate::kMaxDayNumber;
}

int32_t sqlTimestampValue::setEpochSeconds(int64_t seconds) {
    if (!holdsEpochSeconds(seconds))
        return setTimestamp(fcTimestamp(static_cast<std::time_t>(seconds)));
    epochSeconds_ = seconds;
    pending_ = 1;
    clearNull();
    return 0;
}

int32_t sqlTimestampValue::dayNumber() const {
    if (pending_) return static_cast<int32_t>(epochDayNumber(epochSeconds_));
    return ucDayOfEpoch(ts_.date());
}

void sqlTimestampValue::setNull() {
    pending_ = 0;
    ts_.set(fcDate(1, 1, 1), fcTime(0, 0, 0, 0));
    markNull();
}

int32_t sqlTimestampValue::setFromText(const char* text, int32_t length) {
    sqlStripTextBlanks(&text, &length);
    if (length == 0) return -1;
    fcTimestamp ts;
    if (sqlParseTimestamp(text, length, &ts) != length) return -1;
    return setTimestamp(ts);
}

void sqlTimestampValue::appendText(fcOutStream& os) const {
    sqlFormatTimestamp(stamp(), os, owner() != nullptr ? owner()->dateTimeStyle() : sqlStyleIso);
}

void sqlTimestampValue::appendStyled(fcOutStream& os, int32_t style) const {
    sqlFormatTimestamp(stamp(), os, style);
}

void sqlTimestampValue::appendHex(fcOutStream& os) const { sqlTimestampHex(stamp(), os); }

int32_t sqlTimestampValue::setTimestamp(const fcTimestamp& ts) {
    if (ts.isClamped()) return -1;
    ts_ = ts;
    pending_ = 0;
    clearNull();
    return 0;
}

sqlValueBase* sqlTimestampValue::clone() const {
    return new ("sql/sqlTimestampValue.cpp", __LINE__, 0) sqlTimestampValue(owner());
}

sqlValueBase* sqlTimestampValue::combineType(const sqlValueBase& other) const {
    return isTimestamp(other) ? clone() : nullptr;
}

int32_t sqlTimestampValue::isAssignableFrom(const sqlValueBase& other) const {
    return isTimestamp(other) || isDate(other) || isTime(other) || isCharacter(other);
}

int32_t sqlTimestampValue::assignFrom(const sqlValueBase& other) {
    if (isTimestamp(other)) {
        const auto& o = static_cast<const sqlTimestampValue&>(other);
        if (!o.pending_) return setTimestamp(o.ts_);
        epochSeconds_ = o.epochSeconds_;
        pending_ = 1;
        clearNull();
        return 0;
    }
    if (isDate(other)) return setTimestamp(fcTimestamp(other.dateValue(), fcTime(0, 0, 0, 0)));
    if (isTime(other)) {
        // A time of day on the statement's evaluation date.
        const fcDate today = owner() != nullptr ? owner()->currentDate() : fcDate(1, 1, 1);
        return setTimestamp(fcTimestamp(today, other.timeValue()));
    }
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    return -1;
}

int32_t sqlTimestampValue::compare(const sqlValueBase& other) const {
    if (!isTimestamp(other)) return -1;
    return stamp().compare(other.timestampValue());
}

int32_t sqlTimestampValue::arithmetic(int32_t operation, const sqlValueBase& left,
                                      const sqlValueBase& right) {
    if ((operation != sqlOpAdd && operation != sqlOpSubtract) || !isTimestamp(left) ||
        !isInterval(right)) {
        return -1;
    }
    const int32_t minus = operation == sqlOpSubtract;
    fcTimestamp ts = left.timestampValue();
    if (isYearMonthInterval(right)) {
        const __int128 months = sqlIntervalCount(right, sqlIntervalMonth, 0, minus);
        if (months < INT32_MIN || months > INT32_MAX) return -1;
        ts.addMonths(static_cast<int>(months));
        return setTimestamp(ts);
    }
    // The exact count of microseconds, split without a 64-bit product:
    // whole days, seconds within the day and microseconds, all with the
    // count's sign.
    const __int128 micros = sqlIntervalCount(right, sqlIntervalSecond, 6, minus);
    __int128 days;
    int secondOfDay;
    int micro;
    if (micros >= INT64_MIN && micros <= INT64_MAX) {
        const long long m = static_cast<long long>(micros);
        days = m / 86400000000LL;
        secondOfDay = static_cast<int>(m / 1000000 % 86400);
        micro = static_cast<int>(m % 1000000);
    } else {
        days = micros / 86400000000LL;
        secondOfDay = static_cast<int>(micros / 1000000 % 86400);
        micro = static_cast<int>(micros % 1000000);
    }
    ts.addSeconds(secondOfDay, micro);
    if (ts.isClamped() || days < INT32_MIN || days > INT32_MAX) return -1;
    if (days != 0) ts.addDays(static_cast<int>(days));
    return setTimestamp(ts);  // saturated: the clamp flag makes it -1
}

fcDecInt sqlTimestampValue::extractField(int32_t field) const {
    const fcDate& d = stamp().date();
    const fcTime& t = stamp().time();
    switch (field) {
        case sqlFieldSecond:
            return fcDecInt(static_cast<long long>(t.second()) * 1000000 + t.microsecond());
        case sqlFieldMinute:
            return fcDecInt(t.minute());
        case sqlFieldHour:
            return fcDecInt(t.hour());
        case sqlFieldDay:
            return fcDecInt(d.day());
        case sqlFieldMonth:
            return fcDecInt(d.month());
        case sqlFieldYear:
            return fcDecInt(d.year());
        default:
            return fcDecInt();
    }
}

int32_t sqlTimestampValue::difference(const sqlValueBase& other, sqlValueBase& result) const {
    if (!isTimestamp(other)) return -1;
    const fcTimestamp o = other.timestampValue();
    const fcTimestamp& self = stamp();
    if (isYearMonthInterval(result)) {
        const int32_t months = self.date().monthsBetween(o.date());
        return result.setInterval(fcDecInt(months), sqlIntervalMonth, 0);
    }
    if (isDayTimeInterval(result)) {
        const long long seconds =
            static_cast<long long>(self.date().dayNumber() - o.date().dayNumber()) * 86400 +
            (self.time().secondOfDay() - o.time().secondOfDay());
        const long long micros =
            seconds * 1000000 + (self.time().microsecond() - o.time().microsecond());
        return result.setInterval(fcDecInt(micros), sqlIntervalSecond, 6);
    }
    return -1;
}
