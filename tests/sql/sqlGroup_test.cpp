// Aggregates and the group operator over the test database, with plans
// built by the test tree builder: results over empty, NULL-bearing and
// grouped inputs, result types, overflow, the variance's stability, bind
// errors, and the choice between the input's order and a temporary table.
#include "sql/sqlGroupIterator.h"

#include <cmath>
#include <cstdlib>

#include "nodeFixture.h"
#include "sql/sqlAggregates.h"
#include "sql/sqlScope.h"

namespace {

// "items... [WHERE expr] [GROUP names...] [HAVING expr]" over groupTable.
std::string groupTable = "NUMS";

bool isClause(sqlLex* lex, int32_t pos) {
    const char* t = lex->tokenText(pos);
    return std::strcmp(t, "WHERE") == 0 || std::strcmp(t, "GROUP") == 0 ||
           std::strcmp(t, "HAVING") == 0;
}

int32_t groupParseStep(sqlParseContext* context) {
    sqlQueryRep* s = context->statement;
    sqlLex* lex = context->lexer;
    int32_t pos = 0;
    sqlSelectItemCell* items = nullptr;
    int32_t count = 0;
    while (pos < lex->tokenCount() && !isClause(lex, pos)) {
        sqlSelectItemCell* cell = nullptr;
        if (std::strcmp(lex->tokenText(pos), "*") == 0) {
            cell = s->newParseCell(nullptr, pos++, nullptr, nullptr, -1);
        } else {
            sqlFunction* f = buildTree(s, lex, &pos);
            if (f == nullptr) return sqlParseSyntaxError;
            cell = s->newParseCell(f, -1, nullptr, nullptr, -1);
        }
        items = sqlListAppend(items, cell);
        ++count;
    }
    sqlFunction* where = nullptr;
    sqlFunction* having = nullptr;
    sqlGroupingCell* groups = nullptr;
    while (pos < lex->tokenCount()) {
        const char* t = lex->tokenText(pos++);
        if (std::strcmp(t, "WHERE") == 0) {
            if ((where = buildTree(s, lex, &pos)) == nullptr) return sqlParseSyntaxError;
        } else if (std::strcmp(t, "HAVING") == 0) {
            if ((having = buildTree(s, lex, &pos)) == nullptr) return sqlParseSyntaxError;
        } else if (std::strcmp(t, "GROUP") == 0) {
            while (pos < lex->tokenCount() && !isClause(lex, pos))
                groups = sqlListAppend(groups, s->newGroupingCell(pos++));
        } else {
            return sqlParseSyntaxError;
        }
    }
    auto* scan = new sqlBaseTableIterator(s, 0, "", groupTable.c_str(), groupTable.c_str());
    context->root->setQuery(new sqlGroupIterator(s, 0, scan, where, groups, having, items, count),
                            2);
    return sqlParseAccepted;
}

class GroupTest : public NodeTest {
  protected:
    GroupTest() {
        // NUMS: I INTEGER with 1, NULL, 3; empty EMPTY; G (grouping values
        // in order, index G) with V; UNORD (the same rows, no index).
        addTable("NUMS", {{"I", sqlTypeInteger}}, {{"1"}, {N}, {"3"}});
        addTable("EMPTY", {{"I", sqlTypeInteger}}, {}, {{0, 0}});
        std::vector<testRow> grouped = {{"1", "10"}, {"1", "11"}, {"2", "20"},
                                        {"2", "21"}, {"2", "22"}, {"3", "30"}};
        addTable("GRP", {{"G", sqlTypeInteger}, {"V", sqlTypeInteger}}, grouped, {{0, 0}});
        std::vector<testRow> unordered = {{"2", "20"}, {"1", "10"}, {"3", "30"},
                                          {"2", "21"}, {"1", "11"}, {"2", "22"}};
        addTable("UNORD", {{"G", sqlTypeInteger}, {"V", sqlTypeInteger}}, unordered);
        // A NULL keeps the content of the value before it (0 here).
        addTable("NULLG", {{"G", sqlTypeInteger}, {"V", sqlTypeInteger}},
                 {{"0", "1"}, {"0", "2"}, {N, "3"}, {N, "4"}}, {{0, 0}});
        addTable("NULLU", {{"G", sqlTypeInteger}, {"V", sqlTypeInteger}},
                 {{N, "2"}, {"0", "1"}, {N, "3"}, {"0", "4"}});
        addTable("DESCG", {{"G", sqlTypeInteger}}, {{"3"}, {"2"}, {"2"}, {"1"}}, {{0, 1}});
        addTable("DEC", {{"D", sqlTypeDecimal, 5, 2}, {"S", sqlTypeSmallInt}}, {{"1.50", "1"}});
        addTable("BIG", {{"I", sqlTypeInteger}}, {{"2147483647"}, {"1"}});
        addTable("VAR", {{"X", sqlTypeDouble}},
                 {{"2"}, {"4"}, {"4"}, {"4"}, {"5"}, {"5"}, {"7"}, {"9"}});
        addTable("TENTHS", {{"X", sqlTypeDouble}}, {{"0.1"}, {"0.1"}, {"0.1"}});
        addTable("HUGE", {{"X", sqlTypeDouble}},
                 {{"1000000000004"}, {"1000000000007"}, {"1000000000013"}, {"1000000000016"}});
        addTable("ZERO", {{"X", sqlTypeDouble}}, {{"0.0"}});
    }

    int32_t group(const std::string& text, const char* table) {
        groupTable = table;
        sqlStatementParseStep = groupParseStep;
        return q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 0);
    }

    sqlGroupIterator* groupRoot() const {
        return static_cast<sqlGroupIterator*>(q->rootIterator());
    }

    std::vector<std::string> run() {
        std::vector<std::string> out;
        if (open() != 0) return {"open error " + std::to_string(area.code())};
        for (;;) {
            const int32_t rc = q->fetch();
            if (rc != 0) {
                if (area.code() != sqlCodeNoData)
                    out.push_back("error " + std::to_string(area.code()));
                break;
            }
            std::string row;
            for (int32_t i = 0; i < groupRoot()->columnCount(); ++i) {
                if (i > 0) row += ",";
                row += valueText(groupRoot()->columnValue(i));
            }
            out.push_back(row);
        }
        q->close();
        return out;
    }
};

struct RunCase {
    const char* text;
    const char* table;
    std::vector<std::string> rows;
};

TEST_F(GroupTest, AggregatesOverEmptyNullBearingAndGroupedInput) {
    const RunCase cases[] = {
        {"(COUNT *) (COUNT I) (SUM I) (AVG I) (MIN I) (MAX I) (VARIANCE I) (STDDEV I)",
         "EMPTY",
         {"0,0,NULL,NULL,NULL,NULL,NULL,NULL"}},
        {"(COUNT *) GROUP I", "EMPTY", {}},
        {"(COUNT *) (COUNT I) (SUM I) (AVG I) (MIN I) (MAX I)", "NUMS", {"3,2,4,2,1,3"}},
        {"(AVG I) WHERE (< I 3)", "NUMS", {"1"}},
        {"G (COUNT *) (SUM V) GROUP G", "GRP", {"1,2,21", "2,3,63", "3,1,30"}},
        {"G (COUNT *) GROUP G HAVING (> (COUNT *) 2)", "GRP", {"2,3"}},
        {"(COUNT *) HAVING (> (COUNT *) 6)", "GRP", {}},
        {"G (MIN V) (MAX V) WHERE (> V 10) GROUP G", "GRP", {"1,11,11", "2,20,22", "3,30,30"}},
        {"(SUM (MAX 5))", "NUMS", {"15"}},
        {"(MIN DISTINCT I)", "NUMS", {"1"}},
        // NULL grouping values form a group of their own, apart from 0.
        {"G (SUM V) GROUP G", "NULLG", {"0,3", "NULL,7"}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(group(c.text, c.table), 0) << area.code();
        EXPECT_EQ(run(), c.rows);
        EXPECT_EQ(run(), c.rows);  // a second run starts afresh
    }
}

TEST_F(GroupTest, ResultTypesOfSumAndAvg) {
    struct Case {
        const char* text;
        const char* table;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"(SUM S) (AVG S) (SUM D) (AVG D)",
         "DEC",
         {"INTEGER", "INTEGER", "DECIMAL(31,2)", "DECIMAL(31,28)"}},
        {"(SUM I) (AVG I) (VARIANCE I) (COUNT I)",
         "NUMS",
         {"INTEGER", "INTEGER", "DOUBLE_PRECISION", "INTEGER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(group(c.text, c.table), 0) << area.code();
        for (size_t i = 0; i < c.types.size(); ++i)
            EXPECT_EQ(typeText(groupRoot()->columnValue(static_cast<int32_t>(i))), c.types[i]);
    }
}

TEST_F(GroupTest, VarianceIsStableAndNeverNegative) {
    // Expected values as python3's statistics.pvariance gives them.
    struct Case {
        const char* table;
        double variance;
    };
    const Case cases[] = {
        {"VAR", 4.0},
        {"ZERO", 0.0},
        {"TENTHS", 0.0},
        {"HUGE", 22.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(group("(VARIANCE X) (STDDEV X)", c.table), 0) << area.code();
        ASSERT_EQ(open(), 0);
        ASSERT_EQ(q->fetch(), 0) << area.code();
        const double v = groupRoot()->columnValue(0)->doubleValue();
        const double sd = groupRoot()->columnValue(1)->doubleValue();
        EXPECT_NEAR(v, c.variance, 1e-9 * (1 + c.variance));
        EXPECT_GE(v, 0.0);
        EXPECT_NEAR(sd, std::sqrt(c.variance), 1e-9 * (1 + c.variance));
        q->close();
    }
}

TEST_F(GroupTest, OverflowAndBindErrors) {
    struct Case {
        const char* text;
        const char* table;
        int32_t prepareCode;  // 0: prepares, then the run fails with runCode
        int32_t runCode;
    };
    const Case cases[] = {
        {"(SUM I)", "BIG", 0, sqlCodeOverflow},
        {"(SUM (COUNT *))", "NUMS", sqlCodeNestedAggregate, 0},
        {"(SUM (SUM I))", "NUMS", sqlCodeNestedAggregate, 0},
        {"(SUM 'a')", "NUMS", sqlCodeNumericExpected, 0},
        {"(COUNT *) WHERE (> (COUNT *) 1)", "NUMS", sqlCodeAggregateInWhere, 0},
        {"G GROUP G G", "GRP", sqlCodeDuplicateColumn, 0},
        {"V GROUP G", "GRP", sqlCodeNotGrouped, 0},
        {"G GROUP Q", "GRP", sqlCodeUnknownColumn, 0},
        {"(COUNT *) WHERE V", "GRP", sqlCodeBooleanExpected, 0},
        {"(COUNT *) HAVING (COUNT *)", "GRP", sqlCodeBooleanExpected, 0},
        {"(COUNT DISTINCT I)", "NUMS", sqlCodeNoTempTables, 0},
        {"G GROUP G", "UNORD", sqlCodeNoTempTables, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(group(c.text, c.table), c.prepareCode == 0 ? 0 : -1);
        if (c.prepareCode != 0) {
            EXPECT_EQ(area.code(), c.prepareCode);
            continue;
        }
        EXPECT_EQ(run(), std::vector<std::string>{"error " + std::to_string(c.runCode)});
    }
}

TEST_F(GroupTest, TemporaryTablesGroupUnorderedInputAndCountDistinctValues) {
    db.enableTempTables(true);
    const RunCase cases[] = {
        {"G (COUNT *) (SUM V) GROUP G", "UNORD", {"1,2,21", "2,3,63", "3,1,30"}},
        {"(COUNT DISTINCT G) (SUM DISTINCT G) (AVG DISTINCT G) (COUNT G)", "UNORD", {"3,6,2,6"}},
        {"G (COUNT *) (MAX V) GROUP G", "NULLU", {"NULL,2,3", "0,2,4"}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(group(c.text, c.table), 0) << area.code();
        EXPECT_EQ(run(), c.rows);
        EXPECT_EQ(run(), c.rows);
    }
    q->reset();
    EXPECT_EQ(db.tempTablesAlive(), 0);
}

TEST_F(GroupTest, TheOutputOrderKeepsTheInputsDirection) {
    ASSERT_EQ(group("G (COUNT *) GROUP G", "DESCG"), 0);
    EXPECT_FALSE(groupRoot()->usesTempTable());
    ASSERT_EQ(groupRoot()->sortKeyCount(), 1);
    EXPECT_EQ(groupRoot()->sortKeys()[0].column, 0);
    EXPECT_EQ(groupRoot()->sortKeys()[0].direction, 1);
    EXPECT_EQ(run(), (std::vector<std::string>{"3,1", "2,2", "1,1"}));

    db.enableTempTables(true);
    ASSERT_EQ(group("(COUNT *) G GROUP G", "UNORD"), 0);
    EXPECT_TRUE(groupRoot()->usesTempTable());
    ASSERT_EQ(groupRoot()->sortKeyCount(), 1);
    EXPECT_EQ(groupRoot()->sortKeys()[0].column, 1);
    EXPECT_EQ(groupRoot()->sortKeys()[0].direction, 0);
    EXPECT_EQ(groupRoot()->uniqueRows(), 1);
}

}  // namespace
