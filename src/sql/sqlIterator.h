// sqlIterator: the base of the plan operators. A prepared statement is a
// tree of iterators; each describes its output columns (descriptors and the
// values that hold the current row) and its output order.
//
// Protocol: prepare once; then any number of runs of open, rewind, fetch
// until fetch gives a non-zero result, close. fetch gives 0 for a row, a
// positive value at the end and a negative one on error (the code is in the
// statement's status area). Nothing in a run allocates.
//
// An iterator registers itself with its statement when constructed and
// gives its slot back when destroyed; the statement's reset deletes the
// iterators still registered. The column values belong to the statement.
#pragma once

#include <cstdint>

#include "foundation/fcSmallHeap.h"
#include "sql/sqlColumnDesc.h"
#include "sql/sqlSortKey.h"

class sqlQueryRep;
class sqlScope;
class sqlValue;
struct sqlSelectItemCell;

enum sqlIteratorKind : int32_t {
    sqlIterBaseTable = 0,
    sqlIterJoin = 1,
    sqlIterSelect = 2,
    sqlIterGroup = 3,
    sqlIterUnique = 4,
    sqlIterSort = 5,
};

class sqlIterator {
  public:
    FC_SMALL_HEAP_OBJECT

    sqlIterator(const sqlIterator&) = delete;
    sqlIterator& operator=(const sqlIterator&) = delete;
    virtual ~sqlIterator();

    virtual void deferDistinct() {}
    // Resolves names and types; builds the descriptors, values and order.
    virtual int32_t prepare(sqlScope* scope) = 0;
    virtual int32_t open() { return 0; }
    virtual int32_t rewind() = 0;
    virtual int32_t fetch() = 0;
    virtual int32_t close() = 0;

    sqlQueryRep* statement() const { return statement_; }
    int32_t registryIndex() const { return registryIndex_; }
    int32_t kind() const { return kind_; }
    int32_t token() const { return token_; }

    int32_t columnCount() const { return columnCount_; }
    // Column i (0..columnCount-1). An operator that describes its columns
    // on request (see describeColumn) has no arrays: both are null and only
    // columnValue answers, with null for a value not made yet.
    sqlColumnDesc* columnDescs() const { return descs_; }
    sqlValue** columnValues() const { return values_; }
    const sqlColumnDesc& columnDesc(int32_t i) const { return descs_[i]; }
    sqlValue* columnValue(int32_t i) const {
        return values_ != nullptr ? values_[i] : valueMadeOnRequest(i);
    }
    // Column i's descriptor, from the array or made on request.
    virtual void describeColumn(int32_t i, sqlColumnDesc* out) const { *out = descs_[i]; }
    // Column i's value for an expression that binds to it: made on the
    // first request by an operator without arrays.
    virtual sqlValue* bindColumnValue(int32_t i) { return values_[i]; }

    int32_t sortKeyCount() const { return sortKeyCount_; }
    sqlSortKey* sortKeys() const {
        return sortKeyCount_ == 1 ? const_cast<sqlSortKey*>(&oneKey_) : sortKeys_;
    }

    int32_t uniqueRows() const { return uniqueRows_; }
    int32_t planClass() const { return planClass_; }
    int32_t scopeLevel() const { return scopeLevel_; }
    int32_t referencedLevel() const { return referencedLevel_; }

  protected:
    // Registers the iterator with its statement.
    sqlIterator(sqlQueryRep* statement, int32_t kind, int32_t token);

    // Sets the column count; both arrays keep their leading entries, new
    // descriptors are new ones and new values null.
    void setColumnCount(int32_t n);
    // The value of column i already made, for an operator without arrays.
    virtual sqlValue* valueMadeOnRequest(int32_t) const { return nullptr; }
    // Sets the number of output order keys; new keys are {-1, 0}.
    void setSortKeyCount(int32_t n);
    // Replaces every star item of *items in place by new items, one column
    // reference per matching child column in column order; *count becomes
    // the number of items. 0, or -1 with -344 at the token of a star that
    // matches no column.
    int32_t expandStar(const sqlColumnDesc* childDescs, int32_t childCount,
                       sqlSelectItemCell** items, int32_t* count);

    sqlQueryRep* statement_;
    int32_t registryIndex_;
    int32_t token_;
    int32_t columnCount_ = 0;
    int32_t sortKeyCount_ = 0;
    sqlColumnDesc* descs_ = nullptr;  // columnCount_ entries, or null
    sqlValue** values_ = nullptr;     // likewise
    // sortKeyCount_ entries; a single key is held in place.
    union {
        sqlSortKey* sortKeys_ = nullptr;
        sqlSortKey oneKey_;
    };
    // Small numbers: a kind, flags, a plan class and scope levels (below
    // sqlScope::maxLevels).
    int8_t kind_;
    int8_t uniqueRows_ = 0;
    int8_t planClass_ = 1;
    int8_t scopeLevel_ = -1;
    int8_t referencedLevel_ = -1;
};
