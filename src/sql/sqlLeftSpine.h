// The left-spine walk of the binary operators whose left operand is often
// another of them: the arithmetic operators, ** and ||, alone or mixed
// (a + b * c ** d || ...). Such a node links itself when made: spineChild_
// is its left operand when that is one of these operators, spineParent_ the
// node it is the left operand of. Binding (with folding), accumulating,
// evaluating, resetting and the run-state question go down the spine to the
// lowest node with work left and up again doing each node's own part, so
// the length of a chain costs no stack.
#pragma once

#include <cstdint>

#include "sql/sqlFunction.h"

class sqlLeftSpineFunction : public sqlFunction {
  public:
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) final;
    int32_t accumulate(int32_t newGroup) final;
    int32_t evaluate() final;
    void reset() final;
    int32_t keepsRunState() const final;

    sqlFunction* left() const { return left_; }
    sqlFunction* right() const { return right_; }

  protected:
    sqlLeftSpineFunction(sqlQueryRep* statement, int32_t kind, int32_t token, sqlFunction* left,
                         sqlFunction* right);

    // Binds the right operand (the left one is bound already), decides the
    // result and the cost, and folds a constant node (evaluate).
    virtual int32_t bindOwn(sqlScope* scope, int32_t inAggregate, int32_t grouped) = 0;
    // Computes the result from the operands' values, neither of them NULL.
    virtual int32_t compute() = 0;

    // The operands; bindOwn may exchange them.
    sqlFunction* left_;
    sqlFunction* right_;

  private:
    // Evaluates the operands other than the spine child (evaluated already
    // by the walk): NULL in either gives NULL, else compute.
    int32_t evaluateOwn();
    // The operand that is not the spine child, or null.
    sqlFunction* other(sqlFunction* operand) const {
        return operand != spineChild_ ? operand : nullptr;
    }

    sqlLeftSpineFunction* spineChild_ = nullptr;
    sqlLeftSpineFunction* spineParent_ = nullptr;
    int32_t bound_ = 0;
};
