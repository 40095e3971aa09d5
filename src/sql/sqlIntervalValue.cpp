#include "sql/sqlIntervalValue.h"

#include <climits>

#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "sql/sqlDateTimeText.h"
#include "sql/sqlDecimalValue.h"
#include "sql/sqlIntervalFields.h"

namespace {

int32_t clampQualifier(int32_t q) {
    return q >= sqlIntervalYear && q <= sqlIntervalSecond ? q : 12;
}

int32_t clampLeading(int32_t p) { return p < 2 ? 2 : p > 15 ? 15 : p; }

int32_t clampFraction(int32_t q, int32_t f) {
    if (sqlIntervalEndField(q) != sqlFieldSecond || f < 0) return 0;
    return f > 6 ? 6 : f;
}

}  // namespace

sqlIntervalValue::sqlIntervalValue(sqlQueryRep* owner, int32_t qualifier, int32_t leadingPrecision,
                                   int32_t fractionalPrecision)
    : sqlValueBase(owner, sqlClassInterval, sqlIntervalFamily(clampQualifier(qualifier))),
      qualifier_(clampQualifier(qualifier)),
      leading_(clampLeading(leadingPrecision)),
      fraction_(clampFraction(qualifier_, fractionalPrecision)),
      totalDigits_(leading_ +
                   2 * (sqlIntervalStartField(qualifier_) - sqlIntervalEndField(qualifier_)) +
                   fraction_) {}

int32_t sqlIntervalValue::qualifierOf(int32_t startField, int32_t endField) {
    return sqlIntervalQualifierFor(startField, endField);
}

int32_t sqlIntervalValue::leadingField() const { return sqlIntervalStartField(qualifier_); }
int32_t sqlIntervalValue::trailingField() const { return sqlIntervalEndField(qualifier_); }

fcOutStream& sqlIntervalValue::appendTypeName(fcOutStream& os) const {
    const int32_t start = leadingField();
    const int32_t end = trailingField();
    os << "INTERVAL " << sqlDateTimeFieldNames[start] << "(" << leading_;
    if (start == end) {
        if (end == sqlFieldSecond) os << "," << fraction_;
        return os << ")";
    }
    os << ") TO " << sqlDateTimeFieldNames[end];
    if (end == sqlFieldSecond) os << "(" << fraction_ << ")";
    return os;
}

int32_t sqlIntervalValue::displayWidth() const {
    return leading_ + 3 * (leadingField() - trailingField()) + 1 +
           (fraction_ > 0 ? fraction_ + 1 : 0);
}

void sqlIntervalValue::setNull() {
    value_ = 0;
    markNull();
}

void sqlIntervalValue::appendText(fcOutStream& os) const {
    sqlIntervalFormat(value_, qualifier_, fraction_, os);
}

void sqlIntervalValue::appendHex(fcOutStream& os) const {
    uint8_t packed[fcDecInt::kPackedSize];
    value_.getPacked(packed);
    os.writeHexBytes(packed, fcDecInt::kPackedSize);
}

int32_t sqlIntervalValue::setFromText(const char* text, int32_t length) {
    sqlStripTextBlanks(&text, &length);
    fcDecInt v;
    int32_t end = 0;
    int32_t digits = 0;
    if (sqlIntervalReadLiteral(text, length, leadingField(), &v, &end, &digits) != 0 ||
        end != trailingField()) {
        return -1;
    }
    // The text's own count of fraction digits is brought to this one through
    // the count of units, so that a fraction rounded up carries into the
    // seconds and on (1:59.95 is 2:00.0 at one digit).
    return setInterval(v, qualifier_, digits);
}

int32_t sqlIntervalValue::toOwnUnits(const sqlValueBase& other, __int128* units) const {
    return sqlIntervalUnits128(other.intervalValue(other.qualifier(), other.scale()),
                               other.qualifier(), other.scale(), trailingField(), fraction_,
                               roundFlag(), units);
}

int32_t sqlIntervalValue::storeUnits(__int128 count) {
    __int128 packed = 0;
    if (sqlIntervalPack128(count, fraction_, qualifier_, &packed) != 0 ||
        sqlInt128Digits(packed) > totalDigits_ || sqlDecIntFromInt128(value_, packed) != 0) {
        return -1;
    }
    clearNull();
    return 0;
}

int32_t sqlIntervalValue::setInterval(const fcDecInt& packed, int32_t qualifier,
                                      int32_t fractionalPrecision) {
    fcDecInt v(packed);
    if (qualifier != qualifier_ || fractionalPrecision != fraction_) {
        // A count of the other family has no meaning here.
        if (sqlIntervalFamily(qualifier) != family() ||
            sqlIntervalConvert(v, qualifier, fractionalPrecision, qualifier_, fraction_,
                               roundFlag()) != 0) {
            return -1;
        }
    }
    if (v.digitCount() > totalDigits_) return -1;
    value_ = v;
    clearNull();
    return 0;
}

fcDecInt sqlIntervalValue::intervalValue(int32_t qualifier, int32_t fractionalPrecision) const {
    if (qualifier == qualifier_ && fractionalPrecision == fraction_) return value_;
    fcDecInt v(value_);
    if (sqlIntervalConvert(v, qualifier_, fraction_, qualifier, fractionalPrecision, roundFlag()) !=
        0) {
        return fcDecInt();
    }
    return v;
}

int32_t sqlIntervalValue::getInt64(int64_t& out) const {
    fcDecInt v(value_);
    if (sqlRescaleDecimal(v, fraction_, 36, 0, roundFlag()) != 0 || !v.fitsLongLong()) return -1;
    out = v.toLongLong();
    return 0;
}

int32_t sqlIntervalValue::getInt32(int32_t& out) const {
    int64_t v = 0;
    if (getInt64(v) != 0 || v < INT32_MIN || v > INT32_MAX) return -1;
    out = static_cast<int32_t>(v);
    return 0;
}

int32_t sqlIntervalValue::getInt16(int16_t& out) const {
    int64_t v = 0;
    if (getInt64(v) != 0 || v < SHRT_MIN || v > SHRT_MAX) return -1;
    out = static_cast<int16_t>(v);
    return 0;
}

int32_t sqlIntervalValue::getDouble(double& out) const {
    out = sqlDecimalToDouble(value_, fraction_);
    return 0;
}

int32_t sqlIntervalValue::getDecimal(fcDecInt& out, int32_t scale) const {
    fcDecInt v(value_);
    if (sqlRescaleDecimal(v, fraction_, 36, scale, roundFlag()) != 0) return -1;
    out = v;
    return 0;
}

fcDecInt sqlIntervalValue::extractField(int32_t field) const {
    return sqlIntervalField(value_, qualifier_, fraction_, field);
}

sqlValueBase* sqlIntervalValue::clone() const {
    return new ("sql/sqlIntervalValue.cpp", __LINE__, 0)
        sqlIntervalValue(owner(), qualifier_, leading_, fraction_);
}

sqlValueBase* sqlIntervalValue::combineType(const sqlValueBase& other) const {
    if (!isInterval(other) || other.family() != family()) return nullptr;
    const int32_t start =
        leadingField() > other.leadingField() ? leadingField() : other.leadingField();
    const int32_t end =
        trailingField() < other.trailingField() ? trailingField() : other.trailingField();
    const int32_t leading = leading_ > other.precision() ? leading_ : other.precision();
    const int32_t fraction = fraction_ > other.scale() ? fraction_ : other.scale();
    return new ("sql/sqlIntervalValue.cpp", __LINE__, 0)
        sqlIntervalValue(owner(), qualifierOf(start, end), leading, fraction);
}

int32_t sqlIntervalValue::isAssignableFrom(const sqlValueBase& other) const {
    if (isInterval(other)) return other.family() == family();
    if (isNumeric(other) || isEnum(other)) return leadingField() == trailingField();
    return isCharacter(other);
}

int32_t sqlIntervalValue::assignFrom(const sqlValueBase& other) {
    if (isInterval(other)) {
        if (other.family() != family()) return -1;
        return setInterval(other.intervalValue(other.qualifier(), other.scale()), other.qualifier(),
                           other.scale());
    }
    if (isNumeric(other) || isEnum(other)) {
        if (leadingField() != trailingField()) return -1;
        fcDecInt d;
        if (other.getDecimal(d, fraction_) != 0) return -1;
        return setInterval(d, qualifier_, fraction_);
    }
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    return -1;
}

int32_t sqlIntervalValue::compare(const sqlValueBase& other) const {
    if (!isInterval(other) || other.family() != family()) return -1;
    const int32_t q = other.qualifier();
    const int32_t f = other.scale();
    if (q == qualifier_ && f == fraction_) {
        return value_.compare(other.intervalValue(q, f));
    }
    // Both as counts of the finer end field at the larger fraction.
    const int32_t end =
        trailingField() < other.trailingField() ? trailingField() : other.trailingField();
    const int32_t fraction = fraction_ > f ? fraction_ : f;
    const int32_t round = roundFlag();
    __int128 mine = 0;
    __int128 theirs = 0;
    if (sqlIntervalUnits128(value_, qualifier_, fraction_, end, fraction, round, &mine) != 0 ||
        sqlIntervalUnits128(other.intervalValue(q, f), q, f, end, fraction, round, &theirs) != 0) {
        return -1;
    }
    return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

int32_t sqlIntervalValue::arithmetic(int32_t operation, const sqlValueBase& left,
                                     const sqlValueBase& right) {
    if (!isInterval(left) || left.family() != family()) return -1;
    // Counts of this value's end-field units at this fractional precision;
    // each fits 36 digits, so sums and checked products stay in 128 bits.
    __int128 a = 0;
    if (toOwnUnits(left, &a) != 0) return -1;
    if (operation == sqlOpAdd || operation == sqlOpSubtract) {
        if (!isInterval(right) || right.family() != family()) return -1;
        __int128 b = 0;
        if (toOwnUnits(right, &b) != 0) return -1;
        return storeUnits(operation == sqlOpAdd ? a + b : a - b);
    }
    if (operation == sqlOpMultiply || operation == sqlOpDivide) {
        // An exact number of scale 0 scales the count of end-field units.
        fcDecInt digits;
        if (!isExactNumeric(right) || right.scale() != 0 || right.getDecimal(digits, 0) != 0) {
            return -1;
        }
        const __int128 n = sqlDecIntToInt128(digits);
        if (operation == sqlOpDivide) {
            if (n == 0) return 1;
            return storeUnits(a / n);  // truncated toward zero
        }
        const __int128 limit = static_cast<__int128>(999999999999999999LL) * 1000000000000000000LL +
                               999999999999999999LL;  // 10^36 - 1
        const __int128 ma = a < 0 ? -a : a;
        const __int128 mn = n < 0 ? -n : n;
        if (mn != 0 && ma > limit / mn) return -1;
        return storeUnits(a * n);
    }
    return -1;
}

int32_t sqlIntervalValue::negate() {
    checkFrameWrite();
    if (isNull() == 0) value_.negate();
    return 0;
}
