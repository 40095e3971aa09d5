// sqlSelectIterator: filters its child's rows by the WHERE condition and
// computes the select items. Every search condition runs as one select
// without items over one base-table scan (sqlBuildConditionPlan).
#pragma once

#include "sql/sqlFunction.h"
#include "sql/sqlIterator.h"

class sqlBaseTableIterator;
class sqlFunction;
struct sqlSelectItemCell;

class sqlSelectIterator : public sqlIterator {
  public:
    // where: none for no WHERE; items: the select list (stars included),
    // count its length.
    sqlSelectIterator(sqlQueryRep* statement, int32_t token, sqlIterator* child, sqlFunction* where,
                      sqlSelectItemCell* items, int32_t itemCount);
    ~sqlSelectIterator() override;

    int32_t prepare(sqlScope* scope) override;
    int32_t open() override;
    int32_t rewind() override;
    int32_t fetch() override;
    int32_t close() override;

    // A select straight over a scan of a table that yields one row per
    // open, without key bounds, can run in one step (runOneRow); else null.
    sqlBaseTableIterator* oneRowScan() const;
    // One run, as open, rewind and fetch give it: 0 for the row, 1 for none,
    // -1 on error. The previous run must have been ended by endRun (or
    // close), and the statement's cancel flag just cleared.
    int32_t runOneRow();
    // close without closing the child: what a run leaves in the nodes is
    // reset; runOneRow opens the child again.
    void endRun();

    sqlIterator* child() const { return child_; }
    // The WHERE node; none once the scan's key bounds consumed it.
    sqlFunction* where() const { return where_; }
    int32_t itemCount() const { return itemCount_; }
    int32_t isEmpty() const { return empty_; }

  private:
    void deriveOrder();
    // open's step for the condition's state of the evaluation instant.
    void startRun();
    // The row is there: 0 when it passes the condition (the items then
    // computed), 1 when not, -1 on error.
    int32_t takeRow();

    sqlIterator* child_;
    sqlFunction* where_;
    // What the condition keeps from a run (see sqlFunction::keepsRunState):
    // close resets it unless it keeps only values of the evaluation
    // instant, which open resets when the statement's instant changed.
    uint32_t whereInstant_ = 0;
    int8_t whereKeepsState_ = sqlRunStateOther;
    int8_t empty_ = 0;
    int8_t nodesMade_ = 0;
    int32_t itemCount_;
    union {
        // The select list, until prepare makes the item nodes in order.
        sqlSelectItemCell* items_;
        sqlFunction** itemNodes_;
    };
};

// The plan of a search condition over one table: a scan of the table (token
// 0, the table name as its correlation name) under a select (token -1)
// whose WHERE is the condition and which has no items.
sqlIterator* sqlBuildConditionPlan(sqlQueryRep* statement, const char* schema, const char* table,
                                   sqlFunction* condition);
