// The predicates: the six comparisons, [NOT] BETWEEN, [NOT] LIKE with an
// optional ESCAPE, [NOT] IN with a list of values and IS [NOT] NULL. Each
// yields a three-valued truth in a BOOLEAN result. Comparisons, BETWEEN and
// LIKE on an index column of the binding operator's own base-table scan
// offer themselves to that scan as key bounds.
#pragma once

#include <cstddef>

#include "sql/sqlFunction.h"

struct sqlValueListCell;

class sqlCompareFunction : public sqlFunction {
  public:
    // code: sqlCompareOp.
    sqlCompareFunction(sqlQueryRep* statement, int32_t token, int32_t code, sqlFunction* left,
                       sqlFunction* right);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t getSearchArg(int32_t* handled) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    int32_t keepsRunState() const override;
    const char* getName() const override;

  private:
    int32_t code_;
    sqlFunction* left_;
    sqlFunction* right_;
};

class sqlBetweenFunction : public sqlFunction {
  public:
    sqlBetweenFunction(sqlQueryRep* statement, int32_t token, sqlFunction* tested,
                       sqlFunction* lower, sqlFunction* upper, int32_t negated);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t getSearchArg(int32_t* handled) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    int32_t keepsRunState() const override;
    const char* getName() const override { return "BETWEEN"; }

  private:
    sqlFunction* tested_;
    sqlFunction* lower_;
    sqlFunction* upper_;
    int32_t negated_;
};

class sqlLikeFunction : public sqlFunction {
  public:
    // escape: null without an ESCAPE clause.
    sqlLikeFunction(sqlQueryRep* statement, int32_t token, sqlFunction* subject,
                    sqlFunction* pattern, sqlFunction* escape, int32_t negated);
    ~sqlLikeFunction() override;

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t getSearchArg(int32_t* handled) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    int32_t keepsRunState() const override;
    const char* getName() const override { return "LIKE"; }
    int32_t scratchBytes() const override { return split_ ? 0 : scratchBytes_; }

  private:
    // A constant pattern of plain bytes and '%' runs, without ESCAPE, is
    // split at bind into its pieces between the runs and matched by
    // searching for them; any other pattern goes through the general
    // matcher.
    struct Piece {
        int32_t offset;
        int32_t length;
    };
    void splitPattern();
    bool matchPieces(const char* subject, int32_t length) const;

    // The split pattern's pieces followed by its bytes.
    const Piece* pieces() const { return reinterpret_cast<const Piece*>(block_); }
    const char* patternBytes() const {
        return block_ + static_cast<std::size_t>(pieceCount_) * sizeof(Piece);
    }

    sqlFunction* subject_;
    sqlFunction* pattern_;
    sqlFunction* escape_;
    // Split: the pieces and the pattern's bytes, made at bind; else the
    // matcher's space for a long pattern (none for a short one).
    char* block_ = nullptr;
    int32_t scratchBytes_ = 0;
    int32_t pieceCount_ = 0;
    uint8_t negated_;
    uint8_t split_ = 0;
    uint8_t hasRun_ = 0;     // some '%' in the pattern
    uint8_t openStart_ = 0;  // the pattern starts with '%'
    uint8_t openEnd_ = 0;    // the pattern ends with '%'
};

class sqlInListFunction : public sqlFunction {
  public:
    // items: the parser's list, in written order (none for an empty list).
    sqlInListFunction(sqlQueryRep* statement, int32_t token, sqlFunction* subject,
                      sqlValueListCell* items, int32_t negated);
    ~sqlInListFunction() override;

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    int32_t keepsRunState() const override;
    const char* getName() const override { return "IN"; }

    // The items in the order they are tested.
    sqlFunction* const* items() const { return items_; }
    int32_t itemCount() const { return itemCount_; }

  private:
    // A list of constants is looked up in sorted keys made at bind: texts
    // (those compared blank-padded without their trailing blanks, those
    // compared exactly as they are) or integers. Other lists are tested item
    // by item.
    struct TextKey {
        const char* bytes;
        int32_t length;
    };
    enum : int32_t { kLookupNone = 0, kLookupText = 1, kLookupInteger = 2 };
    void makeLookup();
    bool lookupText(const sqlValueBase& subject) const;
    bool lookupInteger(const sqlValueBase& subject) const;

    sqlFunction* subject_;
    sqlFunction** items_ = nullptr;
    int32_t itemCount_ = 0;
    int32_t negated_;
    int32_t lookup_ = kLookupNone;
    TextKey* padded_ = nullptr;  // sorted
    int32_t paddedCount_ = 0;
    TextKey* exact_ = nullptr;  // sorted
    int32_t exactCount_ = 0;
    char* keyBytes_ = nullptr;
    int64_t* integers_ = nullptr;  // sorted
    int32_t integerCount_ = 0;
};

class sqlIsNullFunction : public sqlFunction {
  public:
    sqlIsNullFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand, int32_t negated);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override { operand_->reset(); }
    int32_t keepsRunState() const override { return operand_->keepsRunState(); }
    const char* getName() const override { return negated_ ? "IS NOT NULL" : "IS NULL"; }

  private:
    sqlFunction* operand_;
    int32_t negated_;
};

// Accumulate forwarding of a node that is not an aggregate: to each operand
// that has an aggregate and is not constant, in order; null operands are
// skipped.
int32_t sqlForwardAccumulate(sqlFunction* const* operands, int32_t count, int32_t newGroup);
