// Strict text-to-number conversion.
//
// The integer conversions read exactly length bytes (no terminator needed,
// no blanks allowed) and decide the range digit by digit against the limit
// of the target type, so no value is ever formed that does not fit. Each
// gives 0 with the value stored, or -1 with *out untouched.
#pragma once

#include <cstdint>
#include <type_traits>

// Optional "+" or "-", then decimal digits (leading zeros allowed).
int ucStrToInt8(const char* text, int length, int8_t* out);
int ucStrToInt16(const char* text, int length, int16_t* out);
int ucStrToInt32(const char* text, int length, int32_t* out);
int ucStrToInt64(const char* text, int length, int64_t* out);
// The same for long long where that is not int64_t.
template <typename T>
requires(std::is_same_v<T, long long> &&
         !std::is_same_v<T, int64_t>) inline int ucStrToInt64(const char* text, int length,
                                                              T* out) {
    int64_t v;
    int rc = ucStrToInt64(text, length, &v);
    if (rc == 0) *out = v;
    return rc;
}

// Decimal digits without a sign, or "0x" / "0X" and at most 2, 4, 8 or 16
// hexadecimal digits (leading zeros count; "0x" alone gives 0).
int ucStrToUInt8(const char* text, int length, uint8_t* out);
int ucStrToUInt16(const char* text, int length, uint16_t* out);
int ucStrToUInt32(const char* text, int length, uint32_t* out);
int ucStrToUInt64(const char* text, int length, uint64_t* out);
template <typename T>
requires(std::is_same_v<T, unsigned long long> &&
         !std::is_same_v<T, uint64_t>) inline int ucStrToUInt64(const char* text, int length,
                                                                T* out) {
    uint64_t v;
    int rc = ucStrToUInt64(text, length, &v);
    if (rc == 0) *out = v;
    return rc;
}

// Scans a decimal literal: optional sign, digits with at most one ".",
// optional exponent ("E" or "e", optional sign, at most 4 significant
// digits). Up to maxDigits significant digits are stored in digits as their
// characters ('0'..'9'), leading zeros left out; *fractionDigits counts the
// stored digits and leading zeros behind the point. A digit beyond maxDigits
// gives -1 before the point and is dropped behind it. A zero value gives
// *sign 0 and *count 0. Returns 0, or -1 for a malformed literal or one with
// too many integer digits.
int ucScanDecimal(const char* text, int length, int maxDigits, int* sign, uint8_t* digits,
                  int* count, int* fractionDigits, int* exponent);

// A decimal literal (as ucScanDecimal, 30 digits) to a double; -1 when the
// text is malformed or the value's magnitude lies outside the normalised
// doubles.
int ucStrToDouble(const char* text, int length, double* out);

// Hexadecimal digits of either case; any other character counts as 0; high
// digits shift out. Always 0.
int ucHexToUInt64(const char* text, int length, uint64_t* out);
// Exactly width upper-case hexadecimal digits, least significant last, no
// terminator.
void ucUInt64ToHex(uint64_t value, char* out, int width);
// 0..15 for 0-9, A-F, a-f; 0 for anything else.
int ucHexDigitValue(int c);
