// sqlSortIterator: ORDER BY. Nothing to do when its input already comes in
// the order asked for; otherwise the rows go through a keyed temporary
// table of the statement's database. Over a DISTINCT input it removes the
// duplicates itself, with a unique table.
#pragma once

#include "sql/sqlIterator.h"

class sqlDatabase;
class sqlTempTable;
struct sqlSortKeyCell;

class sqlSortIterator : public sqlIterator {
  public:
    // items: the ORDER BY list (a result column number or a column name,
    // and the direction).
    sqlSortIterator(sqlQueryRep* statement, int32_t token, sqlIterator* child,
                    sqlSortKeyCell* items);
    ~sqlSortIterator() override;

    int32_t prepare(sqlScope* scope) override;
    int32_t open() override;
    int32_t rewind() override;
    int32_t fetch() override;
    int32_t close() override;

    int32_t usesTempTable() const { return temp_ != nullptr; }

  private:
    int32_t resolveItems(sqlScope* scope);
    int32_t fail(int32_t code, const char* text);

    sqlIterator* child_;
    sqlSortKeyCell* items_;
    int32_t itemCount_ = 0;
    sqlDatabase* database_;
    sqlTempTable* temp_ = nullptr;
};
