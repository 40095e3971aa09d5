#include "foundation/ucUtf8.h"

#include <cstring>

int ucUtf8CharLenOfByte(std::uint8_t c) {
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    if (c < 0xFC) return 5;
    return 6;
}

int ucUtf8CharLen(const std::uint8_t* p) { return ucUtf8CharLenOfByte(*p); }

int ucUtf8ByteOffset(const char* text, int length, int n) {
    if (n < 1 || text == nullptr || length < 1) return 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    int off = 0;
    for (int i = 0; i < n && off < length; ++i) off += ucUtf8CharLenOfByte(p[off]);
    return off < length ? off : length;
}

int ucUtf8CharCount(const char* text, int n) {
    if (n < 1 || text == nullptr) return 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    int count = 0;
    for (int off = 0; off < n; off += ucUtf8CharLenOfByte(p[off])) ++count;
    return count;
}

char* ucUtf8Repeat(char* out, int n, const char* character, int characterLength) {
    if (out == nullptr || character == nullptr || characterLength < 1) return out;
    int len = ucUtf8CharLen(character);
    if (len > characterLength) len = characterLength;
    char* w = out;
    for (int i = 0; i < n; ++i) {
        std::memcpy(w, character, static_cast<size_t>(len));
        w += len;
    }
    return out;
}

namespace {

// Length of the set character at offset off, kept within the set.
int setCharLen(const char* set, int setLength, int off) {
    const int len = ucUtf8CharLen(set + off);
    return len <= setLength - off ? len : setLength - off;
}

}  // namespace

int ucUtf8Trim(const char** start, int length, int mode, const char* set, int setLength) {
    if (start == nullptr || *start == nullptr || length < 1 || set == nullptr || setLength < 1) {
        return length < 0 ? 0 : length;
    }
    const char* s = *start;
    if (mode != 1) {
        bool removed = true;
        while (removed && length > 0) {
            removed = false;
            for (int off = 0; off < setLength;) {
                const int len = setCharLen(set, setLength, off);
                if (len <= length && std::memcmp(s, set + off, static_cast<size_t>(len)) == 0) {
                    s += len;
                    length -= len;
                    removed = true;
                    break;
                }
                off += len;
            }
        }
    }
    if (mode != 0) {
        bool removed = true;
        while (removed && length > 0) {
            removed = false;
            for (int off = 0; off < setLength;) {
                const int len = setCharLen(set, setLength, off);
                if (len <= length &&
                    std::memcmp(s + length - len, set + off, static_cast<size_t>(len)) == 0) {
                    length -= len;
                    removed = true;
                    break;
                }
                off += len;
            }
        }
    }
    *start = s;
    return length;
}

int ucUtf8Trim(char** start, int length, int mode, const char* set, int setLength) {
    const char* s = start != nullptr ? *start : nullptr;
    const int r = ucUtf8Trim(start != nullptr ? &s : nullptr, length, mode, set, setLength);
    if (start != nullptr) *start = const_cast<char*>(s);
    return r;
}

bool ucIsLegalUtf8(const std::uint8_t* source, int length) {
    if (length < 1 || length > 4) return false;
    const std::uint8_t lead = source[0];
    if (length >= 2) {
        for (int i = length - 1; i >= 2; --i) {
            if (source[i] < 0x80 || source[i] > 0xBF) return false;
        }
        const std::uint8_t a = source[1];
        if (a > 0xBF) return false;
        switch (lead) {
            case 0xE0:
                if (a < 0xA0) return false;
                break;
            case 0xF0:
                if (a < 0x90) return false;
                break;
            case 0xF4:
                if (a > 0x8F || a < 0x80) return false;
                break;
            default:
                if (a < 0x80) return false;
        }
    }
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (lead > 0xF4) return false;
    return true;
}
