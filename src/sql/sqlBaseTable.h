// sqlBaseTable: one table as the SQL engine reads it. An embedding layer
// implements it; the engine describes the table once when a statement is
// prepared and then opens, rewinds, fetches and closes it at run time.
//
// The engine relies on this:
//  - columns, names, types and the index description do not change while a
//    statement holding the table exists;
//  - open on an open table, and rewind or fetch on a closed one, fail with a
//    negative SQL code (the policy tables answer -411);
//  - rewind either ignores the start position or delivers rows in ascending
//    order of the index key from that position;
//  - fetch leaves the row slots that are null untouched.
// The engine owns a table it opened and destroys it through the virtual
// destructor; a table frees its resources there.
#pragma once

#include <cstdint>
#include <new>

#include "foundation/fcSmallHeap.h"
#include "sql/sqlCode.h"
#include "sql/sqlSortKey.h"

class sqlValue;

class sqlBaseTable {
  public:
    FC_SMALL_HEAP_OBJECT
    // The form the table factories use: null when the heap has no room.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        try {
            return fcSmallHeap::allocate(size);
        } catch (...) {
            return nullptr;
        }
    }
    static void operator delete(void*, const std::nothrow_t&) noexcept {}

    virtual ~sqlBaseTable() {}

    virtual const char* tableName() = 0;
    virtual int32_t columnCount() = 0;
    // "" for a column outside 0..count-1.
    virtual const char* columnName(int32_t column) = 0;
    // 0, or -1 for a column outside 0..count-1. The type is an SQL type code.
    virtual int32_t columnInfo(int32_t column, int32_t* sqlType, int32_t* precision, int32_t* scale,
                               int32_t* nullable) = 0;
    // Number of key columns of the table's index (0: no index).
    virtual int32_t indexColumnCount() = 0;
    // 0 with *out = {column, direction}, or -1 outside 0..indexColumnCount-1.
    virtual int32_t indexColumn(int32_t keyPosition, sqlSortKey* out) = 0;
    // Nonzero when no two rows have equal index keys.
    virtual int32_t isUniqueIndex() = 0;
    virtual int32_t planClass() = 0;
    // Nonzero while a scan is open.
    virtual int32_t isOpen() = 0;
    // 0 or a negative SQL code.
    virtual int32_t open() = 0;
    // Positions before the first row; the first lowerCount key columns with
    // the given values (inclusive or not) are the lowest key wanted, which the
    // table may ignore. 0 or a negative SQL code.
    virtual int32_t rewind(sqlValue** lowerValues, int32_t lowerCount, int32_t lowerInclusive) = 0;
    // 0: the next row was delivered into the non-null slots of row (one slot
    // per column); 100: no further row; any other value: an SQL code.
    virtual int32_t fetch(sqlValue** row) = 0;
    // 0.
    virtual int32_t close() = 0;

    // Columns filled on demand: a table that answers nonzero here gives the
    // columns of its current row one at a time through fetchColumn, and a
    // fetch (or reopenFetch) with a null row only moves to the next row.
    virtual int32_t fillsOnDemand() { return 0; }
    // Nonzero when every open yields at most one row: a fetch after the
    // first gives 100.
    virtual int32_t isOneRow() { return 0; }
    // Column (0..count-1) of the row the last successful fetch delivered,
    // into value: 0, or a negative SQL code.
    virtual int32_t fetchColumn(int32_t, sqlValue*) { return sqlCodeTableAccess; }
    // Nonzero when the table runs in evaluation frames (sqlEvalFrame.h):
    // one-row, it then reads the frame's row and keeps no state of its own,
    // through the two calls below.
    virtual int32_t runsInFrames() { return 0; }
    // reopenFetch and fetchColumn in this thread's frame; row holds the
    // statement's values, which the table reads through sqlFrameValue.
    virtual int32_t reopenFetchInFrame(sqlValue**) { return sqlCodeTableAccess; }
    virtual int32_t fetchColumnInFrame(int32_t, sqlValue*) { return sqlCodeTableAccess; }
    // A whole run of a scan in one call: close when open, open, rewind to
    // the start and fetch the first row. The result is the first of these
    // that fails, else fetch's.
    virtual int32_t reopenFetch(sqlValue** row) {
        if (isOpen()) close();
        int32_t rc = open();
        if (rc == 0) rc = rewind(nullptr, 0, 0);
        return rc != 0 ? rc : fetch(row);
    }
};
