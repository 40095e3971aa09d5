#include "sql/sqlLexAdapter.h"

#include <algorithm>
#include <cstring>

#include "sql/sqlCharClass.h"

sqlLexAdapter::sqlLexAdapter() = default;
sqlLexAdapter::~sqlLexAdapter() = default;

const sqlKeywordEntry* sqlLexAdapter::sortedKeywords(int32_t* count) const {
    std::call_once(sortOnce_, [this] {
        int32_t n = keywordCount();
        if (n < 0) n = 0;
        sorted_.reserve(static_cast<size_t>(n));
        const sqlKeywordEntry* e = keywordsBegin();
        for (int32_t i = 0; i < n && e != nullptr; ++i, e = nextKeyword(e)) {
            if (e->word != nullptr) sorted_.push_back(*e);
        }
        std::sort(sorted_.begin(), sorted_.end(),
                  [](const sqlKeywordEntry& a, const sqlKeywordEntry& b) {
                      return std::strcmp(a.word, b.word) < 0;
                  });
    });
    if (count != nullptr) *count = static_cast<int32_t>(sorted_.size());
    return sorted_.data();
}

const char* sqlSkipBlanksAndComments(const char* text, int32_t* unterminatedComment,
                                     int32_t* lineCount) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (unterminatedComment != nullptr) *unterminatedComment = 0;
    // One line end at p (CR, LF or CR LF): steps over it and counts it.
    auto lineEnd = [&]() -> bool {
        if (*p == '\r') {
            ++p;
            if (*p == '\n') ++p;
        } else if (*p == '\n') {
            ++p;
        } else {
            return false;
        }
        if (lineCount != nullptr) ++*lineCount;
        return true;
    };
    while (*p != 0) {
        if (lineEnd()) continue;
        if (sqlIsSpace(*p)) {
            ++p;
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            p += 2;
            int32_t depth = 1;
            while (*p != 0) {
                if (p[0] == '/' && p[1] == '*') {
                    p += 2;  // no nesting: an inner opener is plain comment text
                    continue;
                }
                if (p[0] == '*' && p[1] == '/') {
                    p += 2;
                    depth = 0;
                    break;
                }
                if (!lineEnd()) ++p;
            }
            if (unterminatedComment != nullptr) *unterminatedComment = depth;
            if (depth != 0) break;
            continue;
        }
        break;
    }
    return reinterpret_cast<const char*>(p);
}

int32_t sqlFindSpecialToken(const sqlSpecialTokenRow* rows, int32_t count, int32_t index) {
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (rows[mid].index == index) return rows[mid].code;
        if (rows[mid].index < index) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}
