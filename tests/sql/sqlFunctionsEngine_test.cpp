// Function expressions parsed by the grammar, built by the engine's builder
// and run end to end over the one-row table of the test database with the
// policy limits (CHAR 250, VARCHAR 1500): each row is an expression text
// with its result type and text, or its SQL code at its offset with the
// first message token.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodeFixture.h"
#include "sql/sqlParseActions.h"

namespace {

class FunctionsEngine : public NodeTest {
  protected:
    FunctionsEngine() {
        sqlStatementParseStep = sqlParse;
        db.setLimits(250, 1500, 64);
    }
    int32_t select(const std::string& expression) {
        text_ = "SELECT " + expression + " FROM row1";
        return q->prepare("KOLM", text_.data(), static_cast<int32_t>(text_.size()), 0);
    }
    std::string text_;
};

// The row: A 7, B NULL, S 'Hello', P '2006-03-10', F 'ab', E 'x', D
// 2004-01-15, X 12345, G TRUE.
const testRow kRow = {"7", N, "Hello", "2006-03-10", "ab", "x", "2004-01-15", "12345", "1"};

TEST_F(FunctionsEngine, Expressions) {
    struct Row {
        const char* expression;
        const char* type;  // or, with a code, the first message token
        const char* text;
        int32_t code = 0;
        int32_t offset = 0;  // in the expression
    } rows[] = {
        {"A + 1", "INTEGER", "8"},
        {"A * 2 - 3 / 2", "INTEGER", "13"},
        {"A + B", "INTEGER", "NULL"},
        {"1.5 + A", "DECIMAL(12,1)", "8.5"},
        {"A / 0", "/", "", sqlCodeDivisionByZero, 2},
        {"A % 4", "INTEGER", "3"},
        {"MOD(A, 4)", "INTEGER", "3"},
        {"-A", "INTEGER", "-7"},
        {"2 ** 10", "DOUBLE_PRECISION", "+1.02400000000000E+003"},
        {"POWER(-8, 0.5)", "-8", "", sqlCodeInvalidArgument, 6},
        {"D - DATE '2004-01-01'", "INTERVAL DAY(7)", "14"},
        {"D + INTERVAL '1' MONTH", "DATE", "2004-02-15"},
        {"D + INTERVAL '1' HOUR", "HOUR", "", sqlCodeMissingField, 0},
        {"INTERVAL '2' DAY * 3", "INTERVAL DAY(15)", "6"},
        {"3 * INTERVAL '2' DAY", "INTERVAL DAY(15)", "6"},
        {"INTERVAL '2' DAY * 1.5", "1.5", "", sqlCodeIntegerExpected, 19},
        {"(D - DATE '2004-01-01') HOUR", "HOUR", "", sqlCodeMissingField, 1},
        // A qualifier after one converts the qualified value.
        {"((0 - 3) DAY) HOUR", "INTERVAL HOUR(9)", "-72"},
        {"((D - DATE '2004-01-01') DAY) HOUR", "INTERVAL HOUR(9)", "336"},
        {"((TIMESTAMP('2004-01-01', '00:00') - TIMESTAMP('2004-01-04', '05:00')) DAY) HOUR",
         "INTERVAL HOUR(9)", "-72"},
        {"((D - DATE '2004-01-01') DAY) MINUTE TO SECOND", "INTERVAL MINUTE(9) TO SECOND(0)",
         "20160:00"},
        // A number whose digits a decimal cannot hold.
        {"0.00000000000000000000000000000000000000001",
         "0.00000000000000000000000000000000000000001", "", sqlCodeConversion, 0},
        {"A + 1.00000000000000000000000000000000", "1.00000000000000000000000000000000", "",
         sqlCodeConversion, 4},
        {"0.0000000000000000000000000000001", "DECIMAL(31,31)", ".0000000000000000000000000000001"},
        {"P - D", "INTERVAL DAY(7)", "785"},
        {"ABS(-A)", "INTEGER", "7"},
        {"SIGN(B)", "INTEGER", "NULL"},
        {"SQRT(-1)", "-1", "", sqlCodeInvalidArgument, 5},
        {"LOG10(1000)", "DOUBLE_PRECISION", "+3.00000000000000E+000"},
        {"LENGTH(F)", "INTEGER", "6"},
        {"LENGTH(S)", "INTEGER", "5"},
        {"LENGTH(123)", "INTEGER", "0"},
        {"POSITION('l' IN S)", "INTEGER", "3"},
        {"POSSTR(S, 'lo')", "INTEGER", "4"},
        {"S || '!' || E", "VARCHAR(25)", "Hello!x"},
        {"CONCAT(F, F)", "CHAR(12)", "ab    ab    "},
        {"UPPER(S)", "VARCHAR(20)", "HELLO"},
        {"LCASE(F)", "CHAR(6)", "ab    "},
        {"SUBSTR(S, 2, 3)", "VARCHAR(20)", "ell"},
        {"SUBSTR('abcdef', -1, 3)", "VARCHAR(6)", "a"},
        {"SUBSTR(S, 9)", "VARCHAR(20)", "NULL"},
        {"TRIM(LEADING 'H' FROM S)", "VARCHAR(20)", "ello"},
        {"RTRIM(F)", "VARCHAR(6)", "ab"},
        {"TRIM('xy' FROM S)", "xy", "", sqlCodeNotOneCharacter, 5},
        {"HEX(E)", "VARCHAR(8)", "78"},
        {"LEFT(S, 7, '*')", "VARCHAR(7)", "Hello**"},
        {"RIGHT(S, 3)", "VARCHAR(3)", "llo"},
        {"CAST(A AS CHAR(3))", "CHAR(3)", "7  "},
        {"CAST(X AS CHAR(3))", "CHAR(3)", "123"},
        {"CAST(G AS INTEGER)", "BOOLEAN", "", sqlCodeTypeMismatch, 0},
        {"CAST(S AS INTEGER)", "Hello", "", sqlCodeConversion, 5},
        {"INTEGER(2.5)", "INTEGER", "2"},
        {"DECIMAL(A, 5, 2)", "DECIMAL(5,2)", "7.00"},
        {"DECIMAL(A, B)", "B", "", sqlCodeIntegerConstantExpected, 11},
        {"CHAR(A, 20)", "CHAR(20)", "7                   "},
        {"VARCHAR(A, 32768)", "32768", "", sqlCodeConversion, 11},
        {"VARCHAR(A)", "VARCHAR(11)", "7"},
        {"TIMESTAMP('2004-01-15', '10:30')", "TIMESTAMP", "2004-01-15 10:30:00.000000"},
        {"TIMESTAMP('2004-13-01', '10:30')", "2004-13-01", "", sqlCodeConversion, 10},
        {"TIMESTAMP(S, '10:30')", "Hello", "", sqlCodeTimestampArgument1, 10},
        {"DAYS(D)", "INTEGER", "731595"},
        {"DAYNAME('2004-01-04')", "VARCHAR(12)", "Sunday"},
        {"MONTHNAME(D)", "VARCHAR(12)", "January"},
        {"WEEK(D)", "INTEGER", "3"},
        {"YEAR(D)", "INTEGER", "2004"},
        {"EXTRACT(MONTH FROM D)", "INTEGER", "1"},
        {"HOUR(D)", "HOUR", "", sqlCodeMissingField, 5},
        {"HOUR('abc')", "abc", "", sqlCodeInvalidTime, 5},
        {"FORMATDATETIME(D, 'usa')", "CHAR(10)", "01/15/2004"},
        {"FORMATDATETIME(D, 'x')", "x", "", sqlCodeInvalidArgument, 18},
        {"CURRENT_DATE", "DATE", "2024-02-29"},
        {"CURRENT_TIMESTAMP", "TIMESTAMP", "2024-02-29 13:14:15.000000"},
        {"COUNTER(5)", "INTEGER", "5"},
    };
    const int32_t prefix = 7;  // "SELECT "
    for (const Row& r : rows) {
        int32_t rc = select(r.expression);
        std::string got;
        if (rc == 0) {
            got = value(kRow);
            if (got == "error") rc = -1;
        }
        if (r.code != 0) {
            EXPECT_EQ(rc, -1) << r.expression;
            EXPECT_EQ(area.code(), r.code) << r.expression;
            EXPECT_EQ(area.errorOffset(), prefix + r.offset) << r.expression;
            EXPECT_STREQ(area.token1(), r.type) << r.expression;
            continue;
        }
        ASSERT_EQ(rc, 0) << r.expression << ": " << area.code() << " " << area.token1() << " at "
                         << area.errorOffset();
        EXPECT_EQ(typeName(), r.type) << r.expression;
        EXPECT_EQ(got, r.text) << r.expression;
    }
}

// A message of a run quotes the statement's tokens after its lexer has gone:
// names as the lexer upper-cased them, positions in the statement's text
// however far into it they lie.
TEST_F(FunctionsEngine, RunMessagesQuoteTokensOfThePreparedText) {
    struct Row {
        const char* expression;
        int32_t code;
        int32_t offset;    // of the operand in error, in the expression
        int32_t length;    // of that operand
        const char* name;  // the function's name, message token 3
    } rows[] = {
        {"hour(s)", sqlCodeInvalidTime, 5, 1, "HOUR"},
        {"1 + Minute(row1.s)", sqlCodeInvalidTime, 11, 6, "MINUTE"},
        {"2 * year(s)", sqlCodeInvalidDate, 9, 1, "YEAR"},
    };
    const int32_t prefix = 7;  // "SELECT "
    for (const int32_t pad : {0, 300, 70000}) {
        for (const Row& r : rows) {
            ASSERT_EQ(select(std::string(static_cast<size_t>(pad), ' ') + r.expression), 0)
                << r.expression << " " << area.code();
            ASSERT_EQ(q->lexer(), nullptr);
            EXPECT_EQ(value(kRow), "error") << r.expression;
            EXPECT_EQ(area.code(), r.code) << r.expression;
            EXPECT_EQ(area.errorOffset(), prefix + pad + r.offset) << r.expression << " " << pad;
            EXPECT_EQ(area.errorLength(), r.length) << r.expression;
            EXPECT_STREQ(area.token1(), "Hello") << r.expression;
            EXPECT_STREQ(area.token3(), r.name) << r.expression << " " << pad;
        }
    }
}

// COUNTER numbers the rows of a run and starts again with the next run;
// CURRENT_DATE follows the instant of each opening.
TEST_F(FunctionsEngine, PerRunState) {
    ASSERT_EQ(select("COUNTER(10 DESC), A"), 0) << area.code();
    EXPECT_EQ(value(kRow), "10");
    EXPECT_EQ(value(kRow), "10");
    const std::string pairs = "SELECT COUNTER(5), a FROM pairs";
    ASSERT_EQ(q->prepare("KOLM", pairs.data(), static_cast<int32_t>(pairs.size()), 0), 0);
    const std::vector<std::string> first = rows();
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0].substr(0, 2), "5,");
    EXPECT_EQ(first[2].substr(0, 2), "7,");
    EXPECT_EQ(rows(), first);

    ASSERT_EQ(select("CURRENT_DATE, CURRENT_TIMESTAMP"), 0);
    db.setOneRow("KOLM", "ROW1", kRow);
    ASSERT_EQ(q->open(fcDate(2030, 5, 6), fcTime(1, 2, 3, 0), 0, nullptr), 0);
    ASSERT_EQ(q->fetch(), 0);
    EXPECT_EQ(valueText(q->columnValue(0)), "2030-05-06");
    EXPECT_EQ(valueText(q->columnValue(1)), "2030-05-06 01:02:03.000000");
    q->close();
    ASSERT_EQ(q->open(fcDate(2031, 7, 8), fcTime(4, 5, 6, 0), 0, nullptr), 0);
    ASSERT_EQ(q->fetch(), 0);
    EXPECT_EQ(valueText(q->columnValue(0)), "2031-07-08");
    EXPECT_EQ(valueText(q->columnValue(1)), "2031-07-08 04:05:06.000000");
    q->close();

    // A condition that keeps what it computed from the instant follows each
    // opening too: the same instant twice, another, the first again, then
    // another user.
    const std::string where =
        "SELECT A FROM row1 WHERE DAYS(CURRENT_DATE) - DAYS(D) > 10000 AND CURRENT_USER = 'ann'";
    ASSERT_EQ(q->prepare("KOLM", where.data(), static_cast<int32_t>(where.size()), 0), 0);
    struct Run {
        fcDate date;
        const char* user;
        int32_t fetched;
    } runs[] = {{fcDate(2031, 7, 8), "ann", 0},     {fcDate(2031, 7, 8), "ann", 0},
                {fcDate(2030, 5, 6), "ann", 100},   {fcDate(2031, 7, 8), "ann", 0},
                {fcDate(2031, 7, 8), "bob", 100},   {fcDate(2031, 7, 8), "ann", 0},
                {fcDate(2031, 7, 8), nullptr, 100}, {fcDate(2031, 7, 8), nullptr, 100}};
    for (const Run& r : runs) {
        ASSERT_EQ(q->open(r.date, fcTime(4, 5, 6, 0), 0, r.user), 0);
        EXPECT_EQ(q->fetch() == 0 ? 0 : area.code(), r.fetched)
            << r.date.year() << " " << (r.user != nullptr ? r.user : "(none)");
        q->close();
    }
}

// A left-nested chain of 100,000 additions (and of concatenations) parses,
// binds and evaluates.
TEST_F(FunctionsEngine, LongChains) {
    std::string sum = "A";
    std::string joined = "E";
    for (int i = 1; i < 100000; ++i) {
        sum += " + 1";
        joined += " || E";
    }
    ASSERT_EQ(select(sum), 0) << area.code();
    EXPECT_EQ(value(kRow), "100006");
    ASSERT_EQ(select(joined), 0) << area.code();
    EXPECT_EQ(value(kRow).substr(0, 3), "xxx");
    EXPECT_EQ(typeName(), "VARCHAR(1500)");
    EXPECT_EQ(q->columnValue(0)->charLength(), 1500);
}

// A chain of 300,000 ** terms, and shorter ones mixing ** with the other
// operators of its level, over a column, and mixing || with +, bind, fold,
// evaluate and fail without a level of stack per term.
TEST_F(FunctionsEngine, LongChainsOfPowersAndMixedOperators) {
    std::string powers = "1";
    for (int i = 1; i < 300000; ++i) powers += " ** 1";
    std::string mixed = "1";
    for (int i = 1; i < 100000; ++i) mixed += i % 3 == 0 ? " * 1" : i % 3 == 1 ? " ** 1" : " + 0";
    std::string overColumn = "A";
    std::string joined = "1";
    for (int i = 1; i < 30000; ++i) {
        overColumn += i % 2 ? " ** 1" : " * 1";
        joined += i % 2 ? " || 'x'" : " + 1";
    }
    ASSERT_EQ(select(powers), 0) << area.code();
    EXPECT_EQ(typeName(), "DOUBLE_PRECISION");
    EXPECT_EQ(value(kRow), "+1.00000000000000E+000");
    ASSERT_EQ(select(mixed), 0) << area.code();
    EXPECT_EQ(value(kRow), "+1.00000000000000E+000");
    ASSERT_EQ(select(overColumn), 0) << area.code();
    EXPECT_EQ(value(kRow), "+7.00000000000000E+000");
    EXPECT_EQ(value({N}), "NULL");
    EXPECT_EQ(select(joined), -1);
    EXPECT_EQ(area.code(), sqlCodeCharacterExpected);
}

}  // namespace
