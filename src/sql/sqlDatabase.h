// sqlDatabase: where the SQL engine finds its tables, the limits of names
// and character results, temporary tables and enumerated types. An
// embedding layer implements it; a database outlives every statement that
// uses it.
//
// The engine never calls closeTable: it destroys the tables it opened
// through their virtual destructors. An openTable result other than -343
// (unknown table) ends the search for a table; after -343 an unqualified
// table is tried once more in fallbackSchema() when that is not null.
#pragma once

#include <cstdint>

#include "sql/sqlSortKey.h"

class sqlBaseTable;
class sqlTempTable;
class sqlValue;

class sqlDatabase {
  public:
    virtual ~sqlDatabase() {}

    // Schema tried for an unqualified table missing in the statement's own
    // schema; null: no second try.
    virtual const char* fallbackSchema() = 0;
    // The longest name part the lexer accepts.
    virtual int32_t maxIdentifierLength() = 0;
    // The longest character result of a kind (1 CHAR, 2 VARCHAR).
    virtual int32_t limitByKind(int32_t characterKind) = 0;
    // The length of the CURRENT_USER result.
    virtual int32_t fixedLimit() = 0;
    // 0 with *out set, or a negative SQL code (-343 for an unknown table).
    virtual int32_t openTable(const char* schema, const char* table, sqlBaseTable** out) = 0;
    virtual void closeTable(sqlBaseTable* table) = 0;
    // 0 with *out set, or a negative SQL code.
    virtual int32_t createTempTable(int32_t columnCount, sqlValue** columnValues, int32_t keyCount,
                                    sqlSortKey* keys, int32_t unique, sqlTempTable** out) = 0;
    virtual void dropTempTable(sqlTempTable* table) = 0;
    // Nonzero when name (length bytes) is a member of some enumerated type;
    // then *typeIndex and *memberCount (when not null) describe that type.
    virtual int32_t findEnumTypeOfMember(const char* name, int32_t length, int32_t* typeIndex,
                                         int32_t* memberCount) = 0;
    // The index of the enumerated type called name (length bytes), or -1.
    virtual int32_t findEnumType(const char* name, int32_t length, int32_t* memberCount) = 0;
    virtual const char* enumTypeName(int32_t typeIndex) = 0;
    // The member's ordinal, negative when the type has no such member.
    virtual int32_t enumOrdinal(int32_t typeIndex, const char* member, int32_t length) = 0;
    virtual const char* enumMemberName(int32_t typeIndex, int32_t ordinal) = 0;
    virtual int32_t enumDisplayWidth() = 0;
};
