// Scalar subqueries, EXISTS and quantified comparisons over the test
// database, with plans built by the test tree builder: row counts of the
// nested result, NULL rows, correlation (run once per run, or once per
// evaluation), nesting limits and the temporary table an uncorrelated
// comparison needs.
#include "sql/sqlSubqueryFunctions.h"

#include "nodeFixture.h"

namespace {

class SubqueryTest : public NodeTest {
  protected:
    SubqueryTest() {
        // T: K (unique index) and B; U: A with 1, 1, 2; ONE: A with 7;
        // NONE: A, no rows; WITHNULL: A with 1 and NULL; TWO: A, B.
        addTable("T", {{"K", sqlTypeInteger}, {"B", sqlTypeInteger}},
                 {{"1", "1"}, {"2", "1"}, {"3", "2"}, {"5", "5"}}, {{0, 0}}, 1);
        addTable("U", {{"A", sqlTypeInteger}}, {{"1"}, {"1"}, {"2"}});
        addTable("ONE", {{"A", sqlTypeInteger}}, {{"7"}});
        addTable("NONE", {{"A", sqlTypeInteger}}, {});
        addTable("WITHNULL", {{"A", sqlTypeInteger}}, {{"1"}, {N}});
        addTable("TWO", {{"A", sqlTypeInteger}, {"B", sqlTypeInteger}}, {{"1", "2"}});
    }
};

struct Case {
    const char* text;
    std::vector<std::string> rows;  // of the select over T; empty: see code
    int32_t prepareCode = 0;
};

TEST_F(SubqueryTest, ResultsByRowsOfTheNestedQuery) {
    const Case cases[] = {
        {"K (SELECT NONE A)", {"1,NULL", "2,NULL", "3,NULL", "5,NULL"}},
        {"K (SELECT ONE A)", {"1,7", "2,7", "3,7", "5,7"}},
        {"K (SELECT U A)", {"error -409"}},
        {"K (SELECT TWO A B)", {}, sqlCodeSubqueryColumns},
        {"(SUM (SELECT ONE A))", {}, sqlCodeSubqueryInAggregate},
        {"WHERE (= K 1) (EXISTS (SELECT NONE A)) (EXISTS (SELECT U A))", {"FALSE,TRUE"}},
        // Correlated comparisons need no temporary table.
        {"WHERE (= K 1) (ALL > K (SELECT NONE WHERE (> T.K 0) A))", {"TRUE"}},
        {"WHERE (= K 1) (SOME = K (SELECT NONE WHERE (> T.K 0) A))", {"FALSE"}},
        {"WHERE (= K 1) (SOME = NULL (SELECT U WHERE (> T.K 0) A))", {"NULL"}},
        // NOT IN and IN: a NULL row counts as false.
        {"WHERE (= K 2) (ALL <> K (SELECT WITHNULL WHERE (> T.K 0) A))", {"FALSE"}},
        {"WHERE (= K 1) (SOME = K (SELECT WITHNULL WHERE (> T.K 0) A))", {"TRUE"}},
        {"WHERE (= K 3) (SOME = K (SELECT WITHNULL WHERE (> T.K 0) A))", {"FALSE"}},
        {"(SOME = 'x' (SELECT U WHERE (> T.K 0) A))", {}, sqlCodeTypeMismatch},
        // Uncorrelated comparisons keep the answers in a temporary table.
        {"(SOME = K (SELECT U A))", {}, sqlCodeNoTempTables},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int32_t rc = select(c.text, "T");
        if (c.prepareCode != 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(area.code(), c.prepareCode);
            continue;
        }
        ASSERT_EQ(rc, 0) << area.code();
        EXPECT_EQ(rows(), c.rows);
    }
}

TEST_F(SubqueryTest, UncorrelatedComparisonsWithATemporaryTable) {
    db.enableTempTables(true);
    const Case cases[] = {
        {"K (SOME = K (SELECT U A)) (ALL <> K (SELECT WITHNULL A))",
         {"1,TRUE,FALSE", "2,TRUE,FALSE", "3,FALSE,FALSE", "5,FALSE,FALSE"}},
        {"K (ALL > K (SELECT NONE A)) (ALL > K (SELECT U A))",
         {"1,TRUE,FALSE", "2,TRUE,FALSE", "3,TRUE,TRUE", "5,TRUE,TRUE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(select(c.text, "T"), 0) << area.code();
        const int32_t asked = db.tempTablesAsked();
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(rows(), c.rows);  // loaded again in the next run
        EXPECT_EQ(db.tempTablesAsked(), asked);
    }
}

TEST_F(SubqueryTest, UncorrelatedRunOncePerRunCorrelatedPerEvaluation) {
    struct RunCase {
        const char* text;
        std::vector<std::string> rows;
        int32_t opens;  // of all tables in one run
    };
    const RunCase cases[] = {
        {"K (SELECT ONE A)", {"1,7", "2,7", "3,7", "5,7"}, 2},
        {"K (EXISTS (SELECT U A))", {"1,TRUE", "2,TRUE", "3,TRUE", "5,TRUE"}, 2},
        {"K (SELECT ONE WHERE (> T.K 2) A)", {"1,NULL", "2,NULL", "3,7", "5,7"}, 5},
        // An aggregate subquery with an outer reference is correlated too:
        // each row of T gets its own count.
        {"K (SELECT U WHERE (= U.A T.K) (COUNT *))", {"1,2", "2,1", "3,0", "5,0"}, 5},
        {"K (SELECT U (COUNT *))", {"1,3", "2,3", "3,3", "5,3"}, 2},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(select(c.text, "T"), 0) << area.code();
        db.calls() = testTableCalls();
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(db.calls().opens, c.opens);
    }
}

TEST_F(SubqueryTest, NestingStopsAtEightLevels) {
    auto nested = [](int depth) {
        std::string text = "A";
        for (int i = 0; i < depth; ++i) text = "(SELECT ONE " + text + ")";
        return text;
    };
    ASSERT_EQ(select(nested(7), "T"), 0) << area.code();
    EXPECT_EQ(rows(), (std::vector<std::string>{"7", "7", "7", "7"}));
    EXPECT_EQ(select(nested(8), "T"), -1);
    EXPECT_EQ(area.code(), sqlCodeSubqueryDepth);
}

TEST_F(SubqueryTest, AnOuterReferenceIsNeverPushedIntoTheOuterScan) {
    // NOT EXISTS (SELECT * FROM U WHERE T.K = 5): the condition names the
    // outer table but belongs to the nested query.
    ASSERT_EQ(select("WHERE (NOT (EXISTS (SELECT U WHERE (= T.K 5) *))) K", "T", 2), 0)
        << area.code();
    EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
