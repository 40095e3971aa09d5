// sqlSelectIterator: filters its child's rows by the WHERE condition and
// computes the select items. Every search condition runs as one select
// without items over one base-table scan (sqlBuildConditionPlan).
#pragma once

#include "sql/sqlIterator.h"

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

    sqlIterator* child() const { return child_; }
    // The WHERE node; none once the scan's key bounds consumed it.
    sqlFunction* where() const { return where_; }
    int32_t itemCount() const { return itemCount_; }
    int32_t isEmpty() const { return empty_; }

  private:
    void deriveOrder();

    sqlIterator* child_;
    sqlFunction* where_;
    // Whether close must reset the condition (see sqlFunction::keepsRunState).
    int32_t whereKeepsState_ = 1;
    sqlSelectItemCell* items_;
    int32_t itemCount_;
    int32_t empty_ = 0;
    // The item nodes in order, made at prepare.
    sqlFunction** itemNodes_ = nullptr;
};

// The plan of a search condition over one table: a scan of the table (token
// 0, the table name as its correlation name) under a select (token -1)
// whose WHERE is the condition and which has no items.
sqlIterator* sqlBuildConditionPlan(sqlQueryRep* statement, const char* schema, const char* table,
                                   sqlFunction* condition);
