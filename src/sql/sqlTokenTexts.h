// sqlTokenTexts: the texts of a lexer's tokens in one block, and what a
// statement keeps of its tokens once it is prepared.
//
// The block holds every token's text in token order, each behind the NUL of
// the one before, then the other texts the lexer gave out (name parts,
// enumerated type and value names, the error text). With positions, a
// table in front of the texts holds each token's byte offset and length in
// the source text, in fields of 1, 2 or 4 bytes as the source length needs.
// The block never moves: the texts can be handed out for as long as it
// lives.
#pragma once

#include <cstddef>
#include <cstdint>

class sqlTokenTexts {
  public:
    sqlTokenTexts() = default;
    ~sqlTokenTexts();
    sqlTokenTexts(sqlTokenTexts&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    sqlTokenTexts& operator=(sqlTokenTexts&& other) noexcept;
    sqlTokenTexts(const sqlTokenTexts&) = delete;
    sqlTokenTexts& operator=(const sqlTokenTexts&) = delete;

    // Frees the block, then makes one of textBytes bytes of text room and,
    // when positions holds, a position table for count tokens of a source
    // text of sourceLength bytes.
    void make(int32_t count, int32_t sourceLength, bool positions, size_t textBytes);
    void clear();
    bool empty() const { return block_ == nullptr; }

    // The text room, filled by the maker.
    char* textArea();
    void setPosition(int32_t i, int32_t offset, int32_t length);

    // Tokens with a position (0 without a table).
    int32_t count() const;
    int32_t sourceLength() const;
    // As sqlLex answers them: offset 0 for a negative index and the source
    // length at or past the end, length 0 and text "" out of range.
    int32_t offset(int32_t i) const;
    int32_t length(int32_t i) const;
    const char* text(int32_t i) const;

  private:
    struct Header;
    Header* header() const;
    int32_t field(int32_t index) const;

    char* block_ = nullptr;
};
