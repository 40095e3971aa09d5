// pcLexCustom: the keyword adapter that makes the SQL lexer tokenize policy
// texts: the policy keywords, the policy grammar's codes for the special
// tokens (pcTokenCodes.h) and the blank and comment syntax, which is the
// SQL language's, so that a condition span cut from a policy lexes to the
// same tokens in the SQL engine.
//
// Three-part names and the star forms (a.b.c, a.*, a.b.*) have no code;
// the lexer hands them to the parser as the undefined token, so they fail
// as unexpected names.
#pragma once

#include "sql/sqlLexAdapter.h"

class pcLexCustom : public sqlLexAdapter {
  public:
    static constexpr int32_t keywordRows = 89;
    static constexpr int32_t tokenMapRows = 30;

    const sqlKeywordEntry* keywordsBegin() const override;
    const sqlKeywordEntry* keywordsEnd() const override;
    const sqlKeywordEntry* nextKeyword(const sqlKeywordEntry* entry) const override;
    int32_t keywordCount() const override;
    int32_t specialToken(int32_t index) const override;
    const char* skipBlanks(const char* text, int32_t* unterminatedComment,
                           int32_t* lineCount) const override;
};

// The policy keywords (89 rows) and the map of special tokens to policy
// token codes (30 rows, in index order).
extern const sqlKeywordEntry pcPolicyKeywords[pcLexCustom::keywordRows];
extern const sqlSpecialTokenRow pcPolicyTokenMap[pcLexCustom::tokenMapRows];
