// Statement and condition texts parsed by the grammar and built by the
// engine's builder, run end to end over the test database: select lists
// with stars and aliases, WHERE and WHEN conditions over literals of every
// type, long OR chains and IN lists, and queries over several operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

// Lists of constants long enough to be looked up rather than tested item by
// item give the same truths: NULL items never match (and leave FALSE, not
// UNKNOWN, when nothing does), integers of every width, CHAR compared
// blank-padded and two VARCHARs compared exactly, and types that are still
// tested one by one.
TEST_F(GrammarEngine, InListsOfConstantsAnswerAsItemByItem) {
    struct Row {
        const char* text;
        testRow row;
        int32_t truth;
    } rows[] = {
        {"WHERE A IN (4, 1, 3, 2)", {"3"}, sqlTruthTrue},
        {"WHERE A IN (4, 1, 3, 2)", {"9"}, sqlTruthFalse},
        {"WHERE A IN (4, 1, 3, 2)", {N}, sqlTruthUnknown},
        {"WHERE A NOT IN (4, 1, 3, 2)", {"9"}, sqlTruthTrue},
        {"WHERE A NOT IN (4, 1, 3, 2)", {"4"}, sqlTruthFalse},
        {"WHERE A IN (1, CAST(NULL AS INTEGER), 3, 5)", {"2"}, sqlTruthFalse},
        {"WHERE A IN (1, CAST(NULL AS INTEGER), 3, 5)", {"5"}, sqlTruthTrue},
        {"WHERE A NOT IN (1, CAST(NULL AS INTEGER), 3, 5)", {"2"}, sqlTruthTrue},
        {"WHERE A NOT IN (1, 3, 5, CAST(NULL AS INTEGER))", {N}, sqlTruthUnknown},
        {"WHERE A IN (1, 2, 5000000000, -7)", {"-7"}, sqlTruthTrue},
        {"WHERE A IN (1, 2, 5000000000, -7)", {"705032704"}, sqlTruthFalse},
        {"WHERE A + 5000000000 IN (1, 5000000002, 3, 4)", {"2"}, sqlTruthTrue},
        {"WHERE A IN (1.5, 2, 3, 4)", {"2"}, sqlTruthTrue},
        {"WHERE A IN (1.5, 2, 3, 4)", {"1"}, sqlTruthFalse},
        {"WHERE X IN (1, 2, 3, 12345678901234567890)",
         {N, N, N, N, N, N, N, "12345678901234567890"},
         sqlTruthTrue},
        {"WHERE S IN ('ab ', 'c', 'd', 'e')", {N, N, "ab"}, sqlTruthTrue},
        {"WHERE S IN ('ab ', 'c', 'd', 'e')", {N, N, "ab   "}, sqlTruthTrue},
        {"WHERE S IN ('ab ', 'c', 'd', 'e')", {N, N, "ab\t"}, sqlTruthFalse},
        {"WHERE S IN ('ab ', 'c', 'd', 'e')", {N, N, ""}, sqlTruthFalse},
        {"WHERE S IN ('', 'c', 'd', 'e')", {N, N, "  "}, sqlTruthTrue},
        {"WHERE S IN (CAST('ab' AS VARCHAR(5)), 'c', 'd', 'e')", {N, N, "ab "}, sqlTruthFalse},
        {"WHERE S IN (CAST('ab' AS VARCHAR(5)), 'c', 'd', 'e')", {N, N, "ab"}, sqlTruthTrue},
        {"WHERE S IN (CAST('ab' AS VARCHAR(5)), 'c', 'd', 'e')", {N, N, "c  "}, sqlTruthTrue},
        {"WHERE F IN (CAST('abc' AS VARCHAR(5)), 'x', 'y', 'z')",
         {N, N, N, N, "abc"},
         sqlTruthTrue},
        {"WHERE F IN ('abc', 'x', 'y', 'z')", {N, N, N, N, "ab"}, sqlTruthFalse},
        {"WHERE E IN (X'6162', 'x', 'y', 'z')", {N, N, N, N, N, "ab"}, sqlTruthTrue},
        {"WHERE D IN (DATE '2024-02-29', '2024-03-01', '2024-03-02', '2024-03-03')",
         {N, N, N, N, N, N, "2024-03-01"},
         sqlTruthTrue},
        {"WHERE S IN (P, 'c', 'd', 'e')", {N, N, "x", "x"}, sqlTruthTrue},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(parsedCondition(r.text), 0)
            << r.text << ": " << area.code() << " " << area.token1();
        EXPECT_EQ(truth(r.row), r.truth)
            << r.text << " " << r.row[r.row.size() - 1].value_or("NULL");
    }
}

// A condition prepared once and opened again with another instant sees the
// new instant, whether the special register stands alone, under a calendar
// function or inside arithmetic, and a condition without one gives the
// same answer as before.
TEST_F(GrammarEngine, EachRunSeesItsOwnInstant) {
    struct Row {
        const char* text;
        int32_t truthOn29th;  // instant 2024-02-29
        int32_t truthOn31st;  // instant 2024-03-31
    } rows[] = {
        {"WHERE D = CURRENT_DATE", sqlTruthTrue, sqlTruthFalse},
        {"WHERE DAYS(CURRENT_TIMESTAMP) - DAYS(D) > 30", sqlTruthFalse, sqlTruthTrue},
        {"WHERE A = 1 AND (DAYS(CURRENT_DATE) - DAYS(D) < 2 OR S LIKE 'x%')", sqlTruthTrue,
         sqlTruthFalse},
        {"WHERE A = 1 AND D < DATE '2024-03-01'", sqlTruthTrue, sqlTruthTrue},
        // A time of day made a timestamp lies on the evaluation date.
        {"WHERE DATE(TIMESTAMP(TIME('00:00'))) = D", sqlTruthTrue, sqlTruthFalse},
        {"WHERE CAST(TIME('10:30') AS TIMESTAMP) = TIMESTAMP(D, '10:30')", sqlTruthTrue,
         sqlTruthFalse},
        {"WHERE TIMESTAMP(CAST('23:59' AS TIME)) < TIMESTAMP('2024-03-01 00:00')", sqlTruthTrue,
         sqlTruthFalse},
        {"WHERE DAYS(TIMESTAMP(TIME('12:00'))) - DAYS(D) = 0", sqlTruthTrue, sqlTruthFalse},
        {"WHERE TIMESTAMP(TIME('12:00')) = CURRENT_TIMESTAMP AND A = 1", sqlTruthTrue,
         sqlTruthTrue},
    };
    const testRow row = {"1", N, "abc", N, N, N, "2024-02-29"};
    for (const Row& r : rows) {
        ASSERT_EQ(parsedCondition(r.text), 0) << r.text << ": " << area.code();
        db.setOneRow("KOLM", "ROW1", row);
        for (int round = 0; round < 2; ++round) {
            for (const fcDate& day : {fcDate(2024, 2, 29), fcDate(2024, 3, 31)}) {
                ASSERT_EQ(q->open(day, fcTime(12, 0, 0, 0), 0, ""), 0) << r.text;
                const int32_t rc = q->fetch();
                const int32_t want = day == fcDate(2024, 2, 29) ? r.truthOn29th : r.truthOn31st;
                EXPECT_EQ(rc == 0 ? sqlTruthTrue : sqlTruthFalse, want) << r.text;
            }
        }
    }
}

// Over a table keyed on a TIMESTAMP, a time of day made a timestamp gives no
// key bound (its date is known only at the opening), while a timestamp
// literal does; the rows follow each opening's date.
TEST_F(GrammarEngine, ATimeOfDayTimestampGivesNoKeyBound) {
    testTableDef stamps;
    stamps.name = "STAMPS";
    stamps.columns = {{"TS", sqlTypeTimestamp}};
    stamps.index = {{0, 0}};
    stamps.rows = {{"2024-02-28 12:00:00"},
                   {"2024-02-29 09:00:00"},
                   {"2024-02-29 12:00:00"},
                   {"2024-03-31 12:00:00"}};
    ASSERT_TRUE(db.addTable("KOLM", stamps));
    ASSERT_EQ(statement("SELECT TS FROM STAMPS WHERE TS >= TIMESTAMP('2024-02-29 10:00')"), 0)
        << area.code();
    EXPECT_TRUE(scan()->boundsPresent());
    ASSERT_EQ(statement("SELECT TS FROM STAMPS WHERE TS >= TIMESTAMP(TIME('10:00'))"), 0)
        << area.code();
    EXPECT_FALSE(scan()->boundsPresent());
    struct Run {
        fcDate day;
        std::vector<std::string> rows;
    } runs[] = {
        {fcDate(2024, 2, 29), {"2024-02-29 12:00:00.000000", "2024-03-31 12:00:00.000000"}},
        {fcDate(2024, 3, 31), {"2024-03-31 12:00:00.000000"}},
        {fcDate(2024, 2, 28),
         {"2024-02-28 12:00:00.000000", "2024-02-29 09:00:00.000000", "2024-02-29 12:00:00.000000",
          "2024-03-31 12:00:00.000000"}},
    };
    for (const Run& r : runs) {
        ASSERT_EQ(q->open(r.day, fcTime(23, 0, 0, 0), 0, ""), 0);
        std::vector<std::string> got;
        while (q->fetch() == 0) got.push_back(valueText(q->columnValue(0)));
        EXPECT_EQ(area.code(), sqlCodeNoData);
        EXPECT_EQ(got, r.rows) << r.day.day();
        q->close();
    }
}

// Joins, ordering, aggregates, duplicate removal, grouping and subqueries
// run end to end; a statement that needs a temporary table (which the test
// database refuses, as the policy database does) fails at prepare with
// -412 at the clause that asks for it.
TEST_F(GrammarEngine, QueriesOfSeveralOperatorsRunEndToEnd) {
    struct Row {
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {"SELECT a FROM pairs ORDER BY a", {"1", "4", "5", "5", "6", "NULL"}},
        {"SELECT COUNT(*), SUM(b), MIN(b), MAX(a) FROM pairs", {"6,14,0,6"}},
        {"SELECT a FROM pairs GROUP BY a", {"1", "4", "5", "6", "NULL"}},
        {"SELECT a, COUNT(*), SUM(b) FROM pairs GROUP BY a HAVING COUNT(*) > 1", {"5,2,6"}},
        {"SELECT a FROM pairs p WHERE EXISTS (SELECT * FROM names WHERE p.a = 1)", {"1"}},
        {"SELECT a FROM pairs WHERE NOT EXISTS (SELECT * FROM names WHERE a = 5) AND b = 0",
         {"6", "NULL"}},
        {"SELECT a, (SELECT COUNT(*) FROM pairs q WHERE q.a = p.a) FROM pairs p WHERE b > 3",
         {"4,1", "5,2"}},
        {"SELECT p.a FROM pairs p, pairs q WHERE p.a = q.b", {"1", "4"}},
        // Over 1, 4, 5 and 5 days: the mean 3.75 in days, and the deviation
        // of the day counts.
        {"SELECT AVG(a * INTERVAL '1' DAY), STDDEV(a * INTERVAL '1' DAY) FROM pairs WHERE a < 6",
         {"3,+1.63935963107550E+000"}},
    };
    for (const Row& r : cases) {
        ASSERT_EQ(statement(r.text), 0) << r.text << ": " << area.code() << " " << area.token1();
        EXPECT_EQ(rows(), r.rows) << r.text;
    }
    ASSERT_EQ(statement("SELECT a FROM pairs, names"), 0);
    EXPECT_EQ(rows().size(), 36u);
}

TEST_F(GrammarEngine, GroupingErrorsAtPrepare) {
    struct Row {
        const char* text;
        int32_t code;
        const char* token;
    } cases[] = {
        {"SELECT a FROM pairs GROUP BY a, a", sqlCodeDuplicateColumn, "A"},
        {"SELECT a FROM pairs p WHERE EXISTS (SELECT COUNT(*) FROM names GROUP BY p.a)",
         sqlCodeOuterColumn, "P.A"},
        {"SELECT a FROM pairs GROUP BY a HAVING SUM(b)", sqlCodeBooleanExpected, "SUM"},
        {"SELECT SUM(SUM(b)) FROM pairs", sqlCodeNestedAggregate, "SUM"},
        {"SELECT SUM((SELECT a FROM pairs)) FROM pairs", sqlCodeSubqueryInAggregate, "("},
        {"SELECT (SELECT a, b FROM pairs) FROM pairs", sqlCodeSubqueryColumns, "SELECT"},
        {"SELECT a FROM pairs ORDER BY c", sqlCodeBadOrderBy, "C"},
        {"SELECT a FROM pairs ORDER BY 2", sqlCodeUnknownColumn, "2"},
        {"SELECT VARIANCE(a * INTERVAL '1-2' YEAR TO MONTH) FROM pairs", sqlCodeSingleFieldInterval,
         "*"},
    };
    for (const Row& r : cases) {
        EXPECT_EQ(statement(r.text), -1) << r.text;
        EXPECT_EQ(area.code(), r.code) << r.text;
        EXPECT_STREQ(area.token1(), r.token) << r.text;
    }
    ASSERT_EQ(statement("SELECT k FROM desck GROUP BY k"), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"9", "5", "1"}));
}

TEST_F(GrammarEngine, StatementsNeedingATemporaryTableFailAtPrepare) {
    struct Row {
        const char* text;
        const char* token;
    } rows[] = {
        {"SELECT a FROM pairs ORDER BY a DESC", "ORDER"},
        {"SELECT DISTINCT a FROM pairs", "SELECT"},
        {"SELECT b FROM pairs GROUP BY b", "SELECT"},
        {"SELECT COUNT(DISTINCT b) FROM pairs", "COUNT"},
        {"WHERE a IN (SELECT a FROM pairs)", "IN"},
        // Groups over a descending index come out descending.
        {"SELECT k FROM desck GROUP BY k ORDER BY k", "ORDER"},
    };
    for (const Row& r : rows) {
        const std::string text = r.text;
        const int32_t rc = text[0] == 'W' ? parsedCondition(text) : statement(text);
        EXPECT_EQ(rc, -1) << r.text;
        EXPECT_EQ(area.code(), sqlCodeNoTempTables) << r.text;
        EXPECT_STREQ(area.token1(), r.token) << r.text;
        EXPECT_EQ(q->rootIterator(), nullptr) << r.text;
    }
}

// A VARCHAR index key under constants of either character type. A CHAR
// constant compares blank-padded, so 'ab' || X'01' || 'x' is below 'ab',
// while the key's own order puts it after 'ab': such a comparison must not
// bound the scan. Every condition gives the rows it gives unoptimised.
TEST_F(GrammarEngine, KeyBoundsKeepTheRowsTheConditionChooses) {
    const std::string low = std::string("ab\x01") + "x";
    addTable("VKEYS", {{"NAME", sqlTypeVarchar, 20}}, {{"aa"}, {"ab"}, {low}, {"abz"}}, {{0, 0}});
    struct Case {
        const char* where;
        std::vector<std::string> rows;  // in byte order
        bool bounded;                   // the optimised scan has bounds
    };
    const Case cases[] = {
        {"name = 'ab'", {"ab"}, false},
        {"name <> 'ab'", {"aa", low, "abz"}, false},
        {"name < 'ab'", {"aa", low}, false},
        {"name <= 'ab'", {"aa", "ab", low}, false},
        {"name > 'ab'", {"abz"}, false},
        {"name >= 'ab'", {"ab", "abz"}, false},
        {"'ab' > name", {"aa", low}, false},
        {"'ab' <= name", {"ab", "abz"}, false},
        {"name BETWEEN 'ab' AND 'abz'", {"ab", "abz"}, false},
        {"name BETWEEN 'aa' AND 'ab'", {"aa", "ab", low}, false},
        {"name NOT BETWEEN 'aa' AND 'ab'", {"abz"}, false},
        {"name LIKE 'ab%' AND name >= 'ab'", {"ab", "abz"}, true},
        {"name LIKE 'ab%' AND name < 'ab'", {low}, true},
        {"name >= 'ab' AND name LIKE 'ab%'", {"ab", "abz"}, true},
        // VARCHAR against VARCHAR compares the bytes, as the key is ordered.
        {"name < CAST('ab' AS VARCHAR(5))", {"aa"}, true},
        {"name > CAST('ab' AS VARCHAR(5))", {low, "abz"}, true},
        {"name BETWEEN CAST('ab' AS VARCHAR(5)) AND CAST('abz' AS VARCHAR(5))",
         {"ab", low, "abz"},
         true},
        {"name LIKE 'ab%' AND name >= CAST('ab' AS VARCHAR(5))", {"ab", low, "abz"}, true},
        {"name LIKE 'ab%' AND name > CAST('ab' AS VARCHAR(5))", {low, "abz"}, true},
    };
    for (const Case& c : cases) {
        for (const char* suffix : {"", " NOOPT"}) {
            const std::string text =
                std::string("SELECT name FROM vkeys WHERE ") + c.where + suffix;
            SCOPED_TRACE(text);
            ASSERT_EQ(statement(text), 0) << area.code() << " " << area.token1();
            if (*suffix == '\0') {
                EXPECT_EQ(scan()->boundsPresent() != 0, c.bounded);
            }
            std::vector<std::string> got = rows();
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.rows);
        }
    }
}

// DISTINCT under an ORDER BY of fewer columns: duplicates go on every
// selected column and the rows come in ORDER BY order (ties by the other
// columns, ascending), the same with and without optimisation.
TEST_F(GrammarEngine, DistinctOrderedByFewerColumnsKeepsEveryDistinctRow) {
    db.enableTempTables(true);
    addTable("L", {{"A", sqlTypeInteger}, {"B", sqlTypeInteger}, {"C", sqlTypeInteger}},
             {{"3", "7", "1"},
              {"1", "7", "1"},
              {"2", "7", "2"},
              {"3", "7", "1"},
              {"1", "8", "2"},
              {"1", "7", "1"}});
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"SELECT DISTINCT a, b FROM l ORDER BY b", {"1,7", "2,7", "3,7", "1,8"}},
        {"SELECT DISTINCT a, b FROM l ORDER BY b DESC", {"1,8", "1,7", "2,7", "3,7"}},
        {"SELECT DISTINCT a, b FROM l ORDER BY a DESC", {"3,7", "2,7", "1,7", "1,8"}},
        {"SELECT DISTINCT b, a FROM l ORDER BY 2", {"7,1", "8,1", "7,2", "7,3"}},
        {"SELECT DISTINCT a, b, c FROM l ORDER BY c DESC, b", {"2,7,2", "1,8,2", "1,7,1", "3,7,1"}},
        {"SELECT DISTINCT b FROM l ORDER BY b DESC", {"8", "7"}},
        {"SELECT DISTINCT a, b FROM l ORDER BY b, a", {"1,7", "2,7", "3,7", "1,8"}},
    };
    for (const Case& c : cases) {
        for (const char* suffix : {"", " NOOPT"}) {
            const std::string text = std::string(c.text) + suffix;
            SCOPED_TRACE(text);
            ASSERT_EQ(statement(text), 0) << area.code() << " " << area.token1();
            EXPECT_EQ(rows(), c.rows);
        }
    }
}

// Aggregates of a constant follow the rows of their group: NULL over no
// rows, the constant over some. Inside another aggregate the constant stays
// a constant for every row.
TEST_F(GrammarEngine, AggregatesOfAConstantOverEmptyAndFilledGroups) {
    addTable("NOROWS", {{"A", sqlTypeInteger}}, {});
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"SELECT MAX(5), MIN(5), AVG(5), VARIANCE(5), STDDEV(5), COUNT(5), SUM(5) FROM norows",
         {"NULL,NULL,NULL,NULL,NULL,0,NULL"}},
        {"SELECT MAX(5), MIN('x'), AVG(5), COUNT(5), SUM(5) FROM pairs", {"5,x,5,6,30"}},
        {"SELECT VARIANCE(5), STDDEV(5) FROM pairs",
         {"+0.00000000000000E+000,+0.00000000000000E+000"}},
        {"SELECT MAX(5) + 1, COALESCE(MIN(5), -1) FROM norows", {"NULL,-1"}},
        {"SELECT AVG(DISTINCT 5), MAX(DISTINCT 5), VARIANCE(DISTINCT 5) FROM pairs",
         {"5,5,+0.00000000000000E+000"}},
        {"SELECT SUM(MAX(5)), SUM(AVG(2)) FROM norows", {"NULL,NULL"}},
        {"SELECT SUM(MAX(5)), SUM(AVG(2)) FROM pairs", {"30,12"}},
        {"SELECT COUNT(*) FROM norows HAVING MAX(5) = 5", {}},
        {"SELECT COUNT(*) FROM pairs HAVING MAX(5) = 5", {"6"}},
        {"SELECT a, MAX(5) FROM pairs WHERE a > 4 GROUP BY a", {"5,5", "6,5"}},
        {"SELECT MAX(CAST(NULL AS INTEGER)), AVG(CAST(NULL AS INTEGER)) FROM pairs", {"NULL,NULL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(statement(c.text), 0) << area.code() << " " << area.token1();
        EXPECT_EQ(rows(), c.rows);
    }
}

// Operands ordered by cost in n log n: an OR chain and an IN list of 40,000
// terms alternating cheap and dear operands prepare well within the
// time-out (neighbour exchanges took about 40 s per text here) and still
// answer as written.
TEST_F(GrammarEngine, LongMixedChainsAndListsPrepareInNLogN) {
    const int n = 40000;
    std::string chain = "WHERE A = 0";
    std::string list = "WHERE A IN (0";
    for (int i = 1; i < n; ++i) {
        const std::string v = std::to_string(i);
        chain += i % 2 ? " OR A + 0 = " + v : " OR A = " + v;
        list += i % 2 ? ", B + " + v : ", " + v;
    }
    list += ")";
    for (const std::string* text : {&chain, &list}) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(statement("SELECT a FROM row1 " + *text), 0) << area.code();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(20));
        EXPECT_EQ(truth({std::to_string(n - 1), "0"}), sqlTruthTrue);
        EXPECT_EQ(truth({"-1", N}), sqlTruthFalse);
    }
}

}  // namespace
