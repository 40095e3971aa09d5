#include "runtime/escapeText.h"

size_t escapeByte(unsigned char c, char* out) {
    if (c > ' ' && c != '\\' && c < 0x7f) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    out[0] = '\\';
    out[1] = static_cast<char>('0' + (c >> 6));
    out[2] = static_cast<char>('0' + ((c >> 3) & 7));
    out[3] = static_cast<char>('0' + (c & 7));
    return kEscapedByteMax;
}

size_t escapeText(char* out, size_t size, const char* text) {
    size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        char one[kEscapedByteMax];
        size_t len = escapeByte(static_cast<unsigned char>(*p), one);
        if (n + len >= size) break;
        for (size_t i = 0; i < len; i++) out[n++] = one[i];
    }
    out[n] = '\0';
    return n;
}
