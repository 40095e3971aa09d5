#include "sql/sqlLeftSpine.h"

#include <algorithm>

#include "sql/sqlOperand.h"

namespace {

// The kinds of node that derive from sqlLeftSpineFunction.
bool isSpineKind(const sqlFunction* f) {
    return f != nullptr &&
           (f->kind() == sqlFnMath || f->kind() == sqlFnPower || f->kind() == sqlFnConcat);
}

}  // namespace

sqlLeftSpineFunction::sqlLeftSpineFunction(sqlQueryRep* statement, int32_t kind, int32_t token,
                                           sqlFunction* left, sqlFunction* right)
    : sqlFunction(statement, kind, token), left_(left), right_(right) {
    sqlFunction* ops[2] = {left_, right_};
    constant_ = sqlAllConstant(ops, 2);
    hasAggregate_ = sqlAnyAggregate(ops, 2);
    if (isSpineKind(left_)) {
        spineChild_ = static_cast<sqlLeftSpineFunction*>(left_);
        spineChild_->spineParent_ = this;
    }
}

int32_t sqlLeftSpineFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (bound_) return 0;
    // Down the left spine to the lowest node not bound yet, then up again.
    sqlLeftSpineFunction* n = this;
    while (n->spineChild_ != nullptr && !n->spineChild_->bound_) n = n->spineChild_;
    if (n->spineChild_ == nullptr && n->left_->bind(scope, inAggregate, grouped) != 0) return -1;
    for (;;) {
        if (n->bindOwn(scope, inAggregate, grouped) != 0) return -1;
        n->bound_ = 1;
        if (n == this) return 0;
        n = n->spineParent_;
    }
}

int32_t sqlLeftSpineFunction::accumulate(int32_t newGroup) {
    // Up the left spine from its lowest node that holds an aggregate.
    sqlLeftSpineFunction* n = this;
    while (n->spineChild_ != nullptr && n->spineChild_->hasAggregate() &&
           !n->spineChild_->isConstant())
        n = n->spineChild_;
    for (;;) {
        sqlFunction* ops[2] = {n->other(n->left_), n->other(n->right_)};
        if (sqlAccumulateOperands(newGroup, ops, 2) != 0) return -1;
        if (n == this) return 0;
        n = n->spineParent_;
    }
}

int32_t sqlLeftSpineFunction::evaluate() {
    // Up the left spine from its lowest node that needs evaluating.
    sqlLeftSpineFunction* n = this;
    while (n->spineChild_ != nullptr && !n->spineChild_->isConstant() &&
           !n->spineChild_->isCurrent())
        n = n->spineChild_;
    for (;;) {
        if (n->evaluateOwn() != 0) return -1;
        if (n == this) return 0;
        n = n->spineParent_;
    }
}

int32_t sqlLeftSpineFunction::evaluateOwn() {
    sqlFunction* left = other(left_);
    if (left != nullptr && sqlEvaluateOperand(left) != 0) return -1;
    if (sqlOperandIsNull(left_)) {
        result_->setNull();
        return 0;
    }
    sqlFunction* right = other(right_);
    if (right != nullptr && sqlEvaluateOperand(right) != 0) return -1;
    if (sqlOperandIsNull(right_)) {
        result_->setNull();
        return 0;
    }
    return compute();
}

void sqlLeftSpineFunction::reset() {
    for (sqlLeftSpineFunction* n = this; n != nullptr; n = n->spineChild_) {
        if (sqlFunction* f = n->other(n->left_)) f->reset();
        if (sqlFunction* f = n->other(n->right_)) f->reset();
    }
}

// Reset only forwards to the operands: the highest of their answers.
int32_t sqlLeftSpineFunction::keepsRunState() const {
    int32_t state = sqlRunStateNone;
    for (const sqlLeftSpineFunction* n = this; n != nullptr; n = n->spineChild_) {
        if (const sqlFunction* f = n->other(n->left_)) state = std::max(state, f->keepsRunState());
        if (const sqlFunction* f = n->other(n->right_)) state = std::max(state, f->keepsRunState());
    }
    return state;
}
