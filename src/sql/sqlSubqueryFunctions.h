// The nodes that run a nested query: the scalar subquery, EXISTS and the
// quantified comparison (x op ALL | SOME | ANY (SELECT ...), which IN and
// NOT IN over a subquery also use). Each owns the root iterator of the
// nested plan and runs it when evaluated. A nested query that refers to no
// column of an enclosing query gives the same answer for every row and is
// computed once per run; a correlated one runs at every evaluation.
#pragma once

#include "sql/sqlFunction.h"

class sqlDatabase;
class sqlIterator;
class sqlTempTable;

// What the three share: preparing the nested plan and judging correlation.
class sqlSubqueryBase : public sqlFunction {
  public:
    sqlIterator* subquery() const { return root_; }
    int32_t isCorrelated() const { return correlated_; }

  protected:
    sqlSubqueryBase(sqlQueryRep* statement, int32_t kind, int32_t token, sqlIterator* root);
    // Prepares the plan and carries its outer references up; a DISTINCT
    // root defers its duplicate removal when deferDistinct is set.
    int32_t prepareSubquery(sqlScope* scope, int32_t deferDistinct);
    // -334 unless the plan has exactly one column.
    int32_t requireOneColumn();
    // Opens and positions the plan: 0 or -1.
    int32_t start();

    sqlIterator* root_;
    int32_t correlated_ = 0;
};

class sqlSubqueryFunction : public sqlSubqueryBase {
  public:
    sqlSubqueryFunction(sqlQueryRep* statement, int32_t token, sqlIterator* root);
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "SUBQUERY"; }
};

class sqlExistsFunction : public sqlSubqueryBase {
  public:
    sqlExistsFunction(sqlQueryRep* statement, int32_t token, sqlIterator* root);
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "EXISTS"; }
};

class sqlQuantCompFunction : public sqlSubqueryBase {
  public:
    // code: sqlCompareOp; all: 1 ALL, 0 SOME or ANY.
    sqlQuantCompFunction(sqlQueryRep* statement, int32_t token, int32_t code, sqlFunction* left,
                         sqlIterator* root, int32_t all);
    ~sqlQuantCompFunction() override;
    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return all_ ? "ALL" : "SOME"; }

  private:
    // Loads the answers of an uncorrelated subquery once per run.
    int32_t load();
    // 0 a row in the compared value, 1 the end, -1 an error.
    int32_t nextRow();

    int32_t code_;
    sqlFunction* left_;
    int32_t all_;
    sqlDatabase* database_;
    sqlTempTable* store_ = nullptr;
    sqlValueBase* stored_ = nullptr;
    sqlValueBase* compared_ = nullptr;
};
