// Conversion nodes: CAST and the one-argument type functions, DECIMAL (DEC,
// NUMERIC), CHAR and VARCHAR, and TIMESTAMP of a date and a time. The
// conversions are the target value's assignFrom; the nodes check at bind
// that the target accepts the operand's type and report failures.
#pragma once

#include <cstdint>

#include "sql/sqlFunction.h"

// CAST(x AS type), CAST(NULL AS type), BOOLEAN(x), INTEGER(x), DATE(x)...:
// the target value is made by the builder; without an operand the node is
// the constant NULL of the target's type.
//
// A TIME made a TIMESTAMP lies on the statement's evaluation date, known
// only when the statement is opened: such a node is never constant, and
// over a constant operand (or one that holds for the run) it is computed
// once per run.
class sqlCastFunction : public sqlFunction {
  public:
    sqlCastFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                    sqlValueBase* target);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    int32_t keepsRunState() const override;
    const char* getName() const override { return "CAST"; }
    const sqlFunction* operand() const { return operand_; }

  private:
    sqlFunction* operand_;
    sqlFrameRef target_;
    // 1 when the operand may be a TIME and the target is a TIMESTAMP. Decided
    // when the node is made, before the operand is bound: an operand whose
    // type is not known yet counts as a possible TIME.
    int32_t onEvaluationDate_ = 0;
};

class sqlTimestampFunction : public sqlFunction {
  public:
    sqlTimestampFunction(sqlQueryRep* statement, int32_t token, sqlFunction* date,
                         sqlFunction* time);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "TIMESTAMP"; }

  private:
    sqlFunction* operands_[2];  // date, time
};

// kindFlag 0 (DECIMAL, DEC) or 1 (NUMERIC); precision and scale operands
// may be null.
class sqlDecimalFunction : public sqlFunction {
  public:
    sqlDecimalFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                       sqlFunction* precision, sqlFunction* scale, int32_t kindFlag);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "DECIMAL"; }

  private:
    sqlFunction* operands_[3];  // operand, precision, scale
    int32_t kindFlag_;
};

// characterKind 1 CHAR, 2 VARCHAR; the length operand may be null (the
// operand's display width).
class sqlCharFunction : public sqlFunction {
  public:
    sqlCharFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                    sqlFunction* length, int32_t characterKind);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "CHAR"; }

  private:
    sqlFunction* operands_[2];  // operand, length
    int32_t characterKind_;
};
