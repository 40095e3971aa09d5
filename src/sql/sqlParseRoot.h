// The glue between the parser and the statement: the parse context the
// parser receives, the parse root that takes its result, the parser's
// results, and the list cells its actions chain together.
//
// List cells are made by the statement (sqlQueryRep::newParseCell and its
// companions) and live on the statement's cleanup chain of their kind until
// the statement is reset. The first word of every cell links it on that
// chain, the second to the next cell of its list.
#pragma once

#include <cstdint>

#include "foundation/fcSmallHeap.h"

class sqlDatabase;
class sqlFunction;
class sqlIterator;
class sqlLex;
class sqlQueryRep;

// Results of a parse.
enum sqlParseResult : int32_t {
    sqlParseAccepted = 0,
    sqlParseSyntaxError = 1,    // a token could not be shifted, or an action failed
    sqlParseStackOverflow = 2,  // the parse stack would exceed 10,000 entries
};

enum sqlParseKind : int32_t {
    sqlParseStatement = 1,
    sqlParseCondition = 2,
};

// Receives the plan and optimisation level of a statement, or the
// condition of a search condition (none for an empty one).
class sqlParseRoot {
  public:
    explicit sqlParseRoot(int32_t kind) : kind_(kind) {}

    void setQuery(sqlIterator* root, int32_t level) {
        query_ = root;
        level_ = level;
    }
    void setExpression(sqlFunction* condition) { expression_ = condition; }

    int32_t kind() const { return kind_; }
    sqlIterator* query() const { return query_; }
    int32_t level() const { return level_; }
    sqlFunction* expression() const { return expression_; }

  private:
    int32_t kind_;
    sqlIterator* query_ = nullptr;
    int32_t level_ = 0;
    sqlFunction* expression_ = nullptr;
};

struct sqlParseContext {
    sqlDatabase* database;
    sqlQueryRep* statement;
    sqlLex* lexer;
    sqlParseRoot* root;
};

// An item of a select list: an expression, or a star (qualified or not).
struct sqlSelectItemCell final {
    FC_SMALL_HEAP_OBJECT
    sqlSelectItemCell* chain;
    sqlSelectItemCell* next;
    sqlFunction* expression;  // none for a star
    int32_t starToken;        // -1: not a star
    const char* schema;       // star qualifier, none
    const char* table;        // star qualifier, none
    int32_t aliasToken;       // -1: no alias
};

struct sqlGroupingCell final {
    FC_SMALL_HEAP_OBJECT
    sqlGroupingCell* chain;
    sqlGroupingCell* next;
    int32_t token;  // the column reference
};

struct sqlSortKeyCell final {
    FC_SMALL_HEAP_OBJECT
    sqlSortKeyCell* chain;
    sqlSortKeyCell* next;
    int32_t token;  // a column reference or a result column number
    int32_t descending;
};

struct sqlValueListCell final {
    FC_SMALL_HEAP_OBJECT
    sqlValueListCell* chain;
    sqlValueListCell* next;
    sqlFunction* expression;
};

struct sqlWhenCell final {
    FC_SMALL_HEAP_OBJECT
    sqlWhenCell* chain;
    sqlWhenCell* next;
    int32_t whenToken;
    sqlFunction* condition;  // condition, or the value compared
    int32_t thenToken;
    sqlFunction* result;  // none for NULL
};

// Appends cell at the end of the list that starts at head (none: the list
// is the cell itself); gives the list's head.
template <class Cell>
Cell* sqlListAppend(Cell* head, Cell* cell) {
    cell->next = nullptr;
    if (head == nullptr) return cell;
    Cell* last = head;
    while (last->next != nullptr) last = last->next;
    last->next = cell;
    return head;
}

// The two steps a statement drives without implementing them: the parse of
// its tokens, and the plan of a search condition (a base-table scan of the
// table, under a select whose WHERE is the condition and which has no
// select items). The parser and the plan operators install themselves here.
using sqlParseStep = int32_t (*)(sqlParseContext* context);
using sqlConditionPlanStep = sqlIterator* (*)(sqlQueryRep* statement, const char* schema,
                                              const char* table, sqlFunction* condition);
extern sqlParseStep sqlStatementParseStep;
extern sqlConditionPlanStep sqlStatementConditionPlanStep;
