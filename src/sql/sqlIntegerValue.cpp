#include "sql/sqlIntegerValue.h"

#include <limits>

#include "foundation/fcDate.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcSafeMath.h"
#include "foundation/traceNew.h"
#include "foundation/ucNumConv.h"
#include "foundation/ucString.h"
#include "sql/sqlDecimalValue.h"

namespace {

template <typename T>
struct Traits;

template <>
struct Traits<int16_t> {
    static constexpr int32_t typeCode = sqlTypeSmallInt;
    static constexpr const char* name = "SMALLINT";
    static constexpr int32_t precision = 5;
    static constexpr int32_t width = 6;
    using Wide = int32_t;
};

template <>
struct Traits<int32_t> {
    static constexpr int32_t typeCode = sqlTypeInteger;
    static constexpr const char* name = "INTEGER";
    static constexpr int32_t precision = 10;
    static constexpr int32_t width = 11;
    using Wide = int32_t;
};

template <>
struct Traits<int64_t> {
    static constexpr int32_t typeCode = sqlTypeLargeInt;
    static constexpr const char* name = "LARGEINT";
    static constexpr int32_t precision = 19;
    static constexpr int32_t width = 20;
    using Wide = int64_t;
};

// The operand read at the width the result computes in.
int32_t readWide(const sqlValueBase& v, int32_t& out) { return v.getInt32(out); }
int32_t readWide(const sqlValueBase& v, int64_t& out) { return v.getInt64(out); }

int32_t safeOp(int32_t op, int32_t a, int32_t b, int32_t* out) {
    switch (op) {
        case sqlOpAdd:
            return fcSafeAdd32(a, b, out);
        case sqlOpSubtract:
            return fcSafeSub32(a, b, out);
        default:
            return fcSafeMul32(a, b, out);
    }
}

int32_t safeOp(int32_t op, int64_t a, int64_t b, int64_t* out) {
    long long x = a;
    long long y = b;
    long long r = 0;
    int32_t rc;
    switch (op) {
        case sqlOpAdd:
            rc = fcSafeAdd64(&x, &y, &r);
            break;
        case sqlOpSubtract:
            rc = fcSafeSub64(&x, &y, &r);
            break;
        default:
            rc = fcSafeMul64(&x, &y, &r);
            break;
    }
    if (rc == 0) *out = r;
    return rc;
}

// Numeric text (sign, digits with at most one point, optional exponent)
// read exactly and truncated toward zero into a LARGEINT: -1 when the text
// does not read or the whole part lies outside the range.
int32_t readLargeIntText(const char* text, int32_t length, int64_t* out) {
    constexpr int kMaxDigits = 30;
    int sign = 0;
    int count = 0;
    int fraction = 0;
    int exponent = 0;
    uint8_t digits[kMaxDigits];
    if (ucScanDecimal(text, length, kMaxDigits, &sign, digits, &count, &fraction, &exponent) != 0) {
        return -1;
    }
    // The value is the digits times 10^shift; a negative shift drops the
    // last digits (the truncation toward zero).
    const int shift = exponent - fraction;
    const int whole = sign == 0 ? 0 : count + shift;
    if (whole <= 0) {
        *out = 0;
        return 0;
    }
    // More than 20 digits lie far past 2^63; 20 are added up in 128 bits.
    if (whole > 20) return -1;
    unsigned __int128 m = 0;
    for (int i = 0; i < whole; ++i) m = m * 10 + (i < count ? digits[i] - '0' : 0);
    const unsigned __int128 limit =
        static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (sign < 0 ? 1 : 0);
    if (m > limit) return -1;
    *out = sign < 0 ? static_cast<int64_t>(-static_cast<__int128>(m)) : static_cast<int64_t>(m);
    return 0;
}

}  // namespace

template <typename T>
sqlBinaryIntValue<T>::sqlBinaryIntValue(sqlQueryRep* owner, uint8_t classCode)
    : sqlValueBase(owner, classCode, sqlFamilyNumeric) {}

template <typename T>
fcOutStream& sqlBinaryIntValue<T>::appendTypeName(fcOutStream& os) const {
    return os << Traits<T>::name;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::sqlType() const {
    return Traits<T>::typeCode;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::precision() const {
    return Traits<T>::precision;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::displayWidth() const {
    return Traits<T>::width;
}

template <typename T>
void sqlBinaryIntValue<T>::setNull() {
    value_ = 0;
    markNull();
}

template <typename T>
int32_t sqlBinaryIntValue<T>::setFromText(const char* text, int32_t length) {
    if (text == nullptr || length < 0) length = 0;
    const char* s = text;
    length = ucTrimPad(&s, length, 2, ' ');
    if constexpr (sizeof(T) == 8) {
        // A double holds 53 bits: LARGEINT text is read exactly.
        int64_t v = 0;
        if (readLargeIntText(s, length, &v) != 0) return -1;
        return store(v);
    }
    double d;
    if (ucStrToDouble(s, length, &d) != 0) return -1;
    // The bounds are compared in extended precision, so that a text which
    // rounds to 2^63 as a double is out of the LARGEINT range.
    const long double wide = d;
    if (wide < static_cast<long double>(std::numeric_limits<T>::min()) ||
        wide > static_cast<long double>(std::numeric_limits<T>::max()))
        return -1;
    return store(static_cast<T>(wide));
}

template <typename T>
void sqlBinaryIntValue<T>::appendText(fcOutStream& os) const {
    if constexpr (sizeof(T) == 8)
        os << static_cast<long long>(value_);
    else
        os << static_cast<int>(value_);
}

template <typename T>
void sqlBinaryIntValue<T>::appendHex(fcOutStream& os) const {
    if constexpr (sizeof(T) == 8)
        os.hex() << static_cast<long long>(value_);
    else
        os.hex() << static_cast<int>(value_);
}

template <typename T>
int32_t sqlBinaryIntValue<T>::getInt16(int16_t& out) const {
    if (value_ < -32768 || value_ > 32767) return -1;
    out = static_cast<int16_t>(value_);
    return 0;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::getInt32(int32_t& out) const {
    if constexpr (sizeof(T) == 8) {
        if (value_ < std::numeric_limits<int32_t>::min() ||
            value_ > std::numeric_limits<int32_t>::max())
            return -1;
    }
    out = static_cast<int32_t>(value_);
    return 0;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::getInt64(int64_t& out) const {
    out = value_;
    return 0;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::getDouble(double& out) const {
    out = static_cast<double>(value_);
    return 0;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::getDecimal(fcDecInt& out, int32_t scale) const {
    fcDecInt d(static_cast<long long>(value_));
    if (sqlRescaleDecimal(d, 0, 36, scale, roundFlag()) != 0) return -1;
    out = d;
    return 0;
}

template <typename T>
sqlValueBase* sqlBinaryIntValue<T>::combineType(const sqlValueBase& other) const {
    if (!isNumeric(other)) return nullptr;
    if (classCode() >= other.classCode()) return clone();
    return other.combineType(*this);
}

template <typename T>
int32_t sqlBinaryIntValue<T>::isAssignableFrom(const sqlValueBase& other) const {
    return isNumeric(other) || isInterval(other) || isEnum(other) || isDate(other) ||
           isCharacter(other);
}

template <typename T>
int32_t sqlBinaryIntValue<T>::assignFrom(const sqlValueBase& other) {
    if (isNumeric(other) || isInterval(other) || isEnum(other)) {
        if constexpr (sizeof(T) == 2) {
            int16_t v;
            if (other.getInt16(v) != 0) return -1;
            return store(v);
        } else if constexpr (sizeof(T) == 4) {
            int32_t v;
            if (other.getInt32(v) != 0) return -1;
            return store(v);
        } else {
            int64_t v;
            if (other.getInt64(v) != 0) return -1;
            return store(v);
        }
    }
    if (isDate(other)) {
        // The day number: 0001-01-01 is day 1.
        const int32_t day = ucDayOfEpoch(other.dateValue());
        if (day < std::numeric_limits<T>::min() || day > std::numeric_limits<T>::max()) return -1;
        return store(static_cast<T>(day));
    }
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    return -1;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::compare(const sqlValueBase& other) const {
    if (!isNumeric(other)) return -1;
    if (classCode() < other.classCode()) return -other.compare(*this);
    typename Traits<T>::Wide mine = value_;
    typename Traits<T>::Wide theirs;
    if (readWide(other, theirs) != 0) return -1;
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

template <typename T>
int32_t sqlBinaryIntValue<T>::arithmetic(int32_t operation, const sqlValueBase& left,
                                         const sqlValueBase& right) {
    using W = typename Traits<T>::Wide;
    if (!isNumeric(left) || !isNumeric(right)) return -1;
    W a;
    W b;
    if (readWide(left, a) != 0 || readWide(right, b) != 0) return -1;
    W r;
    switch (operation) {
        case sqlOpAdd:
        case sqlOpSubtract:
        case sqlOpMultiply:
            if (safeOp(operation, a, b, &r) != 0) return -1;
            break;
        case sqlOpDivide:
            if (b == 0) return 1;
            if (b == -1 && a == std::numeric_limits<W>::min()) return -1;
            r = a / b;
            break;
        case sqlOpRemainder:
            if (b == 0) return 1;
            r = b == -1 ? 0 : a % b;
            break;
        default:
            return -1;
    }
    if (r < std::numeric_limits<T>::min() || r > std::numeric_limits<T>::max()) return -1;
    return store(static_cast<T>(r));
}

template <typename T>
int32_t sqlBinaryIntValue<T>::negate() {
    checkFrameWrite();
    if (isNull()) return 0;
    if (value_ == std::numeric_limits<T>::min()) return -1;
    value_ = static_cast<T>(-value_);
    return 0;
}

template <typename T>
int32_t sqlBinaryIntValue<T>::sign() const {
    return value_ > 0 ? 1 : (value_ < 0 ? -1 : 0);
}

template class sqlBinaryIntValue<int16_t>;
template class sqlBinaryIntValue<int32_t>;
template class sqlBinaryIntValue<int64_t>;

sqlSmallIntValue::sqlSmallIntValue(sqlQueryRep* owner)
    : sqlBinaryIntValue<int16_t>(owner, sqlClassSmallInt) {}

sqlValueBase* sqlSmallIntValue::clone() const {
    return new ("sql/sqlIntegerValue.cpp", __LINE__, 0) sqlSmallIntValue(owner());
}

sqlIntegerValue::sqlIntegerValue(sqlQueryRep* owner)
    : sqlBinaryIntValue<int32_t>(owner, sqlClassInteger) {}

sqlValueBase* sqlIntegerValue::clone() const {
    return new ("sql/sqlIntegerValue.cpp", __LINE__, 0) sqlIntegerValue(owner());
}

sqlLargeIntValue::sqlLargeIntValue(sqlQueryRep* owner)
    : sqlBinaryIntValue<int64_t>(owner, sqlClassLargeInt) {}

sqlValueBase* sqlLargeIntValue::clone() const {
    return new ("sql/sqlIntegerValue.cpp", __LINE__, 0) sqlLargeIntValue(owner());
}
