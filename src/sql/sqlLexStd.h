// sqlLexStd: the keyword adapter of the SQL language itself.
#pragma once

#include "sql/sqlLexAdapter.h"

class sqlLexStd : public sqlLexAdapter {
  public:
    static constexpr int32_t keywordRows = 97;
    static constexpr int32_t specialRows = 33;

    const sqlKeywordEntry* keywordsBegin() const override;
    const sqlKeywordEntry* keywordsEnd() const override;
    const sqlKeywordEntry* nextKeyword(const sqlKeywordEntry* entry) const override;
    int32_t keywordCount() const override;
    int32_t specialToken(int32_t index) const override;
    const char* skipBlanks(const char* text, int32_t* unterminatedComment,
                           int32_t* lineCount) const override;

    // The process-wide adapter of lexers built without one.
    static sqlLexStd& defaultAdapter();
};

// The SQL keywords (97 rows) and the special-token map (33 rows, in index
// order).
extern const sqlKeywordEntry sqlStdKeywords[sqlLexStd::keywordRows];
extern const sqlSpecialTokenRow sqlStdSpecialTokens[sqlLexStd::specialRows];
