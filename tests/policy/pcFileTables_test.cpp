// The file tables and EMPTY through the engine's table interface: their
// description, the cursor rules, one row per open read from the record at
// fetch time, NULLs for missing texts, untouched slots for unused columns,
// long paths kept whole, and fetches that allocate nothing.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "allocationCounter.h"
#include "foundation/fcOutStream.h"
#include "policy/pcEmptyTable.h"
#include "policy/pcFileAttr.h"
#include "policy/pcFileIterator.h"
#include "policy/pcSQLTableFactory.h"
#include "policy/pcTableDesc.h"
#include "sql/sqlCode.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

std::string text(const sqlValueBase* v) {
    if (v->isNull()) return "NULL";
    char buf[16384];
    fcBufOutStream os(buf, sizeof buf);
    v->appendText(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

// One value per column of a file table, as a statement would make them.
class Row {
  public:
    explicit Row(sqlBaseTable& table) {
        for (int32_t i = 0; i < table.columnCount(); ++i) {
            int32_t type, length, scale, nullable;
            EXPECT_EQ(table.columnInfo(i, &type, &length, &scale, &nullable), 0);
            values_[i] = sqlCreateValue(&owner_, type, length, scale);
            slots_[i] = values_[i];
        }
    }
    sqlValue** slots() { return slots_; }
    // Leaves column i out of the statement's use.
    void unused(int32_t i) { slots_[i] = nullptr; }
    std::string operator[](int32_t i) const { return text(values_[i]); }
    sqlValueBase* value(int32_t i) const { return values_[i]; }

  private:
    valueOwner owner_;
    sqlValueBase* values_[pcFileColumnCount] = {};
    sqlValue* slots_[pcFileColumnCount] = {};
};

struct Fixture {
    pcFileAttr record;
    pcSQLFileTableFactory placement{&record, pcFilePlacementDesc};
    pcSQLFileTableFactory all{&record, pcFileAllDesc};
};

TEST(FileTables, Description) {
    Fixture f;
    std::unique_ptr<sqlBaseTable> p(f.placement.create());
    std::unique_ptr<sqlBaseTable> a(f.all.create());
    EXPECT_STREQ(p->tableName(), "FILE_PLACEMENT");
    EXPECT_STREQ(a->tableName(), "FILE_ALL");
    EXPECT_STREQ(f.all.tableName(), "FILE_ALL");
    EXPECT_EQ(p->columnCount(), 5);
    EXPECT_EQ(a->columnCount(), 11);

    struct Col {
        const char* name;
        int32_t type, length, nullable;
    };
    const Col cols[] = {
        {"NAME", sqlTypeVarchar, 256, 0},
        {"USER_ID", sqlTypeLargeInt, 0, 0},
        {"GROUP_ID", sqlTypeLargeInt, 0, 0},
        {"CREATION_TIME", sqlTypeTimestamp, 0, 1},
        {"FILESET_NAME", sqlTypeVarchar, 256, 1},
        {"MODIFICATION_TIME", sqlTypeTimestamp, 0, 1},
        {"ACCESS_TIME", sqlTypeTimestamp, 0, 1},
        {"FILE_SIZE", sqlTypeLargeInt, 0, 0},
        {"POOL_NAME", sqlTypeVarchar, 256, 1},
        // starting path, directory path and name with their separators
        {"PATH_NAME", sqlTypeVarchar, 4096 + 1 + 4096 + 1 + 255, 1},
        {"KB_ALLOCATED", sqlTypeLargeInt, 0, 0},
    };
    for (int32_t i = 0; i < 11; ++i) {
        int32_t type = -9, length = -9, scale = -9, nullable = -9;
        ASSERT_EQ(a->columnInfo(i, &type, &length, &scale, &nullable), 0) << i;
        EXPECT_STREQ(a->columnName(i), cols[i].name);
        EXPECT_EQ(type, cols[i].type) << cols[i].name;
        EXPECT_EQ(length, cols[i].length) << cols[i].name;
        EXPECT_EQ(scale, 0) << cols[i].name;
        EXPECT_EQ(nullable, cols[i].nullable) << cols[i].name;
        EXPECT_STREQ(p->columnName(i), i < 5 ? cols[i].name : "") << i;
    }
    int32_t t, l, s, n;
    for (sqlBaseTable* table : {p.get(), a.get()}) {
        const int32_t past = table->columnCount();
        EXPECT_STREQ(table->columnName(-1), "");
        EXPECT_STREQ(table->columnName(past), "");
        EXPECT_EQ(table->columnInfo(-1, &t, &l, &s, &n), -1);
        EXPECT_EQ(table->columnInfo(past, &t, &l, &s, &n), -1);
        EXPECT_EQ(table->indexColumnCount(), 1);
        sqlSortKey key{-1, -1};
        EXPECT_EQ(table->indexColumn(0, &key), 0);
        EXPECT_EQ(key.column, 0);
        EXPECT_EQ(key.direction, 0);
        EXPECT_EQ(table->indexColumn(1, &key), -1);
        EXPECT_EQ(table->indexColumn(-1, &key), -1);
        EXPECT_EQ(table->isUniqueIndex(), 1);
        EXPECT_EQ(table->planClass(), 0);
    }
}

TEST(FileTables, CursorRules) {
    Fixture f;
    f.record.set("a", 1, 2, "/p/a", 0, 0, 0, 0, "system", "root", 0);
    std::unique_ptr<sqlBaseTable> a(f.all.create());
    Row row(*a);
    EXPECT_EQ(a->isOpen(), 0);
    EXPECT_EQ(a->fetch(row.slots()), sqlCodeTableAccess);
    EXPECT_EQ(a->rewind(nullptr, 0, 0), sqlCodeTableAccess);
    EXPECT_EQ(a->open(), 0);
    EXPECT_EQ(a->isOpen(), 1);
    EXPECT_EQ(a->open(), sqlCodeTableAccess);
    EXPECT_EQ(a->fetch(row.slots()), 0);
    EXPECT_EQ(a->fetch(row.slots()), sqlCodeNoData);
    EXPECT_EQ(a->rewind(nullptr, 0, 0), 0);
    EXPECT_EQ(a->fetch(row.slots()), 0);
    EXPECT_EQ(a->fetch(row.slots()), sqlCodeNoData);
    EXPECT_EQ(a->close(), 0);
    EXPECT_EQ(a->isOpen(), 0);
    EXPECT_EQ(a->open(), 0);
    EXPECT_EQ(a->fetch(row.slots()), 0);
}

TEST(FileTables, TheRowIsTheRecordAtFetchTime) {
    Fixture f;
    std::unique_ptr<sqlBaseTable> a(f.all.create());
    std::unique_ptr<sqlBaseTable> p(f.placement.create());
    Row row(*a);
    Row prow(*p);
    std::string name = "report.txt";
    f.record.set(name.c_str(), 501, 20, "/fs/dir/report.txt", 0, 86400 + 3661, 951782400, 12345,
                 "data", "projects", 13);
    ASSERT_EQ(a->open(), 0);
    name[0] = 'R';  // the record keeps the caller's pointer
    ASSERT_EQ(a->fetch(row.slots()), 0);
    const char* expected[] = {"Report.txt",
                              "501",
                              "20",
                              "1970-01-01 00:00:00.000000",
                              "projects",
                              "1970-01-02 01:01:01.000000",
                              "2000-02-29 00:00:00.000000",
                              "12345",
                              "data",
                              "/fs/dir/report.txt",
                              "13"};
    for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(row[i], expected[i]) << a->columnName(i);
    a->close();

    // Changed between two runs; null texts give NULL; ids are unsigned
    // 32-bit numbers.
    f.record.set("b", 4294967294u, 2147483648u, nullptr, -1, 0, 0, -5, nullptr, nullptr, 0);
    ASSERT_EQ(a->open(), 0);
    ASSERT_EQ(a->fetch(row.slots()), 0);
    const char* changed[] = {"b",
                             "4294967294",
                             "2147483648",
                             "1969-12-31 23:59:59.000000",
                             "NULL",
                             "1970-01-01 00:00:00.000000",
                             "1970-01-01 00:00:00.000000",
                             "-5",
                             "NULL",
                             "NULL",
                             "0"};
    for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(row[i], changed[i]) << a->columnName(i);

    // FILE_PLACEMENT fills its five columns only.
    ASSERT_EQ(p->open(), 0);
    ASSERT_EQ(p->fetch(prow.slots()), 0);
    EXPECT_EQ(prow[0], "b");
    EXPECT_EQ(prow[4], "NULL");
}

TEST(FileTables, UnusedColumnsAreLeftAlone) {
    Fixture f;
    std::unique_ptr<sqlBaseTable> a(f.all.create());
    Row row(*a);
    row.value(pcColPathName)->setChar("untouched", 9);
    row.value(pcColUserId)->setLargeInt(7);
    row.unused(pcColPathName);
    row.unused(pcColUserId);
    f.record.set("x", 1, 2, "/x", 0, 0, 0, 0, "p", "f", 0);
    ASSERT_EQ(a->open(), 0);
    ASSERT_EQ(a->fetch(row.slots()), 0);
    EXPECT_EQ(row[pcColPathName], "untouched");
    EXPECT_EQ(row[pcColUserId], "7");
    EXPECT_EQ(row[pcColName], "x");
}

TEST(FileTables, LongPathsAreKeptWholeAndFetchesAllocateNothing) {
    Fixture f;
    std::unique_ptr<sqlBaseTable> a(f.all.create());
    Row row(*a);
    std::string path = "/" + std::string(4280, 'd') + ".keep";  // 4286 bytes
    std::string longest(static_cast<size_t>(pcPathNameMax), 'e');
    f.record.set("n", 0, 0, path.c_str(), 1, 2, 3, 4, "pool", "set", 5);
    tarqTest::startAllocationCounting();
    tarqTest::resetAllocationCount();
    for (int i = 0; i < 100; ++i) {
        f.record.set(i % 2 ? "name" : "other", i, i, i % 2 ? path.c_str() : longest.c_str(), i, i,
                     i, i, "pool", i % 3 ? "set" : nullptr, i);
        a->open();
        a->fetch(row.slots());
        a->close();
    }
    tarqTest::stopAllocationCounting();
    EXPECT_EQ(tarqTest::allocationCount(), 0);
    EXPECT_EQ(row.value(pcColPathName)->charLength(), 4286);
    EXPECT_TRUE(row[pcColPathName] == path);
    f.record.set("n", 0, 0, longest.c_str(), 1, 2, 3, 4, "pool", "set", 5);
    a->open();
    a->fetch(row.slots());
    EXPECT_EQ(row[pcColPathName].size(), longest.size());
    EXPECT_TRUE(row[pcColPathName] == longest);
}

TEST(FileTables, TextsLongerThanTheirColumnsAreFound) {
    const size_t path = static_cast<size_t>(pcPathNameMax);
    struct Case {
        size_t name, path, pool, fileset;
        int32_t misfit;
    };
    const Case cases[] = {
        {255, path, 255, 255, -1},
        {256, path, 256, 256, -1},
        {0, 0, 0, 0, -1},
        {257, path, 255, 255, pcColName},
        {255, path + 1, 255, 255, pcColPathName},
        {255, path, 257, 255, pcColPoolName},
        {255, path, 255, 257, pcColFilesetName},
        {257, path + 1, 257, 257, pcColName},
        {1, path + 1, 257, 1, pcColPathName},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pcFileTextMisfit(c.name, c.path, c.pool, c.fileset), c.misfit)
            << c.name << " " << c.path << " " << c.pool << " " << c.fileset;
    }
}

TEST(FileTables, EmptyTable) {
    std::unique_ptr<sqlBaseTable> e(pcEmptyFactory.create());
    EXPECT_STREQ(e->tableName(), "EMPTY");
    EXPECT_EQ(e->columnCount(), 0);
    EXPECT_STREQ(e->columnName(0), "");
    int32_t t, l, s, n;
    sqlSortKey key;
    EXPECT_EQ(e->columnInfo(0, &t, &l, &s, &n), -1);
    EXPECT_EQ(e->indexColumnCount(), 0);
    EXPECT_EQ(e->indexColumn(0, &key), -1);
    EXPECT_EQ(e->isUniqueIndex(), 0);
    EXPECT_EQ(e->planClass(), 0);

    EXPECT_EQ(e->isOpen(), 0);
    EXPECT_EQ(e->fetch(nullptr), sqlCodeNoData);
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(e->open(), 0);
        EXPECT_EQ(e->open(), 0);  // opening an open EMPTY starts it again
        EXPECT_EQ(e->fetch(nullptr), 0);
        EXPECT_EQ(e->fetch(nullptr), sqlCodeNoData);
        EXPECT_EQ(e->fetch(nullptr), sqlCodeNoData);
        EXPECT_EQ(e->rewind(nullptr, 0, 0), 0);
        EXPECT_EQ(e->fetch(nullptr), 0);
        EXPECT_EQ(e->close(), 0);
        EXPECT_EQ(e->isOpen(), 0);
    }
}

}  // namespace
