#include "foundation/fcUnicodeStr.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "foundation/fcAlloc.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcString.h"
#include "foundation/ucUtf8.h"

namespace {

const char kTrace[] = "pc/fc/fcunicodestr";
constexpr fcUnicodeStr::unit kReplacement = 0xFFFD;

// Scratch memory from fcAlloc, freed at the end of the scope. A size past
// what an int can count stops the process like any exhausted request.
class Scratch {
  public:
    Scratch(long long bytes, int line) {
        if (bytes > INT_MAX) fcAllocExhausted(kTrace, line, static_cast<size_t>(bytes));
        mem_ = fcAlloc(kTrace, line, static_cast<size_t>(bytes < 1 ? 1 : bytes), 0);
    }
    ~Scratch() { fcFree(mem_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    template <typename T>
    T* as() const {
        return static_cast<T*>(mem_);
    }

  private:
    void* mem_;
};

int unitBytes(long long n, int line) {
    if (n * 2 > INT_MAX) fcAllocExhausted(kTrace, line, static_cast<size_t>(n * 2));
    return static_cast<int>(n * 2);
}

// Case tables: the simple one-to-one case pairs, as ranges of code units
// {first, last, step, delta}: every unit first, first + step, .. last maps
// to itself + delta. Letters without a single partner of the other case
// (title-case digraphs, dotless i, long s, micro sign, sharp s) map to
// themselves; final sigma upper-cases to capital sigma.
struct CaseRange {
    fcUnicodeStr::unit first;
    fcUnicodeStr::unit last;
    int step;
    int delta;
};

// Upper-casing, 676 units.
const CaseRange kUpperRanges[] = {
    {0x0061, 0x007A, 1, -32},  {0x00E0, 0x00F6, 1, -32},  {0x00F8, 0x00FE, 1, -32},
    {0x00FF, 0x00FF, 1, 121},  {0x0101, 0x012F, 2, -1},   {0x0133, 0x0137, 2, -1},
    {0x013A, 0x0148, 2, -1},   {0x014B, 0x0177, 2, -1},   {0x017A, 0x017E, 2, -1},
    {0x0183, 0x0185, 2, -1},   {0x0188, 0x0188, 1, -1},   {0x018C, 0x018C, 1, -1},
    {0x0192, 0x0192, 1, -1},   {0x0195, 0x0195, 1, 97},   {0x0199, 0x0199, 1, -1},
    {0x019E, 0x019E, 1, 130},  {0x01A1, 0x01A5, 2, -1},   {0x01A8, 0x01A8, 1, -1},
    {0x01AD, 0x01AD, 1, -1},   {0x01B0, 0x01B0, 1, -1},   {0x01B4, 0x01B6, 2, -1},
    {0x01B9, 0x01B9, 1, -1},   {0x01BD, 0x01BD, 1, -1},   {0x01BF, 0x01BF, 1, 56},
    {0x01C6, 0x01C6, 1, -2},   {0x01C9, 0x01C9, 1, -2},   {0x01CC, 0x01CC, 1, -2},
    {0x01CE, 0x01DC, 2, -1},   {0x01DD, 0x01DD, 1, -79},  {0x01DF, 0x01EF, 2, -1},
    {0x01F3, 0x01F3, 1, -2},   {0x01F5, 0x01F5, 1, -1},   {0x01F9, 0x021F, 2, -1},
    {0x0223, 0x0233, 2, -1},   {0x0253, 0x0253, 1, -210}, {0x0254, 0x0254, 1, -206},
    {0x0256, 0x0257, 1, -205}, {0x0259, 0x0259, 1, -202}, {0x025B, 0x025B, 1, -203},
    {0x0260, 0x0260, 1, -205}, {0x0263, 0x0263, 1, -207}, {0x0268, 0x0268, 1, -209},
    {0x0269, 0x0269, 1, -211}, {0x026F, 0x026F, 1, -211}, {0x0272, 0x0272, 1, -213},
    {0x0275, 0x0275, 1, -214}, {0x0280, 0x0280, 1, -218}, {0x0283, 0x0283, 1, -218},
    {0x0288, 0x0288, 1, -218}, {0x028A, 0x028B, 1, -217}, {0x0292, 0x0292, 1, -219},
    {0x03AC, 0x03AC, 1, -38},  {0x03AD, 0x03AF, 1, -37},  {0x03B1, 0x03C1, 1, -32},
    {0x03C2, 0x03C2, 1, -31},  {0x03C3, 0x03CB, 1, -32},  {0x03CC, 0x03CC, 1, -64},
    {0x03CD, 0x03CE, 1, -63},  {0x03D9, 0x03EF, 2, -1},   {0x0430, 0x044F, 1, -32},
    {0x0450, 0x045F, 1, -80},  {0x0461, 0x0481, 2, -1},   {0x048B, 0x04BF, 2, -1},
    {0x04C2, 0x04CE, 2, -1},   {0x04D1, 0x04F5, 2, -1},   {0x04F9, 0x04F9, 1, -1},
    {0x0501, 0x050F, 2, -1},   {0x0561, 0x0586, 1, -48},  {0x1E01, 0x1E95, 2, -1},
    {0x1EA1, 0x1EF9, 2, -1},   {0x1F00, 0x1F07, 1, 8},    {0x1F10, 0x1F15, 1, 8},
    {0x1F20, 0x1F27, 1, 8},    {0x1F30, 0x1F37, 1, 8},    {0x1F40, 0x1F45, 1, 8},
    {0x1F51, 0x1F57, 2, 8},    {0x1F60, 0x1F67, 1, 8},    {0x1F70, 0x1F71, 1, 74},
    {0x1F72, 0x1F75, 1, 86},   {0x1F76, 0x1F77, 1, 100},  {0x1F78, 0x1F79, 1, 128},
    {0x1F7A, 0x1F7B, 1, 112},  {0x1F7C, 0x1F7D, 1, 126},  {0x1FB0, 0x1FB1, 1, 8},
    {0x1FD0, 0x1FD1, 1, 8},    {0x1FE0, 0x1FE1, 1, 8},    {0x1FE5, 0x1FE5, 1, 7},
    {0x2170, 0x217F, 1, -16},  {0x24D0, 0x24E9, 1, -26},  {0xFF41, 0xFF5A, 1, -32},
};

// Lower-casing, 675 units.
const CaseRange kLowerRanges[] = {
    {0x0041, 0x005A, 1, 32},   {0x00C0, 0x00D6, 1, 32},   {0x00D8, 0x00DE, 1, 32},
    {0x0100, 0x012E, 2, 1},    {0x0132, 0x0136, 2, 1},    {0x0139, 0x0147, 2, 1},
    {0x014A, 0x0176, 2, 1},    {0x0178, 0x0178, 1, -121}, {0x0179, 0x017D, 2, 1},
    {0x0181, 0x0181, 1, 210},  {0x0182, 0x0184, 2, 1},    {0x0186, 0x0186, 1, 206},
    {0x0187, 0x0187, 1, 1},    {0x0189, 0x018A, 1, 205},  {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 1, 79},   {0x018F, 0x018F, 1, 202},  {0x0190, 0x0190, 1, 203},
    {0x0191, 0x0191, 1, 1},    {0x0193, 0x0193, 1, 205},  {0x0194, 0x0194, 1, 207},
    {0x0196, 0x0196, 1, 211},  {0x0197, 0x0197, 1, 209},  {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 1, 211},  {0x019D, 0x019D, 1, 213},  {0x019F, 0x019F, 1, 214},
    {0x01A0, 0x01A4, 2, 1},    {0x01A6, 0x01A6, 1, 218},  {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 1, 218},  {0x01AC, 0x01AC, 1, 1},    {0x01AE, 0x01AE, 1, 218},
    {0x01AF, 0x01AF, 1, 1},    {0x01B1, 0x01B2, 1, 217},  {0x01B3, 0x01B5, 2, 1},
    {0x01B7, 0x01B7, 1, 219},  {0x01B8, 0x01B8, 1, 1},    {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 1, 2},    {0x01C7, 0x01C7, 1, 2},    {0x01CA, 0x01CA, 1, 2},
    {0x01CD, 0x01DB, 2, 1},    {0x01DE, 0x01EE, 2, 1},    {0x01F1, 0x01F1, 1, 2},
    {0x01F4, 0x01F4, 1, 1},    {0x01F6, 0x01F6, 1, -97},  {0x01F7, 0x01F7, 1, -56},
    {0x01F8, 0x021E, 2, 1},    {0x0220, 0x0220, 1, -130}, {0x0222, 0x0232, 2, 1},
    {0x0386, 0x0386, 1, 38},   {0x0388, 0x038A, 1, 37},   {0x038C, 0x038C, 1, 64},
    {0x038E, 0x038F, 1, 63},   {0x0391, 0x03A1, 1, 32},   {0x03A3, 0x03AB, 1, 32},
    {0x03D8, 0x03EE, 2, 1},    {0x0400, 0x040F, 1, 80},   {0x0410, 0x042F, 1, 32},
    {0x0460, 0x0480, 2, 1},    {0x048A, 0x04BE, 2, 1},    {0x04C1, 0x04CD, 2, 1},
    {0x04D0, 0x04F4, 2, 1},    {0x04F8, 0x04F8, 1, 1},    {0x0500, 0x050E, 2, 1},
    {0x0531, 0x0556, 1, 48},   {0x1E00, 0x1E94, 2, 1},    {0x1EA0, 0x1EF8, 2, 1},
    {0x1F08, 0x1F0F, 1, -8},   {0x1F18, 0x1F1D, 1, -8},   {0x1F28, 0x1F2F, 1, -8},
    {0x1F38, 0x1F3F, 1, -8},   {0x1F48, 0x1F4D, 1, -8},   {0x1F59, 0x1F5F, 2, -8},
    {0x1F68, 0x1F6F, 1, -8},   {0x1FB8, 0x1FB9, 1, -8},   {0x1FBA, 0x1FBB, 1, -74},
    {0x1FC8, 0x1FCB, 1, -86},  {0x1FD8, 0x1FD9, 1, -8},   {0x1FDA, 0x1FDB, 1, -100},
    {0x1FE8, 0x1FE9, 1, -8},   {0x1FEA, 0x1FEB, 1, -112}, {0x1FEC, 0x1FEC, 1, -7},
    {0x1FF8, 0x1FF9, 1, -128}, {0x1FFA, 0x1FFB, 1, -126}, {0x2160, 0x216F, 1, 16},
    {0x24B6, 0x24CF, 1, 26},   {0xFF21, 0xFF3A, 1, 32},
};

fcUnicodeStr::unit mapCase(const CaseRange* table, int count, fcUnicodeStr::unit u) {
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (u < table[mid].first) {
            hi = mid - 1;
        } else if (u > table[mid].last) {
            lo = mid + 1;
        } else {
            if ((u - table[mid].first) % table[mid].step != 0) return u;
            return static_cast<fcUnicodeStr::unit>(u + table[mid].delta);
        }
    }
    return u;
}

}  // namespace

fcUnicodeStr::CaseFn fcUnicodeStr::upperCaseFn = &fcUnicodeStr::unicodeUpper;
fcUnicodeStr::CaseFn fcUnicodeStr::lowerCaseFn = &fcUnicodeStr::unicodeLower;

fcUnicodeStr::unit fcUnicodeStr::unicodeUpper(unit u) {
    return mapCase(kUpperRanges, static_cast<int>(sizeof kUpperRanges / sizeof kUpperRanges[0]), u);
}

fcUnicodeStr::unit fcUnicodeStr::unicodeLower(unit u) {
    return mapCase(kLowerRanges, static_cast<int>(sizeof kLowerRanges / sizeof kLowerRanges[0]), u);
}

fcUnicodeStr::unit fcUnicodeStr::asciiUpper(unit u) {
    return u < 128 ? static_cast<unit>(std::toupper(u)) : u;
}

fcUnicodeStr::unit fcUnicodeStr::asciiLower(unit u) {
    return u < 128 ? static_cast<unit>(std::tolower(u)) : u;
}

void fcUnicodeStr::setCaseMode(int mode) {
    if (mode == 0) {
        upperCaseFn = &asciiUpper;
        lowerCaseFn = &asciiLower;
    } else if (mode == 2) {
        upperCaseFn = &unicodeUpper;
        lowerCaseFn = &unicodeLower;
    }
}

fcUnicodeStr::fcUnicodeStr() : storage_(0, 0) {}

fcUnicodeStr::fcUnicodeStr(int bytes, void* external, int length) : storage_(external, bytes, 0) {
    const int room = storage_.size() / 2;
    length_ = length < 0 ? 0 : (length > room ? room : length);
}

fcUnicodeStr::fcUnicodeStr(const char* utf8) : storage_(0, 0) {
    assignUtf8(utf8, utf8 != nullptr ? static_cast<int>(strnlen(utf8, INT_MAX)) : 0);
}

fcUnicodeStr::fcUnicodeStr(const char* utf8, int len) : storage_(0, 0) { assignUtf8(utf8, len); }

fcUnicodeStr::fcUnicodeStr(const unit* units, int n) : storage_(0, 0) { assign(units, n); }

fcUnicodeStr::fcUnicodeStr(const fcUnicodeStr& other) : storage_(0, 0) {
    assign(other.units(), other.length_);
}

fcUnicodeStr& fcUnicodeStr::operator=(const fcUnicodeStr& other) {
    if (this != &other) assign(other.units(), other.length_);
    return *this;
}

fcUnicodeStr& fcUnicodeStr::operator=(const char* utf8) {
    assignUtf8(utf8, utf8 != nullptr ? static_cast<int>(strnlen(utf8, INT_MAX)) : 0);
    return *this;
}

void fcUnicodeStr::assign(const unit* src, int n) {
    if (src == nullptr || n < 1) {
        length_ = 0;
        return;
    }
    const int bytes = unitBytes(n, __LINE__);
    // A source inside our own storage fits it, so it is never freed here.
    storage_.ensure(bytes, 1);
    std::memmove(storage_.data(), src, static_cast<size_t>(bytes));
    length_ = n;
}

void fcUnicodeStr::assignSwapped(const unit* src, int n) {
    assign(src, n);
    unit* u = mutableUnits();
    for (int i = 0; i < length_; ++i) u[i] = static_cast<unit>(u[i] << 8 | u[i] >> 8);
}

int fcUnicodeStr::getSwapped(unit* out, int maxUnits) const {
    if (out == nullptr || maxUnits < 1) return 0;
    const int n = length_ < maxUnits ? length_ : maxUnits;
    const unit* u = units();
    for (int i = 0; i < n; ++i) out[i] = static_cast<unit>(u[i] << 8 | u[i] >> 8);
    return n;
}

void fcUnicodeStr::assignUtf8(const char* bytes, int n) {
    if (bytes == nullptr || n < 1) {
        length_ = 0;
        return;
    }
    Scratch tmp(unitBytes(n, __LINE__), __LINE__);
    unit* out = tmp.as<unit>();
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes);
    const int count = decodeUtf8(b, b + n, out, out + n);
    assign(out, count);
}

void fcUnicodeStr::assignXml(const char* bytes, int n) {
    if (bytes == nullptr || n < 1) {
        length_ = 0;
        return;
    }
    Scratch tmp(unitBytes(n, __LINE__), __LINE__);
    unit* out = tmp.as<unit>();
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes);
    int w = 0;
    int i = 0;
    while (i < n) {
        if (b[i] == '&') {
            const int left = n - i;
            if (left >= 5 && std::memcmp(b + i, "&amp;", 5) == 0) {
                out[w++] = '&';
                i += 5;
                continue;
            }
            if (left >= 4 && std::memcmp(b + i, "&gt;", 4) == 0) {
                out[w++] = '>';
                i += 4;
                continue;
            }
            if (left >= 4 && std::memcmp(b + i, "&lt;", 4) == 0) {
                out[w++] = '<';
                i += 4;
                continue;
            }
            if (left >= 2 && b[i + 1] == '#') {
                // "&#" digits ";" with the ";" among the 9 bytes from the "&".
                long value = 0;
                int j = i + 2;
                while (j < n && j - i < 9 && b[j] >= '0' && b[j] <= '9') {
                    value = value * 10 + (b[j] - '0');
                    ++j;
                }
                if (j > i + 2 && j < n && j - i < 9 && b[j] == ';' && value <= 65535) {
                    out[w++] = static_cast<unit>(value);
                    i = j + 1;
                    continue;
                }
            }
        }
        out[w++] = b[i++];
    }
    assign(out, w);
}

int fcUnicodeStr::decodeUtf8(const std::uint8_t* src, const std::uint8_t* end, unit* out,
                             unit* outEnd) {
    if (src == nullptr || out == nullptr) return 0;
    unit* w = out;
    while (src < end && w < outEnd) {
        const int len = ucUtf8CharLen(src);
        if (len > end - src) {
            // Cut by the end of the input: skipped whole.
            *w++ = kReplacement;
            break;
        }
        if (!ucIsLegalUtf8(src, len)) {
            *w++ = kReplacement;
            src += len;
            continue;
        }
        std::uint32_t ch = 0;
        switch (len) {
            case 1:
                ch = src[0];
                break;
            case 2:
                ch = (src[0] & 0x1Fu) << 6 | (src[1] & 0x3Fu);
                break;
            case 3:
                ch = (src[0] & 0x0Fu) << 12 | (src[1] & 0x3Fu) << 6 | (src[2] & 0x3Fu);
                break;
            default:
                ch = (src[0] & 0x07u) << 18 | (src[1] & 0x3Fu) << 12 | (src[2] & 0x3Fu) << 6 |
                     (src[3] & 0x3Fu);
                break;
        }
        src += len;
        if (ch <= 0xFFFF) {
            *w++ = (ch >= 0xD800 && ch <= 0xDFFF) ? kReplacement : static_cast<unit>(ch);
        } else if (ch > 0x10FFFF) {
            *w++ = kReplacement;
        } else if (outEnd - w < 2) {
            *w++ = kReplacement;
        } else {
            ch -= 0x10000;
            *w++ = static_cast<unit>(0xD800 + (ch >> 10));
            *w++ = static_cast<unit>(0xDC00 + (ch & 0x3FF));
        }
    }
    return static_cast<int>(w - out);
}

int fcUnicodeStr::encodeUtf8(const unit* units, int n, char* out, int size, bool lenient) {
    if (out == nullptr || size < 1) return 0;
    auto* w = reinterpret_cast<std::uint8_t*>(out);
    int written = 0;
    int i = 0;
    while (units != nullptr && i < n) {
        std::uint32_t ch = units[i];
        int consumed = 1;
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            if (i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                ch = ((ch - 0xD800) << 10) + (units[i + 1] - 0xDC00u) + 0x10000;
                consumed = 2;
            } else if (!lenient) {
                break;
            }
        } else if (ch >= 0xDC00 && ch <= 0xDFFF && !lenient) {
            break;
        }
        const int len = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (len > size - written) break;
        switch (len) {
            case 1:
                w[written] = static_cast<std::uint8_t>(ch);
                break;
            case 2:
                w[written] = static_cast<std::uint8_t>(0xC0 | ch >> 6);
                w[written + 1] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
                break;
            case 3:
                w[written] = static_cast<std::uint8_t>(0xE0 | ch >> 12);
                w[written + 1] = static_cast<std::uint8_t>(0x80 | (ch >> 6 & 0x3F));
                w[written + 2] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
                break;
            default:
                w[written] = static_cast<std::uint8_t>(0xF0 | ch >> 18);
                w[written + 1] = static_cast<std::uint8_t>(0x80 | (ch >> 12 & 0x3F));
                w[written + 2] = static_cast<std::uint8_t>(0x80 | (ch >> 6 & 0x3F));
                w[written + 3] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
                break;
        }
        written += len;
        i += consumed;
    }
    if (written < size) w[written] = 0;
    return written;
}

int fcUnicodeStr::encodeUtf8(char* out, int size, bool lenient) const {
    return encodeUtf8(units(), length_, out, size, lenient);
}

void fcUnicodeStr::toUtf8(fcString& out) const {
    const long long size = 4LL * length_ + 1;
    Scratch tmp(size, __LINE__);
    const int n = encodeUtf8(tmp.as<char>(), static_cast<int>(size), false);
    out.assign(tmp.as<char>(), n);
}

void fcUnicodeStr::toXml(fcString& out, bool passReferences) const {
    out.assign(nullptr, 0);
    // At most 8 bytes ("&#65535;") per unit.
    Scratch tmp(8LL * length_ + 1, __LINE__);
    char* w = tmp.as<char>();
    int n = 0;
    const unit* u = units();
    for (int i = 0; i < length_ && u[i] != 0; ++i) {
        const unit c = u[i];
        if (c > 127) {
            n += std::snprintf(w + n, 9, "&#%u;", static_cast<unsigned>(c));
        } else if (c == '&') {
            if (passReferences && i + 1 < length_ && u[i + 1] == '#') {
                w[n++] = '&';
            } else {
                std::memcpy(w + n, "&amp;", 5);
                n += 5;
            }
        } else if (c == '<') {
            std::memcpy(w + n, "&lt;", 4);
            n += 4;
        } else if (c == '>') {
            std::memcpy(w + n, "&gt;", 4);
            n += 4;
        } else {
            w[n++] = static_cast<char>(c);
        }
    }
    out.assign(w, n);
}

fcUnicodeStr::unit& fcUnicodeStr::operator[](int index) {
    if (index >= 0 && index < length_) return mutableUnits()[index];
    // A zero unit of this thread's own, zeroed at every use: what a caller
    // writes there is dropped.
    thread_local unit outside;
    outside = 0;
    return outside;
}

fcUnicodeStr::unit fcUnicodeStr::operator[](int index) const {
    return index >= 0 && index < length_ ? units()[index] : 0;
}

int fcUnicodeStr::compare(const fcUnicodeStr& other) const {
    const unit* a = units();
    const unit* b = other.units();
    const int n = length_ < other.length_ ? length_ : other.length_;
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    if (length_ == other.length_) return 0;
    return length_ < other.length_ ? -1 : 1;
}

int fcUnicodeStr::compareCaseless(const unit* a, int na, const unit* b, int nb) {
    if (a == nullptr || na < 0) na = 0;
    if (b == nullptr || nb < 0) nb = 0;
    const int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        const unit ua = upperCaseFn(a[i]);
        const unit ub = upperCaseFn(b[i]);
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    if (na != nb) return na < nb ? -1 : 1;
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void fcUnicodeStr::toUpper() {
    unit* u = mutableUnits();
    for (int i = 0; i < length_; ++i) u[i] = upperCaseFn(u[i]);
}

void fcUnicodeStr::toLower() {
    unit* u = mutableUnits();
    for (int i = 0; i < length_; ++i) u[i] = lowerCaseFn(u[i]);
}

void fcUnicodeStr::append(const fcUnicodeStr& other) {
    const int extra = other.length_;
    if (extra < 1) return;
    const int total = unitBytes(static_cast<long long>(length_) + extra, __LINE__) / 2;
    storage_.ensure(total * 2, 0);
    // Read the other's units after growing: they may be our own.
    std::memmove(mutableUnits() + length_, other.units(), static_cast<size_t>(extra) * 2);
    length_ = total;
}

void fcUnicodeStr::escape(const fcUnicodeStr& set, const fcUnicodeStr& escape) {
    if (escape.length_ < 1 || length_ < 1) return;
    const unit esc = escape.units()[0];
    Scratch tmp(4LL * length_, __LINE__);
    unit* w = tmp.as<unit>();
    int n = 0;
    const unit* u = units();
    const unit* s = set.units();
    for (int i = 0; i < length_; ++i) {
        const unit c = u[i];
        if (c == esc) {
            w[n++] = esc;
        } else {
            for (int k = 0; k < set.length_; ++k) {
                if (s[k] == c) {
                    w[n++] = esc;
                    break;
                }
            }
        }
        w[n++] = c;
    }
    assign(w, n);
}

bool fcUnicodeStr::caseModeLoses() const {
    if (upperCaseFn != &asciiUpper) return false;
    const unit* u = units();
    for (int i = 0; i < length_; ++i) {
        if (u[i] >= 128 && unicodeUpper(u[i]) != u[i]) return true;
    }
    return false;
}

fcOutStream& fcUnicodeStr::print(fcOutStream& os) const {
    const unit* u = units();
    for (int i = 0; i < length_; ++i) {
        if (u[i] <= 127) {
            const char c = static_cast<char>(u[i]);
            os.write(&c, 1);
        } else {
            char buf[8];
            const int n = std::snprintf(buf, sizeof buf, "<%X>", static_cast<unsigned>(u[i]));
            os.write(buf, n);
        }
    }
    return os;
}
