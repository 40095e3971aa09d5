// Direct SQL over the policy database: a correlated subquery over the
// catalogue runs for every row of the outer query, and a statement that
// would need a temporary table fails at prepare with -412 and its text.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/fcOutStream.h"
#include "foundation/fcString.h"
#include "policy/pcFileAttr.h"
#include "policy/pcSQLDatabase.h"
#include "policy/pcSQLError.h"
#include "policy/pcSQLTableFactory.h"
#include "policy/pcTableDesc.h"
#include "sql/sqlCode.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlValue.h"

namespace {

class PolicyQueries : public ::testing::Test {
  protected:
    PolicyQueries() { q = sqlQueryRep::create(&db, &area); }
    ~PolicyQueries() override { sqlQueryRep::destroy(q); }

    int32_t prepare(const std::string& text) {
        return q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 0);
    }

    // Column 0 of every row.
    std::set<std::string> firstColumn() {
        std::set<std::string> out;
        EXPECT_EQ(q->open(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), 0, nullptr), 0);
        while (q->fetch() == 0) {
            const sqlValue* v = q->columnValue(0);
            char buffer[256];
            fcBufOutStream os(buffer, sizeof buffer);
            v->appendText(os);
            out.insert(std::string(buffer, static_cast<size_t>(os.position())));
        }
        EXPECT_EQ(area.code(), sqlCodeNoData);
        q->close();
        return out;
    }

    pcFileAttr record;
    pcSQLFileTableFactory placement{&record, pcFilePlacementDesc};
    pcSQLFileTableFactory all{&record, pcFileAllDesc};
    pcSQLDatabase db{&placement, &all};
    sqlStatusArea area;
    sqlQueryRep* q = nullptr;
};

TEST_F(PolicyQueries, ACorrelatedExistsAnswersForEachRow) {
    ASSERT_EQ(prepare("SELECT tabname FROM syscat.tables WHERE index_colcount > 0"), 0)
        << area.code();
    const std::set<std::string> indexed = firstColumn();
    ASSERT_EQ(prepare("SELECT tabname FROM syscat.tables"), 0) << area.code();
    const std::set<std::string> tables = firstColumn();
    ASSERT_FALSE(indexed.empty());
    ASSERT_LT(indexed.size(), tables.size());

    const char* const texts[] = {"", "NOT "};
    for (const char* negation : texts) {
        SCOPED_TRACE(negation);
        ASSERT_EQ(prepare(std::string("SELECT t.tabname FROM syscat.tables t WHERE ") + negation +
                          "EXISTS (SELECT * FROM syscat.columns c WHERE c.tabschema = "
                          "t.tabschema AND c.tabname = t.tabname AND c.index_keyseq IS NOT NULL)"),
                  0)
            << area.code() << " " << area.token1();
        std::set<std::string> expected;
        for (const std::string& t : tables)
            if ((indexed.count(t) != 0) == (*negation == '\0')) expected.insert(t);
        EXPECT_EQ(firstColumn(), expected);
    }
}

// The file table under a correlation name: a subquery's scan of the same
// table reads the outer row's columns through that name, and the table's
// own name no longer qualifies the outer columns.
TEST_F(PolicyQueries, FileTableScansUnderCorrelationNames) {
    ASSERT_EQ(prepare("SELECT f.name, f.file_size FROM file_all f WHERE EXISTS (SELECT 1 FROM "
                      "file_all WHERE user_id = f.user_id + 0 AND name LIKE 'a%')"),
              0)
        << area.code() << " " << area.token1();
    record.set("abc", 7, 8, "/p/abc", 0, 0, 0, 4096, "data", nullptr, 4);
    EXPECT_EQ(firstColumn(), std::set<std::string>{"abc"});
    record.set("xbc", 7, 8, "/p/xbc", 0, 0, 0, 4096, "data", nullptr, 4);
    EXPECT_EQ(firstColumn(), std::set<std::string>{});

    EXPECT_EQ(prepare("SELECT file_all.name FROM file_all f"), -1);
    EXPECT_EQ(area.code(), sqlCodeUnknownColumn);
    EXPECT_STREQ(area.token1(), "FILE_ALL.NAME");
}

TEST_F(PolicyQueries, AStatementNeedingATemporaryTableFailsAtPrepare) {
    const char* const texts[] = {
        "SELECT DISTINCT tabschema FROM syscat.columns",
        "SELECT tabname, colcount FROM syscat.tables ORDER BY colcount",
        "SELECT COUNT(DISTINCT tabname) FROM syscat.columns",
        "SELECT tabname FROM syscat.tables WHERE tabname IN (SELECT tabname FROM syscat.columns)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(prepare(text), -1);
        EXPECT_EQ(area.code(), sqlCodeNoTempTables);
        fcString message;
        formatSQLError(&area, &message);
        EXPECT_NE(std::string(message.text())
                      .find("Query requires Temporary Tables, which are not supported."),
                  std::string::npos)
            << message.text();
    }
}

}  // namespace
