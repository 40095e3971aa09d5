// sqlBaseTableIterator: the leaf of every plan. It opens one table through
// the database, makes one value per column, has the table fill only the
// columns some expression uses, and narrows the scan by key bounds that
// predicates on the table's ascending index columns push down to it.
//
// Every bound is tested again on every row, so a table may ignore the start
// position it is given; a table that delivers its rows in index order lets
// the scan stop at the first row past the upper bounds.
//
// Under a select, over a table that fills its columns on demand, a fetch
// only moves to the next row: each column is filled when an expression
// first reads it in that row (pull), so a column no condition reaches costs
// nothing. A select whose items name no star has the scan describe its
// columns on request: the scan then keeps no descriptor array and makes a
// value only for the columns some expression binds to.
#pragma once

#include "foundation/fcString.h"
#include "sql/sqlEvalFrame.h"
#include "sql/sqlIterator.h"

class sqlBaseTable;
class sqlValueBase;

class sqlBaseTableIterator : public sqlIterator {
  public:
    // Absent texts count as empty.
    sqlBaseTableIterator(sqlQueryRep* statement, int32_t token, const char* schema,
                         const char* table, const char* correlation);
    ~sqlBaseTableIterator() override;

    int32_t prepare(sqlScope* scope) override;
    int32_t open() override;
    int32_t rewind() override;
    int32_t fetch() override;
    int32_t close() override;

    // Asked before prepare by a parent that binds names only through a
    // scope level over this scan (sqlScope::push(sqlIterator*)) and reads
    // no column array: over a table that fills its columns on demand, the
    // scan then has no arrays (see sqlIterator::describeColumn).
    void describeOnRequest() { describeOnRequest_ = 1; }
    void describeColumn(int32_t i, sqlColumnDesc* out) const override;
    sqlValue* bindColumnValue(int32_t i) override;

    // The table fills column from now on (nothing outside 0..count-1).
    void markColumnUsed(int32_t column);
    // Called by a parent that reads the columns only through column
    // references, before any is bound: the columns are then filled on
    // demand when the table can do so.
    void allowOnDemand();
    int32_t isOnDemand() const { return onDemand_; }
    // Fills column of the current row unless this row has it already. 0, or
    // -1 with the table's code.
    int32_t pull(int32_t column) {
        return (filledMask() & (uint32_t{1} << column)) != 0 ? 0 : pullColumn(column);
    }
    // open, rewind and fetch of a scan without key bounds in one step, as
    // fetch answers.
    int32_t reopenFetch();
    // Its statement runs in frames from now on (sqlFrameLayout).
    void runInFrames() { framed_ = 1; }
    // A bound from a comparison (sqlCompareOp, never <>) with a constant
    // that is not NULL. *pushed = 1 when the bounds now decide the
    // comparison: its bound was set (or emptied the scan). Nothing is set,
    // and *pushed = 0, for a descending key or a constant that does not
    // compare in the key's order (another family, or CHAR against VARCHAR).
    // 0.
    int32_t addKeyBound(int32_t key, int32_t code, const sqlValueBase* value, int32_t* pushed);
    // The bounds of LIKE 'prefix%': [prefix, next prefix). Nothing for a
    // CHAR key or a prefix outside 1..250 bytes. 0.
    int32_t addLikePrefix(int32_t key, const char* bytes, int32_t length);

    // 1 when value became the bound or emptied the scan, 0 when the
    // existing bound was kept.
    int32_t setLowerExclusive(int32_t key, const sqlValueBase* value);
    int32_t setLowerInclusive(int32_t key, const sqlValueBase* value);
    int32_t setUpperExclusive(int32_t key, const sqlValueBase* value);
    int32_t setUpperInclusive(int32_t key, const sqlValueBase* value);

    const char* schema() const { return schema_; }
    const char* tableName() const { return table_; }
    sqlBaseTable* table() const { return baseTable_; }
    int32_t isEmpty() const { return empty_; }
    int32_t boundsPresent() const { return boundsPresent_; }
    int32_t keyCount() const { return keyCount_; }
    // Key i's bounds (null: none) and their inclusive flags.
    const sqlValueBase* lowerBound(int32_t key) const {
        return lower_ != nullptr ? lower_[key].bound : nullptr;
    }
    const sqlValueBase* upperBound(int32_t key) const {
        return lower_ != nullptr ? upperBounds()[key].bound : nullptr;
    }
    int32_t lowerInclusive(int32_t key) const {
        return lower_ != nullptr ? lower_[key].inclusive : 0;
    }
    int32_t upperInclusive(int32_t key) const {
        return lower_ != nullptr ? upperBounds()[key].inclusive : 0;
    }
    int32_t isColumnUsed(int32_t column) const;

  protected:
    sqlValue* valueMadeOnRequest(int32_t i) const override;

  private:
    // The most columns a scan fills on demand (a 4-bit value index per
    // column, 15 for none).
    static constexpr int32_t kMaxMadeColumns = 15;

    struct Bound {
        const sqlValueBase* bound;   // the predicate's constant; null: no bound
        const sqlValueBase* column;  // the key column's value
        int32_t inclusive;
    };

    // Status of the table or database failure rc (a negative SQL code).
    int32_t fail(int32_t rc);
    int32_t fetchRow();
    int32_t pullColumn(int32_t column);
    // A row was fetched: no column of it is filled yet.
    void nextRow() { filledMask() = 0; }
    // The fill mask of the row: this thread's frame's in a frame.
    uint32_t& filledMask() {
        return framed_ && sqlActiveFrame != nullptr ? sqlActiveFrame->filledMask : filledMask_;
    }
    // Copies of the schema, table and correlation texts, in one block.
    void setNames(const char* schema, const char* table, const char* correlation);
    // After a prepare: the texts the table and the statement keep for as
    // long as the scan lives replace the copies.
    void settleNames();
    const char* correlation() const { return correlation_; }
    // Column's value (made on first use by a scan without arrays).
    sqlValue* valueFor(int32_t column);
    // Index of column's value among the values made, or -1.
    int32_t madeIndex(int32_t column) const {
        const auto m = static_cast<int32_t>((madeIndex_ >> (4 * column)) & 15);
        return m == 15 ? -1 : m;
    }
    void ensureBounds();
    Bound* upperBounds() const { return lower_ + keyCount_; }
    sqlValue** lowerValues() const {
        return lower_ != nullptr ? reinterpret_cast<sqlValue**>(lower_ + 2 * keyCount_) : nullptr;
    }
    void setBound(Bound& b, int32_t key, const sqlValueBase* value, int32_t inclusive);

    const char* schema_ = "";
    const char* table_ = "";
    const char* correlation_ = "";
    sqlBaseTable* baseTable_ = nullptr;
    union {
        // Per column, when the scan has arrays: the slots the table fills.
        sqlValue** fetchSlots_ = nullptr;
        // Filling on demand: the values made, in the order made; for a
        // scan with arrays, the column values in column order.
        sqlValue** made_;
    };
    // Filling on demand, per column 4 bits: the index of its value in made_,
    // 15 for a column not used.
    uint64_t madeIndex_ = ~uint64_t{0};
    // Filling on demand: the columns filled in the current row.
    uint32_t filledMask_ = 0;
    int8_t onDemand_ = 0;
    int8_t describeOnRequest_ = 0;
    int8_t empty_ = 0;
    int8_t boundsPresent_ = 0;
    int8_t stopped_ = 0;
    int8_t framed_ = 0;  // its statement was laid out for frames
    int8_t lowerInclusiveFlag_ = 0;
    int8_t ownsNames_ = 0;  // the texts are copies, in one block at schema_
    // Key columns that take bounds (the first 127 of the index).
    int8_t keyCount_ = 0;
    int8_t lowerCount_ = 0;
    int8_t upperCount_ = 0;
    // Made when a bound is first set, one block of keyCount_ entries each:
    // the lower bounds, the upper ones and the lower values given to the
    // table.
    Bound* lower_ = nullptr;
};
