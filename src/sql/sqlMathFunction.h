// Arithmetic nodes: the binary operators + - * / % (and MOD), unary minus
// and ** (POWER).
//
// The binary node decides at bind, from its two operand types, its result
// type and how it computes: number arithmetic, date-time plus or minus an
// interval, interval arithmetic, or the difference of two date-times (with
// a character operand converted per row). A chain nested on the left
// (a + b * c ** d ...) binds, evaluates and resets along its left spine in
// a loop (sqlLeftSpine.h), so its depth costs no stack.
#pragma once

#include <cstdint>

#include "sql/sqlFunction.h"
#include "sql/sqlLeftSpine.h"

class sqlMathFunction : public sqlLeftSpineFunction {
  public:
    sqlMathFunction(sqlQueryRep* statement, int32_t token, int32_t operation, sqlFunction* left,
                    sqlFunction* right);

    // The interval written after a difference, (a - b) DAY TO SECOND.
    void setResultInterval(sqlValueBase* interval);

    const char* getName() const override;

    // 0 / -1: result type, computation mode and operand exchange.
    int32_t resolveType();
    // A new interval for the difference of two values of v's date-time type.
    sqlValueBase* differenceType(const sqlValueBase& v, int32_t fractionalPrecision);

    int32_t operation() const { return operation_; }
    int32_t differenceMode() const { return differenceMode_; }
    // 1 once setResultInterval was called.
    int32_t explicitResult() const { return explicitResult_; }

  private:
    int32_t bindOwn(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t compute() override;

    int32_t operation_;
    sqlFrameRef resultInterval_;
    sqlFrameRef natural_;
    sqlFrameRef differenceOperand_;
    sqlFrameRef conversionTarget_;
    uint8_t differenceMode_ = 0;
    uint8_t negateAfter_ = 0;
    uint8_t explicitResult_ = 0;
};

class sqlNegateFunction : public sqlFunction {
  public:
    sqlNegateFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "-"; }

  private:
    sqlFunction* operand_;
};

class sqlPowerFunction : public sqlLeftSpineFunction {
  public:
    sqlPowerFunction(sqlQueryRep* statement, int32_t token, sqlFunction* left, sqlFunction* right);

    const char* getName() const override { return "**"; }

  private:
    int32_t bindOwn(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t compute() override;
};
