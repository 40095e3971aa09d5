// sqlParseBuilder: what the SQL grammar's actions build through. The
// grammar decides which construct a text holds and makes the values of its
// literals and types; a builder turns each construct into an expression
// node or a plan operator. The engine's builder (sqlEngineBuilder) makes
// the engine's nodes and iterators.
//
// A builder answers none after recording an error in the statement's
// status area; the action then stops the parse and the recorded code
// stays. Everything a builder makes is registered in the statement at once.
#pragma once

#include <cstdint>

#include "sql/sqlParseRoot.h"

class sqlFunction;
class sqlIterator;
class sqlQueryRep;
class sqlValue;

// One expression node to make. kind is the node's sqlFunctionKind; token
// is where it is made (errors point there). The other fields, by kind
// (unused ones stay 0 or none):
//   AndOr        code[0] 0 AND / 1 OR; operand[0], operand[1]
//   Not          operand[0]
//   Compare      code[0] comparison operator (0..5); operand[0], operand[1]
//   Between      operand[0] tested, [1] low, [2] high; code[0] NOT flag
//   QuantComp    code[0] operator, code[1] quantifier (1 ALL, 0 ANY);
//                operand[0] left; query the subquery's plan
//   InList       operand[0] tested; list; code[0] NOT flag
//   Like         operand[0] subject, [1] pattern, [2] escape; code[0] NOT
//   IsNull       operand[0]; code[0] NOT flag
//   Exists       query
//   Math         code[0] arithmetic operator (0..4); operand[0], operand[1]
//   Concat, Power, NullIf, Timestamp, FormatDateTime: operand[0], [1]
//   Negate, Abs, Sign, Hex: operand[0]
//   Cast         operand[0] (none: the NULL of the type); value the target
//   LitVal       value the literal
//   ColVal       name[0..2] schema, table and column ("" when absent)
//   Subquery     query
//   CurrentDate  code[0] 0 date, 1 time, 2 timestamp, 3 time zone
//   CurrentUser  nothing
//   Counter      operand[0] (none); code[0] descending
//   Avg, Sum, Count: operand[0] (none for COUNT(*)); code[0] DISTINCT
//   MinMax       code[0] maximum; operand[0]; code[1] DISTINCT
//   Variance     operand[0]; code[0] DISTINCT; code[1] standard deviation
//   Extract      code[0] field (0 SECOND .. 5 YEAR); operand[0]
//   Position     operand[0] the string searched for, [1] the source
//   Substr       operand[0] string, [1] start, [2] length (none)
//   Trim         code[0] 0 LEADING / 1 TRAILING / 2 BOTH; operand[0]
//                the operand, [1] the trim character (none)
//   Case         operand[0] compared value (none: searched CASE); whens;
//                elseToken (-1); operand[1] ELSE result (none)
//   MathUtil1    code[0] 0 SQRT, 1 EXP, 2 LOG, 3 LOG10, 4 RAND; operand[0]
//   Length       code[0] kind; operand[0]
//   Fold         code[0] 0 lower, 1 upper; operand[0]
//   Justify      code[0] 0 LEFT, 1 RIGHT; operand[0..2]
//   Coalesce     operands[0..operandCount-1]
//   Char         code[0] 1 CHAR, 2 VARCHAR; operand[0], [1]
//   Decimal      operand[0..2]; code[0] flag (1 NUMERIC)
//   DateUtil     code[0] kind (0..8); operand[0]
struct sqlNodeRequest {
    int32_t kind = 0;
    int32_t token = -1;
    int32_t code[2] = {0, 0};
    sqlFunction* operand[3] = {nullptr, nullptr, nullptr};
    sqlFunction** operands = nullptr;
    int32_t operandCount = 0;
    sqlValue* value = nullptr;
    sqlIterator* query = nullptr;
    sqlValueListCell* list = nullptr;
    sqlWhenCell* whens = nullptr;
    int32_t elseToken = -1;
    const char* name[3] = {"", "", ""};
};

// One plan operator to make. kind is its sqlIteratorKind; token is where it
// is made. By kind:
//   BaseTable  schema, table, correlation (the table name when none given)
//   Join       input[0] left, input[1] right
//   Select     input[0]; where (none); items
//   Group      input[0]; where; grouping (none); having (none); items
//   Unique     input[0]
//   Sort       input[0]; sortKeys
// clauseToken is the first token of the clause that asks for the operator
// (the "," of a join, GROUP or HAVING, DISTINCT, ORDER; the table name of
// a scan; SELECT for a select).
struct sqlIteratorRequest {
    int32_t kind = 0;
    int32_t token = -1;
    int32_t clauseToken = -1;
    sqlIterator* input[2] = {nullptr, nullptr};
    sqlFunction* where = nullptr;
    sqlFunction* having = nullptr;
    sqlSelectItemCell* items = nullptr;
    sqlGroupingCell* grouping = nullptr;
    sqlSortKeyCell* sortKeys = nullptr;
    const char* schema = "";
    const char* table = "";
    const char* correlation = "";
};

class sqlParseBuilder {
  public:
    virtual ~sqlParseBuilder() = default;

    // The node, or none after recording an error.
    virtual sqlFunction* makeNode(sqlQueryRep* statement, const sqlNodeRequest& request) = 0;
    // The operator, or none after recording an error.
    virtual sqlIterator* makeIterator(sqlQueryRep* statement,
                                      const sqlIteratorRequest& request) = 0;
    // True for an arithmetic node (+ - * / %, written as operators or
    // called as functions) that has no result interval yet.
    virtual bool takesResultInterval(sqlFunction* node) = 0;
    // Gives such a node its result interval.
    virtual void setResultInterval(sqlFunction* node, sqlValue* interval) = 0;
};
