// pcTerminals: a span of tokens of the policy text (a WHEN or WHERE
// condition, a WEIGHT expression): first and last token index and the byte
// offsets where the first token starts and the last one ends. The span's
// text is the policy text between the two offsets, comments and line ends
// included.
#pragma once

#include <cstdint>

#include "foundation/DoublyLinked.h"
#include "foundation/fcSmallHeap.h"

class sqlLex;

class pcTerminals : public virtual DoublyLinked {
  public:
    FC_SMALL_HEAP_OBJECT

    // The span of the one token.
    pcTerminals(const sqlLex& lex, int32_t token);
    ~pcTerminals() override = default;

    // Moves the end of the span to a later token.
    void extendTo(const sqlLex& lex, int32_t token);

    int32_t firstToken() const { return first_; }
    int32_t lastToken() const { return last_; }
    int32_t startOffset() const { return start_; }
    int32_t endOffset() const { return end_; }

  private:
    int32_t first_;
    int32_t last_;
    int32_t start_;
    int32_t end_;
};

// The two numbers of a REPLICATE or THRESHOLD clause (-1 for a second
// number that was not written).
class pcArray : public virtual DoublyLinked {
  public:
    FC_SMALL_HEAP_OBJECT

    pcArray(int32_t first, int32_t second) : first_(first), second_(second) {}
    ~pcArray() override = default;

    int32_t first() const { return first_; }
    int32_t second() const { return second_; }

  private:
    int32_t first_;
    int32_t second_;
};
