// Joins, DISTINCT and ORDER BY over the test database, with plans built
// from "[DISTINCT] items... FROM tables... [WHERE w] [ORDER keys...]": the
// choice of the outer input, empty and one-row inputs, ORDER BY by number,
// alias and name with its errors, and when a temporary table is needed.
#include "sql/sqlJoinIterator.h"
#include "sql/sqlSortIterator.h"
#include "sql/sqlUniqueIterator.h"

#include "nodeFixture.h"

namespace {

bool isWord(sqlLex* lex, int32_t pos, const char* word) {
    return pos < lex->tokenCount() && std::strcmp(lex->tokenText(pos), word) == 0;
}

int32_t joinSortParseStep(sqlParseContext* context) {
    sqlQueryRep* s = context->statement;
    sqlLex* lex = context->lexer;
    int32_t pos = 0;
    const bool distinct = isWord(lex, pos, "DISTINCT");
    if (distinct) ++pos;
    sqlSelectItemCell* items = nullptr;
    int32_t count = 0;
    while (pos < lex->tokenCount() && !isWord(lex, pos, "FROM")) {
        sqlFunction* f = buildTree(s, lex, &pos);
        if (f == nullptr) return sqlParseSyntaxError;
        sqlSelectItemCell* cell = s->newParseCell(f, -1, nullptr, nullptr, -1);
        if (isWord(lex, pos, "AS")) {
            cell->aliasToken = pos + 1;
            pos += 2;
        }
        items = sqlListAppend(items, cell);
        ++count;
    }
    if (!isWord(lex, pos++, "FROM")) return sqlParseSyntaxError;
    sqlIterator* from = nullptr;
    while (pos < lex->tokenCount() && !isWord(lex, pos, "WHERE") && !isWord(lex, pos, "ORDER")) {
        const char* t = lex->tokenText(pos);
        sqlIterator* scan = new sqlBaseTableIterator(s, pos++, "", t, t);
        from = from == nullptr ? scan : new sqlJoinIterator(s, pos - 1, from, scan);
    }
    sqlFunction* where = nullptr;
    if (isWord(lex, pos, "WHERE")) {
        ++pos;
        if ((where = buildTree(s, lex, &pos)) == nullptr) return sqlParseSyntaxError;
    }
    sqlIterator* root = new sqlSelectIterator(s, 0, from, where, items, count);
    if (distinct) root = new sqlUniqueIterator(s, 0, root);
    if (isWord(lex, pos, "ORDER")) {
        const int32_t orderToken = pos++;
        sqlSortKeyCell* keys = nullptr;
        while (pos < lex->tokenCount()) {
            sqlSortKeyCell* key = s->newSortKeyCell(pos++, 0);
            if (isWord(lex, pos, "DESC")) {
                key->descending = 1;
                ++pos;
            }
            keys = sqlListAppend(keys, key);
        }
        root = new sqlSortIterator(s, orderToken, root, keys);
    }
    if (pos != lex->tokenCount()) return sqlParseSyntaxError;
    context->root->setQuery(root, 2);
    return sqlParseAccepted;
}

class JoinSortTest : public NodeTest {
  protected:
    JoinSortTest() {
        addTable("A", {{"X", sqlTypeInteger}}, {{"1"}, {"2"}, {"3"}}, {{0, 0}}, 1);
        addTable("A2", {{"X", sqlTypeInteger}}, {{"7"}});
        addTable("B", {{"Y", sqlTypeInteger}}, {{"10"}, {"20"}}, {{0, 0}}, 1);
        addTable("BIGB", {{"Y", sqlTypeInteger}}, {{"10"}, {"20"}}, {{0, 0}}, 1, 1);
        addTable("ONEROW", {{"Z", sqlTypeInteger}}, {{"5"}});
        addTable("EMPTYT", {{"E", sqlTypeInteger}}, {});
        addTable("THREE", {{"P", sqlTypeInteger}, {"Q", sqlTypeInteger}, {"R", sqlTypeInteger}},
                 {{"1", "30", "x"}, {"2", "10", "y"}, {"3", "20", "z"}});
        addTable("DUPS", {{"D", sqlTypeInteger}}, {{"2"}, {"1"}, {"2"}, {"1"}});
    }

    int32_t plan(const std::string& text) {
        sqlStatementParseStep = joinSortParseStep;
        return q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 0);
    }
};

struct Case {
    const char* text;
    std::vector<std::string> rows;
    int32_t code = 0;  // a prepare error instead
};

TEST_F(JoinSortTest, JoinsByNestedLoops) {
    const Case cases[] = {
        {"X Z FROM A ONEROW", {"1,5", "2,5", "3,5"}},
        {"X E FROM A EMPTYT", {}},
        {"E X FROM EMPTYT A", {}},
        {"X Y FROM A B", {"1,10", "1,20", "2,10", "2,20", "3,10", "3,20"}},
        // The right input has the larger plan class: it is the outer loop.
        {"X Y FROM A BIGB", {"1,10", "2,10", "3,10", "1,20", "2,20", "3,20"}},
        {"X Y FROM A B WHERE (= X 2)", {"2,10", "2,20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(plan(c.text), 0) << area.code();
        db.calls() = testTableCalls();
        EXPECT_EQ(rows(), c.rows);
        if (c.rows.empty()) {
            EXPECT_LE(db.calls().fetches, 2);  // each input read once
        }
    }
    ASSERT_EQ(plan("X Y FROM A BIGB"), 0);
    auto* join = static_cast<sqlJoinIterator*>(root()->child());
    EXPECT_STREQ(static_cast<sqlBaseTableIterator*>(join->outer())->tableName(), "BIGB");
    ASSERT_EQ(join->sortKeyCount(), 1);
    EXPECT_EQ(join->sortKeys()[0].column, 1);
    EXPECT_EQ(join->uniqueRows(), 0);
}

TEST_F(JoinSortTest, OrderByNumberAliasAndName) {
    db.enableTempTables(true);
    const Case cases[] = {
        {"P Q FROM THREE ORDER 2", {"2,10", "3,20", "1,30"}},
        {"P Q AS W FROM THREE ORDER W DESC", {"1,30", "3,20", "2,10"}},
        {"P Q FROM THREE ORDER THREE.Q", {"2,10", "3,20", "1,30"}},
        {"P Q FROM THREE ORDER 0", {}, sqlCodeUnknownColumn},
        {"P Q FROM THREE ORDER 3", {}, sqlCodeUnknownColumn},
        {"P Q FROM THREE ORDER P 1", {}, sqlCodeDuplicateColumn},
        {"P Q FROM THREE ORDER NOPE", {}, sqlCodeBadOrderBy},
        {"A.X A2.X FROM A A2 ORDER X", {}, sqlCodeAmbiguousColumn},
        {"DISTINCT D FROM DUPS", {"2", "1"}},
        {"DISTINCT D FROM DUPS ORDER D DESC", {"2", "1"}},
        {"D FROM DUPS ORDER D", {"1", "1", "2", "2"}},
        // The inner input's index order is not the join's.
        {"B.Y A.X FROM A B ORDER B.Y", {"10,1", "10,2", "10,3", "20,1", "20,2", "20,3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int32_t rc = plan(c.text);
        if (c.code != 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(area.code(), c.code);
            continue;
        }
        ASSERT_EQ(rc, 0) << area.code();
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(rows(), c.rows);  // a second run
    }
    q->reset();
    EXPECT_EQ(db.tempTablesAlive(), 0);
}

TEST_F(JoinSortTest, ATemporaryTableOnlyWhenTheInputDoesNotSuffice) {
    struct Need {
        const char* text;
        bool needsTable;
    };
    const Need cases[] = {
        {"X FROM A ORDER X", false},        {"X FROM A ORDER 1", false},
        {"X FROM A ORDER X DESC", true},    {"DISTINCT X FROM A", false},
        {"DISTINCT D FROM DUPS", true},     {"DISTINCT X FROM A ORDER X", true},
        {"X Y FROM A B ORDER X", false},    {"B.Y A.X FROM A B ORDER B.Y", true},
        {"X Y FROM A BIGB ORDER Y", false},
    };
    for (const Need& c : cases) {
        SCOPED_TRACE(c.text);
        const int32_t asked = db.tempTablesAsked();
        const int32_t rc = plan(c.text);
        EXPECT_EQ(db.tempTablesAsked() > asked, c.needsTable);
        if (c.needsTable) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(area.code(), sqlCodeNoTempTables);
        } else {
            EXPECT_EQ(rc, 0) << area.code();
        }
    }
}

}  // namespace
