// Errors found while expression trees are bound, each at its token with its
// message tokens: types of operands, names that resolve to no column, to
// several or to a closed outer level, nesting too deep, and literals that
// do not convert to the type they meet.
#include <gtest/gtest.h>

#include "nodeFixture.h"
#include "sql/sqlEnumValue.h"
#include "sql/sqlFunction.h"
#include "sql/sqlPredicates.h"
#include "sql/sqlScope.h"
#include "sql/sqlValueNodes.h"

namespace {

struct BindCase {
    const char* text;  // "WHERE ..." as a condition, else a select
    int32_t code;
    int32_t token;  // error position
    std::vector<std::string> tokens;
};

class BindErrorTest : public NodeTest {};

TEST_F(BindErrorTest, ErrorsAtTheirTokensWithTheirMessageTokens) {
    const BindCase cases[] = {
        {"WHERE (= A 'x')", sqlCodeTypeMismatch, 2, {"INTEGER", "CHAR(1)", "="}},
        {"WHERE (BETWEEN A 1 'x')", sqlCodeTypeMismatch, 2, {"INTEGER", "CHAR(1)", "BETWEEN"}},
        {"WHERE (IN S 'a' 2)", sqlCodeTypeMismatch, 2, {"VARCHAR(20)", "INTEGER", "IN"}},
        {"(NULLIF A 'x')", sqlCodeTypeMismatch, 1, {"INTEGER", "CHAR(1)", "NULLIF"}},
        {"(COALESCE A 'x')", sqlCodeTypeMismatch, 1, {"INTEGER", "CHAR(1)", "COALESCE"}},
        // The common type comes first: a date and a text have none.
        {"(COALESCE D '2006-03-10')", sqlCodeTypeMismatch, 1, {"DATE", "CHAR(10)", "COALESCE"}},
        {"(CASE A (WHEN 'x' THEN 1))", sqlCodeTypeMismatch, 4, {"INTEGER", "CHAR(1)", "WHEN"}},
        {"(CASE A (WHEN 1 THEN 1) (ELSE 'x'))",
         sqlCodeTypeMismatch,
         10,
         {"INTEGER", "CHAR(1)", "ELSE"}},
        {"(CASE A (WHEN 1 THEN 1) (WHEN 2 THEN 'x'))",
         sqlCodeTypeMismatch,
         12,
         {"INTEGER", "CHAR(1)", "THEN"}},
        {"WHERE (AND A (= B 1))", sqlCodeBooleanExpected, 3, {"A", "INTEGER"}},
        {"WHERE (OR (= B 1) S)", sqlCodeBooleanExpected, 8, {"S", "VARCHAR(20)"}},
        {"WHERE (NOT X)", sqlCodeBooleanExpected, 3, {"X", "DECIMAL(31,0)"}},
        {"WHERE A", sqlCodeBooleanExpected, 1, {"A", "INTEGER"}},
        {"WHERE (LIKE A 'x')", sqlCodeCharacterExpected, 3, {"A", "INTEGER"}},
        {"WHERE (LIKE S D)", sqlCodeCharacterExpected, 4, {"D", "DATE"}},
        {"WHERE (LIKE S 'x' B)", sqlCodeCharacterExpected, 5, {"B", "INTEGER"}},
        {"(CASE (WHEN (= A 1) THEN NULL))", sqlCodeCaseTypeUndetermined, 1, {"CASE"}},
        {"WHERE (= Q 1)", sqlCodeUnknownColumn, 3, {"Q"}},
        {"WHERE (= ROW1.Q 1)", sqlCodeUnknownColumn, 3, {"ROW1.Q"}},
        {"WHERE (= KOLM.ROW2.A 1)", sqlCodeUnknownColumn, 3, {"KOLM.ROW2.A"}},
        {"X.*", sqlCodeUnknownColumn, 0, {"X.*"}},
        {"WHERE (= D '2006-02-30')", sqlCodeConversion, 4, {"2006-02-30", "DATE"}},
        {"WHERE (BETWEEN D '2006-01-01' '2006-13-01')",
         sqlCodeConversion,
         5,
         {"2006-13-01", "DATE"}},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const int32_t rc = text.rfind("WHERE", 0) == 0 ? condition(text) : select(text);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(area.code(), c.code);
        EXPECT_EQ(area.errorOffset(), offsetOf(c.token));
        for (size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_EQ(area.token(static_cast<int>(i) + 1), c.tokens[i]) << "token " << i + 1;
        EXPECT_EQ(q->rootIterator(), nullptr);  // a failed prepare leaves the statement empty
    }
}

TEST_F(BindErrorTest, StarsExpandToTheMatchingColumns) {
    ASSERT_EQ(select("* AS Q", "PAIRS"), 0);
    EXPECT_EQ(q->columnCount(), 2);
    EXPECT_STREQ(q->columnName(0), "A");
    ASSERT_EQ(select("PAIRS.* A AS Q", "PAIRS"), 0);
    ASSERT_EQ(q->columnCount(), 3);
    EXPECT_STREQ(q->columnName(1), "B");
    EXPECT_STREQ(q->columnName(2), "Q");
    ASSERT_EQ(select("KOLM.PAIRS.*", "PAIRS"), 0);
    EXPECT_EQ(q->columnCount(), 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1,1", "4,7", "5,2", "5,4", "6,0", "NULL,0"}));
    EXPECT_EQ(select("SYS.PAIRS.*", "PAIRS"), -1);
    EXPECT_EQ(area.code(), sqlCodeUnknownColumn);
}

// Scope situations the grammar cannot build before joins and subqueries:
// bound by hand against pushed levels.
TEST_F(BindErrorTest, AmbiguousOuterAndUngroupedReferences) {
    sqlValueBase* v1 = sqlCreateValue(q, sqlTypeInteger, 0, 0);
    sqlValueBase* v2 = sqlCreateValue(q, sqlTypeInteger, 0, 0);
    sqlColumnDesc descs[2];
    descs[0].schema = descs[1].schema = "KOLM";
    descs[0].table = "T1";
    descs[1].table = "T2";
    descs[0].column = descs[1].column = "C";
    descs[1].groupingIndex = 0;
    sqlValue* values[2] = {v1, v2};
    struct Case {
        const char* table;
        const char* column;
        bool closedInner;
        int32_t grouped;
        int32_t code;
        const char* token;
    };
    const Case cases[] = {
        {"", "C", false, 0, sqlCodeAmbiguousColumn, "C"}, {"T1", "C", false, 0, 0, ""},
        {"T1", "C", false, 1, sqlCodeNotGrouped, "C"},    {"T2", "C", false, 1, 0, ""},
        {"T1", "C", true, 0, sqlCodeOuterColumn, "T1.C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        area.clear();
        sqlScope scope;
        ASSERT_EQ(scope.push(descs, values, 2), 0);
        if (c.closedInner) {
            ASSERT_EQ(scope.push(nullptr, nullptr, 0), 0);
            scope.closeOuter();
        }
        auto* node = new sqlColValFunction(q, -1, "", c.table, c.column);
        EXPECT_EQ(node->bind(&scope, 0, c.grouped), c.code == 0 ? 0 : -1);
        EXPECT_EQ(area.code(), c.code);
        EXPECT_STREQ(area.token(1), c.token);
    }
}

TEST_F(BindErrorTest, EightNestedSelectsPrepareAndANinthIsTooDeep) {
    for (int depth : {8, 9}) {
        SCOPED_TRACE(depth);
        sqlStatementParseStep = [](sqlParseContext* c) -> int32_t {
            const int n = c->lexer->tokenCount();
            sqlIterator* it = new sqlBaseTableIterator(c->statement, 0, "", "OTHER", "OTHER");
            for (int i = 0; i < n; ++i)
                it = new sqlSelectIterator(c->statement, n - 1 - i, it, nullptr, nullptr, 0);
            c->root->setQuery(it, 2);
            return sqlParseAccepted;
        };
        std::string text;
        for (int i = 0; i < depth; ++i) text += "SELECT ";
        const int32_t rc = q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 0);
        if (depth == 8) {
            EXPECT_EQ(rc, 0) << area.code();
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(area.code(), sqlCodeSubqueryDepth);
            EXPECT_STREQ(area.token(1), "SELECT");
            EXPECT_EQ(area.errorOffset(), (depth - 1) * 7);  // the innermost select
        }
    }
}

// An enumerated literal whose type is not known yet takes the type of the
// enumerated operand it meets; two such literals are -316.
TEST_F(BindErrorTest, EnumeratedLiteralsTakeTheTypeTheyMeet) {
    db.addEnumType("COLOR", {"RED", "GREEN"});
    auto literal = [this](sqlValueBase* v) { return new sqlLitValFunction(q, -1, v); };
    sqlScope scope;

    auto* typed = new sqlEnumValue(q, 0, 2);
    ASSERT_EQ(typed->setFromText("GREEN", 5), 0);
    auto* open = literal(new sqlEnumValue(q, -1, 0));
    auto* cmp = new sqlCompareFunction(q, -1, sqlCmpEqual, literal(typed), open);
    ASSERT_EQ(cmp->bind(&scope, 0, 0), 0) << area.code();
    EXPECT_EQ(open->resultValue()->enumType(), 0);
    EXPECT_EQ(area.code(), 0);

    auto* both = new sqlCompareFunction(q, -1, sqlCmpEqual, literal(new sqlEnumValue(q, -1, 0)),
                                        literal(new sqlEnumValue(q, -1, 0)));
    EXPECT_EQ(both->bind(&scope, 0, 0), -1);
    EXPECT_EQ(area.code(), sqlCodeUnresolvedEnum);
    EXPECT_STREQ(area.token(1), "unknown literal value");
}

}  // namespace
