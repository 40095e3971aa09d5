// sqlLexAdapter: what a language built on the SQL lexer supplies: its
// keyword table, the parser's code for each special token, and the syntax
// of blanks and comments.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// One keyword: the word in upper case and its token code.
struct sqlKeywordEntry {
    const char* word;
    int32_t code;
};

// The special tokens the lexer asks the adapter a code for.
enum sqlSpecialTokenIndex : int32_t {
    sqlSpecialIdentifier = 0,         // plain or delimited
    sqlSpecialQualifiedName = 1,      // name.name
    sqlSpecialQualifiedName3 = 2,     // name.name.name
    sqlSpecialNameStar = 3,           // name.*
    sqlSpecialQualifiedNameStar = 4,  // name.name.*
    sqlSpecialEnumTypeName = 5,
    sqlSpecialInteger = 6,
    sqlSpecialDecimal = 7,
    sqlSpecialFloat = 8,
    sqlSpecialString = 9,           // '..'
    sqlSpecialNationalString = 10,  // N'..'
    sqlSpecialHexString = 11,       // X'..'
    sqlSpecialEnumValueName = 12,
    sqlSpecialEnumLiteral = 13,  // TYPE::VALUE
    sqlSpecialConcat = 14,       // ||
    sqlSpecialEq = 15,           // = ==
    sqlSpecialGe = 16,           // >= ^< !<
    sqlSpecialGt = 17,           // >
    sqlSpecialLe = 18,           // <= ^> !>
    sqlSpecialLt = 19,           // <
    sqlSpecialNe = 20,           // <> ^= !=
    sqlSpecialPlus = 21,
    sqlSpecialMinus = 22,
    sqlSpecialStar = 23,
    sqlSpecialSlash = 24,
    sqlSpecialPercent = 25,
    sqlSpecialPower = 26,  // **
    sqlSpecialLParen = 27,
    sqlSpecialRParen = 28,
    sqlSpecialComma = 29,
    sqlSpecialOr = 30,
    sqlSpecialAnd = 31,
    sqlSpecialNot = 32,
    sqlSpecialTokenCount = 33
};

// One row of an adapter's map from special-token index to token code.
struct sqlSpecialTokenRow {
    int32_t index;
    int32_t code;
};

class sqlLexAdapter {
  public:
    sqlLexAdapter();
    virtual ~sqlLexAdapter();
    sqlLexAdapter(const sqlLexAdapter&) = delete;
    sqlLexAdapter& operator=(const sqlLexAdapter&) = delete;

    virtual const sqlKeywordEntry* keywordsBegin() const = 0;
    virtual const sqlKeywordEntry* keywordsEnd() const = 0;
    virtual const sqlKeywordEntry* nextKeyword(const sqlKeywordEntry* entry) const = 0;
    virtual int32_t keywordCount() const = 0;
    // The parser's code for a special token (0..32), -1 when the language has
    // none.
    virtual int32_t specialToken(int32_t index) const = 0;
    // The first character at or after text that is neither white space nor
    // part of a comment. *unterminatedComment (when not null) becomes 1 when
    // the text ends inside a comment (the result is then the end of the
    // text), else 0; every line end skipped adds 1 to *lineCount (when not
    // null).
    virtual const char* skipBlanks(const char* text, int32_t* unterminatedComment,
                                   int32_t* lineCount) const = 0;

    // The adapter's keywords sorted by word (byte order), made once on first
    // use from keywordsBegin / nextKeyword / keywordCount and shared by every
    // lexer built on this adapter.
    const sqlKeywordEntry* sortedKeywords(int32_t* count) const;

  private:
    mutable std::once_flag sortOnce_;
    mutable std::vector<sqlKeywordEntry> sorted_;
};

// Blanks and comments as both the SQL and the policy language have them:
// white space, line ends (CR, LF and CR LF each count one line) and
// comments from "/*" to the first "*/". Comments do not nest: an inner "/*"
// is stepped over as two bytes of comment text. No line comments.
const char* sqlSkipBlanksAndComments(const char* text, int32_t* unterminatedComment,
                                     int32_t* lineCount);

// The code of index in rows[0..count-1] (sorted by index, found by
// bisection), -1 when no row has that index.
int32_t sqlFindSpecialToken(const sqlSpecialTokenRow* rows, int32_t count, int32_t index);

// True when rows[0..count-1] are in strictly ascending index order; the
// static token maps are checked with it at compile time.
constexpr bool sqlSpecialRowsSorted(const sqlSpecialTokenRow* rows, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        if (rows[i - 1].index >= rows[i].index) return false;
    }
    return true;
}
