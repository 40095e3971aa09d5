// Numbers written into and read back from the work-file records and the
// listing lines: hexadecimal and decimal digits without printf, and a
// bounded hexadecimal reader over a stream.
#pragma once

#include <cstdint>
#include <cstdio>

namespace recordDigits {

// v in lower-case hexadecimal, at least minDigits digits (zero-filled).
inline char* putHex(char* p, uint64_t v, int minDigits = 1) {
    char tmp[16];
    int n = 0;
    do {
        tmp[n++] = "0123456789abcdef"[v & 0xf];
        v >>= 4;
    } while (v != 0);
    while (n < minDigits) tmp[n++] = '0';
    while (n > 0) *p++ = tmp[--n];
    return p;
}

inline char* putUnsigned(char* p, uint64_t v) {
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *p++ = tmp[--n];
    return p;
}

inline char* putSigned(char* p, int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    if (v < 0) {
        *p++ = '-';
        u = 0 - u;
    }
    return putUnsigned(p, u);
}

inline int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits up to stop (at least one, at most maxDigits); c is
// the first byte, already read. False when there are none, too many, or
// another byte comes first.
inline bool readHex(FILE* f, int c, int maxDigits, char stop, uint64_t& out) {
    uint64_t v = 0;
    int n = 0;
    for (;; c = getc_unlocked(f)) {
        if (c == stop && n > 0) {
            out = v;
            return true;
        }
        int d = hexValue(c);
        if (d < 0 || ++n > maxDigits) return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
}

}  // namespace recordDigits
