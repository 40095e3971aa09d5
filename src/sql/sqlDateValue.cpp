#include "sql/sqlDateValue.h"

#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "sql/sqlDateTimeText.h"
#include "sql/sqlIntervalFields.h"
#include "sql/sqlQueryRep.h"

sqlDateValue::sqlDateValue(sqlQueryRep* owner)
    : sqlValueBase(owner, sqlClassDate, sqlFamilyDate), date_(1, 1, 1) {}

fcOutStream& sqlDateValue::appendTypeName(fcOutStream& os) const { return os << "DATE"; }

void sqlDateValue::setNull() {
    date_.set(1, 1, 1);
    markNull();
}

int32_t sqlDateValue::setFromText(const char* text, int32_t length) {
    sqlStripTextBlanks(&text, &length);
    if (length == 0) return -1;
    fcDate d;
    if (sqlParseDate(text, length, &d) != length) return -1;
    return setDate(d);
}

void sqlDateValue::appendText(fcOutStream& os) const {
    sqlFormatDate(date_, os, owner() != nullptr ? owner()->dateTimeStyle() : sqlStyleIso);
}

void sqlDateValue::appendStyled(fcOutStream& os, int32_t style) const {
    sqlFormatDate(date_, os, style);
}

void sqlDateValue::appendHex(fcOutStream& os) const { sqlDateHex(date_, os); }

int32_t sqlDateValue::setDate(const fcDate& d) {
    if (d.isClamped()) return -1;
    date_ = d;
    clearNull();
    return 0;
}

sqlValueBase* sqlDateValue::clone() const {
    return new ("sql/sqlDateValue.cpp", __LINE__, 0) sqlDateValue(owner());
}

sqlValueBase* sqlDateValue::combineType(const sqlValueBase& other) const {
    return isDate(other) ? clone() : nullptr;
}

int32_t sqlDateValue::isAssignableFrom(const sqlValueBase& other) const {
    return isDate(other) || isNumeric(other) || isTimestamp(other) || isCharacter(other);
}

int32_t sqlDateValue::assignFrom(const sqlValueBase& other) {
    if (isDate(other)) return setDate(other.dateValue());
    if (isTimestamp(other)) return setDate(other.timestampValue().date());
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    if (isNumeric(other)) {
        // n days after 0001-01-01 (day number 1), so 1 is 0001-01-02.
        int32_t n = 0;
        if (other.getInt32(n) != 0 || n < 1 || n > fcDate::kMaxDayNumber - 1) return -1;
        fcDate d;
        d.setDayNumber(static_cast<long long>(n) + 1);
        return setDate(d);
    }
    return -1;
}

int32_t sqlDateValue::compare(const sqlValueBase& other) const {
    if (!isDate(other)) return -1;
    return date_.compare(other.dateValue());
}

int32_t sqlDateValue::arithmetic(int32_t operation, const sqlValueBase& left,
                                 const sqlValueBase& right) {
    if ((operation != sqlOpAdd && operation != sqlOpSubtract) || !isDate(left) ||
        !isInterval(right)) {
        return -1;
    }
    const int32_t minus = operation == sqlOpSubtract;
    fcDate d = left.dateValue();
    if (isYearMonthInterval(right)) {
        const __int128 months = sqlIntervalCount(right, sqlIntervalMonth, 0, minus);
        if (months < INT32_MIN || months > INT32_MAX) return -1;
        d.addMonths(static_cast<int>(months));
    } else {
        const __int128 days = sqlIntervalCount(right, sqlIntervalDay, 0, minus);
        if (days < INT32_MIN || days > INT32_MAX) return -1;
        d.addDays(static_cast<int>(days));
    }
    return setDate(d);  // a saturated date keeps its clamp flag: -1
}

fcDecInt sqlDateValue::extractField(int32_t field) const {
    switch (field) {
        case sqlFieldDay:
            return fcDecInt(date_.day());
        case sqlFieldMonth:
            return fcDecInt(date_.month());
        case sqlFieldYear:
            return fcDecInt(date_.year());
        default:
            return fcDecInt();
    }
}

int32_t sqlDateValue::difference(const sqlValueBase& other, sqlValueBase& result) const {
    if (!isDate(other)) return -1;
    const fcDate o = other.dateValue();
    if (isYearMonthInterval(result)) {
        const int32_t months = (date_.year() * 12 + date_.month()) - (o.year() * 12 + o.month());
        return result.setInterval(fcDecInt(months), sqlIntervalMonth, 0);
    }
    if (isDayTimeInterval(result)) {
        return result.setInterval(fcDecInt(date_.dayNumber() - o.dayNumber()), sqlIntervalDay, 0);
    }
    return -1;
}
