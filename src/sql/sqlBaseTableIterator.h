// sqlBaseTableIterator: the leaf of every plan. It opens one table through
// the database, makes one value per column, has the table fill only the
// columns some expression uses, and narrows the scan by key bounds that
// predicates on the table's ascending index columns push down to it.
//
// Every bound is tested again on every row, so a table may ignore the start
// position it is given; a table that delivers its rows in index order lets
// the scan stop at the first row past the upper bounds.
#pragma once

#include "foundation/fcString.h"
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

    // The table fills column from now on (nothing outside 0..count-1).
    void markColumnUsed(int32_t column);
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

    const char* schema() const { return schema_.text(); }
    const char* tableName() const { return table_.text(); }
    sqlBaseTable* table() const { return baseTable_; }
    int32_t isEmpty() const { return empty_; }
    int32_t boundsPresent() const { return boundsPresent_; }
    int32_t keyCount() const { return keyCount_; }
    // Key i's bounds (null: none) and their inclusive flags.
    const sqlValueBase* lowerBound(int32_t key) const { return lower_[key].bound; }
    const sqlValueBase* upperBound(int32_t key) const { return upper_[key].bound; }
    int32_t lowerInclusive(int32_t key) const { return lower_[key].inclusive; }
    int32_t upperInclusive(int32_t key) const { return upper_[key].inclusive; }
    int32_t isColumnUsed(int32_t column) const;

  private:
    struct Bound {
        const sqlValueBase* bound;   // the predicate's constant; null: no bound
        const sqlValueBase* column;  // the key column's value
        int32_t inclusive;
    };

    // Status of the table or database failure rc (a negative SQL code).
    int32_t fail(int32_t rc);
    int32_t fetchRow();
    void setBound(Bound& b, int32_t key, const sqlValueBase* value, int32_t inclusive);

    fcString schema_;
    fcString table_;
    fcString correlation_;
    sqlBaseTable* baseTable_ = nullptr;
    sqlValue** fetchSlots_ = nullptr;
    int32_t empty_ = 0;
    int32_t boundsPresent_ = 0;
    int32_t stopped_ = 0;
    int32_t keyCount_ = 0;
    int32_t* keyDirections_ = nullptr;
    sqlValue** lowerValues_ = nullptr;
    int32_t lowerCount_ = 0;
    int32_t lowerInclusiveFlag_ = 0;
    int32_t upperCount_ = 0;
    Bound* lower_ = nullptr;
    Bound* upper_ = nullptr;
};
