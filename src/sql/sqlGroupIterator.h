// sqlGroupIterator: the SELECT operator of a query with GROUP BY, HAVING or
// aggregates. It filters its child's rows by WHERE, forms groups of
// consecutive rows with equal grouping values, feeds every row to the
// aggregates and emits one row per group whose HAVING is TRUE. Its input
// must come in grouping order: the child's own order when it fits, else a
// keyed temporary table of the statement's database.
#pragma once

#include "sql/sqlIterator.h"

class sqlDatabase;
class sqlFunction;
class sqlTempTable;
class sqlValueBase;
struct sqlGroupingCell;
struct sqlSelectItemCell;

class sqlGroupIterator : public sqlIterator {
  public:
    // where, having: none when absent; groups: the GROUP BY column
    // references (none without GROUP BY); items: the select list.
    sqlGroupIterator(sqlQueryRep* statement, int32_t token, sqlIterator* child, sqlFunction* where,
                     sqlGroupingCell* groups, sqlFunction* having, sqlSelectItemCell* items,
                     int32_t itemCount);
    ~sqlGroupIterator() override;

    int32_t prepare(sqlScope* scope) override;
    int32_t open() override;
    int32_t rewind() override;
    int32_t fetch() override;
    int32_t close() override;

    sqlIterator* child() const { return child_; }
    int32_t usesTempTable() const { return temp_ != nullptr; }

  private:
    int32_t fail(int32_t code, int32_t token, const char* text);
    int32_t bindCondition(sqlFunction* node, sqlScope* scope, int32_t grouped);
    int32_t resolveGroups(sqlScope* scope);
    int32_t chooseInput();
    void deriveOrder();
    // 0 a row, 1 the end, -1 an error.
    int32_t readRow();
    int32_t sameGroup() const;
    void takeGroupValues();
    int32_t startGroup();
    int32_t accumulateRow();
    // 0 the group was emitted, 1 HAVING dropped it, -1 an error.
    int32_t emitGroup();

    sqlIterator* child_;
    sqlFunction* where_;
    sqlGroupingCell* groups_;
    int32_t groupCount_ = 0;
    sqlFunction* having_;
    sqlSelectItemCell* items_;
    int32_t itemCount_;
    int32_t* groupColumns_ = nullptr;
    sqlValueBase** groupValues_ = nullptr;
    sqlDatabase* database_;
    sqlTempTable* temp_ = nullptr;
    sqlValue** tempValues_ = nullptr;
    sqlValue** inputValues_ = nullptr;
    int32_t end_ = 0;
    int32_t inProgress_ = 0;
    // Prepared: the level HAVING and the items bind through, the item
    // nodes, and the nodes that carry aggregates.
    sqlColumnDesc* levelDescs_ = nullptr;
    sqlValue** levelValues_ = nullptr;
    sqlFunction** itemNodes_ = nullptr;
    sqlFunction** aggregates_ = nullptr;
    int32_t aggregateCount_ = 0;
    int32_t* groupDirections_ = nullptr;  // of the input key each column stands for
};
