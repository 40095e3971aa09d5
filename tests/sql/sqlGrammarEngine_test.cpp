// Statement and condition texts parsed by the grammar and built by the
// engine's builder, run end to end over the test database: select lists
// with stars and aliases, WHERE and WHEN conditions over literals of every
// type, long OR chains and IN lists, and the constructs the engine refuses
// until it has their nodes and operators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodeFixture.h"
#include "sql/sqlParseActions.h"

namespace {

class GrammarEngine : public NodeTest {
  protected:
    GrammarEngine() { sqlStatementParseStep = sqlParse; }

    int32_t statement(const std::string& text) {
        return q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 0);
    }
    int32_t parsedCondition(const std::string& text) {
        return q->prepareCondition("KOLM", "ROW1", text.data(), static_cast<int32_t>(text.size()),
                                   0);
    }
};

TEST_F(GrammarEngine, SelectWithStarsAliasesAndWhere) {
    ASSERT_EQ(statement("SELECT a AS first, b, * FROM pairs WHERE a BETWEEN 4 AND 5 AND b <> 4"), 0)
        << area.code() << " " << area.token1();
    ASSERT_EQ(q->columnCount(), 4);
    EXPECT_STREQ(q->columnName(0), "FIRST");
    EXPECT_STREQ(q->columnName(1), "B");
    EXPECT_STREQ(q->columnName(2), "A");
    EXPECT_STREQ(q->columnName(3), "B");
    EXPECT_EQ(rows(), (std::vector<std::string>{"4,7,4,7", "5,2,5,2"}));
    EXPECT_EQ(area.code(), sqlCodeNoData);

    ASSERT_EQ(statement("SELECT p.*, CASE WHEN a IS NULL THEN 'none' ELSE 'some' END "
                        "kind FROM kolm.pairs p WHERE p.b = 0 NOOPT"),
              0)
        << area.code() << " " << area.token1();
    EXPECT_EQ(q->optimisationLevel(), 0);
    EXPECT_STREQ(q->columnName(2), "KIND");
    EXPECT_EQ(rows(), (std::vector<std::string>{"6,0,some", "NULL,0,none"}));

    // The table's own name no longer qualifies once a correlation name is
    // given.
    EXPECT_EQ(statement("SELECT kolm.pairs.* FROM kolm.pairs p"), -1);
    EXPECT_EQ(area.code(), sqlCodeUnknownColumn);
}

// Conditions over the one-row table (A, B, S, P, F, E, D, X, G), through
// WHERE and WHEN texts; the truth of each for a row.
TEST_F(GrammarEngine, ConditionsOverLiteralsOfEveryType) {
    struct Row {
        const char* text;
        testRow row;
        int32_t truth;
    } rows[] = {
        {"WHERE A = 1 AND S LIKE 'ab%'", {"1", N, "abc"}, sqlTruthTrue},
        {"WHERE A = 1 AND S NOT LIKE 'ab%'", {"1", N, "abc"}, sqlTruthFalse},
        {"WHEN A IN (1, 2, 3) OR B IS NULL", {"7", N}, sqlTruthTrue},
        {"WHEN A NOT IN (1, 2, 3) AND B IS NOT NULL", {"7", N}, sqlTruthFalse},
        {"WHERE NOT A BETWEEN 1 AND 3", {"2"}, sqlTruthFalse},
        {"WHERE A > 1.5 AND A < 2.5E0", {"2"}, sqlTruthTrue},
        {"WHERE A = B", {"2", N}, sqlTruthUnknown},
        {"WHERE COALESCE(B, A) = 5", {"5", N}, sqlTruthTrue},
        {"WHERE NULLIF(A, B) IS NULL", {"5", "5"}, sqlTruthTrue},
        {"WHERE CASE WHEN A > 1 THEN 'x' ELSE 'y' END = 'x'", {"2"}, sqlTruthTrue},
        {"WHERE CASE A WHEN 1 THEN 'one' WHEN 2 THEN 'two' END = 'two'", {"2"}, sqlTruthTrue},
        {"WHERE D = DATE '2024-02-29' AND G = TRUE",
         {N, N, N, N, N, N, "2024-02-29", N, "1"},
         sqlTruthTrue},
        {"WHERE G = FALSE OR X = 12345678901234567890",
         {N, N, N, N, N, N, N, "12345678901234567890"},
         sqlTruthTrue},
        {"WHERE F = 'abc' AND E = X'6162'", {N, N, N, N, "abc", "ab"}, sqlTruthTrue},
        {"WHERE (A = 1) = (B = 1)", {"1", "2"}, sqlTruthFalse},
        {"WHERE USER = 'nobody'", {}, sqlTruthFalse},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(parsedCondition(r.text), 0)
            << r.text << ": " << area.code() << " " << area.token1();
        EXPECT_EQ(truth(r.row), r.truth) << r.text;
    }
}

TEST_F(GrammarEngine, LongOrChainsAndInListsEvaluate) {
    const int n = 100000;
    std::string chain = "WHERE A = 0";
    std::string list = "WHERE A IN (0";
    for (int i = 1; i < n; ++i) {
        chain += " OR A = " + std::to_string(i);
        list += ", " + std::to_string(i);
    }
    list += ")";
    for (const std::string* text : {&chain, &list}) {
        ASSERT_EQ(parsedCondition(*text), 0) << area.code();
        EXPECT_EQ(truth({std::to_string(n - 1)}), sqlTruthTrue);
        EXPECT_EQ(truth({"-1"}), sqlTruthFalse);
        EXPECT_EQ(truth({N}), sqlTruthUnknown);
    }
}

// Until the engine has their nodes and operators, these constructs are
// refused at their first token with its text.
TEST_F(GrammarEngine, ConstructsOfLaterWorkAreRefusedAtTheirToken) {
    struct Row {
        const char* text;
        int32_t offset;
        const char* token;
    } rows[] = {
        {"SELECT a FROM pairs, names", 19, ","},
        {"SELECT a FROM pairs ORDER BY a", 20, "ORDER"},
        {"SELECT COUNT(*) FROM pairs", 7, "COUNT"},
        {"SELECT DISTINCT a FROM pairs", 7, "DISTINCT"},
        {"SELECT a FROM pairs GROUP BY a", 20, "GROUP"},
        {"WHERE a IN (SELECT a FROM pairs)", 8, "IN"},
    };
    for (const Row& r : rows) {
        const std::string text = r.text;
        const int32_t rc = text[0] == 'W' ? parsedCondition(text) : statement(text);
        EXPECT_EQ(rc, -1) << r.text;
        EXPECT_EQ(area.code(), sqlCodeUnknownFunction) << r.text;
        EXPECT_EQ(area.errorOffset(), r.offset) << r.text;
        EXPECT_STREQ(area.token1(), r.token) << r.text;
        EXPECT_EQ(q->rootIterator(), nullptr) << r.text;
    }
}

}  // namespace
