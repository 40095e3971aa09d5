// Predicates and Boolean operators over the test database, prepared as
// search conditions and run through open and fetch on a one-row table that
// is refilled between runs: three-valued truth with NULL operands, LIKE's
// matching rules and escape checks, and the order in which operands run.
#include "sql/sqlPredicates.h"

#include "foundation/ucString.h"
#include "nodeFixture.h"
#include "sql/sqlAndOrFunction.h"

namespace {

// Truths: 0 unknown, 1 false, 2 true.
struct TruthCase {
    const char* condition;
    testRow row;  // A, B, S, P, F, E, D, X, G
    int32_t truth;
};

class PredicateTest : public NodeTest {
  protected:
    void check(const std::vector<TruthCase>& cases) {
        for (const TruthCase& c : cases) {
            SCOPED_TRACE(c.condition);
            ASSERT_EQ(condition(std::string("WHERE ") + c.condition), 0) << area.code();
            EXPECT_EQ(truth(c.row), c.truth);
        }
    }
};

// The values 1 (equal), 2 and NULL on each side of each comparison.
TEST_F(PredicateTest, ComparisonsWithNullOnEitherSideAreUnknown) {
    struct Row {
        const char* op;
        int32_t lt, eq, gt;  // truth of a op b for a < b, a = b, a > b
    };
    const Row ops[] = {{"=", 1, 2, 1}, {"<>", 2, 1, 2}, {"<", 2, 1, 1},
                       {">", 1, 1, 2}, {"<=", 2, 2, 1}, {">=", 1, 2, 2}};
    const testCell values[] = {"1", "2", N};
    for (const Row& op : ops) {
        ASSERT_EQ(condition(std::string("WHERE (") + op.op + " A B)"), 0);
        for (const testCell& a : values) {
            for (const testCell& b : values) {
                int32_t want = 0;
                if (a && b) want = *a < *b ? op.lt : (*a == *b ? op.eq : op.gt);
                EXPECT_EQ(truth({a, b}), want)
                    << op.op << " " << a.value_or("NULL") << " " << b.value_or("NULL");
            }
        }
    }
}

TEST_F(PredicateTest, BetweenInAndIsNull) {
    check({
        {"(BETWEEN A 1 NULL)", {"5"}, 0},
        {"(BETWEEN A 7 NULL)", {"5"}, 1},
        {"(NOT BETWEEN A 7 NULL)", {"5"}, 2},
        {"(BETWEEN A NULL 9)", {"5"}, 0},
        {"(BETWEEN A NULL 3)", {"5"}, 1},
        {"(BETWEEN A 1 9)", {N}, 0},
        {"(NOT BETWEEN A 1 9)", {N}, 0},
        {"(BETWEEN A 7 1)", {"5"}, 1},
        {"(BETWEEN A 5 5)", {"5"}, 2},
        {"(BETWEEN A B 9)", {"5", "6"}, 1},
        {"(IN A 1 NULL)", {"1"}, 2},
        {"(IN A 1 NULL)", {"2"}, 1},
        {"(NOT IN A 1 NULL)", {"2"}, 2},
        {"(NOT IN A 1 NULL)", {"1"}, 1},
        {"(IN A 1 2)", {N}, 0},
        {"(NOT IN A 1 2)", {N}, 0},
        {"(IN A)", {"1"}, 0},
        {"(NOT IN A)", {"1"}, 0},
        {"(IN A 3 1 2)", {"2"}, 2},
        {"(IN S 'x' 'ab')", {N, N, "ab"}, 2},
        {"(IS NULL A)", {N}, 2},
        {"(IS NULL A)", {"0"}, 1},
        {"(IS NOT NULL A)", {N}, 1},
        {"(IS NOT NULL A)", {"0"}, 2},
        {"(IS NULL NULL)", {}, 2},
        {"(IS NOT NULL NULL)", {}, 1},
        {"(= NULL NULL)", {}, 0},
        {"(= D '2006-03-10')", {N, N, N, N, N, N, "2006-03-10"}, 2},
        {"(< D '2006-03-10')", {N, N, N, N, N, N, "2006-03-09"}, 2},
        {"(= D DATE '2006-03-10')", {N, N, N, N, N, N, "2006-03-11"}, 1},
    });
}

TEST_F(PredicateTest, LikeMatchesBytesOfTheWholeTexts) {
    const std::string twoByte = "\xC3\xA9";  // one character of two bytes
    check({
        {"(LIKE S 'ab%')", {N, N, "abc"}, 2},
        {"(LIKE S 'ab%')", {N, N, "a"}, 1},
        {"(LIKE S 'AB%')", {N, N, "abc"}, 1},
        {"(LIKE S '%')", {N, N, ""}, 2},
        {"(LIKE S '')", {N, N, ""}, 2},
        {"(LIKE S '')", {N, N, "a"}, 1},
        {"(LIKE S '%%b')", {N, N, "aab"}, 2},
        // Patterns split into several pieces: the first and last anchored,
        // the middle ones searched for in order without overlapping.
        {"(LIKE S 'a%c%e')", {N, N, "abcde"}, 2},
        {"(LIKE S 'a%c%e')", {N, N, "aec"}, 1},
        {"(LIKE S '%bc%d%')", {N, N, "xbcyd"}, 2},
        {"(LIKE S '%bc%d%')", {N, N, "xdbc"}, 1},
        {"(LIKE S '%b%b%')", {N, N, "ab"}, 1},
        {"(LIKE S 'ab%ba')", {N, N, "aba"}, 1},
        {"(LIKE S 'ab%ba')", {N, N, "abba"}, 2},
        {"(LIKE S 'a_c')", {N, N, "abc"}, 2},
        {"(LIKE S '_')", {N, N, twoByte}, 2},
        {"(LIKE S '__')", {N, N, twoByte}, 1},
        {"(LIKE S 'x_y')", {N, N, "x" + twoByte + "y"}, 2},
        {"(LIKE S 'a\\_b' '\\')", {N, N, "a_b"}, 2},
        {"(LIKE S 'a\\_b' '\\')", {N, N, "axb"}, 1},
        {"(LIKE S 'a\\%b' '\\')", {N, N, "a%b"}, 2},
        {"(LIKE S 'a\\%b' '\\')", {N, N, "a%xb"}, 1},
        {"(LIKE S 'ab\\' '\\')", {N, N, "ab\\"}, 1},  // a trailing escape matches nothing
        {"(LIKE S 'ab\\' '\\')", {N, N, "ab"}, 1},
        {"(LIKE S 'ax%' 'x ')", {N, N, "a%"}, 2},  // 'x ' is the escape x
        {"(LIKE S 'ax%' 'x ')", {N, N, "ab"}, 1},
        {"(LIKE F 'ab')", {N, N, N, N, "ab"}, 1},  // CHAR(6) holds "ab    "
        {"(LIKE F 'ab%')", {N, N, N, N, "ab"}, 2},
        {"(LIKE F 'ab____')", {N, N, N, N, "ab"}, 2},
        {"(LIKE F 'ab    ')", {N, N, N, N, "ab"}, 2},
        {"(NOT LIKE S 'a%')", {N, N, "abc"}, 1},
        {"(NOT LIKE S 'a%')", {N, N, "b"}, 2},
        {"(LIKE S 'a%')", {}, 0},
        {"(NOT LIKE S 'a%')", {}, 0},
        {"(LIKE S P)", {N, N, "abc", N}, 0},
        {"(LIKE S 'a%' E)", {N, N, "abc", N, N, N}, 0},
    });
}

// Constant patterns of bytes and '%' runs are matched piece by piece; every
// pattern and subject of the table gets the truth of the general matcher.
TEST_F(PredicateTest, ConstantPatternsMatchAsTheGeneralMatcher) {
    const char* const patterns[] = {"",    "%",    "%%",     "a",     "abc",   "a%",
                                    "%a",  "%a%",  "a%c",    "a%b%c", "ab%ab", "%ab%ab%",
                                    "%.c", "f%.c", "%%x%%y", "x%%",   "a%%a",  "%b%",
                                    "a_c", "%a_",  "ab%b",   "%b",    "b%",    "a%a%a"};
    const char* const subjects[] = {"",      "a",   "ab",  "abc", "abab",     "ababab",
                                    "aXbXc", "ac",  "aa",  "aaa", "aaaa",     "f.c",
                                    "fx.c",  ".c",  "c",   "xy",  "yx",       "xxyy",
                                    "x",     "bab", "abb", "ab ", "\xC3\xA9", "a\xC3\xA9"};
    for (const char* pattern : patterns) {
        const std::string p = pattern;
        ASSERT_EQ(condition("WHERE (LIKE S '" + p + "')"), 0) << pattern;
        for (const char* subject : subjects) {
            const std::string s = subject;
            const int want = ucLikeMatch(s.data(), static_cast<int>(s.size()), p.data(),
                                         static_cast<int>(p.size()), '%', '_', nullptr);
            EXPECT_EQ(truth({N, N, s}), want ? 2 : 1) << pattern << " " << subject;
        }
    }
}

TEST_F(PredicateTest, AnEscapeOfMoreThanOneCharacterFailsAtTheRowNotAtPrepare) {
    struct Case {
        const char* condition;
        testRow row;
        int32_t escapeToken;  // of the escape operand
        const char* text;
    };
    const Case cases[] = {
        {"WHERE (LIKE S 'a%' 'ab')", {N, N, "abc"}, 5, "ab"},
        {"WHERE (LIKE S 'a%' E)", {N, N, "abc", N, N, "ab"}, 5, "E"},
        {"WHERE (LIKE S 'a%' E)", {N, N, "abc", N, N, ""}, 5, "E"},
        {"WHERE (LIKE S 'a%' E)", {N, N, "abc", N, N, "\xC3\xA9"}, 5, "E"},  // two bytes
        {"WHERE (LIKE S 'a%' X'C3A9')", {N, N, "abc"}, 5, "C3A9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        ASSERT_EQ(condition(c.condition), 0);
        EXPECT_EQ(truth(c.row), -1);
        EXPECT_EQ(area.code(), sqlCodeNotOneCharacter);
        EXPECT_EQ(area.errorOffset(), offsetOf(c.escapeToken));
        EXPECT_STREQ(area.token(1), c.text);
    }
    // A constant LIKE is decided at prepare, its escape checked there.
    EXPECT_EQ(condition("WHERE (LIKE 'a' 'a' 'ab')"), -1);
    EXPECT_EQ(area.code(), sqlCodeNotOneCharacter);
}

TEST_F(PredicateTest, BooleanOperatorsFollowTheThreeValuedTables) {
    // Operand truths from (= A 1) and (= B 1): 1 gives true, 2 false, NULL
    // unknown. Rows and columns: unknown, false, true.
    const testCell operand[] = {N, "2", "1"};
    const int32_t andTable[3][3] = {{0, 1, 0}, {1, 1, 1}, {0, 1, 2}};
    const int32_t orTable[3][3] = {{0, 0, 2}, {0, 1, 2}, {2, 2, 2}};
    const int32_t notTable[3] = {0, 2, 1};
    ASSERT_EQ(condition("WHERE (AND (= A 1) (= B 1))"), 0);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(truth({operand[a], operand[b]}), andTable[a][b]) << a << " AND " << b;
    ASSERT_EQ(condition("WHERE (OR (= A 1) (= B 1))"), 0);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(truth({operand[a], operand[b]}), orTable[a][b]) << a << " OR " << b;
    ASSERT_EQ(condition("WHERE (NOT (= A 1))"), 0);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(truth({operand[a]}), notTable[a]) << "NOT " << a;
    ASSERT_EQ(condition("WHERE (NOT (= NULL 1))"), 0);
    EXPECT_EQ(truth({}), 0);
}

struct OrderCase {
    const char* condition;
    int32_t level;  // -1: a search condition
    std::vector<int32_t> evaluated;
    int32_t truth;
};

// A row of operands of one cost, the last one deciding: "(HEAD (PROBE 1
// OTHER 1) ... (PROBE n LAST 1))", and its probes in written order. Rows
// longer than 16 are where a sort that is not stable reorders ties.
std::string sameCostRow(const char* head, int n, const char* other, const char* last) {
    std::string row = std::string("(") + head;
    for (int i = 1; i <= n; i++)
        row += " (PROBE " + std::to_string(i) + " " + (i < n ? other : last) + " 1)";
    return row + ")";
}
std::vector<int32_t> writtenOrder(int n) {
    std::vector<int32_t> order;
    for (int i = 1; i <= n; i++) order.push_back(i);
    return order;
}

TEST_F(PredicateTest, OperandsRunInWrittenOrderAtLevelZeroAndByCostWhenOptimised) {
    const std::string inTies = sameCostRow("IN G", 20, "FALSE", "TRUE");
    const std::string andTies = sameCostRow("AND", 17, "TRUE", "FALSE");
    const std::string orTies = sameCostRow("OR", 24, "FALSE", "TRUE");
    const OrderCase cases[] = {
        // Level 0: as written, stopping at the first deciding operand; the
        // failing probe after it never runs.
        {"(AND (PROBE 1 TRUE) (PROBE 2 FALSE) (PROBE 3 FAIL))", -1, {1, 2}, 1},
        {"(OR (PROBE 1 FALSE) (PROBE 2 NULL) (PROBE 3 TRUE) (PROBE 4 FAIL))", -1, {1, 2, 3}, 2},
        {"(AND (PROBE 1 NULL) (PROBE 2 TRUE))", -1, {1, 2}, 0},
        {"(AND (PROBE 1 TRUE 9) (AND (PROBE 2 TRUE 1) (PROBE 3 TRUE 1)) (PROBE 4 TRUE 1))",
         -1,
         {1, 2, 3, 4},
         2},
        {"(AND (AND (PROBE 1 TRUE 5) (PROBE 2 FALSE)) (AND (PROBE 3 FAIL) (PROBE 4 TRUE)))",
         -1,
         {1, 2},
         1},
        {"(OR (PROBE 1 FALSE) (AND (PROBE 2 TRUE) (PROBE 3 FALSE)) (PROBE 4 TRUE))",
         -1,
         {1, 2, 3, 4},
         2},
        // Level 2: by cost, ties as written.
        {"(AND (PROBE 1 TRUE 9) (PROBE 2 TRUE 3) (PROBE 3 TRUE 3))", 2, {2, 3, 1}, 2},
        {"(OR (PROBE 1 TRUE 9) (PROBE 2 FALSE 3) (PROBE 3 TRUE 3))", 2, {2, 3}, 2},
        {"(AND (PROBE 1 TRUE 9) (PROBE 2 TRUE 3))", 1, {2, 1}, 2},
        {"(AND (PROBE 1 TRUE 5) (PROBE 2 TRUE 1) (PROBE 3 TRUE 5) (PROBE 4 TRUE 3) "
         "(PROBE 5 TRUE 1) (PROBE 6 TRUE 3) (PROBE 7 TRUE 0) (PROBE 8 TRUE 5))",
         2,
         {7, 2, 5, 4, 6, 1, 3, 8},
         2},
        {"(AND (PROBE 1 TRUE 9) (PROBE 2 TRUE 3))", 0, {1, 2}, 2},
        // IN items by cost whatever the level; the walk stops at a match.
        {"(IN G (PROBE 1 FALSE 5) (PROBE 2 TRUE 1) (PROBE 3 FALSE 1))", -1, {2}, 2},
        {"(IN G (PROBE 1 TRUE 5) (PROBE 2 FALSE 1) (PROBE 3 FALSE 1))", -1, {2, 3, 1}, 2},
        {"(IN G (PROBE 1 FALSE 4) (PROBE 2 FALSE 2) (PROBE 3 FALSE 4) (PROBE 4 FALSE 2) "
         "(PROBE 5 TRUE 3))",
         -1,
         {2, 4, 5},
         2},
        // Ties of more than 16 operands keep their written order too.
        {inTies.c_str(), -1, writtenOrder(20), 2},
        {andTies.c_str(), 2, writtenOrder(17), 1},
        {orTies.c_str(), 2, writtenOrder(24), 2},
        // BETWEEN evaluates the upper bound also after a NULL lower one.
        {"(BETWEEN G (PROBE 1 NULL) (PROBE 2 TRUE))", -1, {1, 2}, 0},
        // COALESCE stops at the first value that is not NULL.
        {"(IS NULL (COALESCE G (PROBE 1 TRUE)))", -1, {}, 1},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.condition);
        const std::string text = std::string("WHERE ") + c.condition;
        if (c.level < 0)
            ASSERT_EQ(condition(text), 0) << area.code();
        else
            ASSERT_EQ(select(text + " A", "ROW1", c.level), 0) << area.code();
        probeLog.clear();
        EXPECT_EQ(truth({"1", N, N, N, N, N, N, N, "TRUE"}), c.truth);
        EXPECT_EQ(probeLog, c.evaluated);
    }
}

TEST_F(PredicateTest, NestedOperatorsOfOneKindBecomeOneFlatNode) {
    ASSERT_EQ(condition("WHERE (AND (AND (PROBE 1 TRUE) (PROBE 2 TRUE)) (AND (PROBE 3 TRUE) "
                        "(OR (PROBE 4 TRUE) (PROBE 5 TRUE))))"),
              0);
    auto* node = root()->where()->asAndOr();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->operandCount(), 4);
    EXPECT_NE(node->operand(3)->asAndOr(), nullptr);  // the OR stays one operand
    EXPECT_EQ(node->operand(3)->asAndOr()->operandCount(), 2);
}

TEST_F(PredicateTest, AHundredThousandTermOrChainPreparesAndRunsInWrittenOrder) {
    const int n = 100000;
    std::string text = "WHERE (OR";
    for (int i = 0; i < n; ++i)
        text += " (PROBE " + std::to_string(i) + (i + 1 < n ? " FALSE)" : " TRUE)");
    text += ")";
    ASSERT_EQ(condition(text), 0) << area.code();
    auto* node = root()->where()->asAndOr();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->operandCount(), n);
    probeLog.clear();
    EXPECT_EQ(truth({}), 2);
    ASSERT_EQ(probeLog.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(probeLog[static_cast<size_t>(i)], i);
}

TEST_F(PredicateTest, AConditionPreparedOnceIsRightForEveryRefilledRow) {
    ASSERT_EQ(condition("WHERE (AND (> A 10) (OR (LIKE S '%.tmp') (IN B 1 2 3)))"), 0);
    const TruthCase rows[] = {
        {"", {"11", "0", "x.tmp"}, 2}, {"", {"11", "2", "x.c"}, 2}, {"", {"9", "2", "x.tmp"}, 1},
        {"", {"11", "5", "x.c"}, 1},   {"", {N, "2", "a.tmp"}, 0},  {"", {"12", N, "x.c"}, 0},
    };
    for (int round = 0; round < 3; ++round) {
        for (const TruthCase& r : rows) EXPECT_EQ(truth(r.row), r.truth);
    }
    EXPECT_EQ(db.calls().rewinds, 18);
}

}  // namespace
