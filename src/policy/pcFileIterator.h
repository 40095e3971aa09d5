// pcFileIterator: a file table (FILE_PLACEMENT or FILE_ALL) as a one-row
// base table. Every open yields exactly one row: the attribute record as it
// stands when the row is fetched. Only the columns the statement uses are
// filled, or each one when the statement first reads it; texts are read in
// place and times kept in seconds, so a fetch copies and allocates nothing.
#pragma once

#include <cstdint>

#include "sql/sqlBaseTable.h"

class pcFileAttr;
struct pcTableDesc;

class pcFileIterator final : public sqlBaseTable {
  public:
    // Neither the record nor the descriptor is owned; both outlive the
    // table.
    pcFileIterator(const pcFileAttr* record, const pcTableDesc* desc);
    ~pcFileIterator() override = default;

    const char* tableName() override;
    int32_t columnCount() override { return columnCount_; }
    const char* columnName(int32_t column) override;
    int32_t columnInfo(int32_t column, int32_t* sqlType, int32_t* precision, int32_t* scale,
                       int32_t* nullable) override;
    int32_t indexColumnCount() override;
    int32_t indexColumn(int32_t keyPosition, sqlSortKey* out) override;
    int32_t isUniqueIndex() override;
    int32_t planClass() override;
    int32_t isOpen() override { return open_; }
    // -411 when open already.
    int32_t open() override;
    // -411 when not open; the bounds are not read.
    int32_t rewind(sqlValue** lowerValues, int32_t lowerCount, int32_t lowerInclusive) override;
    // -411 when not open; 100 once the row was fetched since the last open
    // or rewind, or without a record; else 0 with the row (a null row fills
    // nothing: the statement then reads each column through fetchColumn).
    int32_t fetch(sqlValue** row) override;
    int32_t close() override;
    // Every column can be read on its own, from the record as it stands.
    int32_t fillsOnDemand() override { return 1; }
    int32_t isOneRow() override { return 1; }
    // -411 without a fetched row.
    int32_t fetchColumn(int32_t column, sqlValue* value) override;
    int32_t reopenFetch(sqlValue** row) override;
    // In a frame the row is the frame's record (the pcFileAttr the layout
    // made the frame with, sqlEvalFrame::row), 100 without one; the table's
    // own state is left alone.
    int32_t runsInFrames() override { return 1; }
    int32_t reopenFetchInFrame(sqlValue** row) override;
    int32_t fetchColumnInFrame(int32_t column, sqlValue* value) override;

    // Rows from now on come from record (not owned).
    void setRecord(const pcFileAttr* record) { record_ = record; }

  private:
    // Column of the record into v.
    void fill(const pcFileAttr& record, int32_t column, sqlValue* v) const;

    int32_t columnCount_;
    int32_t open_ = 0;
    int32_t fetched_ = 0;
    const pcFileAttr* record_;
    const pcTableDesc* desc_;
};
