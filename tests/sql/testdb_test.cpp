// The in-memory test database keeps the contracts the engine relies on:
// description bounds, unknown tables, the fallback schema, cursor errors,
// untouched null row slots, destruction through the base class, rows in
// the key order of the engine's scan.
#include "testdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/sqlValue.h"

namespace {

// Records what the table delivered: values are stand-in objects.
struct FakeValue {
    std::string text;
    bool isNull = false;
    int sets = 0;
};
int32_t fakeSetter(sqlValue* target, int32_t, const char* text, int32_t length) {
    FakeValue* v = reinterpret_cast<FakeValue*>(target);
    ++v->sets;
    v->isNull = text == nullptr;
    v->text = text != nullptr ? std::string(text, static_cast<size_t>(length)) : "";
    return 0;
}
sqlValue* asValue(FakeValue* v) { return reinterpret_cast<sqlValue*>(v); }

class TestDbTest : public ::testing::Test {
  protected:
    TestDbTest() {
        testTableDef files;
        files.name = "FILES";
        files.columns = {{"NAME", 12, 100, 0, 0}, {"SIZE", 5, 0, 0, 1}};
        files.rows = {{std::string("a"), std::string("10")}, {std::string("b"), std::nullopt}};
        files.index = {{1, 0}, {0, 1}};
        files.uniqueIndex = 1;
        files.planClass = 2;
        db.addTable("KOLM", files);
        testTableDef tables;
        tables.name = "TABLES";
        tables.columns = {{"TABNAME", 12, 32, 0, 0}};
        db.addTable("SYSCAT", tables);
    }
    std::unique_ptr<sqlBaseTable> open(const char* schema, const char* table, int32_t* rc) {
        sqlBaseTable* t = nullptr;
        *rc = db.openTable(schema, table, &t);
        return std::unique_ptr<sqlBaseTable>(t);
    }
    testDatabase db;
};

}  // namespace

TEST_F(TestDbTest, DescriptionAndBounds) {
    int32_t rc;
    auto t = open("KOLM", "FILES", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(t->tableName(), "FILES");
    EXPECT_EQ(t->columnCount(), 2);
    EXPECT_STREQ(t->columnName(1), "SIZE");
    int32_t type = 0, prec = 0, scale = 0, nullable = 0;
    EXPECT_EQ(t->columnInfo(0, &type, &prec, &scale, &nullable), 0);
    EXPECT_EQ(type, 12);
    EXPECT_EQ(prec, 100);
    EXPECT_EQ(nullable, 0);
    for (int32_t bad : {-1, 2}) {
        EXPECT_STREQ(t->columnName(bad), "");
        EXPECT_EQ(t->columnInfo(bad, &type, &prec, &scale, &nullable), -1);
    }
    sqlSortKey k{-1, -1};
    EXPECT_EQ(t->indexColumnCount(), 2);
    EXPECT_EQ(t->indexColumn(1, &k), 0);
    EXPECT_EQ(k.column, 0);
    EXPECT_EQ(k.direction, 1);
    EXPECT_EQ(t->indexColumn(2, &k), -1);
    EXPECT_EQ(t->indexColumn(-1, &k), -1);
    EXPECT_NE(t->isUniqueIndex(), 0);
    EXPECT_EQ(t->planClass(), 2);
}

TEST_F(TestDbTest, UnknownTablesAndTheFallbackSchema) {
    int32_t rc;
    EXPECT_EQ(open("KOLM", "NOPE", &rc), nullptr);
    EXPECT_EQ(rc, -343);
    EXPECT_EQ(open("OTHER", "FILES", &rc), nullptr);
    EXPECT_EQ(rc, -343);
    EXPECT_EQ(db.fallbackSchema(), nullptr);
    // An unqualified TABLES is missing in KOLM and found in the fallback.
    db.setFallbackSchema("SYSCAT");
    EXPECT_EQ(open("KOLM", "TABLES", &rc), nullptr);
    EXPECT_EQ(rc, -343);
    auto t = open(db.fallbackSchema(), "TABLES", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(t->tableName(), "TABLES");
    db.failOpenWith(-200);
    EXPECT_EQ(open("KOLM", "FILES", &rc), nullptr);
    EXPECT_EQ(rc, -200);
}

TEST_F(TestDbTest, CursorContract) {
    db.setCellSetter(fakeSetter);
    int32_t rc;
    auto t = open("KOLM", "FILES", &rc);
    ASSERT_EQ(rc, 0);
    FakeValue size;
    sqlValue* row[2] = {nullptr, asValue(&size)};
    // Closed: rewind and fetch fail with -411.
    EXPECT_EQ(t->isOpen(), 0);
    EXPECT_EQ(t->fetch(row), -411);
    EXPECT_EQ(t->rewind(nullptr, 0, 0), -411);
    ASSERT_EQ(t->open(), 0);
    EXPECT_EQ(t->open(), -411);  // opened twice
    EXPECT_NE(t->isOpen(), 0);
    EXPECT_EQ(t->rewind(nullptr, 1, 1), 0);
    EXPECT_EQ(t->fetch(row), 0);
    EXPECT_EQ(size.text, "10");
    EXPECT_FALSE(size.isNull);
    EXPECT_EQ(t->fetch(row), 0);
    EXPECT_TRUE(size.isNull);
    EXPECT_EQ(t->fetch(row), 100);
    EXPECT_EQ(t->fetch(row), 100);
    EXPECT_EQ(size.sets, 2);  // the null slot of NAME was never touched
    EXPECT_EQ(t->rewind(nullptr, 0, 0), 0);
    EXPECT_EQ(t->fetch(row), 0);
    EXPECT_EQ(t->close(), 0);
    EXPECT_EQ(t->fetch(row), -411);
    EXPECT_EQ(t->open(), 0);  // open again after close
}

TEST_F(TestDbTest, TablesAreDestroyedThroughTheBaseClass) {
    int32_t rc;
    {
        auto a = open("KOLM", "FILES", &rc);
        auto b = open("KOLM", "FILES", &rc);
        EXPECT_EQ(db.tablesAlive(), 2);
    }
    EXPECT_EQ(db.tablesAlive(), 0);
    EXPECT_EQ(db.closeTableCalls(), 0);
}

TEST_F(TestDbTest, EnumeratedTypesAndLimits) {
    db.addEnumType("COLOR", {"RED", "GREEN"});
    db.addEnumType("SIZE", {"SMALL", "LARGE", "HUGE"});
    int32_t type = -1, count = -1;
    EXPECT_NE(db.findEnumTypeOfMember("LARGE", 5, &type, &count), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(db.findEnumTypeOfMember("LARGEX", 5, nullptr, nullptr), 1);  // length counts
    EXPECT_EQ(db.findEnumTypeOfMember("BLUE", 4, nullptr, nullptr), 0);
    EXPECT_EQ(db.findEnumType("COLOR", 5, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(db.findEnumType("RED", 3, nullptr), -1);
    EXPECT_STREQ(db.enumTypeName(1), "SIZE");
    EXPECT_EQ(db.enumOrdinal(0, "GREEN", 5), 1);
    EXPECT_LT(db.enumOrdinal(0, "SMALL", 5), 0);
    EXPECT_STREQ(db.enumMemberName(1, 2), "HUGE");
    EXPECT_STREQ(db.enumMemberName(1, 3), "");
    EXPECT_EQ(db.enumDisplayWidth(), 5);
    sqlTempTable* temp = nullptr;
    EXPECT_EQ(db.createTempTable(1, nullptr, 0, nullptr, 0, &temp), -412);
    db.setLimits(10, 20, 30);
    EXPECT_EQ(db.limitByKind(1), 10);
    EXPECT_EQ(db.limitByKind(2), 20);
    EXPECT_EQ(db.fixedLimit(), 30);
}

// addTable takes rows only in the order in which the scan compares a key
// with its bounds: CHAR blank-padded, so a byte below the blank sorts
// before the end of a shorter value; VARCHAR by bytes, the shorter first,
// so trailing blanks count.
TEST(TestDbOrder, RowsMustFollowTheScansKeyOrder) {
    struct Case {
        const char* what;
        int32_t type;
        std::vector<testCell> keys;
        int32_t direction;
        bool accepted;
    };
    const testCell N = std::nullopt;
    const Case cases[] = {
        {"CHAR: a byte below the blank after a shorter value",
         sqlTypeChar,
         {"ab", "ab\x01x"},
         0,
         false},
        {"CHAR: the same rows the other way", sqlTypeChar, {"ab\x01x", "ab"}, 0, true},
        {"CHAR: trailing blanks are padding", sqlTypeChar, {"ab ", "ab", "ab  "}, 0, true},
        {"CHAR: a byte above the blank", sqlTypeChar, {"ab", "abc", "ab~"}, 0, true},
        {"CHAR descending", sqlTypeChar, {"ab", "ab\x01x"}, 1, true},
        {"VARCHAR: the shorter value first", sqlTypeVarchar, {"ab", "ab\x01x"}, 0, true},
        {"VARCHAR: the longer value first", sqlTypeVarchar, {"ab\x01x", "ab"}, 0, false},
        {"VARCHAR: a trailing blank counts", sqlTypeVarchar, {"ab ", "ab"}, 0, false},
        {"VARCHAR: a trailing blank last", sqlTypeVarchar, {"ab", "ab "}, 0, true},
        {"VARCHAR: bytes unsigned", sqlTypeVarchar, {"z", "\xC3\xA9"}, 0, true},
        {"INTEGER by value", sqlTypeInteger, {"9", "10"}, 0, true},
        {"INTEGER not by text", sqlTypeInteger, {"10", "9"}, 0, false},
        {"NULL after every value", sqlTypeChar, {"b", N}, 0, true},
        {"NULL before a value", sqlTypeChar, {N, "b"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testTableDef def;
        def.name = "KEYS";
        def.columns = {{"K", c.type, 5}};
        for (const testCell& k : c.keys) def.rows.push_back({k});
        def.index = {{0, c.direction}};
        testDatabase db;
        EXPECT_EQ(db.addTable("KOLM", def), c.accepted);
    }
}
