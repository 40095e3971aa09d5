#include "sql/sqlFloatValue.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/fcDate.h"
#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "foundation/ucNumConv.h"
#include "foundation/ucString.h"
#include "sql/sqlDecimalValue.h"

// Texts are made with std::to_chars, which writes '.' whatever locale the
// program runs in.

namespace {

// The value truncated toward zero when it lies within lo..hi, compared in
// extended precision.
template <typename T>
int32_t readTruncated(double v, long double lo, long double hi, T& out) {
    const long double w = v;
    if (w < lo || w > hi) return -1;
    out = static_cast<T>(w);
    return 0;
}

// The mantissa |v| / 10^x with 15 digits after the point.
int mantissaText(double magnitude, int x, char* buf, int size) {
    const double m = magnitude / std::pow(10.0, static_cast<double>(x));
    const auto r = std::to_chars(buf, buf + size, m, std::chars_format::fixed, 15);
    return static_cast<int>(r.ptr - buf);
}

}  // namespace

sqlFloatValue::sqlFloatValue(sqlQueryRep* owner, int32_t precisionKind)
    : sqlValueBase(owner, sqlClassFloat, sqlFamilyNumeric),
      kind_(precisionKind == kReal || precisionKind == kFloat ? precisionKind : kDouble) {}

fcOutStream& sqlFloatValue::appendTypeName(fcOutStream& os) const {
    return os << (kind_ == kReal ? "REAL" : kind_ == kFloat ? "FLOAT" : "DOUBLE_PRECISION");
}

void sqlFloatValue::setNull() {
    value_ = 0.0;
    markNull();
}

int32_t sqlFloatValue::setFromText(const char* text, int32_t length) {
    if (text == nullptr || length < 0) length = 0;
    const char* s = text;
    length = ucTrimPad(&s, length, 2, ' ');
    double d;
    if (ucStrToDouble(s, length, &d) != 0) return -1;
    return setDouble(d);
}

int32_t sqlFloatValue::setDouble(double v) {
    if (!std::isfinite(v)) return -1;
    const double a = std::fabs(v);
    if (a != 0.0 && (a < DBL_MIN || a > DBL_MAX)) return -1;
    value_ = v;
    clearNull();
    return 0;
}

void sqlFloatValue::appendText(fcOutStream& os) const {
    char mantissa[64];
    int n;
    int x = 0;
    const double a = std::fabs(value_);
    if (a == 0.0) {
        n = mantissaText(0.0, 0, mantissa, sizeof mantissa);
    } else {
        // log10 may land on the wrong side of a power of ten; the exponent
        // is moved until the written mantissa lies in [1, 10).
        x = static_cast<int>(std::floor(std::log10(a)));
        n = mantissaText(a, x, mantissa, sizeof mantissa);
        for (int tries = 0; tries < 2; ++tries) {
            if (mantissa[0] == '0') {
                --x;
            } else if (n > 1 && mantissa[1] != '.') {
                ++x;
            } else {
                break;
            }
            n = mantissaText(a, x, mantissa, sizeof mantissa);
        }
    }
    char text[40];
    int pos = 0;
    text[pos++] = value_ < 0.0 ? '-' : '+';
    const int kept = n < 16 ? n : 16;
    std::memcpy(text + pos, mantissa, static_cast<size_t>(kept));
    pos += kept;
    text[pos++] = 'E';
    text[pos++] = x < 0 ? '-' : '+';
    const int e = x < 0 ? -x : x;
    char digits[8];
    const auto r = std::to_chars(digits, digits + sizeof digits, e);
    const int dn = static_cast<int>(r.ptr - digits);
    for (int i = dn; i < 3; ++i) text[pos++] = '0';
    std::memcpy(text + pos, digits, static_cast<size_t>(dn));
    pos += dn;
    os.write(text, pos);
}

void sqlFloatValue::appendHex(fcOutStream& os) const { os.writeHexBytes(&value_, sizeof value_); }

int32_t sqlFloatValue::getInt16(int16_t& out) const {
    return readTruncated(value_, -32768.0L, 32767.0L, out);
}

int32_t sqlFloatValue::getInt32(int32_t& out) const {
    return readTruncated(value_, -2147483648.0L, 2147483647.0L, out);
}

int32_t sqlFloatValue::getInt64(int64_t& out) const {
    return readTruncated(value_, -9223372036854775808.0L, 9223372036854775807.0L, out);
}

int32_t sqlFloatValue::getDouble(double& out) const {
    out = value_;
    return 0;
}

int32_t sqlFloatValue::getDecimal(fcDecInt& out, int32_t scale) const {
    char text[40];
    const auto r =
        std::to_chars(text, text + sizeof text, value_, std::chars_format::scientific, 15);
    fcDecInt d;
    int32_t parsedScale;
    if (sqlParseNumber(text, static_cast<int32_t>(r.ptr - text), &d, &parsedScale) != 0) return -1;
    if (sqlRescaleDecimal(d, parsedScale, 36, scale, roundFlag()) != 0) return -1;
    out = d;
    return 0;
}

sqlValueBase* sqlFloatValue::clone() const {
    return new ("sql/sqlFloatValue.cpp", __LINE__, 0) sqlFloatValue(owner(), kind_);
}

sqlValueBase* sqlFloatValue::combineType(const sqlValueBase& other) const {
    if (!isNumeric(other)) return nullptr;
    if (isFloat(other)) {
        const int32_t k = static_cast<const sqlFloatValue&>(other).kind_;
        return new ("sql/sqlFloatValue.cpp", __LINE__, 0)
            sqlFloatValue(owner(), k > kind_ ? k : kind_);
    }
    return clone();
}

int32_t sqlFloatValue::isAssignableFrom(const sqlValueBase& other) const {
    return isNumeric(other) || isInterval(other) || isEnum(other) || isDate(other) ||
           isCharacter(other);
}

int32_t sqlFloatValue::assignFrom(const sqlValueBase& other) {
    if (isNumeric(other) || isInterval(other) || isEnum(other)) {
        double d;
        if (other.getDouble(d) != 0) return -1;
        return setDouble(d);
    }
    if (isDate(other)) return setDouble(ucDayOfEpoch(other.dateValue()));  // the day number
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    return -1;
}

int32_t sqlFloatValue::compare(const sqlValueBase& other) const {
    if (!isNumeric(other)) return -1;
    double d;
    if (other.getDouble(d) != 0) return -1;
    return value_ < d ? -1 : (value_ > d ? 1 : 0);
}

int32_t sqlFloatValue::arithmetic(int32_t operation, const sqlValueBase& left,
                                  const sqlValueBase& right) {
    if (!isNumeric(left) || !isNumeric(right)) return -1;
    double a;
    double b;
    if (left.getDouble(a) != 0 || right.getDouble(b) != 0) return -1;
    double r;
    switch (operation) {
        case sqlOpAdd:
            r = a + b;
            break;
        case sqlOpSubtract:
            r = a - b;
            break;
        case sqlOpMultiply:
            r = a * b;
            break;
        case sqlOpDivide:
            if (b == 0.0) return 1;
            r = a / b;
            break;
        case sqlOpRemainder:
            if (b == 0.0) return 1;
            r = std::fmod(a, b);
            break;
        default:
            return -1;
    }
    return setDouble(r);
}

int32_t sqlFloatValue::negate() {
    checkFrameWrite();
    if (!isNull() && value_ != 0.0) value_ = -value_;
    return 0;
}

int32_t sqlFloatValue::sign() const { return value_ > 0.0 ? 1 : (value_ < 0.0 ? -1 : 0); }
