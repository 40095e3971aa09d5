// Statements over the policy database: search conditions over FILE_ALL,
// FILE_PLACEMENT and EMPTY run against the package's file record, and
// selects over the catalogue tables, with their rows, order, key bounds
// and table resolution. Conditions and select lists are written in the
// prefix notation of the engine's test tree builder (tests/sql), which
// stands in for the SQL grammar here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcTime.h"
#include "nodeFixture.h"
#include "policy/pcRulesPkg.h"
#include "sql/sqlCode.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "treeBuilder.h"

namespace {

class FileStatements : public ::testing::Test {
  protected:
    FileStatements() : savedParse_(sqlStatementParseStep) {}
    ~FileStatements() override {
        sqlQueryRep::destroy(q_);
        sqlStatementParseStep = savedParse_;
    }

    // A search condition over a table of schema KOLM: 0 or -1.
    int32_t condition(const std::string& text, const char* table = "FILE_ALL") {
        sqlStatementParseStep = treeConditionParseStep;
        renew();
        return q_->prepareCondition("KOLM", table, text.data(), static_cast<int32_t>(text.size()),
                                    1);
    }
    // A select over schema.table ("[WHERE expr] item...").
    int32_t select(const std::string& text, const char* schema, const char* table,
                   int32_t level = 2) {
        sqlStatementParseStep = selectParseStep;
        selectPlan = selectScript();
        selectPlan.schema = schema;
        selectPlan.table = table;
        selectPlan.level = level;
        renew();
        return q_->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 1);
    }
    // Runs the statement once: 0 a row, 100 none, else the error.
    int32_t run() {
        q_->close();
        if (q_->open(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), 0, "") != 0)
            return pkg.status().code();
        const int32_t rc = q_->fetch();
        return rc == 0 ? 0 : pkg.status().code();
    }
    // Every row, its columns joined by ",", then the end.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        q_->close();
        EXPECT_EQ(q_->open(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), 0, ""), 0);
        while (q_->fetch() == 0) {
            std::string row;
            for (int32_t i = 0; i < q_->columnCount(); ++i)
                row += (i ? "," : "") + valueText(q_->columnValue(i));
            out.push_back(row);
        }
        EXPECT_EQ(pkg.status().code(), sqlCodeNoData);
        return out;
    }

    // Runs the statement in one step (openFetch), then fetches once more:
    // the two codes, with the status area's position and first token.
    std::string runInOneStep() {
        const int32_t rc = q_->openFetch(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), 0, "");
        const std::string first = outcome(rc);
        return first + " / " + outcome(q_->fetch());
    }
    // The same through open and fetch.
    std::string runInSteps() {
        int32_t rc = q_->open(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), 0, "");
        if (rc == 0) rc = q_->fetch();
        const std::string first = outcome(rc);
        return first + " / " + outcome(q_->fetch());
    }

    pcRulesPkg pkg;

  private:
    std::string outcome(int32_t rc) {
        const sqlStatusArea& s = pkg.status();
        std::string out = std::to_string(rc) + " " + std::to_string(s.code()) + " " +
                          std::to_string(s.errorOffset()) + "," + std::to_string(s.errorLength()) +
                          " '" + s.token1() + "'";
        for (int32_t i = 0; i < q_->columnCount(); ++i)
            if (rc == 0) out += " " + valueText(q_->columnValue(i));
        return out;
    }
    void renew() {
        sqlQueryRep::destroy(q_);
        q_ = sqlQueryRep::create(&pkg.database(), &pkg.status());
    }
    sqlQueryRep* q_ = nullptr;
    sqlParseStep savedParse_;
};

TEST_F(FileStatements, ConditionsOverTheFileRecord) {
    const std::string keep = "/fs/" + std::string(3991, 'd') + ".keep";  // 4000 bytes
    const std::string lost = "/fs/" + std::string(3991, 'd') + ".kept";
    ASSERT_EQ(keep.size(), 4000u);
    struct Case {
        const char* what;
        const char* table;
        const char* condition;
        const char* fileset;
        const char* path;
        time_t creation;
        int32_t result;
    };
    const Case cases[] = {
        {"null fileset", "FILE_ALL", "WHERE (IS NULL FILESET_NAME)", nullptr, "/a", 0, 0},
        {"fileset set", "FILE_ALL", "WHERE (IS NULL FILESET_NAME)", "root", "/a", 0, 100},
        {"null fileset, placement", "FILE_PLACEMENT", "WHERE (IS NULL FILESET_NAME)", nullptr, "/a",
         0, 0},
        {"creation time 0", "FILE_ALL", "WHERE (= CREATION_TIME '1970-01-01 00:00:00')", "s", "/a",
         0, 0},
        {"creation time a second later", "FILE_ALL",
         "WHERE (= CREATION_TIME '1970-01-01 00:00:00')", "s", "/a", 1, 100},
        {"a 4000-byte path", "FILE_ALL", "WHERE (LIKE PATH_NAME '%.keep')", "s", keep.c_str(), 0,
         0},
        {"a 4000-byte path, other end", "FILE_ALL", "WHERE (LIKE PATH_NAME '%.keep')", "s",
         lost.c_str(), 0, 100},
        {"a null path", "FILE_ALL", "WHERE (LIKE PATH_NAME '%.keep')", "s", nullptr, 0, 100},
        {"every column", "FILE_ALL",
         "WHERE (AND (= NAME 'f.c') (= USER_ID 7) (= GROUP_ID 8) (= FILE_SIZE 4096) "
         "(= POOL_NAME 'data') (= KB_ALLOCATED 4) (= FILESET_NAME 's') (= PATH_NAME '/a'))",
         "s", "/a", 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(condition(c.condition, c.table), 0) << c.what << ": " << pkg.status().code();
        pkg.attributes().set("f.c", 7, 8, c.path, c.creation, 86400 * 365, 86400 * 366, 4096,
                             "data", c.fileset, 4);
        EXPECT_EQ(run(), c.result) << c.what;
    }
}

TEST_F(FileStatements, TheRecordIsReadAtEachRun) {
    ASSERT_EQ(condition("WHERE (AND (= USER_ID 5) (LIKE NAME 'a%'))"), 0);
    char name[] = "abc";
    pkg.attributes().set(name, 5, 0, "/p", 0, 0, 0, 0, "data", nullptr, 0);
    EXPECT_EQ(run(), 0);
    pkg.attributes().set(name, 6, 0, "/p", 0, 0, 0, 0, "data", nullptr, 0);
    EXPECT_EQ(run(), sqlCodeNoData);
    pkg.attributes().set(name, 5, 0, "/p", 0, 0, 0, 0, "data", nullptr, 0);
    EXPECT_EQ(run(), 0);
    name[0] = 'x';  // the record holds the caller's text
    EXPECT_EQ(run(), sqlCodeNoData);
}

// A statement over a one-row table runs in one step with the row, codes,
// messages and values of open and fetch, and what follows it (another
// fetch, another run) is the same; so is a plan that cannot take the step
// (key bounds pushed into the scan).
TEST_F(FileStatements, OneStepRunsAgreeWithOpenAndFetch) {
    struct Case {
        const char* what;
        const char* text;
        const char* table;  // null: a select over FILE_ALL at level 2
    };
    const Case cases[] = {
        {"true", "WHERE (AND (= USER_ID 7) (LIKE NAME 'f%'))", "FILE_ALL"},
        {"false", "WHERE (AND (= USER_ID 8) (LIKE NAME 'f%'))", "FILE_ALL"},
        {"unknown", "WHERE (= FILESET_NAME 'x')", "FILE_ALL"},
        {"an error", "WHERE (LIKE NAME 'f%' POOL_NAME)", "FILE_ALL"},
        {"a time", "WHERE (> ACCESS_TIME '1970-06-01 00:00:00')", "FILE_ALL"},
        {"placement", "WHERE (= CREATION_TIME '1970-01-01 00:00:00')", "FILE_PLACEMENT"},
        {"empty", "WHEN (= 1 1)", "EMPTY"},
        {"empty, false", "WHEN (= 1 2)", "EMPTY"},
        {"items", "KB_ALLOCATED NAME PATH_NAME ACCESS_TIME", nullptr},
        {"items, key bounds", "WHERE (= NAME 'f.c') NAME FILE_SIZE", nullptr},
        {"items, no row", "WHERE (= NAME 'g.c') NAME", nullptr},
    };
    for (const Case& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::string> seen;
            for (bool oneStep : {true, false}) {
                const int32_t rc = c.table != nullptr ? condition(c.text, c.table)
                                                      : select(c.text, "KOLM", "FILE_ALL");
                ASSERT_EQ(rc, 0) << c.what << ": " << pkg.status().code();
                pkg.attributes().set("f.c", 7, 8, "/a/f.c", 0, 86400 * 365, 86400 * 366, 4096,
                                     pass == 0 ? "data" : "_", nullptr, 4);
                std::string runs;
                for (int i = 0; i < 2; ++i)
                    runs += (oneStep ? runInOneStep() : runInSteps()) + "; ";
                seen.push_back(runs);
            }
            EXPECT_EQ(seen[0], seen[1]) << c.what << " pass " << pass;
        }
    }
}

// A select of every column by name reads only the values it made, a star
// select the scan's full column arrays: both give the record's row, for
// each record in turn.
TEST_F(FileStatements, EveryColumnByNameAndByStarGiveTheSameRow) {
    const char* named =
        "NAME USER_ID GROUP_ID CREATION_TIME FILESET_NAME MODIFICATION_TIME ACCESS_TIME "
        "FILE_SIZE POOL_NAME PATH_NAME KB_ALLOCATED";
    const std::vector<std::string> expected[] = {
        {"f.c,7,8,1970-01-01 00:00:05.000000,s,1971-01-01 00:00:00.000000,"
         "1971-01-02 00:00:00.000000,4096,data,/a/f.c,4"},
        {"g.d,9,10,1970-01-01 00:00:06.000000,NULL,1972-01-01 00:00:00.000000,"
         "1972-01-02 00:00:00.000000,1,pool2,/b/g.d,1"},
    };
    for (const char* items : {named, "*"}) {
        SCOPED_TRACE(items);
        ASSERT_EQ(select(items, "KOLM", "FILE_ALL"), 0) << pkg.status().code();
        for (int round = 0; round < 2; ++round) {
            pkg.attributes().set("f.c", 7, 8, "/a/f.c", 5, 86400 * 365, 86400 * 366, 4096, "data",
                                 "s", 4);
            EXPECT_EQ(rows(), expected[0]);
            pkg.attributes().set("g.d", 9, 10, "/b/g.d", 6, 86400 * 730, 86400 * 731, 1, "pool2",
                                 nullptr, 1);
            EXPECT_EQ(rows(), expected[1]);
        }
    }
}

TEST_F(FileStatements, EmptyYieldsOneRowWithoutColumns) {
    ASSERT_EQ(condition("WHEN (= 1 1)", "EMPTY"), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows(), std::vector<std::string>{""});
    ASSERT_EQ(condition("WHEN (= 1 2)", "EMPTY"), 0);
    EXPECT_EQ(run(), sqlCodeNoData);
}

TEST_F(FileStatements, ColumnsTheTableLacks) {
    struct Case {
        const char* table;
        const char* condition;
        int32_t code;
        const char* token;
    };
    const Case cases[] = {
        {"FILE_PLACEMENT", "WHERE (= POOL_NAME 'x')", sqlCodeUnknownColumn, "POOL_NAME"},
        {"FILE_ALL", "WHERE (= SIZE 1)", sqlCodeUnknownColumn, "SIZE"},
        {"EMPTY", "WHEN (= NAME 'x')", sqlCodeUnknownColumn, "NAME"},
        {"FOO", "WHERE (= NAME 'x')", sqlCodeUnknownTable, "FOO"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(condition(c.condition, c.table), -1) << c.condition;
        EXPECT_EQ(pkg.status().code(), c.code) << c.condition;
        EXPECT_STREQ(pkg.status().token1(), c.token) << c.condition;
    }
}

TEST_F(FileStatements, Catalogue) {
    ASSERT_EQ(select("*", "SYSCAT", "COLUMNS"), 0) << pkg.status().code();
    const std::vector<std::string> columns = rows();
    ASSERT_EQ(columns.size(), 16u);
    EXPECT_EQ(columns[0], "KOLM,FILE_ALL,NAME,1,1,A,VARCHAR,256,0,FALSE");
    EXPECT_EQ(columns[9], "KOLM,FILE_ALL,PATH_NAME,10,NULL,NULL,VARCHAR,8449,0,TRUE");
    EXPECT_EQ(columns[15], "KOLM,FILE_PLACEMENT,FILESET_NAME,5,NULL,NULL,VARCHAR,256,0,TRUE");

    // TABLES without a schema resolves in the fallback schema.
    ASSERT_EQ(select("TABNAME COLCOUNT INDEX_COLCOUNT UNIQUE_INDEX", "", "TABLES"), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"EMPTY,0,0,FALSE", "FILE_ALL,11,1,TRUE",
                                                "FILE_PLACEMENT,5,1,TRUE"}));
    // With key bounds (the select's level pushes them into the scan).
    for (int32_t level : {0, 2}) {
        ASSERT_EQ(select("WHERE (AND (= TABSCHEMA 'KOLM') (= TABNAME 'EMPTY')) TABNAME COLCOUNT",
                         "SYSCAT", "TABLES", level),
                  0);
        EXPECT_EQ(rows(), std::vector<std::string>{"EMPTY,0"}) << level;
        ASSERT_EQ(select("WHERE (AND (= TABSCHEMA 'KOLM') (= TABNAME 'FILE_PLACEMENT') "
                         "(> COLNO 3)) COLNAME",
                         "SYSCAT", "COLUMNS", level),
                  0);
        EXPECT_EQ(rows(), (std::vector<std::string>{"CREATION_TIME", "FILESET_NAME"})) << level;
    }
    ASSERT_EQ(select("*", "SYSCAT", "ENUMTYPES"), 0);
    EXPECT_TRUE(rows().empty());

    struct Bad {
        const char* schema;
        const char* table;
    };
    for (const Bad& b : {Bad{"KOLM", "FOO"}, Bad{"OTHER", "FILE_ALL"}, Bad{"SYSCAT", "EMPTY"}}) {
        EXPECT_EQ(select("*", b.schema, b.table), -1) << b.schema << "." << b.table;
        EXPECT_EQ(pkg.status().code(), sqlCodeUnknownTable) << b.schema << "." << b.table;
    }
}

}  // namespace
