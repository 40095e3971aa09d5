// The aggregate nodes: COUNT, MIN and MAX, SUM, AVG, VARIANCE and STDDEV.
// The group operator starts each aggregate at the first row of a group
// (accumulate 1) and feeds it every row of the group (accumulate 0); the
// result holds the group's value after evaluate. With DISTINCT an
// aggregate keeps the values it has seen in a unique temporary table of
// the statement's database, which it returns when destroyed.
#pragma once

#include "sql/sqlFunction.h"

class sqlDatabase;
class sqlTempTable;

// What COUNT, SUM, AVG and VARIANCE share: the operand, the DISTINCT flag
// and store, and the common bind steps.
class sqlAggregateFunction : public sqlFunction {
  public:
    ~sqlAggregateFunction() override;
    void reset() override;

  protected:
    sqlAggregateFunction(sqlQueryRep* statement, int32_t kind, int32_t token, sqlFunction* operand,
                         int32_t distinct);
    // Binds the operand inside an aggregate; -340 when nested and
    // nestingApplies.
    int32_t bindOperand(sqlScope* scope, int32_t inAggregate, int32_t nestingApplies);
    // -322 unless the operand is numeric or an interval.
    int32_t requireNumeric();
    // Creates the DISTINCT store over the operand's value.
    int32_t createStore();
    // Evaluates the operand for the current row: 0 with *take set when the
    // value counts (not NULL, not a DISTINCT duplicate), -1 on failure.
    int32_t nextValue(int32_t* take);
    void resetStore();

    sqlFunction* operand_;
    int32_t distinct_;
    sqlDatabase* database_;
    sqlTempTable* store_ = nullptr;
};

class sqlCountFunction : public sqlAggregateFunction {
  public:
    // operand: none for COUNT(*).
    sqlCountFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand, int32_t distinct);
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    const char* getName() const override { return "COUNT"; }

  private:
    int32_t count_ = 0;
};

class sqlMinMaxFunction : public sqlFunction {
  public:
    // which: 0 MIN, nonzero MAX.
    sqlMinMaxFunction(sqlQueryRep* statement, int32_t token, int32_t which, sqlFunction* operand);
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override { return 0; }
    void reset() override;
    const char* getName() const override { return which_ != 0 ? "MAX" : "MIN"; }

  private:
    int32_t which_;
    sqlFunction* operand_;
    int32_t winsWhen_;
};

class sqlSumFunction : public sqlAggregateFunction {
  public:
    sqlSumFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand, int32_t distinct);
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override { return 0; }
    const char* getName() const override { return "SUM"; }
};

class sqlAvgFunction : public sqlAggregateFunction {
  public:
    sqlAvgFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand, int32_t distinct);
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    const char* getName() const override { return "MEAN"; }

  private:
    sqlValueBase* sum_ = nullptr;
    sqlValueBase* countValue_ = nullptr;
    int32_t count_ = 0;
};

class sqlVarianceFunction : public sqlAggregateFunction {
  public:
    // stddev: 1 for STDDEV (the square root of the variance).
    sqlVarianceFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                        int32_t distinct, int32_t stddev);
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    const char* getName() const override { return stddev_ != 0 ? "STDDEV" : "VARIANCE"; }

  private:
    int32_t stddev_;
    // Running mean and sum of squared deviations from it (a stable update:
    // the textbook sum of squares minus the squared mean cancels).
    double mean_ = 0;
    double squares_ = 0;
    int32_t count_ = 0;
};
