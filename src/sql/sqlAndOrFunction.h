// AND, OR and NOT under three-valued logic.
//
// AND and OR are n-ary: at bind a node absorbs nested nodes of its own
// operator into one flat operand list (in written order), orders the
// operands by cost when the statement optimises, and at run time stops at
// the first operand that decides the result. An AND hands its operands to
// the base-table scan as key bounds and drops those the bounds decide.
#pragma once

#include "sql/sqlFunction.h"

class sqlAndOrFunction : public sqlFunction {
  public:
    static constexpr int32_t kAnd = 0;
    static constexpr int32_t kOr = 1;

    sqlAndOrFunction(sqlQueryRep* statement, int32_t token, int32_t op, sqlFunction* left,
                     sqlFunction* right);
    ~sqlAndOrFunction() override;

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t getSearchArg(int32_t* handled) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    int32_t keepsRunState() const override;
    const char* getName() const override { return op_ == kOr ? "OR" : "AND"; }

    int32_t op() const { return op_; }
    int32_t operandCount() const { return count_; }
    // Operand i; null once a key bound consumed it.
    sqlFunction* operand(int32_t i) const { return operands_[i]; }

  private:
    // The leaves of node: nested nodes of this operator are walked (without
    // recursion) so that their leaves keep written order. With dissolve,
    // each leaf is appended to the operand list and the nested nodes are
    // deleted; without, the leaves are only counted. The count.
    int32_t flatten(sqlFunction* node, bool dissolve);

    sqlFunction** operands_;  // inline_, or an array of exactly count_
    int32_t count_ = 2;
    uint8_t op_;
    uint8_t deciding_;
    uint8_t default_;
    sqlFunction* inline_[2];
};

class sqlNotFunction : public sqlFunction {
  public:
    sqlNotFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override { operand_->reset(); }
    int32_t keepsRunState() const override { return operand_->keepsRunState(); }
    const char* getName() const override { return "NOT"; }

  private:
    sqlFunction* operand_;
};
