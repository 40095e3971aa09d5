// An in-memory database and table for the SQL engine's tests.
//
// A testDatabase holds table definitions by schema and name (typed columns,
// rows of texts or NULLs, an optional index description), enumerated types
// and the limits the engine asks for. openTable makes a new testTable over a
// definition; the engine owns it and destroys it with delete. Row values
// reach the engine's value objects through a cell setter that the test
// the test may install; by default a cell goes through the value's own text
// setter (setFromText), and a NULL cell through setNull.
//
// A table with an index must list its rows in ascending order of its index
// keys (descending for a descending key; NULL after every value), compared
// as the scan compares a key with its bounds: CHAR blank-padded (a byte
// below the blank sorts before the end of a shorter value), VARCHAR by
// bytes with the shorter value first (trailing blanks count). addTable
// refuses a definition that does not, because the engine's scan stops at
// the first row past an upper bound.
//
// A table defined in one-row mode delivers, after each rewind, the single
// row that the test last put with setOneRow (like the file tables, which
// hold the file under evaluation); the row is refilled between runs without
// preparing again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/sqlBaseTable.h"
#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"

// Sets target from a cell: text of length bytes, or NULL when text is null.
// Returns 0 or a negative SQL code.
using testCellSetter = int32_t (*)(sqlValue* target, int32_t sqlType, const char* text,
                                   int32_t length);

struct testColumn {
    std::string name;
    int32_t sqlType = 0;
    int32_t precision = 0;
    int32_t scale = 0;
    int32_t nullable = 1;
};

using testCell = std::optional<std::string>;  // nullopt is NULL
using testRow = std::vector<testCell>;

struct testTableDef {
    std::string name;
    std::vector<testColumn> columns;
    std::vector<testRow> rows;
    std::vector<sqlSortKey> index;  // empty: no index
    int32_t uniqueIndex = 0;
    int32_t planClass = 0;
    bool oneRow = false;
};

// What the engine asked of the tables of a database.
struct testTableCalls {
    int32_t opens = 0;
    int32_t rewinds = 0;
    int32_t fetches = 0;
    int32_t closes = 0;
    int32_t rowsDelivered = 0;
};

class testDatabase;

class testTable : public sqlBaseTable {
  public:
    testTable(testDatabase* db, std::shared_ptr<const testTableDef> def);
    ~testTable() override;

    const char* tableName() override;
    int32_t columnCount() override;
    const char* columnName(int32_t column) override;
    int32_t columnInfo(int32_t column, int32_t* sqlType, int32_t* precision, int32_t* scale,
                       int32_t* nullable) override;
    int32_t indexColumnCount() override;
    int32_t indexColumn(int32_t keyPosition, sqlSortKey* out) override;
    int32_t isUniqueIndex() override;
    int32_t planClass() override;
    int32_t isOpen() override;
    int32_t open() override;
    int32_t rewind(sqlValue** lowerValues, int32_t lowerCount, int32_t lowerInclusive) override;
    int32_t fetch(sqlValue** row) override;
    int32_t close() override;

    // What the last rewind asked for (the table ignores the start position).
    int32_t lastLowerCount() const { return lastLowerCount_; }
    int32_t lastLowerInclusive() const { return lastLowerInclusive_; }

  private:
    const testRow& row(size_t i) const;

    testDatabase* db_;
    std::shared_ptr<const testTableDef> def_;
    bool open_ = false;
    size_t next_ = 0;
    int32_t lastLowerCount_ = -1;
    int32_t lastLowerInclusive_ = -1;
};

class testDatabase : public sqlDatabase {
  public:
    testDatabase();
    ~testDatabase() override;

    // Set-up. false (and the table is not added) when the rows are not in
    // index order.
    bool addTable(const std::string& schema, testTableDef def);
    // The row a one-row table delivers from its next rewind on.
    void setOneRow(const std::string& schema, const std::string& table, const testRow& row);
    const testRow* oneRow(const testTableDef* def) const;
    // Members in ordinal order; names as the lexer passes them (upper case).
    void addEnumType(const std::string& name, std::vector<std::string> members);
    void setFallbackSchema(const char* schema);  // null: none
    void setMaxIdentifierLength(int32_t n) { maxIdentifier_ = n; }
    void setLimits(int32_t charLimit, int32_t varcharLimit, int32_t fixedLimit);
    void setEnumDisplayWidth(int32_t n) { enumWidth_ = n; }
    void setCellSetter(testCellSetter setter) { setter_ = setter; }
    // openTable answers this code for every table while it is not 0.
    void failOpenWith(int32_t code) { openFailure_ = code; }

    // Observation.
    int32_t tablesAlive() const { return tablesAlive_; }
    int32_t openTableCalls() const { return openTableCalls_; }
    int32_t closeTableCalls() const { return closeTableCalls_; }
    testCellSetter cellSetter() const { return setter_; }
    testTableCalls& calls() { return calls_; }
    void tableCreated() { ++tablesAlive_; }
    void tableDestroyed() { --tablesAlive_; }

    const char* fallbackSchema() override;
    int32_t maxIdentifierLength() override;
    int32_t limitByKind(int32_t characterKind) override;
    int32_t fixedLimit() override;
    int32_t openTable(const char* schema, const char* table, sqlBaseTable** out) override;
    void closeTable(sqlBaseTable* table) override;
    // Temporary tables: refused with -412 unless enabled, then in-memory
    // stores (tempStore.h).
    void enableTempTables(bool on) { tempTables_ = on; }
    int32_t tempTablesAsked() const { return tempTablesAsked_; }
    int32_t tempTablesAlive() const { return tempTablesAlive_; }
    int32_t createTempTable(int32_t columnCount, sqlValue** columnValues, int32_t keyCount,
                            sqlSortKey* keys, int32_t unique, sqlTempTable** out) override;
    void dropTempTable(sqlTempTable* table) override;
    int32_t findEnumTypeOfMember(const char* name, int32_t length, int32_t* typeIndex,
                                 int32_t* memberCount) override;
    int32_t findEnumType(const char* name, int32_t length, int32_t* memberCount) override;
    const char* enumTypeName(int32_t typeIndex) override;
    int32_t enumOrdinal(int32_t typeIndex, const char* member, int32_t length) override;
    const char* enumMemberName(int32_t typeIndex, int32_t ordinal) override;
    int32_t enumDisplayWidth() override;

  private:
    struct SchemaTable {
        std::string schema;
        std::shared_ptr<const testTableDef> def;
        testRow oneRow;
    };
    struct EnumType {
        std::string name;
        std::vector<std::string> members;
    };

    std::vector<SchemaTable> tables_;
    std::vector<EnumType> enums_;
    bool hasFallback_ = false;
    std::string fallback_;
    int32_t maxIdentifier_ = 18;
    int32_t charLimit_ = 254;
    int32_t varcharLimit_ = 4000;
    int32_t fixedLimit_ = 128;
    int32_t enumWidth_ = 0;
    testCellSetter setter_ = nullptr;
    testTableCalls calls_;
    int32_t openFailure_ = 0;
    bool tempTables_ = false;
    int32_t tempTablesAsked_ = 0;
    int32_t tempTablesAlive_ = 0;
    int32_t tablesAlive_ = 0;
    int32_t openTableCalls_ = 0;
    int32_t closeTableCalls_ = 0;
};
