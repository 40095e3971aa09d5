// sqlScope: the stack of name levels through which a plan binds column
// names while it is prepared. Each operator that binds names pushes the
// columns its input produces, binds its expressions and pops the level; a
// column reference searches from the innermost level outward. A level can
// be closed, so that names bound through it may not reach outer levels, and
// it records the outermost level its references reached, which tells a
// subquery whether it depends on the query around it.
//
// The arrays a level points to belong to the operators; the scope frees
// nothing.
#pragma once

#include <cstdint>

#include "sql/sqlColumnDesc.h"

class sqlIterator;
class sqlValue;

// Results of the lookups; the callers turn them into SQL codes.
enum sqlScopeResult : int32_t {
    sqlScopeNotFound = 9007,  // -344
    sqlScopeFound = 9008,
    sqlScopeAmbiguous = 9009,     // -345
    sqlScopeBeyondClosed = 9010,  // -346: found only beyond a closed level
};

class sqlScope {
  public:
    static constexpr int32_t maxLevels = 8;

    sqlScope() = default;
    sqlScope(const sqlScope&) = delete;
    sqlScope& operator=(const sqlScope&) = delete;

    // A new innermost level over count columns: 0, or -1 when all levels
    // are in use (the caller reports -336).
    int32_t push(const sqlColumnDesc* descriptors, sqlValue* const* values, int32_t count);
    // A new innermost level over the output columns of producer: its
    // arrays, or, for an operator without them, its descriptors and values
    // on request (a value is made when a name binds to its column). As
    // push answers.
    int32_t push(sqlIterator* producer);
    // Removes the innermost level; nothing when the scope is empty.
    void pop();
    // Index of the innermost level; -1 when empty.
    int32_t depth() const { return depth_; }

    // Set or clear the innermost level's closed flag; nothing when empty.
    void closeOuter();
    void openOuter();

    // Lowers the innermost level's lowest referenced level to level (a
    // negative level counts as 0); nothing when empty.
    void lowerReferencedLevel(int32_t level);
    // The innermost level's lowest referenced level; 0 when empty.
    int32_t referencedLevel() const;

    // Binds a possibly qualified column name, innermost level first. Absent
    // or empty schema and table texts qualify nothing; an absent or empty
    // column text matches nothing. On a match *descriptor, *value,
    // *position and *level describe the column.
    int32_t findColumn(const char* schema, const char* table, const char* column,
                       sqlColumnDesc* descriptor, sqlValue** value, int32_t* position,
                       int32_t* level) const;
    // Binds a name against the innermost level's columns, aliases first.
    int32_t findResultColumn(const char* name, int32_t* position) const;
    // Column position of the innermost level; position must be one of its
    // columns.
    void columnAt(int32_t position, sqlColumnDesc* descriptor, sqlValue** value,
                  int32_t* level) const;

  private:
    struct Level {
        const sqlColumnDesc* descriptors;
        sqlValue* const* values;
        sqlIterator* producer;  // describes the columns when descriptors is null
        int32_t count;
        int32_t closed;
        int32_t lowestReferenced;
    };

    // Column i of level l's descriptor: in the array, or made into *scratch.
    static const sqlColumnDesc& describe(const Level& l, int32_t i, sqlColumnDesc* scratch);
    static sqlValue* valueOf(const Level& l, int32_t i);

    Level levels_[maxLevels] = {};
    int32_t depth_ = -1;
};
