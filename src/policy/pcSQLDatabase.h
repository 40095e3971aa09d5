// pcSQLDatabase: the database the SQL engine sees when it compiles and runs
// a policy's conditions. Schema KOLM holds the policy tables FILE_PLACEMENT,
// FILE_ALL and EMPTY; schema SYSCAT the catalogue tables TABLES, COLUMNS
// and ENUMTYPES, which describe the KOLM tables. No temporary tables (every
// statement that needs one fails with -412) and no enumerated types.
#pragma once

#include <cstdint>

#include "sql/sqlDatabase.h"

class pcSQLTableFactory;
class pcSQLFileTableFactory;
class pcSQLDBRefTableFactory;
struct pcTableDesc;

// One table of a schema: its name, its factory and (for KOLM) its columns.
struct pcTableEntry {
    const char* name;
    pcSQLTableFactory* factory;
    const pcTableDesc* desc;
};

class pcSQLDatabase : public sqlDatabase {
  public:
    static constexpr int32_t kolmTableCount = 3;
    static constexpr int32_t syscatTableCount = 3;

    // The factories are not owned and outlive the database.
    pcSQLDatabase(pcSQLFileTableFactory* placement, pcSQLFileTableFactory* all);
    ~pcSQLDatabase() override;
    pcSQLDatabase(const pcSQLDatabase&) = delete;
    pcSQLDatabase& operator=(const pcSQLDatabase&) = delete;

    const char* fallbackSchema() override { return "SYSCAT"; }
    int32_t maxIdentifierLength() override { return 250; }
    int32_t limitByKind(int32_t characterKind) override { return characterKind == 2 ? 1500 : 250; }
    int32_t fixedLimit() override { return 64; }
    // Exact comparison of schema and name; -343 for an unknown schema or
    // table, -200 when the table object cannot be made.
    int32_t openTable(const char* schema, const char* table, sqlBaseTable** out) override;
    void closeTable(sqlBaseTable* table) override;
    int32_t createTempTable(int32_t columnCount, sqlValue** columnValues, int32_t keyCount,
                            sqlSortKey* keys, int32_t unique, sqlTempTable** out) override;
    void dropTempTable(sqlTempTable*) override {}
    int32_t findEnumTypeOfMember(const char* name, int32_t length, int32_t* typeIndex,
                                 int32_t* memberCount) override;
    int32_t findEnumType(const char*, int32_t, int32_t*) override { return -1; }
    const char* enumTypeName(int32_t) override { return nullptr; }
    int32_t enumOrdinal(int32_t, const char*, int32_t) override { return -1; }
    const char* enumMemberName(int32_t, int32_t) override { return nullptr; }
    int32_t enumDisplayWidth() override { return 250; }

    // The KOLM tables in list order, and their positions in the order of
    // their names (the catalogue's key order).
    const pcTableEntry& kolmTable(int32_t i) const { return kolm_[i]; }
    int32_t kolmTableByName(int32_t rank) const { return byName_[rank]; }

  private:
    pcTableEntry kolm_[kolmTableCount];
    pcTableEntry syscat_[syscatTableCount];
    int32_t byName_[kolmTableCount];
    pcSQLDBRefTableFactory* tablesFactory_;
    pcSQLDBRefTableFactory* columnsFactory_;
};
