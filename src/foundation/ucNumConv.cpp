#include "foundation/ucNumConv.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Magnitude of the decimal digits p[0..n-1] (n >= 1), decided against the
// limit text digit by digit, built in unsigned arithmetic of type U.
template <typename U>
int decimalMagnitude(const char* p, int n, const char* limit, U* mag) {
    while (n > 0 && *p == '0') {
        ++p;
        --n;
    }
    if (n == 0) {
        *mag = 0;
        return 0;
    }
    int limitLen = static_cast<int>(std::strlen(limit));
    if (n > limitLen) return -1;
    bool atLimit = n == limitLen;
    U v = 0;
    for (int i = 0; i < n; ++i) {
        char c = p[i];
        if (!isDigit(c)) return -1;
        if (atLimit) {
            if (c > limit[i]) return -1;
            if (c < limit[i]) atLimit = false;
        }
        v = static_cast<U>(v * 10u + static_cast<U>(c - '0'));
    }
    *mag = v;
    return 0;
}

template <typename S, typename U>
int strToSigned(const char* text, int length, const char* posLimit, const char* negLimit, S* out) {
    if (text == nullptr || length < 1) return -1;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
        --length;
        if (length < 1) return -1;
    }
    U mag;
    if (decimalMagnitude<U>(text, length, negative ? negLimit : posLimit, &mag) != 0) return -1;
    // Two's complement negation in unsigned arithmetic: the magnitude of
    // the minimum value maps onto the minimum value itself.
    *out = static_cast<S>(negative ? static_cast<U>(U(0) - mag) : mag);
    return 0;
}

template <typename U>
int strToUnsigned(const char* text, int length, const char* limit, int maxHexDigits, U* out) {
    if (text == nullptr || length < 1) return -1;
    if (length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int n = length - 2;
        if (n > maxHexDigits) return -1;
        U v = 0;
        for (int i = 0; i < n; ++i) {
            char c = text[2 + i];
            if (!isHexDigit(c)) return -1;
            v = static_cast<U>((v << 4) | static_cast<U>(ucHexDigitValue(c)));
        }
        *out = v;
        return 0;
    }
    U mag;
    if (decimalMagnitude<U>(text, length, limit, &mag) != 0) return -1;
    *out = mag;
    return 0;
}

}  // namespace

int ucStrToInt8(const char* text, int length, int8_t* out) {
    return strToSigned<int8_t, uint8_t>(text, length, "127", "128", out);
}

int ucStrToInt16(const char* text, int length, int16_t* out) {
    return strToSigned<int16_t, uint16_t>(text, length, "32767", "32768", out);
}

int ucStrToInt32(const char* text, int length, int32_t* out) {
    return strToSigned<int32_t, uint32_t>(text, length, "2147483647", "2147483648", out);
}

int ucStrToInt64(const char* text, int length, int64_t* out) {
    return strToSigned<int64_t, uint64_t>(text, length, "9223372036854775807",
                                          "9223372036854775808", out);
}

int ucStrToUInt8(const char* text, int length, uint8_t* out) {
    return strToUnsigned<uint8_t>(text, length, "255", 2, out);
}

int ucStrToUInt16(const char* text, int length, uint16_t* out) {
    return strToUnsigned<uint16_t>(text, length, "65535", 4, out);
}

int ucStrToUInt32(const char* text, int length, uint32_t* out) {
    return strToUnsigned<uint32_t>(text, length, "4294967295", 8, out);
}

int ucStrToUInt64(const char* text, int length, uint64_t* out) {
    return strToUnsigned<uint64_t>(text, length, "18446744073709551615", 16, out);
}

int ucScanDecimal(const char* text, int length, int maxDigits, int* sign, uint8_t* digits,
                  int* count, int* fractionDigits, int* exponent) {
    *sign = 1;
    *count = 0;
    *fractionDigits = 0;
    *exponent = 0;
    if (text == nullptr || length < 1) return -1;
    int i = 0;
    if (text[0] == '+' || text[0] == '-') {
        if (text[0] == '-') *sign = -1;
        ++i;
    }
    bool point = false;
    bool anyDigit = false;
    for (; i < length; ++i) {
        char c = text[i];
        if (c == '.') {
            if (point) return -1;
            point = true;
            continue;
        }
        if (!isDigit(c)) break;
        anyDigit = true;
        if (*count < maxDigits) {
            if (c != '0' || *count > 0) digits[(*count)++] = static_cast<uint8_t>(c);
            if (point) ++*fractionDigits;
        } else if (!point) {
            return -1;
        }
        // Behind the point a digit past the limit is dropped: it is not
        // stored and is no fraction digit.
    }
    if (!anyDigit) return -1;
    if (*count == 0) {
        *fractionDigits = 0;
        *sign = 0;
    }
    if (i == length) return 0;

    if (text[i] != 'E' && text[i] != 'e') return -1;
    ++i;
    if (i == length) return -1;
    bool negExp = false;
    if (text[i] == '+' || text[i] == '-') {
        negExp = text[i] == '-';
        ++i;
    }
    if (i == length) return -1;
    for (int j = i; j < length; ++j)
        if (!isDigit(text[j])) return -1;
    while (i < length - 1 && text[i] == '0') ++i;
    if (length - i > 4) return -1;
    int e = 0;
    for (; i < length; ++i) e = e * 10 + (text[i] - '0');
    *exponent = negExp ? -e : e;
    return 0;
}

int ucStrToDouble(const char* text, int length, double* out) {
    const int maxDigits = 30;
    int sign, count, fraction, exponent;
    uint8_t digits[maxDigits];
    if (ucScanDecimal(text, length, maxDigits, &sign, digits, &count, &fraction, &exponent) != 0)
        return -1;
    if (sign == 0) {
        *out = 0.0;
        return 0;
    }
    // The value is digits x 10^scale; a scale factor that underflows to
    // zero in the widest floating type gives 0.0.
    const int scale = exponent - fraction;
    if (std::pow(10.0L, static_cast<long double>(scale)) == 0.0L) {
        *out = 0.0;
        return 0;
    }
    // One correctly rounded conversion of the digits and the scale, in the
    // C locale's form whatever locale the process runs in.
    char buf[maxDigits + 16];
    std::memcpy(buf, digits, static_cast<size_t>(count));
    buf[count] = 'e';
    const char* end = std::to_chars(buf + count + 1, buf + sizeof buf, scale).ptr;
    double value = 0;
    const std::from_chars_result r =
        std::from_chars(buf, end, value, std::chars_format::scientific);
    // Out of range is a result past the largest double or one that
    // underflows; a subnormal result is refused as well.
    if (r.ec != std::errc() || r.ptr != end) return -1;
    if (!(value <= DBL_MAX) || value < DBL_MIN) return -1;
    *out = sign < 0 ? -value : value;
    return 0;
}

int ucHexToUInt64(const char* text, int length, uint64_t* out) {
    uint64_t v = 0;
    for (int i = 0; i < length; ++i) v = (v << 4) | static_cast<uint64_t>(ucHexDigitValue(text[i]));
    *out = v;
    return 0;
}

void ucUInt64ToHex(uint64_t value, char* out, int width) {
    static const char hex[] = "0123456789ABCDEF";
    for (int i = width - 1; i >= 0; --i) {
        out[i] = hex[value & 0xF];
        value >>= 4;
    }
}

int ucHexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}
