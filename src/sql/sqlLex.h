// sqlLex: turns one statement or policy text into an array of tokens before
// parsing starts; the parser then pulls them through zplLex::nextToken.
// What differs between languages (keywords, the parser's codes of special
// tokens, blanks and comments) comes from a keyword adapter; the database
// gives the longest allowed name and classifies names as enumerated type
// or value names.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ccStringHeap.h"
#include "foundation/fcString.h"
#include "sql/sqlCode.h"
#include "sql/sqlLexAdapter.h"
#include "sql/sqlTokenTexts.h"
#include "sql/zplLex.h"

class sqlDatabase;

// Token classes; the class decides which code a syntax error at the token
// gets.
enum sqlTokenClass : int32_t {
    sqlClassKeyword = 0,
    sqlClassName = 1,
    sqlClassEnumTypeName = 2,
    sqlClassLiteral = 3,
    sqlClassOperator = 4,
    sqlClassPunctuation = 5,
};

// What the value words of a token hold.
enum sqlTokenValueKind : int32_t {
    sqlValueKindNone = 0,     // operators, punctuation, strings, delimited identifiers
    sqlValueKindName = 1,     // name parts, right-aligned
    sqlValueKindNumeric = 2,  // digit count and digits after the point
    sqlValueKindEnum = 3,     // type name and value name
};

// The code the token source gives the parser for a token whose language
// has no code (the adapter answered -1): the parser's undefined token, so
// that the parse fails at that token instead of taking it for the end of
// the input.
constexpr int32_t sqlUndefinedTokenCode = 257;

struct sqlToken {
    const char* text;  // upper-cased for names, content for strings
    int32_t offset;    // byte offset in the text
    int32_t length;    // byte length in the text
    int16_t code;
    int8_t tokenClass;
    int8_t kind;    // sqlTokenValueKind
    int32_t extra;  // the token's sqlTokenExtra in the lexer, -1 for none
};

// The value words of a token that has more than its text: kind 1 name parts
// 1, 2, 3 (an absent part is ""; a plain name has none: its one part is its
// text), kind 3 type name and value name, kind 2 the total digit count and
// the digits after the decimal point.
struct sqlTokenExtra {
    const char* part[3];
    int32_t digits;
    int32_t scale;
};

class sqlLex : public zplLex {
  public:
    // A null adapter means the default SQL adapter (sqlLexStd).
    sqlLex(sqlDatabase* db, sqlLexAdapter* adapter = nullptr);
    ~sqlLex() override;
    sqlLex(const sqlLex&) = delete;
    sqlLex& operator=(const sqlLex&) = delete;

    // Replaces the tokens of an earlier call with those of text (length bytes;
    // a negative length counts as 0). Scanning ends at the first NUL byte and
    // stops at the first lexer error; the tokens found before it stay.
    // 0, or a lexer error code 9001..9006.
    int32_t tokenize(const char* text, int32_t length);

    int reset() override;
    int nextToken(int* tokenIndex) override;

    // Accessors by token index.
    int32_t tokenCode(int32_t i) const;   // 0 out of range
    int32_t tokenClass(int32_t i) const;  // 1 out of range
    // 0 for a negative index; the text length at or past the end.
    int32_t tokenOffset(int32_t i) const;
    int32_t tokenLength(int32_t i) const;     // 0 out of range
    const char* tokenText(int32_t i) const;   // "" out of range
    int32_t tokenValueKind(int32_t i) const;  // 0 out of range
    int32_t numberParts(int32_t i) const;     // digit count of a numeric token
    int32_t numberScale(int32_t i) const;     // digits after the point
    // Part 1, 2 or 3 of a name token; "" otherwise.
    const char* namePart(int32_t i, int32_t part) const;
    // The type and value names of an enumerated literal; "" otherwise.
    void enumParts(int32_t i, const char** typeName, const char** valueName) const;

    const char* sourceText() const { return text_.text(); }
    int32_t sourceLength() const { return text_.length(); }
    int32_t tokenCount() const {
        return kept_ ? texts_.count() : static_cast<int32_t>(tokens_.size());
    }
    int32_t currentIndex() const { return current_; }
    const sqlToken* token(int32_t i) const;

    // The lexer of a statement: from the next tokenize on, each token's
    // offset and length are laid out next to the texts, so that
    // keepForMessages can keep them.
    void keepPositions() { keepsPositions_ = true; }
    // After the parse: keeps of each token only its text, offset and
    // length (what messages and error positions read), and lets the rest
    // go. Afterwards tokenText, tokenOffset, tokenLength and tokenCount
    // answer as before; every other accessor answers as for an index out
    // of range, and nextToken gives the end of input. Without
    // keepPositions it keeps every token as it is.
    void keepForMessages();
    // After keepForMessages: hands over the block of texts and positions
    // (the texts given out stay where they are); the lexer is left as
    // with no text.
    sqlTokenTexts takeTexts();
    // After the parse: lets every token go; their texts stay where they
    // were given out, and the source text stays.
    void releaseTokens();

    // The error of the last tokenize: code (0 none), and its span.
    int32_t errorCode() const { return error_; }
    const char* errorInfo(int32_t* offset, int32_t* length) const;

    sqlDatabase* database() const { return db_; }
    sqlLexAdapter* adapter() const { return adapter_; }
    int32_t specialCode(int32_t index) const;
    int32_t maxNameLength() const { return maxName_; }

  private:
    // Moves the texts scanned into the heap into one block of texts_ and
    // points the tokens, their extras and the error text there.
    void packTexts();
    void setExtra(sqlToken& t, int32_t kind, const sqlTokenExtra& extra);
    // Token i's extra when it is of kind, else null.
    const sqlTokenExtra* extraOf(int32_t i, int32_t kind) const;
    void scanToken();
    void scanString(int32_t start, int32_t specialIndex, bool hex);
    void scanName(int32_t start);
    void scanNumber(int32_t start);
    bool scanOperator(int32_t start);
    void setError(int32_t code, int32_t start, int32_t end);
    int32_t lookupKeyword(const char* word, int32_t length) const;
    const char* copyText(const char* bytes, int32_t length);
    const char* upperCopy(int32_t start, int32_t end);
    int32_t nameRunEnd(int32_t pos) const;
    int32_t errorRunEnd(int32_t pos, char separator) const;
    sqlToken& addToken(int32_t code, int32_t tokenClass, int32_t start, int32_t end,
                       const char* text);
    const char* at(int32_t pos) const { return text_.text() + pos; }
    unsigned char byteAt(int32_t pos) const {
        return static_cast<unsigned char>(text_.text()[pos]);
    }

    sqlDatabase* db_;
    sqlLexAdapter* adapter_;
    fcString text_;
    int32_t cursor_ = 0;
    std::vector<char> scratch_;
    int32_t error_ = 0;
    const char* errorText_ = "";
    int32_t errorOffset_ = 0;
    int32_t errorLength_ = 0;
    int32_t maxName_ = 0;
    std::vector<sqlToken> tokens_;
    std::vector<sqlTokenExtra> extras_;
    // Scanning space for texts until tokenize packs them into texts_.
    ccStringHeap heap_;
    sqlTokenTexts texts_;
    bool keepsPositions_ = false;
    bool kept_ = false;  // keepForMessages: tokens_ and extras_ let go
    int32_t current_ = -1;
    const sqlKeywordEntry* keywords_ = nullptr;  // the adapter's sorted table
    int32_t keywordCount_ = 0;
    int32_t special_[sqlSpecialTokenCount];
};
