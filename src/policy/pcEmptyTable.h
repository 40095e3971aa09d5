// pcEmptyTable: the table EMPTY, on which WHEN conditions run: no columns,
// no index, and exactly one row per open.
#pragma once

#include <cstdint>

#include "sql/sqlBaseTable.h"

class pcEmptyTable : public sqlBaseTable {
  public:
    pcEmptyTable() = default;
    ~pcEmptyTable() override = default;

    const char* tableName() override;
    int32_t columnCount() override { return 0; }
    const char* columnName(int32_t) override { return ""; }
    int32_t columnInfo(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) override { return -1; }
    int32_t indexColumnCount() override { return 0; }
    int32_t indexColumn(int32_t, sqlSortKey*) override { return -1; }
    int32_t isUniqueIndex() override { return 0; }
    int32_t planClass() override { return 0; }
    int32_t isOpen() override { return open_; }
    // Opens (also when open already), before the one row.
    int32_t open() override;
    // Before the one row again (also when not open).
    int32_t rewind(sqlValue** lowerValues, int32_t lowerCount, int32_t lowerInclusive) override;
    // 100 when not open; else 0 for the first fetch and 100 after it.
    int32_t fetch(sqlValue** row) override;
    int32_t close() override;
    int32_t isOneRow() override { return 1; }
    int32_t reopenFetch(sqlValue** row) override {
        open();
        return fetch(row);
    }
    // In a frame every run has its one row, and the table no state.
    int32_t runsInFrames() override { return 1; }
    int32_t reopenFetchInFrame(sqlValue**) override { return 0; }

  private:
    int32_t open_ = 0;
    int32_t fetchCount_ = 0;
};
