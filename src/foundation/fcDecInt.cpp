#include "foundation/fcDecInt.h"

#include <cstring>

// The magnitude of a value is at most 10^36 - 1, well inside 128 bits, so
// the arithmetic runs on unsigned 128-bit integers and is checked against
// the 36-digit limit before the pairs are written back.

namespace {

using u128 = unsigned __int128;

constexpr u128 pow10(int n) {
    u128 v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

constexpr u128 kLimit = pow10(36) - 1;  // largest magnitude
constexpr unsigned long long kTen18 = 1000000000000000000ULL;

constexpr u128 kPow10[37] = {
    pow10(0),  pow10(1),  pow10(2),  pow10(3),  pow10(4),  pow10(5),  pow10(6),  pow10(7),
    pow10(8),  pow10(9),  pow10(10), pow10(11), pow10(12), pow10(13), pow10(14), pow10(15),
    pow10(16), pow10(17), pow10(18), pow10(19), pow10(20), pow10(21), pow10(22), pow10(23),
    pow10(24), pow10(25), pow10(26), pow10(27), pow10(28), pow10(29), pow10(30), pow10(31),
    pow10(32), pow10(33), pow10(34), pow10(35), pow10(36)};

// Digit d (0..35, most significant first) of the 36 digits of the pairs.
inline int pairDigit(const uint8_t* pairs, int d) {
    uint8_t p = pairs[d / 2];
    return (d % 2 == 0) ? p / 10 : p % 10;
}

}  // namespace

static_assert(sizeof(fcDecInt) == 20, "fcDecInt is a sign and 18 digit pairs");

void fcDecInt::copyFrom(const fcDecInt& other) {
    m_sign = other.m_sign;
    if (m_sign == 0)
        std::memset(m_digits, 0, sizeof m_digits);
    else
        std::memcpy(m_digits, other.m_digits, sizeof m_digits);
}

fcDecInt::u128 fcDecInt::magnitude() const {
    if (m_sign == 0) return 0;
    // Two halves of 18 digits in 64 bits each: no 128-bit step per pair.
    unsigned long long hi = 0;
    unsigned long long lo = 0;
    for (int i = 0; i < kPairs / 2; ++i) hi = hi * 100 + m_digits[i];
    for (int i = kPairs / 2; i < kPairs; ++i) lo = lo * 100 + m_digits[i];
    return static_cast<u128>(hi) * kTen18 + lo;
}

void fcDecInt::setMagnitude(u128 mag, int sign) {
    if (mag == 0 || sign == 0) {
        m_sign = 0;
        std::memset(m_digits, 0, sizeof m_digits);
        return;
    }
    // A magnitude within 64 bits splits without a 128-bit division.
    const bool narrow = (mag >> 64) == 0;
    const unsigned long long m64 = static_cast<unsigned long long>(mag);
    unsigned long long lo = narrow ? m64 % kTen18 : static_cast<unsigned long long>(mag % kTen18);
    unsigned long long hi = narrow ? m64 / kTen18 : static_cast<unsigned long long>(mag / kTen18);
    for (int i = kPairs - 1; i >= kPairs / 2; --i) {
        m_digits[i] = static_cast<uint8_t>(lo % 100);
        lo /= 100;
    }
    for (int i = kPairs / 2 - 1; i >= 0; --i) {
        m_digits[i] = static_cast<uint8_t>(hi % 100);
        hi /= 100;
    }
    m_sign = static_cast<int16_t>(sign < 0 ? -1 : 1);
}

void fcDecInt::set(long long v) {
    // The magnitude is taken in unsigned arithmetic, so the minimum value
    // needs no special case.
    unsigned long long mag =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    setMagnitude(mag, v < 0 ? -1 : 1);
}

int fcDecInt::setDigits(const uint8_t* digits, int count, int sign) {
    if (digits == nullptr) return -1;
    int i = 0;
    while (i < count && digits[i] == 0) ++i;
    if (i >= count) {
        setMagnitude(0, 0);
        return 0;
    }
    if (count - i > kMaxDigits) return -1;
    u128 mag = 0;
    for (; i < count; ++i) {
        if (digits[i] > 9) return -1;
        mag = mag * 10 + digits[i];
    }
    setMagnitude(mag, sign < 0 ? -1 : 1);
    return 0;
}

int fcDecInt::setPacked(const uint8_t* bytes) {
    if (bytes == nullptr) return -1;
    int signNibble = bytes[kPackedSize - 1] & 0x0F;
    if (signNibble != 0xC && signNibble != 0xD && signNibble != 0xF) return -1;
    // The top nibble would be a 37th digit, which no value here can hold.
    if ((bytes[0] >> 4) != 0) return -1;
    u128 mag = 0;
    for (int d = 0; d < kMaxDigits; ++d) {
        // Digit d sits in byte (d + 1) / 2: the low nibble for even d, the
        // high nibble for odd d.
        uint8_t b = bytes[(d + 1) / 2];
        int v = (d % 2 == 0) ? (b & 0x0F) : (b >> 4);
        if (v > 9) return -1;
        mag = mag * 10 + static_cast<unsigned>(v);
    }
    setMagnitude(mag, signNibble == 0xD ? -1 : 1);
    return 0;
}

void fcDecInt::getPacked(uint8_t* out) const {
    std::memset(out, 0, kPackedSize);
    for (int d = 0; d < kMaxDigits; ++d) {
        int v = pairDigit(m_digits, d);
        uint8_t& b = out[(d + 1) / 2];
        if (d % 2 == 0)
            b = static_cast<uint8_t>(b | v);
        else
            b = static_cast<uint8_t>(b | (v << 4));
    }
    out[kPackedSize - 1] = static_cast<uint8_t>(out[kPackedSize - 1] | (m_sign < 0 ? 0xD : 0xC));
}

bool fcDecInt::fitsInt() const {
    u128 limit = m_sign < 0 ? 2147483648ULL : 2147483647ULL;
    return magnitude() <= limit;
}

bool fcDecInt::fitsLongLong() const {
    u128 limit = m_sign < 0 ? 9223372036854775808ULL : 9223372036854775807ULL;
    return magnitude() <= limit;
}

int fcDecInt::toInt() const {
    unsigned v = static_cast<unsigned>(magnitude());
    return static_cast<int>(m_sign < 0 ? 0U - v : v);
}

long long fcDecInt::toLongLong() const {
    unsigned long long v = static_cast<unsigned long long>(magnitude());
    return static_cast<long long>(m_sign < 0 ? 0ULL - v : v);
}

int fcDecInt::digitCount() const {
    for (int d = 0; d < kMaxDigits; ++d)
        if (pairDigit(m_digits, d) != 0) return kMaxDigits - d;
    return 0;
}

int fcDecInt::digitAt(int k) const {
    if (k < 0 || k >= kMaxDigits) return 0;
    return pairDigit(m_digits, k);
}

int fcDecInt::getDigits(uint8_t* out, int capacity, bool withLeadingZeros) const {
    int start = withLeadingZeros ? 0 : kMaxDigits - digitCount();
    int n = 0;
    for (int d = start; d < kMaxDigits && n < capacity; ++d)
        out[n++] = static_cast<uint8_t>(pairDigit(m_digits, d));
    return n;
}

int fcDecInt::compare(const fcDecInt& other) const {
    if (m_sign != other.m_sign) return m_sign < other.m_sign ? -1 : 1;
    if (m_sign == 0) return 0;
    int c = std::memcmp(m_digits, other.m_digits, sizeof m_digits);
    if (c == 0) return 0;
    int byMagnitude = c < 0 ? -1 : 1;
    return m_sign > 0 ? byMagnitude : -byMagnitude;
}

int fcDecInt::add(const fcDecInt& other) {
    __int128 a = static_cast<__int128>(magnitude());
    __int128 b = static_cast<__int128>(other.magnitude());
    __int128 sum = (m_sign < 0 ? -a : a) + (other.m_sign < 0 ? -b : b);
    u128 mag = static_cast<u128>(sum < 0 ? -sum : sum);
    if (mag > kLimit) return -1;
    setMagnitude(mag, sum < 0 ? -1 : 1);
    return 0;
}

int fcDecInt::subtract(const fcDecInt& other) {
    __int128 a = static_cast<__int128>(magnitude());
    __int128 b = static_cast<__int128>(other.magnitude());
    __int128 diff = (m_sign < 0 ? -a : a) - (other.m_sign < 0 ? -b : b);
    u128 mag = static_cast<u128>(diff < 0 ? -diff : diff);
    if (mag > kLimit) return -1;
    setMagnitude(mag, diff < 0 ? -1 : 1);
    return 0;
}

int fcDecInt::multiply(const fcDecInt& other) {
    if (m_sign == 0 || other.m_sign == 0) {
        setMagnitude(0, 0);
        return 0;
    }
    u128 a = magnitude();
    u128 b = other.magnitude();
    if (a > kLimit / b) return -1;
    setMagnitude(a * b, m_sign * other.m_sign);
    return 0;
}

int fcDecInt::divide(const fcDecInt& divisor, fcDecInt* remainder) {
    if (divisor.m_sign == 0) return -1;
    u128 a = magnitude();
    u128 b = divisor.magnitude();
    int dividendSign = m_sign;
    int quotientSign = m_sign * divisor.m_sign;
    setMagnitude(a / b, quotientSign);
    if (remainder != nullptr) remainder->setMagnitude(a % b, dividendSign);
    return 0;
}

int fcDecInt::shiftLeft(int n) {
    if (m_sign == 0 || n < 1) return 0;
    if (n > kMaxDigits - digitCount()) return -1;
    setMagnitude(magnitude() * kPow10[n], m_sign);
    return 0;
}

void fcDecInt::shiftRight(int n, fcDecInt* remainder) {
    if (n < 0) n = 0;
    if (n > kMaxDigits) n = kMaxDigits;
    u128 mag = magnitude();
    int s = m_sign;
    setMagnitude(mag / kPow10[n], s);
    if (remainder != nullptr) remainder->setMagnitude(mag % kPow10[n], s);
}

int fcDecInt::incrementMagnitude() {
    if (m_sign == 0) {
        setMagnitude(1, 1);
        return 0;
    }
    u128 mag = magnitude() + 1;
    if (mag > kLimit) {
        setMagnitude(0, 0);
        return -1;
    }
    setMagnitude(mag, m_sign);
    return 0;
}

int fcDecInt::compareDigits(const uint8_t* a, int lengthA, const uint8_t* b, int lengthB) {
    int i = 0;
    int j = 0;
    while (i < lengthA && a[i] == 0) ++i;
    while (j < lengthB && b[j] == 0) ++j;
    int la = lengthA - i;
    int lb = lengthB - j;
    if (la < 0) la = 0;
    if (lb < 0) lb = 0;
    if (la != lb) return la < lb ? -1 : 1;
    for (int k = 0; k < la; ++k)
        if (a[i + k] != b[j + k]) return a[i + k] < b[j + k] ? -1 : 1;
    return 0;
}

int fcDecInt::subtractDigits(uint8_t* a, int lengthA, const uint8_t* b, int lengthB) {
    if (lengthA < 0) lengthA = 0;
    if (lengthB < 0) lengthB = 0;
    int borrow = 0;
    int ia = lengthA - 1;
    for (int ib = lengthB - 1; ia >= 0; --ia, --ib) {
        int d = a[ia] - borrow - (ib >= 0 ? b[ib] : 0);
        borrow = d < 0 ? 1 : 0;
        a[ia] = static_cast<uint8_t>(d + 10 * borrow);
        if (ib <= 0 && borrow == 0) break;
    }
    int lead = 0;
    while (lead < lengthA && a[lead] == 0) ++lead;
    int n = lengthA - lead;
    if (lead > 0) std::memmove(a, a + lead, static_cast<size_t>(n));
    return n;
}
