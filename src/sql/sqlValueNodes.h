// The leaves of expression trees: column references, literals and
// CURRENT_USER.
//
// A column reference binds, through the name scopes, to the value object
// that the producing iterator fills for the current row, and copies that
// value into its own result when evaluated. A literal's result is the value
// the parser made; it is constant. CURRENT_USER reads the user name given
// to the statement's open once per run.
#pragma once

#include "sql/sqlColumnDesc.h"
#include "sql/sqlFunction.h"

class sqlValue;

class sqlColValFunction : public sqlFunction {
  public:
    // A reference by name; absent parts count as empty.
    sqlColValFunction(sqlQueryRep* statement, int32_t token, const char* schema, const char* table,
                      const char* column);
    // A reference to column number of the innermost scope level (star
    // expansion).
    sqlColValFunction(sqlQueryRep* statement, int32_t token, int32_t columnNumber);
    ~sqlColValFunction() override;

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t evaluate() override;
    int32_t keepsRunState() const override { return 0; }
    const char* getName() const override;

    int32_t columnNumber() const { return columnNumber_; }
    // The description of the column bound to (empty before the bind).
    sqlColumnDesc columnDesc() const;
    sqlValueBase* sourceValue() const { return source_; }
    // The scope level the column was found at, and the innermost level at
    // the time of the bind; equal when the column belongs to the operator
    // that bound the reference.
    int32_t foundLevel() const { return foundLevel_; }
    int32_t bindLevel() const { return bindLevel_; }
    // The index-key position of a column of the binding operator's own
    // base-table scan; -1 for any other column.
    int32_t localKeyPosition() const;

  private:
    // The column name as written (after the schema and table names).
    const char* writtenName() const;

    int32_t columnNumber_;
    int32_t foundLevel_ = -1;
    int32_t bindLevel_ = -1;
    // What the reference keeps of the description of the column it bound
    // to (a column reference is in every condition: its alias is never
    // read, so it is not kept).
    int32_t tableColumn_ = -1;
    sqlIterator* scan_ = nullptr;
    // The value the producer fills. When it is also the result, scan_
    // fills it on demand and the reference reads it in place.
    sqlFrameRef source_;
    // A reference by name: the schema, table and column names as written,
    // each ended by a NUL, in one array. Null for a reference by number.
    char* names_ = nullptr;
    const char* schema_ = nullptr;
    const char* table_ = nullptr;
    const char* column_ = nullptr;
    int32_t orderPosition_ = -1;
    int32_t direction_ = 0;
    int32_t indexPosition_ = -1;
    int32_t groupingIndex_ = -1;
};

class sqlLitValFunction : public sqlFunction {
  public:
    // value is the literal's value, made by the parser.
    sqlLitValFunction(sqlQueryRep* statement, int32_t token, sqlValueBase* value);
    int32_t keepsRunState() const override { return 0; }
    const char* getName() const override { return "unknown literal value"; }
};

class sqlCurrentUserFunction : public sqlFunction {
  public:
    sqlCurrentUserFunction(sqlQueryRep* statement, int32_t token);

    int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) override;
    int32_t evaluate() override;
    void reset() override { dropHold(); }
    int32_t keepsRunState() const override { return sqlRunStateInstant; }
    const char* getName() const override { return "CURRENT_USER"; }
};
