#include "sql/sqlAndOrFunction.h"

#include <algorithm>
#include <cstring>

#include "foundation/traceNew.h"
#include "sql/sqlCode.h"
#include "sql/sqlPredicates.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

static const char kTraceFile[] = "sql/sqlAndOrFunction.cpp";

sqlAndOrFunction::sqlAndOrFunction(sqlQueryRep* statement, int32_t token, int32_t op,
                                   sqlFunction* left, sqlFunction* right)
    : sqlFunction(statement, sqlFnAndOr, token),
      operands_(inline_),
      op_(op == kOr ? kOr : kAnd),
      deciding_(op_ == kOr ? sqlTruthTrue : sqlTruthFalse),
      default_(op_ == kOr ? sqlTruthFalse : sqlTruthTrue),
      inline_{left, right} {
    hasAggregate_ = left->hasAggregate() || right->hasAggregate() ? 1 : 0;
    constant_ = left->isConstant() && right->isConstant() ? 1 : 0;
}

sqlAndOrFunction::~sqlAndOrFunction() {
    if (operands_ != inline_) delete[] operands_;
}

int32_t sqlAndOrFunction::flatten(sqlFunction* node, bool dissolve) {
    // Depth-first, left to right, over the unflattened nodes of this
    // operator, with an explicit stack of pending right operands instead of
    // recursion (a generated chain of 10^5 terms would overflow a thread's
    // stack). The stack starts on the machine stack and doubles on the heap;
    // a left-nested chain needs one entry per level.
    sqlFunction* localStack[16];
    sqlFunction** stack = localStack;
    int32_t depth = 0;
    int32_t room = 16;
    int32_t leaves = 0;
    for (;;) {
        sqlAndOrFunction* n = node->asAndOr();
        if (n != nullptr && n->op_ == op_ && n != this) {
            sqlFunction* left = n->inline_[0];
            sqlFunction* right = n->inline_[1];
            if (dissolve) delete n;
            if (depth == room) {
                auto* grown =
                    new (kTraceFile, __LINE__, 0) sqlFunction*[static_cast<size_t>(room) * 2];
                std::memcpy(grown, stack, static_cast<size_t>(depth) * sizeof(sqlFunction*));
                if (stack != localStack) delete[] stack;
                stack = grown;
                room *= 2;
            }
            stack[depth++] = right;
            node = left;
            continue;
        }
        if (dissolve) operands_[count_++] = node;
        ++leaves;
        if (depth == 0) break;
        node = stack[--depth];
    }
    if (stack != localStack) delete[] stack;
    return leaves;
}

int32_t sqlAndOrFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (count_ < 3 && operands_ == inline_) {
        // The leaves are counted first, so that the list is made once at
        // its size. The inline pair is the list for two: keep the two
        // pending operands in locals before appending over them.
        sqlFunction* left = inline_[0];
        sqlFunction* right = inline_[1];
        const int32_t leaves = flatten(left, false) + flatten(right, false);
        if (leaves > 2)
            operands_ = new (kTraceFile, __LINE__, 0) sqlFunction*[static_cast<size_t>(leaves)];
        count_ = 0;
        flatten(left, true);
        flatten(right, true);
    }
    cost_ = 2;
    for (int32_t i = 0; i < count_; ++i) {
        sqlFunction* f = operands_[i];
        if (f->bind(scope, inAggregate, grouped) != 0) return -1;
        if (!sqlValueBase::isBoolean(*f->resultValue())) {
            setOperandTypeError(sqlCodeBooleanExpected, f);
            return -1;
        }
        cost_ += f->cost();
    }
    makeBooleanResult();
    if (constant_) return fold();
    if (statement_->optimisationLevel() >= 1) sortByCost(operands_, count_);
    return 0;
}

int32_t sqlAndOrFunction::getSearchArg(int32_t* handled) {
    *handled = 0;
    if (op_ == kOr) return 0;
    int32_t consumed = 0;
    for (int32_t i = 0; i < count_; ++i) {
        if (operands_[i] == nullptr) {
            ++consumed;
            continue;
        }
        int32_t h = 0;
        if (operands_[i]->getSearchArg(&h) != 0) return -1;
        if (h) {
            operands_[i] = nullptr;
            ++consumed;
        }
    }
    *handled = consumed == count_ ? 1 : 0;
    return 0;
}

int32_t sqlAndOrFunction::accumulate(int32_t newGroup) {
    return sqlForwardAccumulate(operands_, count_, newGroup);
}

int32_t sqlAndOrFunction::evaluate() {
    bool sawUnknown = false;
    for (int32_t i = 0; i < count_; ++i) {
        sqlFunction* f = operands_[i];
        if (f == nullptr) continue;
        if (evaluateOperand(f) != 0) return -1;
        const int32_t t = truthOf(f);
        if (t == deciding_) {
            setTruth(t);
            return 0;
        }
        if (t == sqlTruthUnknown) sawUnknown = true;
    }
    setTruth(sawUnknown ? static_cast<int32_t>(sqlTruthUnknown) : default_);
    return 0;
}

void sqlAndOrFunction::reset() {
    for (int32_t i = 0; i < count_; ++i)
        if (operands_[i] != nullptr) operands_[i]->reset();
}

int32_t sqlAndOrFunction::keepsRunState() const {
    int32_t state = sqlRunStateNone;
    for (int32_t i = 0; i < count_; ++i)
        if (operands_[i] != nullptr) state = std::max(state, operands_[i]->keepsRunState());
    return state;
}

// ---- NOT ----

sqlNotFunction::sqlNotFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand)
    : sqlFunction(statement, sqlFnNot, token), operand_(operand) {
    hasAggregate_ = operand->hasAggregate();
    constant_ = operand->isConstant();
}

int32_t sqlNotFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (!sqlValueBase::isBoolean(*operand_->resultValue())) {
        setOperandTypeError(sqlCodeBooleanExpected, operand_);
        return -1;
    }
    makeBooleanResult();
    cost_ = operand_->cost() + 2;
    return fold();
}

int32_t sqlNotFunction::accumulate(int32_t newGroup) {
    return sqlForwardAccumulate(&operand_, 1, newGroup);
}

int32_t sqlNotFunction::evaluate() {
    if (evaluateOperand(operand_) != 0) return -1;
    setTruth(sqlNotTruth[truthOf(operand_)]);
    return 0;
}
