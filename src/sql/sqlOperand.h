// Helpers the function nodes share for their operands: evaluation that
// skips constant and current operands, accumulation and reset forwarding,
// folding at the end of bind, and the operand's token text.
#pragma once

#include <cstdint>

#include "sql/sqlFunction.h"
#include "sql/sqlValue.h"

// Evaluates the operand unless it is constant or current: 0 / -1.
inline int32_t sqlEvaluateOperand(sqlFunction* f) {
    if (f == nullptr || f->isConstant() || f->isCurrent()) return 0;
    return f->evaluate();
}

// The operand's value is NULL (or it has none).
inline bool sqlOperandIsNull(const sqlFunction* f) {
    return f == nullptr || f->resultValue() == nullptr || f->resultValue()->isNull();
}

// Forwards accumulate to the operands that hold an aggregate and are not
// constant, in order; the first failure gives -1.
inline int32_t sqlAccumulateOperands(int32_t newGroup, sqlFunction* const* operands,
                                     int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        sqlFunction* f = operands[i];
        if (f != nullptr && f->hasAggregate() && !f->isConstant() && f->accumulate(newGroup) != 0)
            return -1;
    }
    return 0;
}

inline void sqlResetOperands(sqlFunction* const* operands, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (operands[i] != nullptr) operands[i]->reset();
}

// Binds the operands in order, stopping at the first failure.
inline int32_t sqlBindOperands(sqlScope* scope, int32_t inAggregate, int32_t grouped,
                               sqlFunction* const* operands, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (operands[i] != nullptr && operands[i]->bind(scope, inAggregate, grouped) != 0)
            return -1;
    return 0;
}

// Constant when every present operand is.
inline int32_t sqlAllConstant(sqlFunction* const* operands, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (operands[i] != nullptr && !operands[i]->isConstant()) return 0;
    return 1;
}

inline int32_t sqlAnyAggregate(sqlFunction* const* operands, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (operands[i] != nullptr && operands[i]->hasAggregate()) return 1;
    return 0;
}

inline int32_t sqlOperandCost(sqlFunction* const* operands, int32_t count) {
    int32_t cost = 0;
    for (int32_t i = 0; i < count; ++i)
        if (operands[i] != nullptr) cost += operands[i]->cost();
    return cost;
}
