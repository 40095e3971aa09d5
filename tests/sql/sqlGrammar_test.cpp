// The SQL grammar through a recording builder: every construct a text
// holds, written as a bracketed tree, or the error that stops its parse
// (code, position, length and first message token). Also the stack limit,
// long lists and chains, the token source, and the engine's own builder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recordBuilder.h"
#include "sql/sqlBuiltinFunctions.h"
#include "sql/sqlCode.h"
#include "sql/sqlGrammarLimits.h"
#include "sql/sqlLex.h"
#include "sql/sqlLexStd.h"
#include "sql/sqlParseActions.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "testdb.h"

namespace {

class Grammar : public ::testing::Test {
  protected:
    Grammar() {
        db.addEnumType("COLOR", {"RED", "GREEN"});
        q = sqlQueryRep::create(&db, &area);
    }
    ~Grammar() override { sqlQueryRep::destroy(q); }

    // A text that begins with WHERE, WHEN or a comment, or holds only
    // blanks, is a search condition over table T; anything else a statement.
    int32_t run(const std::string& text) {
        const size_t first = text.find_first_not_of(' ');
        const bool condition = first == std::string::npos || text.compare(first, 5, "WHERE") == 0 ||
                               text.compare(first, 4, "WHEN") == 0 ||
                               text.compare(first, 2, "/*") == 0;
        const auto length = static_cast<int32_t>(text.size());
        return condition ? q->prepareCondition("S", "T", text.c_str(), length, 0)
                         : q->prepare("S", text.c_str(), length, 0);
    }

    testDatabase db;
    sqlStatusArea area;
    sqlQueryRep* q = nullptr;
    recordSteps steps;
};

// tree: the recorded result; otherwise the error: code, token (its first
// message token and its length), at the position of '^' in the text (the
// mark is removed before the text is parsed).
struct Case {
    const char* text;
    const char* tree;
    int32_t code = 0;
    const char* token = "";
    int32_t length = -1;  // -1: the token's length
};

}  // namespace

class GrammarCases : public Grammar {
  protected:
    void expect(const Case& c) {
        std::string text = c.text;
        const size_t mark = text.find('^');
        if (mark != std::string::npos) text.erase(mark, 1);
        const int32_t rc = run(text);
        if (c.tree != nullptr) {
            EXPECT_EQ(rc, 0) << text << ": code " << area.code() << " at " << area.errorOffset()
                             << " " << area.token1();
            EXPECT_EQ(recordedRoot, c.tree) << text;
            return;
        }
        EXPECT_EQ(rc, -1) << text << " gave " << recordedRoot;
        EXPECT_EQ(area.code(), c.code) << text;
        EXPECT_EQ(area.errorOffset(), static_cast<int32_t>(mark)) << text;
        EXPECT_EQ(area.errorLength(),
                  c.length >= 0 ? c.length : static_cast<int32_t>(std::strlen(c.token)))
            << text;
        EXPECT_STREQ(area.token1(), c.token) << text;
        EXPECT_EQ(q->rootIterator(), nullptr) << text;
    }
    void expectAll(std::initializer_list<Case> cases) {
        for (const Case& c : cases) expect(c);
    }
};

TEST_F(GrammarCases, ConditionsAndTheirPrecedence) {
    expectAll({
        {"WHERE NOT a LIKE b", "(NOT (LIKE A B))"},
        {"WHERE a NOT LIKE b ESCAPE 'x'", "(NOT LIKE A B ESCAPE x:CHAR(1))"},
        {"WHERE NOT ^NOT a", nullptr, sqlCodeUnexpectedKeyword, "NOT"},
        {"WHERE NOT (NOT a)", "(NOT (NOT A))"},
        {"WHERE NOT a AND b OR c", "(OR (AND (NOT A) B) C)"},
        {"WHERE a OR b AND c", "(OR A (AND B C))"},
        {"WHERE a = b ^= c", nullptr, sqlCodeUnexpectedOperator, "="},
        {"WHERE (a = b) = c", "(= (= A B) C)"},
        {"WHERE a <> b AND a < b AND a > b AND a <= b AND a >= b",
         "(AND (AND (AND (AND (<> A B) (< A B)) (> A B)) (<= A B)) (>= A B))"},
        {"WHERE a != b OR a == b OR a !< b", "(OR (OR (<> A B) (= A B)) (>= A B))"},
        {"WHERE x BETWEEN 1 AND 2 AND y = 3",
         "(AND (BETWEEN X 1:INTEGER 2:INTEGER) (= Y 3:INTEGER))"},
        {"WHERE x NOT BETWEEN a AND b", "(NOT BETWEEN X A B)"},
        {"WHERE x IN (SELECT a FROM t)", "(= ANY X (SELECT (SCAN T T) : A))"},
        {"WHERE x NOT IN (SELECT a FROM t)", "(<> ALL X (SELECT (SCAN T T) : A))"},
        {"WHERE x IN ()", "(IN X ())"},
        {"WHERE x IN (, 1)", "(IN X (1:INTEGER))"},
        {"WHERE x NOT IN (1, a, 'b')", "(NOT IN X (1:INTEGER A b:CHAR(1)))"},
        {"WHERE x IN ((SELECT a FROM t), 2)",
         "(IN X ((SUBQUERY (SELECT (SCAN T T) : A)) 2:INTEGER))"},
        {"WHERE x IN (1,^)", nullptr, sqlCodeUnexpectedPunctuation, ")"},
        {"WHERE x IS NULL OR x IS NOT NULL", "(OR (IS NULL X) (IS NOT NULL X))"},
        {"WHERE x > ALL (SELECT a FROM t)", "(> ALL X (SELECT (SCAN T T) : A))"},
        {"WHERE x = SOME (SELECT a FROM t) OR x = ANY (SELECT a FROM t)",
         "(OR (= ANY X (SELECT (SCAN T T) : A)) (= ANY X (SELECT (SCAN T T) : A)))"},
        {"WHERE EXISTS (SELECT * FROM t)", "(EXISTS (SELECT (SCAN T T) : *))"},
        {"WHERE a", "A"},
        {"WHEN a = 1", "(= A 1:INTEGER)"},
        {"  /* nothing */ ", "none"},
        {"WHERE^", nullptr, sqlCodeIncomplete, ""},
    });
}

TEST_F(GrammarCases, ValueExpressions) {
    expectAll({
        {"WHERE 2 ** 3 ** 2 = x", "(= (** (** 2:INTEGER 3:INTEGER) 2:INTEGER) X)"},
        {"WHERE a * b ** c / d % e", "(% (/ (** (* A B) C) D) E)"},
        {"WHERE a + b * c - d || e CONCAT f", "(|| (|| (- (+ A (* B C)) D) E) F)"},
        {"WHERE - ^- x = 1", nullptr, sqlCodeUnexpectedOperator, "-"},
        {"WHERE -(-x) = 1", "(= (NEG (NEG X)) 1:INTEGER)"},
        {"WHERE a * -b = +c", "(= (* A (NEG B)) C)"},
        {"WHERE (SELECT a FROM t) + (SELECT b FROM t) * 2 = -(SELECT c FROM t)",
         "(= (+ (SUBQUERY (SELECT (SCAN T T) : A)) (* (SUBQUERY (SELECT (SCAN T T) : B)) "
         "2:INTEGER)) (NEG (SUBQUERY (SELECT (SCAN T T) : C))))"},
        {"WHERE a DAY = b", "(= (CAST A INTERVAL DAY(9)) B)"},
        {"WHERE (a - b) DAY TO SECOND = x", "(= (- A B RESULT INTERVAL DAY(9) TO SECOND(0)) X)"},
        {"WHERE a - b DAY TO SECOND = x", "(= (- A (CAST B INTERVAL DAY(9) TO SECOND(0))) X)"},
        {"WHERE ((a - b) DAY) HOUR = x",
         "(= (CAST (- A B RESULT INTERVAL DAY(9)) INTERVAL HOUR(9)) X)"},
        {"WHERE (SELECT a FROM t) MONTH = x",
         "(= (CAST (SUBQUERY (SELECT (SCAN T T) : A)) INTERVAL MONTH(9)) X)"},
        {"WHERE \"+\"(a, b) MINUTE = x", "(= (+ A B RESULT INTERVAL MINUTE(9)) X)"},
        {"WHERE t.a = s.t.b", "(= T.A S.T.B)"},
        {"WHERE \"a\" = 1", "(= \"\" 1:INTEGER)"},
    });
}

TEST_F(GrammarCases, SelectListsAndFrom) {
    expectAll({
        {"SELECT a COUNT FROM t", "L2 (SELECT (SCAN T T) : A AS COUNT)"},
        {"SELECT a DAY FROM t", "L2 (SELECT (SCAN T T) : (CAST A INTERVAL DAY(9)))"},
        {"SELECT a AS ^DAY FROM t", nullptr, sqlCodeUnexpectedKeyword, "DAY"},
        {"SELECT a AS b, c d, e AS WHERE, f SELECT FROM t",
         "L2 (SELECT (SCAN T T) : A AS B, C AS D, E AS WHERE, F AS SELECT)"},
        {"SELECT *, t.*, s.t.* FROM t", "L2 (SELECT (SCAN T T) : *, T.*, S.T.*)"},
        {"SELECT a FROM t, s.u AS v, w x",
         "L2 (SELECT (JOIN (JOIN (SCAN T T) (SCAN S.U V)) (SCAN W X)) : A)"},
        {"SELECT a FROM ^(SELECT b FROM t)", nullptr, sqlCodeUnexpectedPunctuation, "("},
        {"SELECT a FROM ^S.T.U", nullptr, sqlCodeUnexpectedIdentifier, "S.T.U"},
        {"SELECT a FROM t ^X.Y", nullptr, sqlCodeUnexpectedIdentifier, "X.Y"},
        {"SELECT a FROM \"t\"", "L2 (SELECT (SCAN  ) : A)"},
        {"SELECT a^", nullptr, sqlCodeIncomplete, ""},
        {"SELECT a, b FROM t ORDER BY 2 DESC, a ASC, t.b",
         "L2 (SORT (SELECT (SCAN T T) : A, B) 2 DESC A T.B)"},
        {"SELECT a FROM t WHERE x IN (SELECT b FROM u ^ORDER BY b)", nullptr,
         sqlCodeUnexpectedKeyword, "ORDER"},
        {"SELECT a FROM t OPT", "L2 (SELECT (SCAN T T) : A)"},
        {"SELECT a FROM t OPTIMIZE(5)", "L2 (SELECT (SCAN T T) : A)"},
        {"SELECT a FROM t OPT(0)", "L0 (SELECT (SCAN T T) : A)"},
        {"SELECT a FROM t OPT(1)", "L1 (SELECT (SCAN T T) : A)"},
        {"SELECT a FROM t NOOPT", "L0 (SELECT (SCAN T T) : A)"},
        {"SELECT a FROM t ORDER BY a NOOPTIMIZE", "L0 (SORT (SELECT (SCAN T T) : A) A)"},
        {"SELECT a FROM t WHERE b = 1 GROUP BY a, c HAVING COUNT(*) > 1",
         "L2 (GROUP (SCAN T T) WHERE (= B 1:INTEGER) BY A C HAVING (> (COUNT 0 -) 1:INTEGER) : A)"},
        // The operator choices of a query specification.
        {"SELECT COUNT(*) FROM t", "L2 (GROUP (SCAN T T) : (COUNT 0 -))"},
        {"SELECT DISTINCT COUNT(*) FROM t", "L2 (GROUP (SCAN T T) : (COUNT 0 -))"},
        {"SELECT a + SUM(b) FROM t", "L2 (GROUP (SCAN T T) : (+ A (SUM 0 B)))"},
        {"SELECT DISTINCT a FROM t GROUP BY a", "L2 (DISTINCT (GROUP (SCAN T T) BY A : A))"},
        {"SELECT a FROM t HAVING a > 1", "L2 (GROUP (SCAN T T) HAVING (> A 1:INTEGER) : A)"},
        {"SELECT DISTINCT a FROM t", "L2 (DISTINCT (SELECT (SCAN T T) : A))"},
        {"SELECT ALL a FROM t", "L2 (SELECT (SCAN T T) : A)"},
    });
}

TEST_F(GrammarCases, LiteralsAndTypes) {
    expectAll({
        {"WHERE a = 12 OR a = 1.50 OR a = 2E3",
         "(OR (OR (= A 12:INTEGER) (= A 1.50:DECIMAL(3,2))) (= A "
         "+2.00000000000000E+003:DOUBLE_PRECISION))"},
        {"WHERE a = X'4142' OR a = X'414'", "(OR (= A AB:CHAR(2)) (= A A@:CHAR(2)))"},
        {"WHERE a = N'abc' OR a = 'abc'", "(OR (= A abc:CHAR(3)) (= A abc:CHAR(3)))"},
        {"WHERE a = DATE '2007-02-28'", "(= A 2007-02-28:DATE)"},
        {"WHERE a = DATE ^'2007-02-30'", nullptr, sqlCodeConversion, "2007-02-30", 12},
        {"WHERE a = TIME '10:20:30' OR a = TIMESTAMP '2007-01-02-10.20.30.000000'",
         "(OR (= A 10:20:30:TIME) (= A 2007-01-02 10:20:30.000000:TIMESTAMP))"},
        {"WHERE a = INTERVAL '5' DAY OR a = INTERVAL + '5' DAY OR a = INTERVAL - '5' DAY",
         "(OR (OR (= A 5:INTERVAL DAY(9)) (= A 5:INTERVAL DAY(9))) (= A -5:INTERVAL DAY(9)))"},
        {"WHERE a = INTERVAL '1-2' YEAR TO MONTH", "(= A 1-02:INTERVAL YEAR(9) TO MONTH)"},
        {"WHERE a = INTERVAL ^'x' SECOND(2, 3)", nullptr, sqlCodeConversion, "x", 3},
        {"WHERE a = TRUE OR a = FALSE", "(OR (= A TRUE:BOOLEAN) (= A FALSE:BOOLEAN))"},
        {"WHERE a = RED OR a = COLOR::GREEN",
         "(OR (= A RED:ENUMERATED(COLOR)) (= A GREEN:ENUMERATED(COLOR)))"},
        {"WHERE a = COLOR(b)", "(= A (CAST B ENUMERATED(COLOR)))"},
        {"WHERE a = ^NOSUCH::RED", nullptr, sqlCodeUnknownEnumType, "NOSUCH::RED"},
        {"WHERE CAST(a AS CHAR) = CAST(a AS CHARACTER(3))",
         "(= (CAST A CHAR(1)) (CAST A CHAR(3)))"},
        {"WHERE CAST(a AS VARCHAR^) = b", nullptr, sqlCodeUnexpectedPunctuation, ")"},
        {"WHERE CAST(a AS VARCHAR(32767)) = b", "(= (CAST A VARCHAR(32767)) B)"},
        {"WHERE CAST(a AS CHAR(^32768)) = b", nullptr, sqlCodeConversion, "32768"},
        {"WHERE CAST(a AS VARCHAR(^2000000000)) = b", nullptr, sqlCodeConversion, "2000000000"},
        {"WHERE CAST(a AS NUMERIC) = CAST(a AS DEC(5)) OR CAST(a AS DECIMAL(5, 2)) = 1",
         "(OR (= (CAST A NUMERIC(31,0)) (CAST A DECIMAL(5,0))) (= (CAST A DECIMAL(5,2)) "
         "1:INTEGER))"},
        {"WHERE CAST(NULL AS INTEGER) = CAST(a AS SMALLINT) OR CAST(a AS LARGEINT) = CAST(a AS "
         "INT)",
         "(OR (= (CAST NULL INTEGER) (CAST A SMALLINT)) (= (CAST A LARGEINT) (CAST A INTEGER)))"},
        {"WHERE CAST(a AS REAL) = CAST(a AS FLOAT(5)) OR CAST(a AS DOUBLE PRECISION) = "
         "CAST(a AS DOUBLE_PRECISION)",
         "(OR (= (CAST A REAL) (CAST A FLOAT)) (= (CAST A DOUBLE_PRECISION) (CAST A "
         "DOUBLE_PRECISION)))"},
        {"WHERE CAST(a AS DATE) = CAST(a AS TIME) OR CAST(a AS TIMESTAMP) = CAST(a AS BOOLEAN)",
         "(OR (= (CAST A DATE) (CAST A TIME)) (= (CAST A TIMESTAMP) (CAST A BOOLEAN)))"},
        {"WHERE CAST(a AS INTERVAL HOUR(2) TO SECOND(3)) = CAST(a AS COLOR)",
         "(= (CAST A INTERVAL HOUR(2) TO SECOND(3)) (CAST A ENUMERATED(COLOR)))"},
    });
}

TEST_F(GrammarCases, FunctionCallsAndSpecialForms) {
    std::string fifty = "WHERE COALESCE(a";
    for (int i = 1; i < 50; ++i) fifty += ", a";
    const std::string fiftyOne = fifty + ", a)";
    fifty += ")";
    ASSERT_EQ(run(fifty), 0);
    EXPECT_EQ(recordedRoot.size(), std::string("(COALESCE)").size() + 50 * 2);
    std::string mark = "WHERE ^COALESCE" + fiftyOne.substr(std::strlen("WHERE COALESCE"));
    expect({mark.c_str(), nullptr, sqlCodeTooManyArguments, "COALESCE"});

    expectAll({
        {"WHERE RAND() = RAND(1)", "(= (MATH1 4 -) (MATH1 4 1:INTEGER))"},
        {"WHERE ^LEFT(s) = 1", nullptr, sqlCodeTooFewArguments, "LEFT"},
        {"WHERE ^ABS(a, b) = 1", nullptr, sqlCodeTooManyArguments, "ABS"},
        {"WHERE ^\"abs\"(x) = 1", nullptr, sqlCodeUnknownFunction, "abs", 5},
        {"WHERE ^nosuch(x) = 1", nullptr, sqlCodeUnknownFunction, "NOSUCH"},
        {"WHERE abs(x) = absval(x)", "(= (ABS X) (ABS X))"},
        {"WHERE ^CHARACTER(x) = 1", nullptr, sqlCodeUnknownFunction, "CHARACTER"},
        {"WHERE ^YEARS(x) = 1", nullptr, sqlCodeUnknownFunction, "YEARS"},
        {"WHERE SUBSTRING(a^, 1, 2) = b", nullptr, sqlCodeUnexpectedPunctuation, ","},
        {"WHERE \"SUBSTRING\"(a, 1, 2) = substr(a, 1)",
         "(= (SUBSTR A 1:INTEGER 2:INTEGER) (SUBSTR A 1:INTEGER -))"},
        {"WHERE POSSTR('abcd', 'c') = 3", "(= (POSITION c:CHAR(1) abcd:CHAR(4)) 3:INTEGER)"},
        {"WHERE REAL(x) = FLOAT(x)", "(= (CAST X DOUBLE_PRECISION) (CAST X DOUBLE_PRECISION))"},
        {"WHERE TIMESTAMP(a) = TIMESTAMP(a, b)", "(= (CAST A TIMESTAMP) (TIMESTAMPFN A B))"},
        {"WHERE \"%\"(a, b) = mod(a, b)", "(= (% A B) (% A B))"},
        {"WHERE CHAR(a) = VARCHAR(a, 5) OR NUMERIC(a, 5, 2) = DEC(a)",
         "(OR (= (CHARFN 1 A -) (CHARFN 2 A 5:INTEGER)) (= (DECIMALFN 1 A 5:INTEGER 2:INTEGER) "
         "(DECIMALFN 0 A - -)))"},
        {"WHERE DAY(a) = WEEK(a) OR LOWER(a) = UCASE(a) OR RTRIM(a) = LEFT(a, 1, 2)",
         "(OR (OR (= (EXTRACT 3 A) (DATEUTIL 8 A)) (= (FOLD 0 A) (FOLD 1 A))) (= (TRIM 1 A -) "
         "(JUSTIFY 0 A 1:INTEGER 2:INTEGER)))"},
        {"WHERE CURRENT_DATE = CURRENT TIME OR CURRENT TIMESTAMP = CURRENT_TIMEZONE",
         "(OR (= (CURRENT_DATE 0) (CURRENT_DATE 1)) (= (CURRENT_DATE 2) (CURRENT_DATE 3)))"},
        {"WHERE USER = CURRENT_USER OR CURRENT USER = a", "(OR (= (USER) (USER)) (= (USER) A))"},
        {"WHERE COUNTER = COUNTER(a DESC) OR COUNTER(a) = 1",
         "(OR (= (COUNTER 0 -) (COUNTER 1 A)) (= (COUNTER 0 A) 1:INTEGER))"},
        {"SELECT AVG(a), MEAN(DISTINCT a), MAX(a), MIN(ALL a), STDDEV(a), VAR(DISTINCT a), "
         "VARIANCE(a), SUM(a), COUNT(DISTINCT a) FROM t",
         "L2 (GROUP (SCAN T T) : (AVG 0 A), (AVG 1 A), (MINMAX 1 0 A), (MINMAX 0 0 A), "
         "(VARIANCE 0 1 A), (VARIANCE 1 0 A), (VARIANCE 0 0 A), (SUM 0 A), (COUNT 1 A))"},
        {"SELECT COUNT(DISTINCT ^*) FROM t", nullptr, sqlCodeUnexpectedOperator, "*"},
        {"WHERE EXTRACT(YEAR FROM a) = EXTRACT(SECONDS FROM a)", "(= (EXTRACT 5 A) (EXTRACT 0 A))"},
        {"WHERE POSITION('x' IN a) = 1", "(= (POSITION x:CHAR(1) A) 1:INTEGER)"},
        {"WHERE SUBSTRING(a FROM 2) = SUBSTRING(a FROM 2 FOR 3)",
         "(= (SUBSTR A 2:INTEGER -) (SUBSTR A 2:INTEGER 3:INTEGER))"},
        {"WHERE TRIM(a) = TRIM(LEADING FROM a) OR TRIM('x' FROM a) = TRIM(TRAILING 'y' FROM a)",
         "(OR (= (TRIM 2 A -) (TRIM 0 A -)) (= (TRIM 2 A x:CHAR(1)) (TRIM 1 A y:CHAR(1))))"},
        {"WHERE CASE a WHEN 1 THEN 'x' WHEN 2 THEN NULL END = b",
         "(= (CASE A (WHEN 1:INTEGER THEN x:CHAR(1)) (WHEN 2:INTEGER THEN NULL)) B)"},
        {"WHERE CASE WHEN a = 1 THEN b ELSE NULL END = c",
         "(= (CASE (WHEN (= A 1:INTEGER) THEN B) ELSE NULL) C)"},
        {"WHERE CASE a WHEN 1 THEN b ELSE c END = NULLIF(a, b)",
         "(= (CASE A (WHEN 1:INTEGER THEN B) ELSE C) (NULLIF A B))"},
        {"WHERE CASE a WHEN b ^= 1 THEN 1 END = 2", nullptr, sqlCodeUnexpectedOperator, "="},
    });
}

// A value that refuses a literal's text, or a character length above the
// limit, names the text and the type.
TEST_F(Grammar, ConversionErrorsNameTheTextAndTheType) {
    struct Row {
        const char* text;
        const char* token1;
        const char* token2;
    } rows[] = {
        {"WHERE a = DATE '2007-02-30'", "2007-02-30", "DATE"},
        {"WHERE CAST(a AS CHAR(32768)) = b", "32768", "CHAR"},
        {"WHERE CAST(a AS VARCHAR(2147483647)) = b", "2147483647", "VARCHAR"},
        {"WHERE a = 99999999999999999999999999999999999999999", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        const int32_t rc = run(r.text);
        if (r.token1 == nullptr) {
            // A decimal literal of more digits than any value holds.
            EXPECT_TRUE(rc == 0 || area.code() == sqlCodeConversion) << r.text;
            continue;
        }
        EXPECT_EQ(rc, -1) << r.text;
        EXPECT_EQ(area.code(), sqlCodeConversion) << r.text;
        EXPECT_STREQ(area.token1(), r.token1) << r.text;
        EXPECT_STREQ(area.token(2), r.token2) << r.text;
    }
}

// A statement text that is a condition, and a condition text that is a
// statement, prepare nothing.
TEST_F(Grammar, StatementAndConditionTextsAreNotMixed) {
    struct Row {
        bool condition;
        const char* text;
        int32_t code;
        int32_t offset;
        int32_t length;
        const char* token;
    } rows[] = {
        {false, "WHERE a = 1", sqlCodeUnexpectedKeyword, 0, 5, "WHERE"},
        {false, "  WHEN a = 1", sqlCodeUnexpectedKeyword, 2, 4, "WHEN"},
        {false, "", sqlCodeIncomplete, 0, 0, ""},
        {false, " /* */ ", sqlCodeIncomplete, 7, 0, ""},
        {true, " SELECT a FROM t", sqlCodeUnexpectedKeyword, 1, 6, "SELECT"},
    };
    for (const Row& r : rows) {
        const auto length = static_cast<int32_t>(std::strlen(r.text));
        const int32_t rc = r.condition ? q->prepareCondition("S", "T", r.text, length, 0)
                                       : q->prepare("S", r.text, length, 0);
        EXPECT_EQ(rc, -1) << r.text;
        EXPECT_EQ(area.code(), r.code) << r.text;
        EXPECT_EQ(area.errorOffset(), r.offset) << r.text;
        EXPECT_EQ(area.errorLength(), r.length) << r.text;
        EXPECT_STREQ(area.token1(), r.token) << r.text;
        EXPECT_EQ(q->rootIterator(), nullptr) << r.text;
    }
}

// Nested parentheses: below them the stack holds the start state and
// WHERE; each "(" takes one entry; above them the innermost name and then
// its closing parenthesis. n parentheses need n + 4 entries.
std::string nested(int n) {
    return "WHERE " + std::string(static_cast<size_t>(n), '(') + "A" +
           std::string(static_cast<size_t>(n), ')');
}

TEST_F(Grammar, StackLimitIsTenThousandEntries) {
    const int deepest = sqlGrammarStackLimit - 4;
    recordRender = false;
    EXPECT_EQ(run(nested(deepest)), 0);
    EXPECT_EQ(area.code(), 0);

    const std::string text = nested(deepest + 1);
    EXPECT_EQ(run(text), -1);
    EXPECT_EQ(area.code(), sqlCodeParserStack);
    EXPECT_EQ(area.errorOffset(), static_cast<int32_t>(text.find(')')));
    EXPECT_STREQ(area.token1(), ")");

    EXPECT_EQ(run(nested(3 * sqlGrammarStackLimit)), -1);
    EXPECT_EQ(area.code(), sqlCodeParserStack);
    recordRender = true;
}

// Left-recursive chains and lists take constant stack and linear time.
TEST_F(Grammar, LongOrChainsAndInListsParse) {
    const int n = 100000;
    std::string chain = "WHERE A = 0";
    std::string list = "WHERE A IN (0";
    for (int i = 1; i < n; ++i) {
        chain += " OR A = " + std::to_string(i);
        list += ", " + std::to_string(i);
    }
    list += ")";
    recordRender = false;
    ASSERT_EQ(run(chain), 0);
    ASSERT_EQ(run(list), 0);
    recordRender = true;

    // The list keeps its order.
    sqlParseRoot root(sqlParseCondition);
    sqlLex lexer(&db);
    ASSERT_EQ(lexer.tokenize(list.c_str(), static_cast<int32_t>(list.size())), 0);
    sqlParseContext context{&db, q, &lexer, &root};
    recordBuilder builder;
    ASSERT_EQ(sqlParseWithBuilder(&context, &builder), sqlParseAccepted);
    const auto* in = static_cast<const recNode*>(root.expression());
    int expected = 0;
    for (const sqlValueListCell* c = in->request.list; c != nullptr; c = c->next, ++expected) {
        ASSERT_EQ(render(q, c->expression), std::to_string(expected) + ":INTEGER");
    }
    EXPECT_EQ(expected, n);
}

// A language without a code for some special token: such a token is a
// syntax error where it stands, never the end of the input.
class NoComma : public sqlLexAdapter {
  public:
    const sqlKeywordEntry* keywordsBegin() const override { return std_.keywordsBegin(); }
    const sqlKeywordEntry* keywordsEnd() const override { return std_.keywordsEnd(); }
    const sqlKeywordEntry* nextKeyword(const sqlKeywordEntry* e) const override {
        return std_.nextKeyword(e);
    }
    int32_t keywordCount() const override { return std_.keywordCount(); }
    int32_t specialToken(int32_t index) const override {
        return index == sqlSpecialComma ? -1 : std_.specialToken(index);
    }
    const char* skipBlanks(const char* text, int32_t* unterminated, int32_t* lines) const override {
        return std_.skipBlanks(text, unterminated, lines);
    }

  private:
    sqlLexStd std_;
};

TEST_F(Grammar, TokenWithoutCodeIsASyntaxErrorNotTheEnd) {
    NoComma adapter;
    sqlLex lexer(&db, &adapter);
    const char* text = "WHERE A IN (1, 2)";
    ASSERT_EQ(lexer.tokenize(text, static_cast<int32_t>(std::strlen(text))), 0);
    sqlParseRoot root(sqlParseCondition);
    sqlParseContext context{&db, q, &lexer, &root};
    recordBuilder builder;
    EXPECT_EQ(sqlParseWithBuilder(&context, &builder), sqlParseSyntaxError);
    EXPECT_EQ(lexer.tokenOffset(lexer.currentIndex()), 13);
    EXPECT_EQ(root.expression(), nullptr);
    // The same text through the standard adapter is accepted.
    sqlLex standard(&db);
    ASSERT_EQ(standard.tokenize(text, static_cast<int32_t>(std::strlen(text))), 0);
    context.lexer = &standard;
    EXPECT_EQ(sqlParseWithBuilder(&context, &builder), sqlParseAccepted);
}

// Half-way parses: what the actions made is owned by the statement and
// freed by its reset (the sanitizer build reports any leak).
TEST_F(Grammar, StoppedParsesLeaveNothingBehind) {
    const char* texts[] = {
        "SELECT a, CASE WHEN b IN (1, 2) THEN 'x' END, c FROM t, u ORDER BY 1 ,",
        "SELECT a FROM t WHERE b = COLOR::RED AND ABS(a, b) = 1",
        "WHERE a IN (1, 2) AND b = DATE '2007-02-30'",
        "WHERE CASE a WHEN 1 THEN 2 ELSE CAST(b AS CHAR(40000)) END = 1",
    };
    for (const char* text : texts) {
        EXPECT_EQ(run(text), -1) << text;
        q->reset();
        EXPECT_EQ(run(text), -1) << text;
    }
}

// The function table: 67 rows in sub-tables by name length, each name in
// the sub-table of its length, with counts that fit the builders.
TEST(BuiltinFunctions, TableShape) {
    int rows = 0;
    for (int32_t t = 0; t < sqlBuiltinSubTables; ++t) {
        for (const sqlBuiltinFunction* f = sqlBuiltinFunctions[t]; f->name != nullptr; ++f) {
            ++rows;
            const auto length = static_cast<int32_t>(std::strlen(f->name));
            EXPECT_EQ(t == sqlBuiltinSubTables - 1 ? length >= 10 : length == t + 1, true)
                << f->name;
            EXPECT_LE(f->minArguments, f->maxArguments) << f->name;
            EXPECT_LE(f->maxArguments, sqlMaxFunctionArguments) << f->name;
            EXPECT_EQ(sqlFindBuiltinFunction(f->name, length), f) << f->name;
        }
    }
    EXPECT_EQ(rows, 67);
    EXPECT_EQ(sqlFindBuiltinFunction("", 0), nullptr);
    EXPECT_EQ(sqlFindBuiltinFunction("ABSX", 3)->name, std::string("ABS"));
    EXPECT_EQ(sqlFindBuiltinFunction("abs", 3), nullptr);
}
