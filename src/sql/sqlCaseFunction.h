// The conditional value nodes: CASE (simple and searched), NULLIF and
// COALESCE. Each chooses one of several values per row; the result has the
// common type of the candidates. A chosen value that the result type cannot
// take is -401 (and a cut one warning 1), reported at the node's token.
#pragma once

#include "sql/sqlFunction.h"

struct sqlWhenCell;

class sqlCaseFunction : public sqlFunction {
  public:
    // operand: null for a searched CASE. whens: the WHEN cells in written
    // order. elseNode: null without ELSE and for ELSE NULL.
    sqlCaseFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand, sqlWhenCell* whens,
                    int32_t elseToken, sqlFunction* elseNode);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "CASE"; }

  private:
    // Result type step for a THEN or ELSE value.
    int32_t combineResult(sqlFunction* node, int32_t token, const char* word);

    sqlFunction* operand_;
    sqlWhenCell* whens_;
    int32_t elseToken_;
    sqlFunction* else_;
};

class sqlNullIfFunction : public sqlFunction {
  public:
    sqlNullIfFunction(sqlQueryRep* statement, int32_t token, sqlFunction* a, sqlFunction* b);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "NULLIF"; }

  private:
    sqlFunction* a_;
    sqlFunction* b_;
};

class sqlCoalesceFunction : public sqlFunction {
  public:
    // The arguments are copied in order.
    sqlCoalesceFunction(sqlQueryRep* statement, int32_t token, sqlFunction* const* arguments,
                        int32_t count);
    ~sqlCoalesceFunction() override;

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t accumulate(int32_t newGroup) override;
    int32_t evaluate() override;
    void reset() override;
    const char* getName() const override { return "COALESCE"; }

  private:
    sqlFunction** arguments_ = nullptr;
    int32_t count_ = 0;
};

// result takes value (not NULL), converted to result's type: a refusal is
// -401 at token (the value's text, the result's type name) and gives -1; a
// cut value is warning 1 and gives 0.
int32_t sqlAssignChosen(sqlQueryRep* statement, int32_t token, sqlValueBase* result,
                        const sqlValueBase* value);
