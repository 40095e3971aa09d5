// sqlColumnDesc: ten words describing one output column of a plan operator.
// Iterators keep one per output column, name scopes search them, and column
// references copy the one they bind to. The texts point at strings that the
// iterators (or the lexer) own; a descriptor owns nothing.
#pragma once

#include <cstdint>

class sqlIterator;

struct sqlColumnDesc {
    const char* schema = nullptr;  // schema text
    const char* table = nullptr;   // table or correlation name
    const char* column = nullptr;  // column name
    const char* alias = nullptr;   // AS name of a select item
    int32_t orderPosition = -1;    // position in the producer's output order
    int32_t direction = 0;         // of that key: nonzero = descending
    sqlIterator* scan = nullptr;   // base-table scan producing the column
    int32_t tableColumn = -1;      // column number in that table
    int32_t indexPosition = -1;    // position in that table's index key
    int32_t groupingIndex = -1;
};
