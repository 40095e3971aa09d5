#include "sql/sqlDecimalValue.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/fcDate.h"
#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "foundation/ucNumConv.h"
#include "foundation/ucString.h"

namespace {

using u128 = unsigned __int128;

constexpr unsigned long long kTen18 = 1000000000000000000ULL;

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

u128 magnitudeOf(const fcDecInt& d) {
    u128 m = 0;
    const uint8_t* p = d.pairs();
    for (int i = 0; i < fcDecInt::kPairs; ++i) m = m * 100 + p[i];
    return m;
}

constexpr u128 pow10(int n) {
    u128 v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

constexpr u128 kPow10[38] = {
    pow10(0),  pow10(1),  pow10(2),  pow10(3),  pow10(4),  pow10(5),  pow10(6),  pow10(7),
    pow10(8),  pow10(9),  pow10(10), pow10(11), pow10(12), pow10(13), pow10(14), pow10(15),
    pow10(16), pow10(17), pow10(18), pow10(19), pow10(20), pow10(21), pow10(22), pow10(23),
    pow10(24), pow10(25), pow10(26), pow10(27), pow10(28), pow10(29), pow10(30), pow10(31),
    pow10(32), pow10(33), pow10(34), pow10(35), pow10(36), pow10(37)};

// A magnitude at or above 10^35 has 36 digits.
constexpr u128 kTen35 = pow10(35);
constexpr u128 kTen36 = pow10(36);

// mag must have at most 36 digits. Worked in two halves of 18 digits, so
// that only one 128-bit division is needed.
void setMagnitude(fcDecInt& d, u128 mag, int sign) {
    if (mag <= static_cast<u128>(0x7FFFFFFFFFFFFFFFULL)) {
        const long long v = static_cast<long long>(mag);
        d.set(sign < 0 ? -v : v);
        return;
    }
    uint8_t digits[fcDecInt::kMaxDigits];
    unsigned long long lo = static_cast<unsigned long long>(mag % kTen18);
    unsigned long long hi = static_cast<unsigned long long>(mag / kTen18);
    for (int i = fcDecInt::kMaxDigits - 1; i >= 18; --i) {
        digits[i] = static_cast<uint8_t>(lo % 10);
        lo /= 10;
    }
    for (int i = 17; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(hi % 10);
        hi /= 10;
    }
    d.setDigits(digits, fcDecInt::kMaxDigits, sign);
}

// The product of two values of at most 36 digits each at scale sum, cut to
// at most 36 digits and a scale of at most 36 by truncating fraction
// digits, but never down to keepScale or below: *scale gets the scale
// kept. -1 when it cannot be so cut.
int32_t multiplyTruncating(const fcDecInt& a, const fcDecInt& b, int32_t sum, int32_t keepScale,
                           fcDecInt& out, int32_t* scale) {
    const u128 x = magnitudeOf(a);
    const u128 y = magnitudeOf(b);
    const u128 x1 = x / kTen18, x0 = x % kTen18;
    const u128 y1 = y / kTen18, y0 = y % kTen18;
    // Four limbs of 18 digits, least significant first.
    u128 p0 = x0 * y0;
    u128 p1 = x1 * y0 + x0 * y1;
    u128 p2 = x1 * y1;
    u128 limbs[4];
    limbs[0] = p0 % kTen18;
    p1 += p0 / kTen18;
    limbs[1] = p1 % kTen18;
    p2 += p1 / kTen18;
    limbs[2] = p2 % kTen18;
    limbs[3] = p2 / kTen18;
    uint8_t digits[72];
    for (int l = 0; l < 4; ++l) {
        u128 v = limbs[l];
        for (int k = 0; k < 18; ++k) {
            digits[71 - (l * 18 + k)] = static_cast<uint8_t>(v % 10);
            v /= 10;
        }
    }
    int first = 0;
    while (first < 72 && digits[first] == 0) ++first;
    const int n = 72 - first;
    int drop = sum > fcDecInt::kMaxDigits ? sum - fcDecInt::kMaxDigits : 0;
    if (n - drop > fcDecInt::kMaxDigits) drop = n - fcDecInt::kMaxDigits;
    if (drop > 0 && sum - drop <= keepScale) return -1;
    if (n - drop <= 0)
        out.set(0);
    else
        out.setDigits(digits + first, n - drop, a.sign() * b.sign());
    *scale = sum - drop;
    return 0;
}

// Long division of magnitudes: the truncated quotient continues past the
// dividend's digits with zeros until it has 36 digits, its scale reaches 36
// or nothing remains. *scale comes in as the starting scale.
u128 longDivide(u128 left, u128 right, int32_t* scale) {
    u128 q = left / right;
    u128 rem = left % right;
    // While the quotient and the divisor are small the steps run in 64 bits.
    if (right < kPow10[18] && q < kPow10[17]) {
        const unsigned long long r64 = static_cast<unsigned long long>(right);
        unsigned long long q64 = static_cast<unsigned long long>(q);
        unsigned long long rem64 = static_cast<unsigned long long>(rem);
        while (rem64 != 0 && *scale < fcDecInt::kMaxDigits && q64 < 100000000000000000ULL) {
            rem64 *= 10;
            q64 = q64 * 10 + rem64 / r64;
            rem64 %= r64;
            ++*scale;
        }
        q = q64;
        rem = rem64;
    }
    while (rem != 0 && *scale < fcDecInt::kMaxDigits && q < kTen35) {
        rem *= 10;
        q = q * 10 + rem / right;
        rem %= right;
        ++*scale;
    }
    return q;
}

// Operand digits at the scale arithmetic uses: their own for exact values,
// 6 for floats.
int32_t operandDigits(const sqlValueBase& v, fcDecInt& out, int32_t* scale) {
    *scale = sqlValueBase::isFloat(v) ? 6 : v.scale();
    return v.getDecimal(out, *scale);
}

}  // namespace

int32_t sqlRescaleDecimal(fcDecInt& digits, int32_t currentScale, int32_t precision,
                          int32_t newScale, int32_t round) {
    const int32_t p = clampTo(precision, 1, 31);
    const int32_t c = clampTo(currentScale, 0, fcDecInt::kMaxDigits);
    const int32_t n = clampTo(newScale, 0, p);
    const int sign = digits.sign();
    u128 m = magnitudeOf(digits);
    if (n > c) {
        // -1 when digits would pass the 36th.
        if (m >= kPow10[fcDecInt::kMaxDigits - (n - c)]) return -1;
        m *= kPow10[n - c];
    } else if (n < c) {
        const u128 unit = kPow10[c - n];
        const u128 q = m / unit;
        const u128 dropped = m - q * unit;
        m = q;
        // Half away from zero, decided by the most significant dropped
        // digit.
        if (round != 0 && dropped >= 5 * kPow10[c - n - 1]) {
            if (++m >= kTen36) return -1;
        }
    }
    if (m >= kPow10[p]) return -1;
    if (n != c) setMagnitude(digits, m, sign);
    return 0;
}

int32_t sqlParseNumber(const char* text, int32_t length, fcDecInt* digits, int32_t* scale) {
    const int kMax = fcDecInt::kMaxDigits;
    uint8_t buf[kMax];
    int sign, count, fraction, exponent;
    if (ucScanDecimal(text, length, kMax, &sign, buf, &count, &fraction, &exponent) != 0) return -1;
    if (count == 0) {
        digits->set(0);
        *scale = 0;
        return 0;
    }
    for (int i = 0; i < count; ++i) buf[i] = static_cast<uint8_t>(buf[i] - '0');
    // Zeros right behind the point count as fraction digits without being
    // stored; a scale past the 36 places loses its lowest digits.
    if (fraction > kMax) {
        const int drop = fraction - kMax;
        count = drop >= count ? 0 : count - drop;
        fraction = kMax;
    }
    if (exponent > 0) {
        const int room = kMax - (count > fraction ? count : fraction);
        const int add = exponent < room ? exponent : room;
        for (int i = 0; i < add; ++i) buf[count++] = 0;
        exponent -= add;
        if (fraction < exponent) return -1;
        fraction -= exponent;
    } else if (exponent < 0) {
        const int room = kMax - fraction;
        const int raise = -exponent < room ? -exponent : room;
        fraction += raise;
        const int drop = -exponent - raise;
        count = drop >= count ? 0 : count - drop;
    }
    if (count == 0) {
        digits->set(0);
    } else if (digits->setDigits(buf, count, sign) != 0) {
        return -1;
    }
    *scale = fraction;
    return 0;
}

double sqlDecimalToDouble(const fcDecInt& digits, int32_t scale) {
    uint8_t d[fcDecInt::kMaxDigits];
    const int n = digits.getDigits(d, fcDecInt::kMaxDigits, false);
    if (n == 0) return 0.0;
    const int kept = n < 15 ? n : 15;
    const int exponent = (n - kept) - scale;
    // Fifteen digits and a power of ten up to 10^22 are exact doubles, so
    // one multiplication or division gives the correctly rounded value that
    // reading the text would give.
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exponent >= -22 && exponent <= 22) {
        long long m = 0;
        for (int i = 0; i < kept; ++i) m = m * 10 + d[i];
        const double v = exponent < 0 ? static_cast<double>(m) / kPowers[-exponent]
                                      : static_cast<double>(m) * kPowers[exponent];
        return digits.sign() < 0 ? -v : v;
    }
    char text[48];
    int pos = 0;
    if (digits.sign() < 0) text[pos++] = '-';
    for (int i = 0; i < kept; ++i) text[pos++] = static_cast<char>('0' + d[i]);
    text[pos++] = 'E';
    const auto r = std::to_chars(text + pos, text + sizeof text, exponent);
    double v = 0.0;
    std::from_chars(text, r.ptr, v);
    return v;
}

sqlDecimalValue::sqlDecimalValue(sqlQueryRep* owner, int32_t precision, int32_t scale, int32_t kind)
    : sqlValueBase(owner, sqlClassDecimal, sqlFamilyNumeric),
      precision_(clampTo(precision, 1, 31)),
      scale_(clampTo(scale, 0, precision_)),
      kind_(kind == kNumeric ? kNumeric : kDecimal) {}

fcOutStream& sqlDecimalValue::appendTypeName(fcOutStream& os) const {
    return os << (kind_ == kDecimal ? "DECIMAL(" : "NUMERIC(") << precision_ << ',' << scale_
              << ')';
}

int32_t sqlDecimalValue::sqlType() const {
    return kind_ == kDecimal ? sqlTypeDecimal : sqlTypeNumeric;
}

void sqlDecimalValue::setNull() {
    digits_.set(0);
    markNull();
}

int32_t sqlDecimalValue::setFromText(const char* text, int32_t length) {
    if (text == nullptr || length < 0) length = 0;
    const char* s = text;
    length = ucTrimPad(&s, length, 2, ' ');
    fcDecInt d;
    int32_t parsedScale;
    if (sqlParseNumber(s, length, &d, &parsedScale) != 0) return -1;
    if (sqlRescaleDecimal(d, parsedScale, precision_, scale_, roundFlag()) != 0) return -1;
    digits_ = d;
    clearNull();
    return 0;
}

void sqlDecimalValue::appendText(fcOutStream& os) const {
    uint8_t d[fcDecInt::kMaxDigits];
    const int n = digits_.getDigits(d, fcDecInt::kMaxDigits, false);
    const int s = scale_;
    char text[fcDecInt::kMaxDigits + 40];
    int pos = 0;
    if (digits_.sign() < 0) text[pos++] = '-';
    if (n <= s) {
        if (s < precision_) text[pos++] = '0';
        if (s > 0) {
            text[pos++] = '.';
            for (int i = 0; i < s - n; ++i) text[pos++] = '0';
            for (int i = 0; i < n; ++i) text[pos++] = static_cast<char>('0' + d[i]);
        }
    } else {
        for (int i = 0; i < n - s; ++i) text[pos++] = static_cast<char>('0' + d[i]);
        if (s > 0) {
            text[pos++] = '.';
            for (int i = n - s; i < n; ++i) text[pos++] = static_cast<char>('0' + d[i]);
        }
    }
    os.write(text, pos);
}

void sqlDecimalValue::appendHex(fcOutStream& os) const {
    uint8_t packed[fcDecInt::kPackedSize];
    digits_.getPacked(packed);
    os.writeHexBytes(packed, fcDecInt::kPackedSize);
}

int32_t sqlDecimalValue::setDecimal(const fcDecInt& digits) {
    fcDecInt d(digits);
    if (sqlRescaleDecimal(d, scale_, precision_, scale_, roundFlag()) != 0) return -1;
    digits_ = d;
    clearNull();
    return 0;
}

int32_t sqlDecimalValue::getInt64(int64_t& out) const {
    fcDecInt d(digits_);
    if (scale_ != 0 && sqlRescaleDecimal(d, scale_, 36, 0, roundFlag()) != 0) return -1;
    if (!d.fitsLongLong()) return -1;
    out = d.toLongLong();
    return 0;
}

int32_t sqlDecimalValue::getInt32(int32_t& out) const {
    int64_t v;
    if (getInt64(v) != 0 || v < -2147483648LL || v > 2147483647LL) return -1;
    out = static_cast<int32_t>(v);
    return 0;
}

int32_t sqlDecimalValue::getInt16(int16_t& out) const {
    int64_t v;
    if (getInt64(v) != 0 || v < -32768 || v > 32767) return -1;
    out = static_cast<int16_t>(v);
    return 0;
}

int32_t sqlDecimalValue::getDouble(double& out) const {
    out = sqlDecimalToDouble(digits_, scale_);
    return 0;
}

int32_t sqlDecimalValue::getDecimal(fcDecInt& out, int32_t scale) const {
    fcDecInt d(digits_);
    if (sqlRescaleDecimal(d, scale_, 36, scale, roundFlag()) != 0) return -1;
    out = d;
    return 0;
}

sqlValueBase* sqlDecimalValue::clone() const {
    return new ("sql/sqlDecimalValue.cpp", __LINE__, 0)
        sqlDecimalValue(owner(), precision_, scale_, kind_);
}

sqlValueBase* sqlDecimalValue::combineType(const sqlValueBase& other) const {
    if (!isNumeric(other)) return nullptr;
    if (other.classCode() > classCode()) return other.combineType(*this);
    // Room for the integer digits of either side and the fraction digits
    // of either side, up to 31 digits; an integer counts as DECIMAL(5,0),
    // (10,0) or (19,0).
    int32_t k = kind_;
    if (isDecimal(other)) {
        const auto& o = static_cast<const sqlDecimalValue&>(other);
        if (o.kind_ > k) k = o.kind_;
    }
    const int32_t s = std::max(scale_, other.scale());
    const int32_t integerDigits =
        std::max(std::max(precision_ - scale_, 0), std::max(other.precision() - other.scale(), 0));
    const int32_t p = std::min(integerDigits + s, 31);
    return new ("sql/sqlDecimalValue.cpp", __LINE__, 0) sqlDecimalValue(owner(), p, s, k);
}

int32_t sqlDecimalValue::isAssignableFrom(const sqlValueBase& other) const {
    return isNumeric(other) || isInterval(other) || isEnum(other) || isDate(other) ||
           isCharacter(other);
}

int32_t sqlDecimalValue::assignFrom(const sqlValueBase& other) {
    if (isNumeric(other) || isInterval(other) || isEnum(other)) {
        fcDecInt d;
        if (other.getDecimal(d, scale_) != 0) return -1;
        return setDecimal(d);
    }
    if (isDate(other)) {
        // The day number (0001-01-01 is day 1) at this precision and scale.
        fcDecInt d(ucDayOfEpoch(other.dateValue()));
        if (sqlRescaleDecimal(d, 0, precision_, scale_, roundFlag()) != 0) return -1;
        return setDecimal(d);
    }
    if (isCharacter(other)) return setFromText(other.charData(), other.charLength());
    return -1;
}

int32_t sqlDecimalValue::compare(const sqlValueBase& other) const {
    if (!isNumeric(other)) return -1;
    if (isFloat(other)) return -other.compare(*this);
    const int32_t otherScale = other.scale();
    fcDecInt theirs;
    if (other.getDecimal(theirs, otherScale) != 0) return -1;
    fcDecInt mine(digits_);
    const int a = mine.sign();
    const int b = theirs.sign();
    if (a != b) return a < b ? -1 : 1;
    // Equal signs: the side that cannot be brought up to the larger scale
    // is the larger in magnitude.
    if (scale_ < otherScale) {
        if (mine.shiftLeft(otherScale - scale_) != 0) return a;
    } else if (otherScale < scale_) {
        if (theirs.shiftLeft(scale_ - otherScale) != 0) return -a;
    }
    return mine.compare(theirs);
}

int32_t sqlDecimalValue::arithmetic(int32_t operation, const sqlValueBase& left,
                                    const sqlValueBase& right) {
    if (!isNumeric(left) || !isNumeric(right)) return -1;
    fcDecInt l;
    fcDecInt r;
    int32_t ls;
    int32_t rs;
    if (operandDigits(left, l, &ls) != 0 || operandDigits(right, r, &rs) != 0) return -1;
    fcDecInt result;
    int32_t resultScale;
    switch (operation) {
        case sqlOpAdd:
        case sqlOpSubtract: {
            if (ls < rs) {
                if (l.shiftLeft(rs - ls) != 0) return -1;
                ls = rs;
            } else if (rs < ls) {
                if (r.shiftLeft(ls - rs) != 0) return -1;
            }
            result = l;
            const int rc = operation == sqlOpAdd ? result.add(r) : result.subtract(r);
            if (rc != 0) return -1;
            resultScale = ls;
            break;
        }
        case sqlOpMultiply:
            // Fraction digits past 36 places, or past 36 digits, are cut;
            // the one below this value's scale stays, so the rescaling
            // below rounds once, decided by that digit.
            if (multiplyTruncating(l, r, ls + rs, scale_, result, &resultScale) != 0) return -1;
            break;
        case sqlOpDivide: {
            if (r.isZero()) return 1;
            if (l.isZero()) {
                resultScale = 0;
                break;
            }
            resultScale = ls - rs;
            const u128 q = longDivide(magnitudeOf(l), magnitudeOf(r), &resultScale);
            setMagnitude(result, q, l.sign() * r.sign());
            if (resultScale < 0) {
                if (result.shiftLeft(-resultScale) != 0) return -1;
                resultScale = 0;
            }
            break;
        }
        default:
            return -1;
    }
    if (sqlRescaleDecimal(result, resultScale, precision_, scale_, roundFlag()) != 0) return -1;
    digits_ = result;
    clearNull();
    return 0;
}

int32_t sqlDecimalValue::negate() {
    checkFrameWrite();
    if (!isNull()) digits_.negate();
    return 0;
}
