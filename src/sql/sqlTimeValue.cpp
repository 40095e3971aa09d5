#include "sql/sqlTimeValue.h"

#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "sql/sqlDateTimeText.h"
#include "sql/sqlIntervalFields.h"
#include "sql/sqlQueryRep.h"

sqlTimeValue::sqlTimeValue(sqlQueryRep* owner)
    : sqlValueBase(owner, sqlClassTime, sqlFamilyTime), time_(0, 0, 0, 0) {}

fcOutStream& sqlTimeValue::appendTypeName(fcOutStream& os) const { return os << "TIME"; }

void sqlTimeValue::setNull() {
    time_.set(0, 0, 0, 0);
    markNull();
}

int32_t sqlTimeValue::setFromText(const char* text, int32_t length) {
    sqlStripTextBlanks(&text, &length);
    if (length == 0) return -1;
    fcTime t;
    if (sqlParseTime(text, length, &t) != length) return -1;
    return setTime(t);
}

void sqlTimeValue::appendText(fcOutStream& os) const {
    sqlFormatTime(time_, os, owner() != nullptr ? owner()->dateTimeStyle() : sqlStyleIso, 0);
}

void sqlTimeValue::appendStyled(fcOutStream& os, int32_t style) const {
    sqlFormatTime(time_, os, style, 0);
}

void sqlTimeValue::appendHex(fcOutStream& os) const { sqlTimeHex(time_, os); }

int32_t sqlTimeValue::setTime(const fcTime& t) {
    if (t.isClamped()) return -1;
    time_ = t;
    clearNull();
    return 0;
}

sqlValueBase* sqlTimeValue::clone() const {
    return new ("sql/sqlTimeValue.cpp", __LINE__, 0) sqlTimeValue(owner());
}

sqlValueBase* sqlTimeValue::combineType(const sqlValueBase& other) const {
    return isTime(other) ? clone() : nullptr;
}

int32_t sqlTimeValue::isAssignableFrom(const sqlValueBase& other) const {
    return isTime(other) || isTimestamp(other) || isCharacter(other);
}

int32_t sqlTimeValue::assignFrom(const sqlValueBase& other) {
    if (isTime(other)) return setTime(other.timeValue());
    if (isTimestamp(other)) return setTime(other.timestampValue().time());
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    return -1;
}

int32_t sqlTimeValue::compare(const sqlValueBase& other) const {
    if (!isTime(other)) return -1;
    return time_.compare(other.timeValue());
}

int32_t sqlTimeValue::arithmetic(int32_t operation, const sqlValueBase& left,
                                 const sqlValueBase& right) {
    if ((operation != sqlOpAdd && operation != sqlOpSubtract) || !isTime(left) ||
        !isDayTimeInterval(right)) {
        return -1;
    }
    // Whole seconds of the interval (its fraction rounded or cut by the
    // round flag); only the remainder within a day moves the clock, taken
    // from the exact count.
    const __int128 seconds =
        sqlIntervalCount(right, sqlIntervalSecond, 0, operation == sqlOpSubtract);
    fcTime t = left.timeValue();
    t.addSeconds(static_cast<int>(seconds % 86400));
    return setTime(t);
}

fcDecInt sqlTimeValue::extractField(int32_t field) const {
    switch (field) {
        case sqlFieldSecond:
            return fcDecInt(time_.second());
        case sqlFieldMinute:
            return fcDecInt(time_.minute());
        case sqlFieldHour:
            return fcDecInt(time_.hour());
        default:
            return fcDecInt();
    }
}

int32_t sqlTimeValue::difference(const sqlValueBase& other, sqlValueBase& result) const {
    if (!isTime(other) || !isDayTimeInterval(result)) return -1;
    const int32_t seconds = time_.secondOfDay() - other.timeValue().secondOfDay();
    return result.setInterval(fcDecInt(seconds), sqlIntervalSecond, 0);
}
