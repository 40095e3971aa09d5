// The policy database through the engine's interfaces: which schema and
// table names it opens, its limits and answers on enumerated types and
// temporary tables, and the catalogue tables' rows, in key order, with
// values of their columns' own types.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/fcOutStream.h"
#include "policy/pcFileAttr.h"
#include "policy/pcSQLDatabase.h"
#include "policy/pcSQLTableFactory.h"
#include "policy/pcTableDesc.h"
#include "sql/sqlBaseTable.h"
#include "sql/sqlCode.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

struct Db {
    pcFileAttr record;
    pcSQLFileTableFactory placement{&record, pcFilePlacementDesc};
    pcSQLFileTableFactory all{&record, pcFileAllDesc};
    pcSQLDatabase db{&placement, &all};

    std::unique_ptr<sqlBaseTable> open(const char* schema, const char* name, int32_t* rc) {
        sqlBaseTable* t = nullptr;
        *rc = db.openTable(schema, name, &t);
        return std::unique_ptr<sqlBaseTable>(t);
    }
};

std::string text(const sqlValueBase* v) {
    if (v->isNull()) return "NULL";
    char buf[512];
    fcBufOutStream os(buf, sizeof buf);
    v->appendText(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

// Scans a table to its end; each row as its column texts joined by "|".
// The values are made from the table's own column descriptions, so a value
// set through the setter of another type stays NULL.
std::vector<std::string> scan(sqlBaseTable& table) {
    valueOwner owner;
    std::vector<sqlValueBase*> values;
    std::vector<sqlValue*> slots;
    for (int32_t i = 0; i < table.columnCount(); ++i) {
        int32_t type, length, scale, nullable;
        EXPECT_EQ(table.columnInfo(i, &type, &length, &scale, &nullable), 0);
        values.push_back(sqlCreateValue(&owner, type, length, scale));
        slots.push_back(values.back());
    }
    std::vector<std::string> rows;
    EXPECT_EQ(table.open(), 0);
    EXPECT_EQ(table.rewind(nullptr, 0, 0), 0);
    int32_t rc;
    while ((rc = table.fetch(slots.data())) == 0) {
        std::string row;
        for (size_t i = 0; i < values.size(); ++i) {
            row += (i ? "|" : "") + text(values[i]);
            values[i]->setNull();
        }
        rows.push_back(row);
    }
    EXPECT_EQ(rc, sqlCodeNoData);
    EXPECT_EQ(table.fetch(slots.data()), sqlCodeNoData);
    table.close();
    return rows;
}

TEST(PolicyDatabase, OpensTablesByExactSchemaAndName) {
    Db d;
    struct Case {
        const char* schema;
        const char* name;
        int32_t rc;
        const char* table;
    };
    const Case cases[] = {
        {"KOLM", "FILE_ALL", 0, "FILE_ALL"},
        {"KOLM", "FILE_PLACEMENT", 0, "FILE_PLACEMENT"},
        {"KOLM", "EMPTY", 0, "EMPTY"},
        {"SYSCAT", "TABLES", 0, "TABLES"},
        {"SYSCAT", "COLUMNS", 0, "COLUMNS"},
        {"SYSCAT", "ENUMTYPES", 0, "ENUMTYPES"},
        {"KOLM", "FOO", sqlCodeUnknownTable, nullptr},
        {"OTHER", "FILE_ALL", sqlCodeUnknownTable, nullptr},
        {"KOLM", "TABLES", sqlCodeUnknownTable, nullptr},
        {"SYSCAT", "FILE_ALL", sqlCodeUnknownTable, nullptr},
        {"kolm", "FILE_ALL", sqlCodeUnknownTable, nullptr},
        {"KOLM", "file_all", sqlCodeUnknownTable, nullptr},
        {"KOLM", "FILE_AL", sqlCodeUnknownTable, nullptr},
        {"", "FILE_ALL", sqlCodeUnknownTable, nullptr},
    };
    for (const Case& c : cases) {
        int32_t rc = 1;
        auto t = d.open(c.schema, c.name, &rc);
        EXPECT_EQ(rc, c.rc) << c.schema << "." << c.name;
        if (c.table != nullptr) {
            ASSERT_NE(t, nullptr);
            EXPECT_STREQ(t->tableName(), c.table);
        } else {
            EXPECT_EQ(t, nullptr);
        }
    }
    // Each open makes a table of its own.
    int32_t rc;
    auto a = d.open("KOLM", "FILE_ALL", &rc);
    auto b = d.open("KOLM", "FILE_ALL", &rc);
    EXPECT_NE(a.get(), b.get());
    d.db.closeTable(a.release());
    d.db.closeTable(nullptr);
}

TEST(PolicyDatabase, LimitsEnumeratedTypesAndTemporaryTables) {
    Db d;
    EXPECT_STREQ(d.db.fallbackSchema(), "SYSCAT");
    EXPECT_EQ(d.db.maxIdentifierLength(), 250);
    EXPECT_EQ(d.db.limitByKind(1), 250);
    EXPECT_EQ(d.db.limitByKind(2), 1500);
    EXPECT_EQ(d.db.fixedLimit(), 64);
    EXPECT_EQ(d.db.enumDisplayWidth(), 250);
    sqlTempTable* temp = nullptr;
    EXPECT_EQ(d.db.createTempTable(1, nullptr, 0, nullptr, 0, &temp), sqlCodeNoTempTables);
    EXPECT_EQ(temp, nullptr);
    int32_t type = 5, count = 5;
    EXPECT_EQ(d.db.findEnumTypeOfMember("RED", 3, &type, &count), 0);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(d.db.findEnumTypeOfMember("RED", 3, nullptr, nullptr), 0);
    EXPECT_EQ(d.db.findEnumType("COLOUR", 6, &count), -1);
    EXPECT_EQ(d.db.enumTypeName(0), nullptr);
    EXPECT_EQ(d.db.enumOrdinal(0, "RED", 3), -1);
    EXPECT_EQ(d.db.enumMemberName(0, 0), nullptr);
}

TEST(PolicyDatabase, CatalogueTablesInKeyOrder) {
    Db d;
    int32_t rc;
    auto tables = d.open("SYSCAT", "TABLES", &rc);
    const std::vector<std::string> expectTables = {
        "KOLM|EMPTY|0|0|FALSE",
        "KOLM|FILE_ALL|11|1|TRUE",
        "KOLM|FILE_PLACEMENT|5|1|TRUE",
    };
    EXPECT_EQ(scan(*tables), expectTables);
    EXPECT_EQ(scan(*tables), expectTables);  // again after a close

    auto columns = d.open("SYSCAT", "COLUMNS", &rc);
    const std::vector<std::string> expectColumns = {
        "KOLM|FILE_ALL|NAME|1|1|A|VARCHAR|256|0|FALSE",
        "KOLM|FILE_ALL|USER_ID|2|NULL|NULL|LARGEINT|0|0|FALSE",
        "KOLM|FILE_ALL|GROUP_ID|3|NULL|NULL|LARGEINT|0|0|FALSE",
        "KOLM|FILE_ALL|CREATION_TIME|4|NULL|NULL|TIMESTAMP|0|0|TRUE",
        "KOLM|FILE_ALL|FILESET_NAME|5|NULL|NULL|VARCHAR|256|0|TRUE",
        "KOLM|FILE_ALL|MODIFICATION_TIME|6|NULL|NULL|TIMESTAMP|0|0|TRUE",
        "KOLM|FILE_ALL|ACCESS_TIME|7|NULL|NULL|TIMESTAMP|0|0|TRUE",
        "KOLM|FILE_ALL|FILE_SIZE|8|NULL|NULL|LARGEINT|0|0|FALSE",
        "KOLM|FILE_ALL|POOL_NAME|9|NULL|NULL|VARCHAR|256|0|TRUE",
        "KOLM|FILE_ALL|PATH_NAME|10|NULL|NULL|VARCHAR|8449|0|TRUE",
        "KOLM|FILE_ALL|KB_ALLOCATED|11|NULL|NULL|LARGEINT|0|0|FALSE",
        "KOLM|FILE_PLACEMENT|NAME|1|1|A|VARCHAR|256|0|FALSE",
        "KOLM|FILE_PLACEMENT|USER_ID|2|NULL|NULL|LARGEINT|0|0|FALSE",
        "KOLM|FILE_PLACEMENT|GROUP_ID|3|NULL|NULL|LARGEINT|0|0|FALSE",
        "KOLM|FILE_PLACEMENT|CREATION_TIME|4|NULL|NULL|TIMESTAMP|0|0|TRUE",
        "KOLM|FILE_PLACEMENT|FILESET_NAME|5|NULL|NULL|VARCHAR|256|0|TRUE",
    };
    EXPECT_EQ(scan(*columns), expectColumns);

    auto enums = d.open("SYSCAT", "ENUMTYPES", &rc);
    EXPECT_TRUE(scan(*enums).empty());

    // The rows follow each table's key, which it declares unique.
    struct Key {
        sqlBaseTable* table;
        std::vector<int32_t> columns;
    };
    for (const Key& k :
         {Key{tables.get(), {0, 1}}, Key{columns.get(), {0, 1, 3}}, Key{enums.get(), {0}}}) {
        ASSERT_EQ(k.table->indexColumnCount(), static_cast<int32_t>(k.columns.size()));
        for (size_t i = 0; i < k.columns.size(); ++i) {
            sqlSortKey key{-1, -1};
            EXPECT_EQ(k.table->indexColumn(static_cast<int32_t>(i), &key), 0);
            EXPECT_EQ(key.column, k.columns[i]);
            EXPECT_EQ(key.direction, 0);
        }
        EXPECT_EQ(k.table->isUniqueIndex(), 1);
        EXPECT_EQ(k.table->planClass(), 0);
    }
}

TEST(PolicyDatabase, CatalogueCursorRules) {
    Db d;
    int32_t rc;
    for (const char* name : {"TABLES", "COLUMNS", "ENUMTYPES"}) {
        auto t = d.open("SYSCAT", name, &rc);
        sqlValue* none[10] = {};
        EXPECT_EQ(t->fetch(none), sqlCodeTableAccess) << name;
        EXPECT_EQ(t->rewind(nullptr, 0, 0), sqlCodeTableAccess) << name;
        EXPECT_EQ(t->open(), 0) << name;
        EXPECT_EQ(t->isOpen(), 1) << name;
        EXPECT_EQ(t->open(), sqlCodeTableAccess) << name;
        EXPECT_EQ(t->close(), 0) << name;
        EXPECT_EQ(t->isOpen(), 0) << name;
        EXPECT_STREQ(t->columnName(t->columnCount()), "") << name;
        int32_t a, b, c, e;
        EXPECT_EQ(t->columnInfo(-1, &a, &b, &c, &e), -1) << name;
    }
    // Unused columns (null slots) are skipped; the rows still count.
    auto columns = d.open("SYSCAT", "COLUMNS", &rc);
    sqlValue* none[10] = {};
    ASSERT_EQ(columns->open(), 0);
    int rows = 0;
    while (columns->fetch(none) == 0) ++rows;
    EXPECT_EQ(rows, 16);
    EXPECT_EQ(columns->rewind(nullptr, 0, 0), 0);
    EXPECT_EQ(columns->fetch(none), 0);
}

}  // namespace
