// sqlUniqueIterator: SELECT DISTINCT. Nothing to do when its input's rows
// are already unique (or a sort above removes the duplicates); otherwise a
// unique temporary table of the statement's database filters them.
#pragma once

#include "sql/sqlIterator.h"

class sqlDatabase;
class sqlTempTable;

class sqlUniqueIterator : public sqlIterator {
  public:
    sqlUniqueIterator(sqlQueryRep* statement, int32_t token, sqlIterator* child);
    ~sqlUniqueIterator() override;

    void deferDistinct() override { deferred_ = 1; }
    int32_t prepare(sqlScope* scope) override;
    int32_t open() override;
    int32_t rewind() override;
    int32_t fetch() override;
    int32_t close() override;

    int32_t usesTempTable() const { return temp_ != nullptr; }

  private:
    sqlIterator* child_;
    int32_t deferred_ = 0;
    sqlDatabase* database_;
    sqlTempTable* temp_ = nullptr;
};
