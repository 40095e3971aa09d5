// An in-memory temporary table for the engine's tests: rows ordered by the
// given keys with the values' own comparison (NULL keys equal to each
// other and before every value; a descending key reverses), keeping the
// first row of each key when unique. Rows are clones of the values given at
// insert; the store deletes them.
#pragma once

#include <cstddef>
#include <vector>

#include "sql/sqlSortKey.h"
#include "sql/sqlTempTable.h"

class sqlValueBase;

class testTempStore : public sqlTempTable {
  public:
    testTempStore(int32_t columnCount, sqlValue** columnValues, int32_t keyCount,
                  const sqlSortKey* keys, int32_t unique);
    ~testTempStore() override;
    int32_t columnCount() const override { return static_cast<int32_t>(columns_.size()); }
    int32_t rowCount() const override { return static_cast<int32_t>(rows_.size()); }
    int32_t reset() override;
    int32_t insert(sqlValue* const* values, int32_t* duplicate) override;
    int32_t finishLoad() override;
    int32_t isLoaded() const override { return loaded_; }
    int32_t rewind() override;
    int32_t fetch() override;

    int32_t inserts() const { return inserts_; }

  private:
    using Row = std::vector<sqlValueBase*>;
    int32_t compareKeys(const Row& a, const Row& b) const;

    std::vector<sqlValueBase*> columns_;
    std::vector<sqlSortKey> keys_;
    int32_t unique_;
    std::vector<Row> rows_;
    size_t next_ = 0;
    int32_t loaded_ = 0;
    int32_t inserts_ = 0;
};
