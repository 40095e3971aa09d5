// Numeric function nodes: ABS (ABSVAL), SIGN, the one-argument math
// functions SQRT, EXP, LOG, LOG10 and RAND, and the row counter COUNTER.
#pragma once

#include <cstdint>

#include "sql/sqlFunction.h"

class sqlAbsFunction : public sqlFunction {
  public:
    sqlAbsFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "ABS"; }

  private:
    sqlFunction* operand_;
};

class sqlSignFunction : public sqlFunction {
  public:
    sqlSignFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "SIGN"; }

  private:
    sqlFunction* operand_;
};

// function: sqlMathUtilFunction (0 SQRT .. 4 RAND); operand null for RAND
// without a seed. RAND is never constant. An unseeded RAND draws the next
// number of the process's one sequence, whatever thread evaluates it, until
// a seeded RAND runs on the thread: that seeds the thread's own generator,
// which the thread's RAND then continues.
class sqlMathUtil1Function : public sqlFunction {
  public:
    sqlMathUtil1Function(sqlQueryRep* statement, int32_t token, int32_t function,
                         sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override;

  private:
    int32_t function_;
    sqlFunction* operand_;
};

// Numbers its evaluations from the start value by the step (-1 for DESC),
// wrapping at the 32-bit limits; reset starts it again.
class sqlCounterFunction : public sqlFunction {
  public:
    sqlCounterFunction(sqlQueryRep* statement, int32_t token, sqlFunction* start,
                       int32_t descending);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "COUNTER"; }
    // Its state in frames: the layout's counter i (sqlEvalFrame::counter).
    void setFrameCounter(uint32_t i) { frameCounter_ = i; }

  private:
    sqlFunction* startExpression_;
    int32_t start_ = 0;
    int32_t current_ = 0;  // plan mode's
    int32_t step_;
    uint32_t frameCounter_ = 0;
};
