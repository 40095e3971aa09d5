// sqlTempTable: a keyed store of rows that a database may lend the engine
// for grouping, duplicate removal, ordering and the answers of uncorrelated
// quantified comparisons. The database creates one over a set of values
// (the columns), a list of keys and a unique flag; the store reads a row
// given at insert and writes the next row back into them at
// fetch. Rows come back in ascending order of the keys (descending for a
// descending key); with the unique flag a row whose keys equal those of a
// row already stored is reported as a duplicate and not kept.
//
// Results: 0 done, fetch 100 at the end, negative SQL codes on failure.
#pragma once

#include <cstdint>

class sqlValue;

class sqlTempTable {
  public:
    virtual ~sqlTempTable() {}
    // The number of columns and of rows stored; not used by the operators.
    virtual int32_t columnCount() const = 0;
    virtual int32_t rowCount() const = 0;
    // Removes every row; a finished load is no longer present.
    virtual int32_t reset() = 0;
    // Stores a row read from values (one per column, of the columns'
    // types); *duplicate is 1 (and the row is not stored) when the table is
    // unique and already holds its keys.
    virtual int32_t insert(sqlValue* const* values, int32_t* duplicate) = 0;
    // Ends a load: the rows are ordered and can be read.
    virtual int32_t finishLoad() = 0;
    // Nonzero when a finished load is present.
    virtual int32_t isLoaded() const = 0;
    // Positions before the first row.
    virtual int32_t rewind() = 0;
    // The next row into the column values: 0, or 100 at the end.
    virtual int32_t fetch() = 0;
};
