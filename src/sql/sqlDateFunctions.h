// Date and time function nodes: the special registers CURRENT_DATE,
// CURRENT_TIME, CURRENT_TIMESTAMP and CURRENT_TIMEZONE, the calendar
// functions (DAYNAME, DAYS, DAYOFWEEK, ...), EXTRACT and its short forms,
// and FORMATDATETIME.
#pragma once

#include <cstdint>

#include "sql/sqlFunction.h"

// which: 0 CURRENT_DATE, 1 CURRENT_TIME, 2 CURRENT_TIMESTAMP,
// 3 CURRENT_TIMEZONE. The value is taken from the statement's evaluation
// instant once per run and kept until reset.
class sqlCurrentDateFunction : public sqlFunction {
  public:
    sqlCurrentDateFunction(sqlQueryRep* statement, int32_t token, int32_t which);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t evaluate() override;
    void reset() override { dropHold(); }
    int32_t keepsRunState() const override { return sqlRunStateInstant; }
    const char* getName() const override;
    int32_t which() const { return which_; }

  private:
    int32_t which_;
};

// function: sqlDateUtilKind.
class sqlDateUtilFunction : public sqlFunction {
  public:
    sqlDateUtilFunction(sqlQueryRep* statement, int32_t token, int32_t function,
                        sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    // A value is kept only from an operand that holds for the run.
    int32_t keepsRunState() const override { return operand_->keepsRunState(); }
    const char* getName() const override;
    int32_t function() const { return function_; }
    const sqlFunction* operand() const { return operand_; }

  private:
    void keepForRun();
    int32_t function_;
    sqlFunction* operand_;
};

// field: sqlDateTimeField (0 SECOND .. 5 YEAR).
class sqlExtractFunction : public sqlFunction {
  public:
    sqlExtractFunction(sqlQueryRep* statement, int32_t token, int32_t field, sqlFunction* operand);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "EXTRACT"; }

  private:
    int32_t field_;
    sqlFunction* operand_;
};

class sqlFormatDateTimeFunction : public sqlFunction {
  public:
    sqlFormatDateTimeFunction(sqlQueryRep* statement, int32_t token, sqlFunction* value,
                              sqlFunction* style);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "FORMATDATETIME"; }

  private:
    sqlFunction* operands_[2];  // value, style
};
