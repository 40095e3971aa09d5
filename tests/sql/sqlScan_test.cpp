// The select iterator over the base-table scan: which columns the table
// fills, the schema search, constant conditions that never reach the table,
// output order, and key bounds pushed down at optimisation level 2 with the
// rows they take, skip and stop at.
#include "sql/sqlBaseTableIterator.h"

#include "nodeFixture.h"
#include "sql/sqlAndOrFunction.h"
#include "sql/sqlPredicates.h"
#include "sql/sqlScope.h"
#include "sql/sqlValueNodes.h"

namespace {

class ScanTest : public NodeTest {};

TEST_F(ScanTest, OnlyColumnsSomeExpressionUsesAreFilled) {
    ASSERT_EQ(condition("WHERE (> A 3)", "PAIRS"), 0);
    EXPECT_FALSE(scan()->boundsPresent());  // search conditions run at level 0
    ASSERT_EQ(condition("WHERE (> B 3)", "PAIRS"), 0);
    EXPECT_FALSE(scan()->isColumnUsed(0));
    EXPECT_FALSE(scan()->boundsPresent());  // search conditions run at level 0
    EXPECT_TRUE(scan()->isColumnUsed(1));
    ASSERT_EQ(open(), 0);
    int n = 0;
    while (q->fetch() == 0) ++n;
    EXPECT_EQ(n, 2);                                                            // (4, 7) and (5, 4)
    EXPECT_TRUE(static_cast<sqlValueBase*>(scan()->columnValue(0))->isNull());  // never filled
}

TEST_F(ScanTest, TheSchemaSearchFallsBackOnceAndRecordsTheSchemaFound) {
    db.setFallbackSchema("SYS");
    const char text[] = "WHERE (= C 3)";
    ASSERT_EQ(q->prepareCondition("KOLM", "SYSONLY", text, sizeof text - 1, 0), -1);
    EXPECT_EQ(area.code(), sqlCodeUnknownTable);  // a schema given is not searched further
    EXPECT_STREQ(area.token(1), "SYSONLY");
    ASSERT_EQ(q->prepareCondition(nullptr, "SYSONLY", text, sizeof text - 1, 0), 0);
    EXPECT_STREQ(scan()->schema(), "SYS");
    EXPECT_STREQ(scan()->columnDesc(0).schema, "SYS");
    EXPECT_STREQ(scan()->columnDesc(0).table, "SYSONLY");
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(q->fetch(), 0);
    db.setFallbackSchema(nullptr);
    EXPECT_EQ(q->prepareCondition(nullptr, "SYSONLY", text, sizeof text - 1, 0), -1);
    EXPECT_EQ(area.code(), sqlCodeUnknownTable);
    EXPECT_STREQ(area.token(1), "SYSONLY");
}

TEST_F(ScanTest, AConstantConditionThatIsNotTrueNeverCallsTheTable) {
    struct Case {
        const char* where;
        int32_t rows;
        bool tableCalled;
    };
    const Case cases[] = {
        {"WHERE FALSE", 0, false},
        {"WHERE (= NULL 1)", 0, false},
        {"WHERE (AND (= 1 1) (< 2 1))", 0, false},
        {"WHERE TRUE", 6, true},
        {"WHERE (IS NULL NULL)", 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        db.calls() = testTableCalls();
        ASSERT_EQ(condition(c.where, "PAIRS"), 0);
        ASSERT_EQ(open(), 0);
        int32_t n = 0;
        while (q->fetch() == 0) ++n;
        EXPECT_EQ(area.code(), sqlCodeNoData);
        EXPECT_EQ(n, c.rows);
        EXPECT_EQ(db.calls().opens + db.calls().rewinds + db.calls().fetches > 0, c.tableCalled);
    }
}

TEST_F(ScanTest, TheSelectKeepsTheLeadingKeysOfItsChildsOrder) {
    struct Case {
        const char* items;
        std::vector<sqlSortKey> order;
        int32_t unique;
    };
    const Case cases[] = {
        {"B A", {{1, 0}, {0, 0}}, 1},   {"B", {}, 0},         {"A", {{0, 0}}, 0},
        {"A B A", {{0, 0}, {1, 0}}, 1}, {"(= A 1) B", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        ASSERT_EQ(select(c.items, "PAIRS"), 0);
        ASSERT_EQ(root()->sortKeyCount(), static_cast<int32_t>(c.order.size()));
        for (size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(root()->sortKeys()[i].column, c.order[i].column);
            EXPECT_EQ(root()->sortKeys()[i].direction, c.order[i].direction);
        }
        EXPECT_EQ(root()->uniqueRows(), c.unique);
    }
}

struct BoundCase {
    const char* where;
    const char* table;
    std::vector<std::string> rows;  // the rows taken
    int32_t fetches;                // rows the table delivered
    bool whereKept;                 // some of the condition stays
};

TEST_F(ScanTest, KeyBoundsNarrowTheScanAndEveryRowIsStillChecked) {
    const BoundCase cases[] = {
        {"(> A 5)", "PAIRS", {"6,0"}, 6, false},
        {"(AND (> A 5) (< A 3))", "PAIRS", {}, 0, false},
        {"(AND (>= A 5) (> A 5))", "PAIRS", {"6,0"}, 6, false},
        // A bound that keeps an earlier, narrower one decides nothing itself.
        {"(AND (> A 5) (>= A 4))", "PAIRS", {"6,0"}, 6, true},
        {"(AND (= A 5) (< A 5))", "PAIRS", {}, 0, false},
        {"(AND (<= A 5) (<= B 3))", "PAIRS", {"1,1", "5,2"}, 4, false},
        {"(AND (< 4 A) (> 6 A))", "PAIRS", {"5,2", "5,4"}, 5, false},
        {"(BETWEEN A 5 5)", "PAIRS", {"5,2", "5,4"}, 5, false},
        {"(BETWEEN A 7 1)", "PAIRS", {}, 0, false},
        {"(>= A 1)", "PAIRS", {"1,1", "4,7", "5,2", "5,4", "6,0"}, 6, false},
        {"(AND (= A 5) (= B 4))", "PAIRS", {"5,4"}, 5, false},
        {"(<> A 5)", "PAIRS", {"1,1", "4,7", "6,0"}, 6, true},
        {"(NOT BETWEEN A 2 5)", "PAIRS", {"1,1", "6,0"}, 6, true},
        {"(OR (= A 1) (= A 6))", "PAIRS", {"1,1", "6,0"}, 6, true},
        {"(LIKE NAME 'ab%')", "NAMES", {"ab", "ab\tx", "abz"}, 5, true},
        {"(LIKE NAME 'a%')", "NAMES", {"aa", "ab", "ab\tx", "abz", "ac"}, 6, true},
        {"(LIKE NAME 'ab%')", "CNAMES", {"ab\tx    ", "ab      ", "abz     "}, 6, true},
        {"(= K 5)", "DESCK", {"5"}, 3, true},
        {"(< K 5)", "DESCK", {"1"}, 3, true},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.where);
        db.calls() = testTableCalls();
        const std::string text = std::string("WHERE ") + c.where + " *";
        ASSERT_EQ(select(text, c.table), 0) << area.code();
        EXPECT_EQ(root()->where() != nullptr, c.whereKept);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(db.calls().rowsDelivered, c.fetches);
    }
}

// A CHAR key in the order the scan compares it with its bounds: blank-
// padded, so "ab\x01x" comes before "ab". Bounds stop the scan at the first
// row past them and take the same rows as the condition run without them.
TEST_F(ScanTest, BoundsOnACharKeyTakeTheRowsOfTheUnboundedCondition) {
    addTable("CKEYS", {{"K", sqlTypeChar, 5}}, {{"a"}, {"ab\x01x"}, {"ab"}, {"abc"}, {"b"}},
             {{0, 0}}, 1, 0);
    const char* conditions[] = {
        "(< K 'ab')",  "(<= K 'ab')", "(= K 'ab')",           "(> K 'ab')",
        "(>= K 'ab')", "(< K 'abc')", "(BETWEEN K 'a' 'ab')",
    };
    for (const char* where : conditions) {
        SCOPED_TRACE(where);
        const std::string text = std::string("WHERE ") + where + " K";
        ASSERT_EQ(select(text, "CKEYS", 0), 0) << area.code();
        const std::vector<std::string> unbounded = rows();
        ASSERT_EQ(select(text, "CKEYS", 2), 0) << area.code();
        EXPECT_TRUE(scan()->boundsPresent());
        EXPECT_EQ(rows(), unbounded);
    }
    ASSERT_EQ(select("WHERE (< K 'ab') K", "CKEYS", 2), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a    ", "ab\x01x "}));
}

TEST_F(ScanTest, AnAndGivesUpOnlyTheOperandsTheBoundsDecide) {
    ASSERT_EQ(select("WHERE (AND (= A 5) (LIKE S 'x%') (>= B 3)) A", "PAIRS"), -1);
    EXPECT_EQ(area.code(), sqlCodeUnknownColumn);  // PAIRS has no S
    ASSERT_EQ(select("WHERE (AND (= NAME 'ab') (LIKE NAME 'a%')) NAME", "CNAMES"), 0);
    auto* where = root()->where()->asAndOr();
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->operand(0), nullptr);
    EXPECT_NE(where->operand(1), nullptr);
    EXPECT_EQ(rows(), std::vector<std::string>{"ab      "});
    // A CHAR constant against a VARCHAR key compares blank-padded, not in
    // the key's order: it bounds nothing and stays.
    ASSERT_EQ(select("WHERE (AND (= NAME 'ab') (LIKE NAME '%b')) NAME", "NAMES"), 0);
    where = root()->where()->asAndOr();
    ASSERT_NE(where, nullptr);
    EXPECT_NE(where->operand(0), nullptr);
    EXPECT_FALSE(scan()->boundsPresent());
    EXPECT_EQ(rows(), std::vector<std::string>{"ab"});
    // At level 0 and 1 nothing is pushed.
    for (int32_t level : {0, 1}) {
        ASSERT_EQ(select("WHERE (= A 5) A", "PAIRS", level), 0);
        EXPECT_FALSE(scan()->boundsPresent());
        EXPECT_NE(root()->where(), nullptr);
    }
}

TEST_F(ScanTest, LikePrefixBounds) {
    struct Case {
        std::string pattern;
        bool hasLower;
        std::string lower;
        bool hasUpper;
        std::string upper;
    };
    const std::string q250(250, 'q');
    const Case cases[] = {
        {"ab%", true, "ab", true, "ac"},
        {"a_c%", true, "a", true, "b"},
        {"%ab", false, "", false, ""},
        {"_b", false, "", false, ""},
        {"a\xFF\xFF%", true, "a\xFF\xFF", true, std::string("b\0\0", 3)},
        {"\xFF\xFF%", true, "\xFF\xFF", false, ""},
        {q250 + "%", true, q250, true, std::string(249, 'q') + "r"},
        {q250 + "q%", false, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 8) + " of " + std::to_string(c.pattern.size()));
        std::string hex;
        for (unsigned char ch : c.pattern) {
            static const char digits[] = "0123456789ABCDEF";
            hex += digits[ch >> 4];
            hex += digits[ch & 15];
        }
        ASSERT_EQ(select("WHERE (LIKE NAME X'" + hex + "') NAME", "NAMES"), 0) << area.code();
        const sqlValueBase* lower = scan()->lowerBound(0);
        const sqlValueBase* upper = scan()->upperBound(0);
        ASSERT_EQ(lower != nullptr, c.hasLower);
        ASSERT_EQ(upper != nullptr, c.hasUpper);
        if (lower != nullptr) {
            EXPECT_EQ(std::string(lower->charData(), static_cast<size_t>(lower->charLength())),
                      c.lower);
            EXPECT_EQ(lower->sqlType(), sqlTypeVarchar);
            EXPECT_EQ(scan()->lowerInclusive(0), 1);
        }
        if (upper != nullptr) {
            EXPECT_EQ(std::string(upper->charData(), static_cast<size_t>(upper->charLength())),
                      c.upper);
            EXPECT_EQ(upper->sqlType(), sqlTypeVarchar);
            EXPECT_EQ(scan()->upperInclusive(0), 0);
        }
        EXPECT_NE(root()->where(), nullptr);  // LIKE itself is tested on every row
    }
}

// A column of an enclosing query's table must not bound that table's scan:
// the condition belongs to this query and stays in it.
TEST_F(ScanTest, AComparisonOnAnOuterColumnBoundsNoScan) {
    sqlScope scope;
    auto* outer = new sqlBaseTableIterator(q, -1, "KOLM", "PAIRS", "PAIRS");
    ASSERT_EQ(outer->prepare(&scope), 0);
    ASSERT_EQ(scope.push(outer->columnDescs(), outer->columnValues(), outer->columnCount()), 0);
    auto* inner = new sqlBaseTableIterator(q, -1, "KOLM", "OTHER", "OTHER");
    sqlValueBase* five = sqlCreateValue(q, sqlTypeInteger, 0, 0);
    five->setInteger(5);
    auto* where =
        new sqlCompareFunction(q, -1, sqlCmpEqual, new sqlColValFunction(q, -1, "", "", "A"),
                               new sqlLitValFunction(q, -1, five));
    auto* select = new sqlSelectIterator(q, -1, inner, where, nullptr, 0);
    ASSERT_EQ(q->optimisationLevel(), 2);
    ASSERT_EQ(select->prepare(&scope), 0) << area.code();
    EXPECT_FALSE(outer->boundsPresent());
    EXPECT_EQ(select->where(), where);
    EXPECT_EQ(select->referencedLevel(), 0);  // correlated with the outer level
}

}  // namespace
