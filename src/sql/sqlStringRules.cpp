#include "sql/sqlStringRules.h"

#include <cstring>

#include "foundation/fcDecInt.h"
#include "foundation/ucString.h"
#include "foundation/ucUtf8.h"
#include "sql/sqlCode.h"
#include "sql/sqlValue.h"

int32_t sqlSubstrRange(int64_t n, int32_t start, int32_t length, int32_t hasLength, int64_t* from,
                       int64_t* count) {
    int64_t i = start;
    int64_t len = hasLength ? static_cast<int64_t>(length) : n;
    if (i < 1) {
        len = len + i - 1;
        i = 1;
    }
    if (len < 1 || i > n) return 0;
    if (i + len - 1 > n) len = n - i + 1;
    *from = i - 1;
    *count = len;
    return 1;
}

int32_t sqlPosition(const char* needle, int32_t needleLength, const char* text, int32_t textLength,
                    int32_t codeSetMode) {
    if (needleLength <= 0) return 1;
    if (needleLength > textLength) return 0;
    const int64_t last = static_cast<int64_t>(textLength) - needleLength;
    for (int64_t k = 0; k <= last; ++k) {
        if (std::memcmp(text + k, needle, static_cast<size_t>(needleLength)) != 0) continue;
        if (codeSetMode > 1) return ucUtf8CharCount(text, static_cast<int>(k)) + 1;
        return static_cast<int32_t>(k + 1);
    }
    return 0;
}

int32_t sqlConcatLength(int32_t a, int32_t b, int32_t limit) {
    const int64_t sum = static_cast<int64_t>(a < 0 ? 0 : a) + (b < 0 ? 0 : b);
    return sum < limit ? static_cast<int32_t>(sum) : limit;
}

int32_t sqlSingleCharacter(const char* text, int32_t length, int32_t padRule, int32_t codeSetMode,
                           const char** character, int32_t* characterLength) {
    static const char kBlank[] = " ";
    if (length < 1 || text == nullptr) return sqlCodeNotOneCharacter;
    const char* t = text;
    int32_t m = length;
    if (m > 1) {
        m = ucTrimPad(&t, m, 1, ' ');
        if (m == 0) {
            t = kBlank;
            m = 1;
        }
    }
    if (m > 1 && codeSetMode < 2) return sqlCodeNotOneCharacter;
    // LEFT and RIGHT take exactly one whole character; TRIM a set of them.
    if (padRule && ucUtf8CharLen(t) != m) return sqlCodeNotOneCharacter;
    *character = t;
    *characterLength = m;
    return 0;
}

int32_t sqlJustifyConstantWidth(int32_t width, int32_t limit) {
    if (width < 0) return 0;
    return width < limit ? width : limit;
}

int32_t sqlJustify(int32_t side, const char* text, int32_t textLength, int32_t width,
                   const char* pad, int32_t padLength, int32_t resultLength, int32_t codeSetMode,
                   char* out) {
    const int32_t w = width < 0 ? 0 : width;
    const bool chars = codeSetMode > 1;
    // The text is first brought within the result length, from its far
    // end: LEFT keeps its beginning, RIGHT its end.
    const char* s = text;
    int32_t kept = textLength < 0 ? 0 : textLength;
    if (kept > resultLength) {
        if (side == 0) {
            kept = resultLength;
        } else {
            int32_t skip = kept - resultLength;
            if (chars) {
                int32_t at = 0;
                while (at < skip) at += ucUtf8CharLen(s + at);
                skip = at;
            }
            s += skip;
            kept -= skip;
        }
    }
    int64_t k = chars ? ucUtf8CharCount(s, kept) : kept;
    if (k > w) {
        if (side == 0) {
            kept = chars ? ucUtf8ByteOffset(s, kept, w) : w;
        } else {
            const int32_t skip = chars ? ucUtf8ByteOffset(s, kept, static_cast<int>(k - w))
                                       : static_cast<int32_t>(k - w);
            s += skip;
            kept -= skip;
        }
        k = w;
    }
    int64_t pads = w - k;
    const int32_t p = padLength < 1 ? 1 : padLength;
    if (kept + static_cast<int64_t>(p) * pads > resultLength) pads = (resultLength - kept) / p;
    if (pads < 0) pads = 0;
    char* o = out;
    if (side == 0) {
        std::memcpy(o, s, static_cast<size_t>(kept));
        o += kept;
    }
    if (p == 1) {
        std::memset(o, pad[0], static_cast<size_t>(pads));
        o += pads;
    } else {
        ucUtf8Repeat(o, static_cast<int>(pads), pad, p);
        o += pads * p;
    }
    if (side != 0) {
        std::memcpy(o, s, static_cast<size_t>(kept));
        o += kept;
    }
    return static_cast<int32_t>(o - out);
}

int32_t sqlHexInputBytes(const sqlValueBase& v) {
    if (sqlValueBase::isCharacter(v)) return v.precision();
    if (sqlValueBase::isSmallInt(v)) return 4;
    if (sqlValueBase::isDecimal(v) || sqlValueBase::isInterval(v)) return fcDecInt::kPackedSize;
    return v.storageSize();
}
