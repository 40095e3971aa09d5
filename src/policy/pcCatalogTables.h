// The catalogue tables of schema SYSCAT, which describe the KOLM tables of
// a policy database: TABLES (one row per table), COLUMNS (one row per
// column) and ENUMTYPES (no rows: the policy database defines no
// enumerated types). Rows come in the order of each table's unique
// ascending key, which the engine's scan relies on: TABLES by schema and
// table name, COLUMNS by schema, table name and column number. The tables
// read the database's lists when a row is fetched.
#pragma once

#include <cstdint>

#include "sql/sqlBaseTable.h"

class pcSQLDatabase;
struct pcTableDesc;

// What the three tables share: their description and their cursor rules
// (open on an open table, rewind or fetch on a closed one: -411).
class pcCatTable : public sqlBaseTable {
  public:
    explicit pcCatTable(const pcTableDesc* desc) : desc_(desc) {}

    const char* tableName() override;
    int32_t columnCount() override;
    const char* columnName(int32_t column) override;
    int32_t columnInfo(int32_t column, int32_t* sqlType, int32_t* precision, int32_t* scale,
                       int32_t* nullable) override;
    int32_t indexColumnCount() override;
    int32_t indexColumn(int32_t keyPosition, sqlSortKey* out) override;
    int32_t isUniqueIndex() override { return 1; }
    int32_t planClass() override { return 0; }
    int32_t isOpen() override { return open_; }
    int32_t open() override;
    int32_t rewind(sqlValue** lowerValues, int32_t lowerCount, int32_t lowerInclusive) override;
    int32_t close() override;

  protected:
    // Back before the first row.
    virtual void restart() = 0;
    int32_t open_ = 0;

  private:
    const pcTableDesc* desc_;
};

class pcCatTablesTable : public pcCatTable {
  public:
    explicit pcCatTablesTable(pcSQLDatabase* database);
    static sqlBaseTable* create(pcSQLDatabase* database);
    int32_t fetch(sqlValue** row) override;

  private:
    void restart() override { row_ = 0; }
    int32_t row_ = 0;
    pcSQLDatabase* database_;
};

class pcCatColumnsTable : public pcCatTable {
  public:
    explicit pcCatColumnsTable(pcSQLDatabase* database);
    static sqlBaseTable* create(pcSQLDatabase* database);
    int32_t fetch(sqlValue** row) override;

  private:
    void restart() override { table_ = column_ = 0; }
    int32_t table_ = 0;
    int32_t column_ = 0;
    pcSQLDatabase* database_;
};

class pcCatEnumTypesTable : public pcCatTable {
  public:
    pcCatEnumTypesTable();
    static sqlBaseTable* create();
    int32_t fetch(sqlValue** row) override;

  private:
    void restart() override { row_ = 0; }
    int32_t row_ = 0;
};

extern const pcTableDesc pcCatTablesDesc;
extern const pcTableDesc pcCatColumnsDesc;
extern const pcTableDesc pcCatEnumTypesDesc;
