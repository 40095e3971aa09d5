// Exact signed integer of up to 36 decimal digits.
//
// Held as a sign and 18 base-100 digit pairs, most significant pair first;
// no heap memory, no virtual functions. Arithmetic that would need more than
// 36 digits reports -1 instead of wrapping.
#pragma once

#include <cstdint>

class fcDecInt {
  public:
    static const int kMaxDigits = 36;
    static const int kPairs = 18;
    static const int kPackedSize = 19;

    fcDecInt() = default;
    fcDecInt(int v) { set(v); }
    fcDecInt(long v) { set(static_cast<long long>(v)); }
    fcDecInt(long long v) { set(v); }
    // Decimal digit values (0..9), most significant first; see setDigits.
    fcDecInt(const uint8_t* digits, int count, int sign) { setDigits(digits, count, sign); }
    // 19 packed bytes; see setPacked.
    explicit fcDecInt(const uint8_t* packed) { setPacked(packed); }
    fcDecInt(const fcDecInt& other) { copyFrom(other); }

    fcDecInt& operator=(const fcDecInt& other) {
        copyFrom(other);
        return *this;
    }
    fcDecInt& operator=(int v) {
        set(v);
        return *this;
    }
    fcDecInt& operator=(long v) {
        set(static_cast<long long>(v));
        return *this;
    }
    fcDecInt& operator=(long long v) {
        set(v);
        return *this;
    }

    void set(int v) { set(static_cast<long long>(v)); }
    void set(long v) { set(static_cast<long long>(v)); }
    void set(long long v);

    // Leading zero digits are skipped; more than 36 remaining digits, a
    // digit above 9 or a null array give -1 and leave the value unchanged.
    // The sign is negative when the sign argument is, else positive (zero
    // when every digit is 0).
    int setDigits(const uint8_t* digits, int count, int sign);

    // Reads the 19-byte packed form: sign nibble 0xC or 0xF positive, 0xD
    // negative. Another sign nibble, a digit nibble above 9, a non-zero top
    // nibble (a 37th digit) or a null pointer give -1 and leave the value
    // unchanged.
    int setPacked(const uint8_t* bytes);

    int sign() const { return m_sign; }
    bool isZero() const { return m_sign == 0; }
    bool fitsInt() const;
    bool fitsLongLong() const;
    // The value; callers test the fit first (a value that does not fit is
    // truncated to the low bits).
    int toInt() const;
    long long toLongLong() const;

    // The decimal digits (0..9), most significant first, at most capacity
    // of them; all 36 with leading zeros when asked for, else only the
    // significant ones (none for zero). Returns the number written.
    int getDigits(uint8_t* out, int capacity, bool withLeadingZeros) const;
    // Writes the 19-byte packed form (sign nibble 0xC or 0xD, top nibble 0).
    void getPacked(uint8_t* out) const;
    int digitCount() const;
    // Digit k (0..35) counted from the most significant of the 36; 0 for k
    // outside that range.
    int digitAt(int k) const;
    // -1, 0 or 1 in numeric order.
    int compare(const fcDecInt& other) const;

    // In place; -1 when the result needs more than 36 digits (the value is
    // then left unchanged, but callers report the overflow rather than use
    // it).
    int add(const fcDecInt& other);
    int subtract(const fcDecInt& other);
    int multiply(const fcDecInt& other);
    // Truncating division; the quotient takes the product of the signs, the
    // remainder (when asked for) the dividend's sign, so that quotient times
    // divisor plus remainder is the dividend. A zero divisor gives -1 and
    // changes nothing.
    int divide(const fcDecInt& divisor, fcDecInt* remainder);
    void negate() { m_sign = static_cast<int16_t>(-m_sign); }
    // Multiplies by 10^n; zero or n below 1 change nothing; -1, value
    // unchanged, when the digits plus n exceed 36.
    int shiftLeft(int n);
    // Divides by 10^n (n clamped to 0..36); the remainder, when asked for,
    // gets the dropped digits; both keep the value's sign.
    void shiftRight(int n, fcDecInt* remainder);
    // One unit away from zero (zero becomes 1, positive: a caller rounding
    // a negative value whose quotient became zero restores the sign from
    // the remainder); on overflow the value becomes 0 and -1 is given.
    int incrementMagnitude();

    // Arrays of decimal digit values, most significant first.
    // -1, 0 or 1; leading zeros do not count.
    static int compareDigits(const uint8_t* a, int lengthA, const uint8_t* b, int lengthB);
    // a -= b in place (a must be at least b); the result's leading zeros are
    // removed by moving the digits to the front. Returns the new length (0
    // for zero).
    static int subtractDigits(uint8_t* a, int lengthA, const uint8_t* b, int lengthB);

    // The raw pairs (0..99 each), pair 17 the units and tens.
    const uint8_t* pairs() const { return m_digits; }

  private:
    using u128 = unsigned __int128;

    void copyFrom(const fcDecInt& other);
    u128 magnitude() const;
    void setMagnitude(u128 mag, int sign);

    int16_t m_sign = 0;
    uint8_t m_digits[kPairs] = {};
};
