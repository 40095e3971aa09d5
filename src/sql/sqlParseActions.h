// What the SQL grammar's actions share: the parser's state, the lists its
// actions chain together, the values of literals, data types and interval
// qualifiers, and the two builders that need a decision (the query
// specification and the scalar function call).
#pragma once

#include <cstdint>

#include "sql/sqlParseBuilder.h"
#include "sql/sqlParseRoot.h"

class sqlFunction;
class sqlIterator;
class sqlLex;
class sqlQueryRep;
class sqlValue;

// The parser's one argument.
struct sqlParseState {
    sqlParseContext* context;
    sqlParseBuilder* builder;
};

// A list under construction: its head, its last cell (so that an append
// does not walk the list) and the first token of its clause.
template <class Cell>
struct sqlCellList {
    Cell* head;
    Cell* tail;
    int32_t token;
};

template <class Cell>
sqlCellList<Cell> sqlListStart(Cell* cell, int32_t token) {
    cell->next = nullptr;
    return {cell, cell, token};
}

// Appends cell after the tail: the same order as sqlListAppend, in constant
// time.
template <class Cell>
sqlCellList<Cell> sqlListAppend(sqlCellList<Cell> list, Cell* cell) {
    cell->next = nullptr;
    if (list.head == nullptr) return {cell, cell, list.token};
    list.tail->next = cell;
    list.tail = cell;
    return list;
}

// A token and what it made: a literal or type and its value, a clause and
// its node, a word and its code.
struct sqlTokenValue {
    int32_t token;
    sqlValue* value;
};
struct sqlTokenNode {
    int32_t token;
    sqlFunction* node;
};
struct sqlTokenCode {
    int32_t token;
    int32_t code;
};

// Runs the parser over the context's lexer from its first token, building
// through the engine's builder. The parser's result: 0 accepted, 1 syntax
// error or an action's error, 2 stack limit (sqlParseResult).
int32_t sqlParse(sqlParseContext* context);
// The same through another builder.
int32_t sqlParseWithBuilder(sqlParseContext* context, sqlParseBuilder* builder);
// The parser's token source: the lexer's next token code, its index in
// *value. A token of a language without a code comes as the undefined
// token (257), never as the end.
int32_t sqlParserNextToken(int32_t* value, sqlLex* lexer);

// An integer literal token's text as a decimal number (2147483647 at most).
int32_t sqlTokenNumber(sqlLex* lexer, int32_t token);

// Values made by the actions; each is registered in the statement. None
// after recording the error (-312 unknown enumerated type, -401 a text the
// value refuses or a character length above sqlCharLengthLimit, -402 an
// interval negation that overflows).
//
// A literal token: integer, decimal, float, string, national string, hex
// string, enumerated value name or enumerated literal (by token code).
sqlValue* sqlLiteralValue(sqlParseState* state, int32_t token);
// DATE, TIME or TIMESTAMP (sql type code) from a string literal.
sqlValue* sqlDateTimeLiteral(sqlParseState* state, int32_t sqlType, int32_t stringToken);
// INTERVAL [+|-] 'text' qualifier: interval is the qualifier's value; it is
// set from the string and, after a "-" (minusToken >= 0), negated.
sqlValue* sqlIntervalLiteral(sqlParseState* state, int32_t minusToken, int32_t stringToken,
                             sqlValue* interval);
// TRUE (truth 2) or FALSE (1).
sqlValue* sqlBooleanLiteral(sqlParseState* state, int32_t truth);
// A new value of a data type (sql type code, precision or length, scale).
sqlValue* sqlTypeValue(sqlParseState* state, int32_t sqlType, int32_t a, int32_t b);
// CHAR (kind 1) or VARCHAR (2) of the length that lengthToken gives.
sqlValue* sqlCharTypeValue(sqlParseState* state, int32_t kind, int32_t lengthToken);
// A new enumerated value of the type that token names.
sqlValue* sqlEnumTypeValue(sqlParseState* state, int32_t token);
// The interval value of a qualifier (code 0..12).
sqlValue* sqlIntervalTypeValue(sqlParseState* state, int32_t qualifier, int32_t leading,
                               int32_t fraction);

// A column reference or a literal as a node.
sqlFunction* sqlBuildColumnReference(sqlParseState* state, int32_t token);
sqlFunction* sqlBuildLiteral(sqlParseState* state, sqlTokenValue literal);
// An interval qualifier after a primary: an arithmetic node without a
// result interval takes the interval, anything else is converted to it.
sqlFunction* sqlBuildQualified(sqlParseState* state, sqlFunction* primary, bool primaryIsNode,
                               sqlTokenValue qualifier);

// The plan of a query specification: a group operator when there is a
// grouping list, a HAVING condition or an aggregate in the select list
// (DISTINCT is then dropped without a grouping list), else a select; under
// a duplicate removal when DISTINCT stays. Every operator is made at the
// SELECT token.
sqlIterator* sqlBuildQuerySpec(sqlParseState* state, int32_t selectToken, sqlIterator* from,
                               sqlFunction* where, sqlCellList<sqlGroupingCell> grouping,
                               sqlTokenNode having, sqlCellList<sqlSelectItemCell> items,
                               sqlTokenCode distinct);

// A scalar function call through the built-in function table: -348 for a
// name with no row, -349 / -350 for too few / too many arguments.
sqlFunction* sqlBuildFunctionCall(sqlParseState* state, int32_t nameToken,
                                  sqlValueListCell* arguments);
