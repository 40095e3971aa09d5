// Statements over stand-in parse and plan steps: the life cycle (prepare,
// open, rewind, fetch, cancel, close, reset), how parse and lexer failures
// become SQL codes at their tokens, the code setters with their message
// tokens, ownership through the registries, and the result columns.
#include "sql/sqlQueryRep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sql/sqlLex.h"
#include "sql/sqlStatusArea.h"
#include "stubPlan.h"
#include "testdb.h"

namespace {

struct Status {
    int32_t code;
    int32_t offset;
    int32_t length;
    std::vector<std::string> tokens;  // the first ones; the rest must be ""
};

void expectStatus(const sqlStatusArea& area, const Status& want, const std::string& what) {
    EXPECT_EQ(area.code(), want.code) << what;
    EXPECT_EQ(area.errorOffset(), want.offset) << what;
    EXPECT_EQ(area.errorLength(), want.length) << what;
    for (int n = 1; n <= sqlStatusArea::tokenCount; ++n) {
        const std::string expected =
            static_cast<size_t>(n) <= want.tokens.size() ? want.tokens[n - 1] : "";
        EXPECT_EQ(area.token(n), expected) << what << ", token " << n;
    }
}

class StatementTest : public ::testing::Test {
  protected:
    StatementTest() {
        db.addEnumType("COLOR", {"RED", "GREEN"});
        db.setMaxIdentifierLength(8);
        q = sqlQueryRep::create(&db, &area);
    }
    ~StatementTest() override {
        sqlQueryRep::destroy(q);
        EXPECT_EQ(stubIterator::alive, 0);
        EXPECT_EQ(stubNode::alive, 0);
        EXPECT_EQ(stubValue::alive, 0);
    }

    // Prepares q (or another statement) as a statement whose plan is a
    // stub with these rows and columns.
    int32_t prepareStub(sqlQueryRep* s, stubPlanShape shape, const char* text = "select a") {
        stubParse.stopAt = 100;
        stubParse.build = [shape](sqlParseContext* c) {
            c->root->setQuery(new stubIterator(c->statement, sqlIterSelect, 0, shape), 1);
        };
        return s->prepare("KOLM", text, static_cast<int32_t>(std::strlen(text)), 0);
    }
    int32_t open(sqlQueryRep* s, int32_t zone = 0, const char* user = nullptr) {
        return s->open(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), zone, user);
    }

    stubSteps steps;
    testDatabase db;
    sqlStatusArea area;
    sqlQueryRep* q = nullptr;
    stubCalls calls;
};

TEST_F(StatementTest, AConditionOfLengthZeroHasNoPlan) {
    EXPECT_EQ(q->prepareCondition("KOLM", "FILE_ALL", "WHERE a = 1", 0, 1), 0);
    EXPECT_EQ(area.code(), 0);
    EXPECT_EQ(stubParse.calls, 0);
    EXPECT_EQ(stubConditionPlan.calls, 0);
    ASSERT_NE(q->lexer(), nullptr);
    EXPECT_EQ(q->lexer()->tokenCount(), 0);  // nothing tokenized
    EXPECT_EQ(q->roundDecimals(), 1);
    EXPECT_EQ(q->columnCount(), 0);
    EXPECT_STREQ(q->columnName(0), "");
    EXPECT_EQ(q->columnValue(0), nullptr);

    EXPECT_EQ(open(q), -1);
    expectStatus(area, {sqlCodeNoPlan, 0, 0, {}}, "open");
}

TEST_F(StatementTest, FetchPastTheLastRowGives100EveryTime) {
    ASSERT_EQ(prepareStub(q, {.rows = 2, .calls = &calls}), 0);
    ASSERT_EQ(open(q), 0);
    EXPECT_EQ(q->fetch(), 0);
    EXPECT_EQ(q->fetch(), 0);
    EXPECT_EQ(q->fetch(), -1);
    EXPECT_EQ(area.code(), sqlCodeNoData);
    EXPECT_EQ(q->fetch(), -1);
    EXPECT_EQ(area.code(), sqlCodeNoData);
    EXPECT_EQ(calls.fetches, 4);  // 100 does not stop the plan being asked

    // rewind clears 100 and starts again.
    EXPECT_EQ(q->rewind(), 0);
    EXPECT_EQ(area.code(), 0);
    EXPECT_EQ(q->fetch(), 0);
}

TEST_F(StatementTest, RewindAndFetchNeedAnOpenStatementThatIsNotCancelled) {
    struct Case {
        const char* name;
        std::function<void(sqlQueryRep*)> before;
        std::function<int32_t(sqlQueryRep*)> call;
        int32_t code;
    };
    auto doOpen = [this](sqlQueryRep* s) { ASSERT_EQ(open(s), 0); };
    auto openCancel = [this](sqlQueryRep* s) {
        ASSERT_EQ(open(s), 0);
        s->cancel();
    };
    auto openClose = [this](sqlQueryRep* s) {
        ASSERT_EQ(open(s), 0);
        s->close();
    };
    auto nothing = [](sqlQueryRep*) {};
    auto rewind = [](sqlQueryRep* s) { return s->rewind(); };
    auto fetch = [](sqlQueryRep* s) { return s->fetch(); };
    const Case cases[] = {
        {"rewind, never opened", nothing, rewind, sqlCodeNotOpen},
        {"fetch, never opened", nothing, fetch, sqlCodeNotOpen},
        {"rewind after close", openClose, rewind, sqlCodeNotOpen},
        {"fetch after close", openClose, fetch, sqlCodeNotOpen},
        {"rewind after cancel", openCancel, rewind, sqlCodeCancelled},
        {"fetch after cancel", openCancel, fetch, sqlCodeCancelled},
        {"fetch when open", doOpen, fetch, 0},
    };
    for (const Case& c : cases) {
        stubCalls run;
        ASSERT_EQ(prepareStub(q, {.rows = 1, .calls = &run}), 0);
        c.before(q);
        const int before = run.all();
        EXPECT_EQ(c.call(q), c.code == 0 ? 0 : -1) << c.name;
        expectStatus(area, {c.code, 0, 0, {}}, c.name);
        if (c.code != 0) {
            EXPECT_EQ(run.all(), before) << c.name << ": the plan was touched";
        }
        q->reset();  // the plan counts into run, which ends here
    }
    // A new open clears the cancel flag.
    ASSERT_EQ(prepareStub(q, {.rows = 1}), 0);
    ASSERT_EQ(open(q), 0);
    q->cancel();
    EXPECT_EQ(q->isCancelled(), 1);
    EXPECT_EQ(open(q), 0);
    EXPECT_EQ(q->fetch(), 0);
}

TEST_F(StatementTest, AnErrorInTheSharedAreaStopsRewindAndFetchUntilTheNextOpen) {
    sqlQueryRep* other = sqlQueryRep::create(&db, &area);
    stubCalls otherCalls;
    ASSERT_EQ(prepareStub(q, {.rows = 3,
                              .failOn = stubCall::fetch,
                              .failAt = 2,
                              .failCode = sqlCodeTableAccess,
                              .calls = &calls}),
              0);
    ASSERT_EQ(prepareStub(other, {.rows = 3, .calls = &otherCalls}), 0);
    ASSERT_EQ(open(q), 0);
    ASSERT_EQ(open(other), 0);
    EXPECT_EQ(q->fetch(), 0);
    EXPECT_EQ(q->fetch(), -1);
    expectStatus(area, {sqlCodeTableAccess, 0, 6, {"SELECT"}}, "failed fetch");

    const int mine = calls.all();
    const int theirs = otherCalls.all();
    EXPECT_EQ(q->rewind(), -1);
    EXPECT_EQ(q->fetch(), -1);
    EXPECT_EQ(other->fetch(), -1);  // the area is shared
    EXPECT_EQ(calls.all(), mine);
    EXPECT_EQ(otherCalls.all(), theirs);
    EXPECT_EQ(area.code(), sqlCodeTableAccess);

    EXPECT_EQ(open(other), 0);  // clears the area and runs
    EXPECT_EQ(area.code(), 0);
    EXPECT_EQ(other->fetch(), 0);
    EXPECT_EQ(q->fetch(), 0);  // the error is gone for both
    sqlQueryRep::destroy(other);
}

TEST_F(StatementTest, OpenOnAnOpenStatementClosesItFirst) {
    ASSERT_EQ(prepareStub(q, {.rows = 1, .calls = &calls}), 0);
    ASSERT_EQ(open(q, 0, "alice"), 0);
    EXPECT_EQ(q->fetch(), 0);
    EXPECT_EQ(q->fetch(), -1);
    ASSERT_EQ(open(q, 0, "bob"), 0);
    EXPECT_EQ(calls.opens, 2);
    EXPECT_EQ(calls.closes, 1);
    EXPECT_EQ(calls.rewinds, 2);
    EXPECT_STREQ(q->userName(), "bob");
    EXPECT_EQ(q->fetch(), 0);  // a new run
    q->close();
    EXPECT_EQ(calls.closes, 2);
    EXPECT_STREQ(q->userName(), "");
    q->close();  // closing a closed statement does not reach the plan
    EXPECT_EQ(calls.closes, 2);
}

TEST_F(StatementTest, OpenStoresTheInstantAndClampsTheTimeZone) {
    ASSERT_EQ(prepareStub(q, {.rows = 1}), 0);
    const struct {
        int32_t given;
        int32_t stored;
    } zones[] = {{-100000, -779}, {-781, -779}, {-780, -779}, {-779, -779},
                 {0, 0},          {780, 780},   {781, 780},   {100000, 780}};
    for (const auto& z : zones) {
        ASSERT_EQ(open(q, z.given), 0);
        EXPECT_EQ(q->timeZoneMinutes(), z.stored) << z.given;
    }
    EXPECT_EQ(q->currentDate(), fcDate(2024, 2, 29));
    EXPECT_EQ(q->currentTime().hour(), 13);
    EXPECT_EQ(q->currentTime().second(), 15);
    EXPECT_STREQ(q->userName(), "");
}

TEST_F(StatementTest, PlanClassAboveOneIsWarning3) {
    for (int32_t planClass : {0, 1, 2, 7}) {
        EXPECT_EQ(prepareStub(q, {.planClass = planClass}), 0);
        expectStatus(area, {planClass > 1 ? sqlCodePlanClass : 0, 0, 0, {}},
                     "plan class " + std::to_string(planClass));
        // The warning does not stop the statement; open clears it.
        EXPECT_EQ(open(q), 0);
        EXPECT_EQ(area.code(), 0);
    }
}

TEST_F(StatementTest, ResultColumnsComeFromTheRootIterator) {
    EXPECT_EQ(q->columnCount(), 0);
    EXPECT_STREQ(q->columnName(0), "");
    EXPECT_EQ(q->columnValue(0), nullptr);
    ASSERT_EQ(
        prepareStub(q, {.columns = {{"A", "X"}, {"B", nullptr}, {nullptr, nullptr}, {"C", ""}}}),
        0);
    ASSERT_EQ(q->columnCount(), 4);
    const char* names[] = {"X", "B", "", "C"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(q->columnName(i), names[i]) << i;
        EXPECT_EQ(q->columnValue(i), q->rootIterator()->columnValue(i)) << i;
        EXPECT_NE(q->columnValue(i), nullptr) << i;
    }
    for (int32_t i : {-1, 4, 1000}) {
        EXPECT_STREQ(q->columnName(i), "") << i;
        EXPECT_EQ(q->columnValue(i), nullptr) << i;
    }
}

TEST_F(StatementTest, AFailedOpenClosesThePlan) {
    ASSERT_EQ(prepareStub(q, {.rows = 1, .failOn = stubCall::open, .calls = &calls}), 0);
    EXPECT_EQ(open(q), -1);
    EXPECT_EQ(area.code(), sqlCodeTableAccess);
    EXPECT_EQ(calls.closes, 1);
    EXPECT_EQ(q->isOpen(), 0);

    ASSERT_EQ(prepareStub(q, {.rows = 1, .failOn = stubCall::rewind, .calls = &calls}), 0);
    EXPECT_EQ(open(q), -1);
    EXPECT_EQ(area.code(), sqlCodeTableAccess);
}

TEST_F(StatementTest, AFailedPlanPrepareLeavesTheStatementEmpty) {
    stubPlanShape shape{
        .columns = {{"A", nullptr}}, .failOn = stubCall::prepare, .failCode = sqlCodeUnknownColumn};
    EXPECT_EQ(prepareStub(q, shape, "select a"), -1);
    expectStatus(area, {sqlCodeUnknownColumn, 0, 6, {"SELECT"}}, "prepare");
    EXPECT_EQ(q->rootIterator(), nullptr);
    EXPECT_EQ(q->lexer(), nullptr);
    EXPECT_EQ(stubIterator::alive, 0);
    EXPECT_EQ(stubValue::alive, 0);
}

TEST_F(StatementTest, StatementAndConditionHandTheirPartsToTheSteps) {
    // A statement takes plan and level from the parse root.
    stubParse.stopAt = 100;
    stubParse.build = [](sqlParseContext* c) {
        c->root->setQuery(new stubIterator(c->statement, sqlIterSelect, 0, {}), 0);
    };
    ASSERT_EQ(q->prepare(nullptr, "select a noopt", 14, 7), 0);
    EXPECT_EQ(stubParse.kind, sqlParseStatement);
    EXPECT_EQ(q->optimisationLevel(), 0);
    EXPECT_STREQ(q->schema(), "");
    EXPECT_EQ(q->roundDecimals(), 0);  // only 1 turns rounding on

    // A condition: parse kind 2, the condition goes to the plan, level 0.
    stubNode* condition = nullptr;
    stubParse.build = [&condition](sqlParseContext* c) {
        condition = new stubNode(c->statement, 1);
        c->root->setExpression(condition);
    };
    stubConditionPlan.plan = {.rows = 2};
    ASSERT_EQ(q->prepareCondition("KOLM", "FILE_ALL", "where a", 7, 1), 0);
    EXPECT_EQ(stubParse.kind, sqlParseCondition);
    EXPECT_EQ(stubConditionPlan.calls, 1);
    EXPECT_EQ(stubConditionPlan.schema, "KOLM");
    EXPECT_EQ(stubConditionPlan.table, "FILE_ALL");
    EXPECT_EQ(stubConditionPlan.condition, condition);
    EXPECT_EQ(stubConditionPlan.levelSeen, 0);
    EXPECT_EQ(q->optimisationLevel(), 0);
    EXPECT_EQ(q->roundDecimals(), 1);
    ASSERT_EQ(open(q), 0);
    EXPECT_EQ(q->fetch(), 0);

    ASSERT_EQ(q->prepareCondition(nullptr, nullptr, "where a", 7, 0), 0);
    EXPECT_EQ(stubConditionPlan.schema, "");
    EXPECT_EQ(stubConditionPlan.table, "");

    // reset: empty, level back to 2.
    q->reset();
    EXPECT_EQ(q->optimisationLevel(), 2);
    EXPECT_EQ(q->rootIterator(), nullptr);
    EXPECT_EQ(stubNode::alive, 0);
}

// ---- Parse and lexer failures ----

struct ParseCase {
    const char* name;
    const char* text;
    int32_t result;      // the parser's
    int32_t stopAt;      // the token it stopped at
    int32_t actionCode;  // recorded by an action first, or 0
    Status want;
};

// Tokens: SELECT(keyword) COLOR(enumerated type name) A(name) 'lit'(literal)
// +(operator) ,(punctuation).
const char kClasses[] = "SELECT COLOR a 'lit' + ,";

TEST_F(StatementTest, ParseFailuresAreCodedByTheTokenTheParserStoppedAt) {
    const ParseCase cases[] = {
        {"keyword", kClasses, 1, 0, 0, {-301, 0, 6, {"SELECT"}}},
        {"enumerated type name", kClasses, 1, 1, 0, {-302, 7, 5, {"COLOR"}}},
        {"name", kClasses, 1, 2, 0, {-303, 13, 1, {"A"}}},
        {"literal", kClasses, 1, 3, 0, {-304, 15, 5, {"lit"}}},
        {"operator", kClasses, 1, 4, 0, {-305, 21, 1, {"+"}}},
        {"punctuation", kClasses, 1, 5, 0, {-306, 23, 1, {","}}},
        {"end of the tokens", kClasses, 1, 6, 0, {-307, 24, 0, {}}},
        {"end, trailing blanks", "select a   ", 1, 9, 0, {-307, 11, 0, {}}},
        {"stack overflow", kClasses, 2, 2, 0, {-300, 13, 1, {"A"}}},
        {"action's code stays", kClasses, 1, 2, -348, {-348, 13, 1, {"A"}}},
        {"action's code on acceptance", kClasses, 0, 2, -312, {-312, 13, 1, {"A"}}},
        {"literal first", "'x' = 1", 1, 0, 0, {-304, 0, 3, {"x"}}},
    };
    for (const ParseCase& c : cases) {
        stubParse = stubParseScript();
        stubParse.result = c.result;
        stubParse.stopAt = c.stopAt;
        stubParse.actionCode = c.actionCode;
        // What the parse built before it stopped is freed too.
        stubParse.build = [](sqlParseContext* ctx) {
            new stubValue(ctx->statement);
            ctx->root->setQuery(new stubIterator(ctx->statement, sqlIterSelect, 0, {}), 2);
        };
        const auto length = static_cast<int32_t>(std::strlen(c.text));
        EXPECT_EQ(q->prepare("KOLM", c.text, length, 0), -1) << c.name;
        expectStatus(area, c.want, c.name);
        EXPECT_EQ(q->lexer(), nullptr) << c.name;
        EXPECT_EQ(stubIterator::alive + stubValue::alive, 0) << c.name;

        // The same through the condition path.
        EXPECT_EQ(q->prepareCondition("KOLM", "T", c.text, length, 0), -1) << c.name;
        expectStatus(area, c.want, std::string(c.name) + " (condition)");
        EXPECT_EQ(stubConditionPlan.calls, 0);
    }
}

TEST_F(StatementTest, LexerErrorsBecomeTheirCodesAtTheLexersSpan) {
    const struct {
        const char* text;
        Status want;
    } cases[] = {
        {"a ; b", {-308, 2, 1, {";"}}},       {"x = 12abc", {-309, 4, 5, {"12abc"}}},

        {"a..b", {-311, 0, 4, {"a..b"}}},     {"select abcdefghij", {-313, 7, 10, {"abcdefghij"}}},
        {"a = 'abc", {-314, 4, 4, {"'abc"}}},
    };
    for (const auto& c : cases) {
        const auto length = static_cast<int32_t>(std::strlen(c.text));
        for (int condition = 0; condition < 2; ++condition) {
            const int32_t rc = condition ? q->prepareCondition("KOLM", "T", c.text, length, 0)
                                         : q->prepare("KOLM", c.text, length, 0);
            EXPECT_EQ(rc, -1) << c.text;
            int32_t offset = -1;
            int32_t len = -1;
            EXPECT_STREQ(q->lexerErrorInfo(&offset, &len), "unknown");  // reset
            expectStatus(area, c.want, c.text);
        }
    }
    EXPECT_EQ(stubParse.calls, 0);
}

TEST_F(StatementTest, AStatementTextThatIsAConditionHasNoPlan) {
    stubParse.stopAt = 100;
    stubParse.build = [](sqlParseContext* c) {
        if (c->lexer->tokenCount() > 0) c->root->setExpression(new stubNode(c->statement, 1));
    };
    const struct {
        const char* text;
        Status want;
    } cases[] = {
        {"WHERE a = 1", {-301, 0, 5, {"WHERE"}}},
        {"  when a", {-301, 2, 4, {"WHEN"}}},
        {"", {-307, 0, 0, {}}},
        {"  /* nothing */ ", {-307, 16, 0, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(q->prepare("KOLM", c.text, static_cast<int32_t>(std::strlen(c.text)), 0), -1)
            << c.text;
        expectStatus(area, c.want, c.text);
        EXPECT_EQ(q->lexer(), nullptr) << c.text;
        EXPECT_EQ(stubNode::alive, 0) << c.text;
        area.clear();
        EXPECT_EQ(open(q), -1) << c.text;
        EXPECT_EQ(area.code(), sqlCodeNoPlan) << c.text;
    }
}

TEST_F(StatementTest, AConditionTextThatIsAWholeStatementIsRefused) {
    stubParse.stopAt = 100;
    stubParse.build = [](sqlParseContext* c) {
        c->root->setQuery(new stubIterator(c->statement, sqlIterSelect, 0, {}), 2);
    };
    const char text[] = "  SELECT a FROM t";
    EXPECT_EQ(q->prepareCondition("KOLM", "T", text, sizeof text - 1, 0), -1);
    expectStatus(area, {-301, 2, 6, {"SELECT"}}, "select as condition");
    EXPECT_EQ(stubConditionPlan.calls, 0);
    EXPECT_EQ(stubIterator::alive, 0);
    area.clear();
    EXPECT_EQ(open(q), -1);
    EXPECT_EQ(area.code(), sqlCodeNoPlan);
}

TEST_F(StatementTest, AConditionOfBlanksAndCommentsLetsEveryRowQualify) {
    stubConditionPlan.plan = {.rows = 3};
    const char text[] = "  /* no condition */  ";
    ASSERT_EQ(q->prepareCondition("KOLM", "T", text, sizeof text - 1, 0), 0);
    EXPECT_EQ(stubParse.calls, 1);
    EXPECT_EQ(stubConditionPlan.calls, 1);
    EXPECT_EQ(stubConditionPlan.condition, nullptr);
    ASSERT_EQ(open(q), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q->fetch(), 0);
    EXPECT_EQ(q->fetch(), -1);
    EXPECT_EQ(area.code(), sqlCodeNoData);
}

TEST_F(StatementTest, ANegativeConditionLengthIsNoCondition) {
    stubConditionPlan.plan = {.rows = 3};
    EXPECT_EQ(q->prepareCondition("KOLM", "T", "where a", -1, 0), 0);
    EXPECT_EQ(stubConditionPlan.calls, 0);
    EXPECT_EQ(open(q), -1);
    EXPECT_EQ(area.code(), sqlCodeNoPlan);
}

// ---- Code setters ----

class SetterTest : public StatementTest {
  protected:
    void SetUp() override {
        // Tokens: A @0+1, + @2+1, 'bc' @4+4 (text bc).
        ASSERT_EQ(prepareStub(q, {}, "a + 'bc'"), 0);
        area.clear();
    }
};

TEST_F(SetterTest, EachSetterRecordsItsCodePositionAndTokens) {
    stubValue* v = new stubValue(q, "12.5", "DECIMAL(5,1)");
    stubValue* w = new stubValue(q, "abc", "CHAR(3)");
    const std::string longText(400, 't');
    const std::string longType(150, 'T');
    stubValue* big = new stubValue(q, longText, longType);
    struct Case {
        const char* name;
        std::function<void()> set;
        Status want;
    };
    const Case cases[] = {
        {"setCode", [&] { q->setCode(-412); }, {-412, 0, 0, {}}},
        {"setCodeAtToken", [&] { q->setCodeAtToken(-344, 2, "dflt"); }, {-344, 4, 4, {"bc"}}},
        {"setCodeAtToken past the end", [&] { q->setCodeAtToken(-307, 3); }, {-307, 8, 0, {}}},
        {"setNoMemory", [&] { q->setNoMemory(1); }, {-200, 2, 1, {"+"}}},
        {"setCodeWithText", [&] { q->setCodeWithText(-343, 0, "FILES"); }, {-343, 0, 1, {"FILES"}}},
        {"setConversionError",
         [&] { q->setConversionError(-1, 2, v, w); },
         {-401, 4, 4, {"12.5", "CHAR(3)"}}},
        {"setConversionError, truncation",
         [&] { q->setConversionError(1, 2, v, w); },
         {1, 4, 4, {"12.5", "CHAR(3)"}}},
        {"setConversionError, cut",
         [&] { q->setConversionError(-1, 0, big, big); },
         {-401, 0, 1, {longText.substr(0, 299), longType.substr(0, 99)}}},
        {"setConversionErrorText",
         [&] { q->setConversionErrorText(-7, 2, "2006-13-01xyz", 10, w); },
         {-401, 4, 4, {"2006-13-01", "CHAR(3)"}}},
        {"setConversionErrorText, truncation",
         [&] { q->setConversionErrorText(0, 2, longText.c_str(), 400, big); },
         {1, 4, 4, {longText.substr(0, 299), longType.substr(0, 99)}}},
        {"setTypeMismatch",
         [&] { q->setTypeMismatch(1, v, w); },
         {-315, 2, 1, {"DECIMAL(5,1)", "CHAR(3)", "+"}}},
        {"setOverflow",
         [&] { q->setOverflow(1, v, w); },
         {-403, 2, 1, {"+", "12.5", "DECIMAL(5,1)", "abc", "CHAR(3)"}}},
        {"setOverflow, cut",
         [&] { q->setOverflow(1, big, big); },
         {-403,
          2,
          1,
          {"+", longText.substr(0, 199), longType.substr(0, 99), longText.substr(0, 199),
           longType.substr(0, 99)}}},
        {"setValueError", [&] { q->setValueError(-322, 0, w); }, {-322, 0, 1, {"A", "CHAR(3)"}}},
        {"setValueErrorAt",
         [&] { q->setValueErrorAt(-404, 2, w, 1); },
         {-404, 4, 4, {"abc", "CHAR(3)", "+"}}},
        {"setValueErrorAt, cut",
         [&] { q->setValueErrorAt(-404, 2, big, 1); },
         {-404, 4, 4, {longText.substr(0, 299), longType.substr(0, 99), "+"}}},
        {"setMissingField",
         [&] { q->setMissingField(0, v, 3); },
         {-339, 0, 1, {"DAY", "A", "DECIMAL(5,1)"}}},
        {"setMissingField, SECOND",
         [&] { q->setMissingField(0, v, 0); },
         {-339, 0, 1, {"SECOND", "A", "DECIMAL(5,1)"}}},
        {"setMissingField, YEAR",
         [&] { q->setMissingField(0, v, 5); },
         {-339, 0, 1, {"YEAR", "A", "DECIMAL(5,1)"}}},
    };
    for (const Case& c : cases) {
        area.clear();
        c.set();
        expectStatus(area, c.want, c.name);
    }
}

TEST_F(SetterTest, SettersFormatTheEnginesOwnValues) {
    sqlValueBase* n = sqlCreateValue(q, sqlTypeInteger, 0, 0);
    sqlValueBase* c = sqlCreateValue(q, sqlTypeChar, 3, 0);
    sqlValueBase* text = sqlCreateValue(q, sqlTypeVarchar, 400, 0);
    ASSERT_EQ(n->setInteger(-42), 0);
    ASSERT_EQ(c->setChar("ab", 2), 0);
    const std::string long400(400, 'q');
    ASSERT_EQ(text->setChar(long400.data(), 400), 0);

    q->setOverflow(1, n, c);
    expectStatus(area, {-403, 2, 1, {"+", "-42", "INTEGER", "ab ", "CHAR(3)"}}, "overflow");
    area.clear();
    q->setConversionError(-1, 0, text, n);
    expectStatus(area, {-401, 0, 1, {long400.substr(0, 299), "INTEGER"}}, "conversion");
    // The values are the statement's: reset frees them (the leak check
    // of the sanitizer run sees it).
    q->reset();
}

TEST_F(SetterTest, SettersFollowThePrecedenceRule) {
    stubValue* v = new stubValue(q, "1", "INTEGER");
    // A warning is replaced by an error, and its tokens go with it.
    q->setConversionError(1, 2, v, v);
    q->setCodeAtToken(-344, 0);
    expectStatus(area, {-344, 0, 1, {"A"}}, "error over warning");
    // The first error stays.
    q->setOverflow(1, v, v);
    q->setCode(-412);
    expectStatus(area, {-344, 0, 1, {"A"}}, "error over error");
    // A warning or 100 never replaces a warning or 100.
    area.clear();
    q->setCode(sqlCodeNoData);
    q->setConversionError(1, 2, v, v);
    expectStatus(area, {100, 0, 0, {}}, "warning over 100");
    area.clear();  // after 100 only the code goes
    q->setConversionError(1, 2, v, v);
    q->setCode(sqlCodeNoData);
    q->setCode(sqlCodePlanClass);
    expectStatus(area, {1, 4, 4, {"1", "INTEGER"}}, "100 and 3 over a warning");
    // An error after 100 is stored.
    area.clear();
    q->setCode(sqlCodeNoData);
    q->setMissingField(1, v, 2);
    expectStatus(area, {-339, 2, 1, {"HOUR", "+", "INTEGER"}}, "error over 100");
}

TEST_F(StatementTest, WithoutALexerTokensAreTheDefaultText) {
    stubValue* v = new stubValue(q, "9", "SMALLINT");
    q->setCodeAtToken(-316, 3, "COLOR::RED");
    expectStatus(area, {-316, 0, 0, {"COLOR::RED"}}, "default text");
    area.clear();
    q->setValueError(-321, 3, v);
    expectStatus(area, {-321, 0, 0, {"unknown", "SMALLINT"}}, "no default");
    area.clear();
    q->setLexerError(-308);
    expectStatus(area, {-308, 0, 0, {"unknown"}}, "lexer error");
    EXPECT_STREQ(q->tokenText(0, nullptr), "unknown");
    EXPECT_EQ(q->tokenOffset(2), 0);
    EXPECT_EQ(q->tokenLength(2), 0);
}

// ---- Ownership ----

TEST_F(StatementTest, APrepareStoppedHalfWayFreesEverything) {
    stubParse.stopAt = 3;
    stubParse.result = sqlParseSyntaxError;
    stubParse.build = [](sqlParseContext* c) {
        sqlQueryRep* s = c->statement;
        for (int i = 0; i < 40; ++i) new stubValue(s, std::string(40, 'v'));
        for (int i = 0; i < 20; ++i) new stubNode(s, i);
        for (int i = 0; i < 10; ++i) new stubIterator(s, sqlIterBaseTable, i, {});
        sqlSelectItemCell* items = nullptr;
        sqlValueListCell* list = nullptr;
        for (int i = 0; i < 3; ++i) {
            items =
                sqlListAppend(items, s->newParseCell(new stubNode(s, i), -1, nullptr, nullptr, -1));
            list = sqlListAppend(list, s->newValueListCell(new stubNode(s, i)));
            s->newGroupingCell(i);
            s->newSortKeyCell(i, 1);
            s->newWhenCell(i, new stubNode(s, i), i + 1, nullptr);
        }
        EXPECT_EQ(items->next->next->expression->token(), 2);
        EXPECT_EQ(items->next->next->next, nullptr);
    };
    const char text[] = "a b c d e";
    EXPECT_EQ(q->prepare("KOLM", text, sizeof text - 1, 0), -1);
    EXPECT_EQ(area.code(), sqlCodeUnexpectedIdentifier);
    EXPECT_EQ(stubValue::alive + stubNode::alive + stubIterator::alive, 0);

    // The same left to the destructor.
    stubParse.result = sqlParseAccepted;
    stubParse.build = [&](sqlParseContext* c) {
        sqlQueryRep* s = c->statement;
        for (int i = 0; i < 40; ++i) new stubValue(s);
        s->newParseCell(new stubNode(s, 0), 1, "S", "T", -1);
        s->newWhenCell(0, nullptr, 1, new stubNode(s, 1));
        c->root->setQuery(new stubIterator(s, sqlIterSelect, 0, {.columns = {{"A", nullptr}}}), 2);
    };
    sqlQueryRep* other = sqlQueryRep::create(&db, &area);
    ASSERT_EQ(other->prepare("KOLM", text, sizeof text - 1, 0), 0);
    ASSERT_EQ(open(other), 0);
    sqlQueryRep::destroy(other);
    EXPECT_EQ(stubValue::alive + stubNode::alive + stubIterator::alive, 0);
    sqlQueryRep::destroy(nullptr);
}

TEST_F(StatementTest, AStatementLeavesItsOwnersListWhenDestroyed) {
    DoublyLinkedList<sqlQuery> owned;
    sqlQueryRep* a = sqlQueryRep::create(&db, &area);
    sqlQueryRep* b = sqlQueryRep::create(&db, &area);
    owned.append(a);
    owned.append(b);
    ASSERT_EQ(prepareStub(a, {.rows = 1}), 0);
    ASSERT_EQ(open(a), 0);
    sqlQueryRep::destroy(a);
    EXPECT_EQ(owned.first(), b);
    EXPECT_EQ(owned.next(b), nullptr);
    sqlQueryRep::destroy(b);
    EXPECT_TRUE(owned.isEmpty());
}

TEST_F(StatementTest, RegistriesReuseTheFirstFreeSlot) {
    std::vector<stubValue*> values;
    for (int i = 0; i < 10000; ++i) {
        values.push_back(new stubValue(q));
        ASSERT_EQ(values.back()->registryIndex(), i);
    }
    delete values[5000];
    delete values[10];
    EXPECT_EQ((new stubValue(q))->registryIndex(), 10);
    EXPECT_EQ((new stubValue(q))->registryIndex(), 5000);
    EXPECT_EQ((new stubValue(q))->registryIndex(), 10000);

    stubNode* a = new stubNode(q, 0);
    stubNode* b = new stubNode(q, 0);
    EXPECT_EQ(b->registryIndex(), 1);
    delete a;
    EXPECT_EQ((new stubNode(q, 0))->registryIndex(), 0);
    stubIterator* it = new stubIterator(q, sqlIterJoin, 0, {});
    EXPECT_EQ(it->registryIndex(), 0);
    q->unregisterValue(-1);  // out of range: nothing
    q->unregisterValue(1 << 30);

    q->reset();
    EXPECT_EQ(stubValue::alive + stubNode::alive + stubIterator::alive, 0);
    EXPECT_EQ((new stubValue(q))->registryIndex(), 0);
}

}  // namespace
