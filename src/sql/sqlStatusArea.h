// sqlStatusArea: the one record through which SQL and policy operations
// report failure: the SQL code, the position of the offending token in the
// statement text and up to five message tokens for the placeholders
// "%1$s".."%5$s" of the code's catalogue text.
//
// Precedence: a new code is stored only when the area holds 0, or holds a
// positive code (a warning or 100) and the new code is negative; so the
// first error wins and an error replaces a warning. Storing a code empties
// all five message tokens before the new ones are set.
#pragma once

#include <cstdint>

#include "foundation/fcString.h"
#include "sql/sqlCode.h"

class sqlStatusArea {
  public:
    static constexpr int32_t tokenCount = 5;

    sqlStatusArea() = default;
    ~sqlStatusArea() = default;
    sqlStatusArea(const sqlStatusArea&) = delete;
    sqlStatusArea& operator=(const sqlStatusArea&) = delete;

    int32_t code() const { return code_; }
    int32_t errorOffset() const { return offset_; }
    int32_t errorLength() const { return length_; }

    // Message token n (1..5) as text; "" when empty or n is out of range.
    const char* token(int32_t n) const;
    const char* token1() const { return tokens_[0].text(); }
    const char* token2() const { return tokens_[1].text(); }
    const char* token3() const { return tokens_[2].text(); }
    const char* token4() const { return tokens_[3].text(); }
    const char* token5() const { return tokens_[4].text(); }

    // True when the precedence rule lets newCode replace the present code.
    bool accepts(int32_t newCode) const { return takesPrecedence(code_, newCode); }
    static bool takesPrecedence(int32_t heldCode, int32_t newCode) {
        return heldCode == 0 || (heldCode > 0 && newCode < 0);
    }

    // Records code with the token's position, token 1 (sharing its text) and
    // token 2 when tok2 is not null. 0 when stored, 1 when ignored by the
    // precedence rule.
    int32_t setError(int32_t code, int32_t offset, int32_t length, const fcString& tok1,
                     const char* tok2);

    // Records code and position with all tokens empty, under the precedence
    // rule; 0 when stored, 1 when ignored. The caller then sets the tokens
    // the code carries (setToken).
    int32_t store(int32_t code, int32_t offset, int32_t length);

    // Sets message token n (1..5); maxBytes >= 0 cuts the text to that many
    // bytes. Out-of-range n does nothing.
    void setToken(int32_t n, const fcString& text);
    void setToken(int32_t n, const char* text, int32_t maxBytes = -1);

    // Forgets the recorded code: after 100 only the code becomes 0 (position
    // and tokens stay); after 0 nothing changes; after any other code the
    // code, position and all tokens are reset.
    void clear();

  private:
    int32_t code_ = 0;
    int32_t offset_ = 0;
    int32_t length_ = 0;
    fcString tokens_[tokenCount];
};
