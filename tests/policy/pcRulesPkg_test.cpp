// The policy package: policies in, exact error and information texts out;
// reading a policy from files, directories, pipes and standard input; the
// statements each condition and WEIGHT expression is compiled into, and
// where a compile error lands in the policy text. The SQL parse step here
// is a stand-in: it records each statement text and fails at a token
// named FOO (unknown column), BEFORE (at the statement's first token) or
// PAST (at the end of the statement); everything else is accepted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "policy/pcRule.h"
#include "policy/pcRulesPkg.h"
#include "sql/sqlLex.h"
#include "sql/sqlQueryRep.h"
#include "stubPlan.h"

namespace {

struct Compiled {
    int32_t kind;  // sqlParseStatement or sqlParseCondition
    std::string text;
    std::string table;  // of a condition
};
std::vector<Compiled> compiled;

int32_t standInParse(sqlParseContext* c) {
    compiled.push_back(
        {c->root->kind(),
         std::string(c->lexer->sourceText(), static_cast<size_t>(c->lexer->sourceLength())), ""});
    for (int32_t t = 0; t < c->lexer->tokenCount(); ++t) {
        const std::string word = c->lexer->tokenText(t);
        if (word == "FOO") c->statement->setCodeAtToken(-344, t, "");
        if (word == "BEFORE") c->statement->setCodeAtToken(-315, 0, "");
        if (word == "PAST") c->statement->setCodeAtToken(-307, c->lexer->tokenCount(), "");
        if (c->statement->statusArea()->code() < 0) return sqlParseSyntaxError;
    }
    if (c->root->kind() == sqlParseStatement)
        c->root->setQuery(new stubIterator(c->statement, sqlIterSelect, 0, stubPlanShape{}), 0);
    return sqlParseAccepted;
}

sqlIterator* standInPlan(sqlQueryRep* statement, const char* schema, const char* table,
                         sqlFunction* condition) {
    compiled.back().table = std::string(schema) + "." + table;
    return stubConditionPlanStep(statement, schema, table, condition);
}

class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        compiled.clear();
        sqlStatementParseStep = standInParse;
        sqlStatementConditionPlanStep = standInPlan;
    }
    stubSteps steps_;  // restores the steps afterwards
};

std::string str(const char* s) { return s != nullptr ? s : "(null)"; }

struct Policy {
    const char* what;
    std::string text;
    int32_t rc;
    const char* error;  // null: none
    const char* info;   // null: none
};

const std::string longName(300, 'N');

TEST_F(Package, PoliciesAndTheirTexts) {
    const Policy policies[] = {
        {"empty", "", 0, nullptr, "parsed 0 Placement Rules, 0 Migrate/Delete/Exclude Rules\n"},
        {"every rule kind",
         "VERSION 1 RULE 'p' SET POOL 'data' WHERE NAME LIKE '%.c' RULE 'd' DELETE\n"
         "RULE 'e' EXCLUDE WHERE PATH_NAME LIKE '%.keep' RULE 'm' WHEN HOUR(CURRENT_TIME) > 20 "
         "MIGRATE FROM POOL 'a' TO POOL 'b' WEIGHT(KB_ALLOCATED) WHERE FILE_SIZE > 0\n"
         "RULE 'r' RESTORE TO POOL 'x' RULE 'x' EXTERNAL POOL 'h' LIB 'l'\n",
         0, nullptr, "parsed 1 Placement Rules, 3 Migrate/Delete/Exclude Rules\n"},
        {"-308", "RULE 'a' DELETE ?", -1,
         "PCSQLERR: Invalid SQL token - '?'.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'a' DELETE {{{?}}}\n",
         nullptr},
        {"-309", "RULE 'a' MIGRATE TO POOL 'b' LIMIT(1.2.3)", -1,
         "PCSQLERR: Invalid SQL numeric literal token - '1.2.3'.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'a' MIGRATE TO POOL 'b' LIMIT({{{1.2.3}}})\n",
         nullptr},
        {"-310", "RULE 'a\x01' DELETE", -1,
         "PCSQLERR: Invalid character string literal token - ''a'.\n"
         "PCSQLCTX: at line 1 of 1: RULE {{{'a}}} ' DELETE\n",
         nullptr},
        {"-311", "RULE 'a' SET POOL A..B", -1,
         "PCSQLERR: Invalid SQL identifier token - 'A..B'.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'a' SET POOL {{{A..B}}}\n",
         nullptr},
        {"-313", "RULE 'a' SET POOL " + longName, -1, nullptr, nullptr},  // checked below
        {"-314 string", "RULE 'abc DELETE", -1,
         "PCSQLERR: The SQL token beginning with ''abc DELETE' is missing an ending delimiter.\n"
         "PCSQLCTX: at line 1 of 1: RULE {{{'abc DELETE}}}\n",
         nullptr},
        {"-314 comment", "RULE 'a' DELETE\n/* open\n", -1,
         "PCSQLERR: The SQL token beginning with ' /* open ' is missing an ending "
         "delimiter.\n"
         "PCSQLCTX: at line 1 of 2: RULE 'a' DELETE{{{}}}\n",
         nullptr},
        {"-804", "RULE 'a' MIGRATE FROM POOL 'b'", -1,
         "PCSQLERR: This 'MIGRATE' rule is missing a TO POOL required clause.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'a' {{{MIGRATE}}} FROM POOL 'b'\n",
         nullptr},
        {"-803 on line 2", "RULE 'a' MIGRATE TO POOL 'b'\r\n  TO POOL 'c'", -1,
         "PCSQLERR: Keyword 'TO' begins a second TO POOL clause - only one is allowed.\n"
         "PCSQLCTX: at line 2 of 2:   {{{TO}}} POOL 'c'\n",
         nullptr},
        {"-800", "VERSION 2 RULE 'a' DELETE", -1,
         "PCSQLERR: Policy set syntax version 2 not supported.\n"
         "PCSQLCTX: at line 1 of 1: VERSION {{{2}}} RULE 'a' DELETE\n",
         nullptr},
        {"-805", "RULE 'a' FOO", -1,
         "PCSQLERR: This 'FOO' rule is of unknown type or not supported.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'a' {{{FOO}}}\n",
         nullptr},
        {"-301 on line 3 of 4",
         "RULE 'a' EXCLUDE\nRULE 'b' DELETE\n\tRULE 'c' DELETE LIMIT(3)\nRULE 'd' DELETE\n", -1,
         "PCSQLERR: Unexpected SQL key word token - 'LIMIT'.\n"
         "PCSQLCTX: at line 3 of 4:  RULE 'c' DELETE {{{LIMIT}}}(3)\n",
         nullptr},
        {"-307, one line ending in a line feed", "RULE 'a' MIGRATE TO POOL\n", -1,
         "PCSQLERR: The SQL statement is incomplete; additional tokens are required.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'a' MIGRATE TO POOL{{{}}} \n",
         nullptr},
        {"-307, the last of two lines", "RULE 'a' DELETE\nRULE 'b' MIGRATE TO POOL\n", -1,
         "PCSQLERR: The SQL statement is incomplete; additional tokens are required.\n"
         "PCSQLCTX: at line 2 of 2: RULE 'b' MIGRATE TO POOL{{{}}}\n",
         nullptr},
        {"a stray NUL", std::string("RULE 'a' DELETE\n\0RULE 'b' DELETE\n", 33), -1,
         "PCSQLERR: Invalid SQL token - ''.\n"
         "PCSQLCTX: at line 2 of 2: {{{ }}}RULE 'b' DELETE\n",
         nullptr},
        {"NUL bytes at the end", std::string("RULE 'a' DELETE\n\0\0\0", 19), 0, nullptr,
         "parsed 0 Placement Rules, 1 Migrate/Delete/Exclude Rules\n"},
        {"an error after NUL bytes at the end", std::string("RULE 'a' MIGRATE TO POOL\r\n\0\0", 28),
         -1,
         "PCSQLERR: The SQL statement is incomplete; additional tokens are required.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'a' MIGRATE TO POOL{{{}}}  \n",
         nullptr},
        {"unknown column in WHERE", "RULE 'r' DELETE WHERE NAME = FOO", -1,
         "PCSQLERR: The reference 'FOO' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' DELETE WHERE NAME = {{{FOO}}}\n",
         nullptr},
        {"unknown column in WHEN", "RULE 'r' WHEN FOO > 1 DELETE", -1,
         "PCSQLERR: The reference 'FOO' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' WHEN {{{FOO}}} > 1 DELETE\n",
         nullptr},
        {"unknown column in WEIGHT", "RULE 'r' MIGRATE TO POOL 'b' WEIGHT(KB_ALLOCATED + FOO)", -1,
         "PCSQLERR: The reference 'FOO' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' MIGRATE TO POOL 'b' WEIGHT(KB_ALLOCATED + "
         "{{{FOO}}})\n",
         nullptr},
        {"WEIGHT error before the expression", "RULE 'r' MIGRATE TO POOL 'b' WEIGHT( BEFORE + 1)",
         -1,
         "PCSQLERR: The SQL data types SELECT and  are incompatible for operator ''.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' MIGRATE TO POOL 'b' WEIGHT( {{{}}}BEFORE + 1)\n",
         nullptr},
        {"WEIGHT error after the expression", "RULE 'r' MIGRATE TO POOL 'b' WEIGHT(PAST)", -1,
         "PCSQLERR: The SQL statement is incomplete; additional tokens are required.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' MIGRATE TO POOL 'b' WEIGHT(PAST{{{}}})\n",
         nullptr},
        {"WHERE error on line 3 of a long policy",
         "RULE 'a' EXCLUDE\nRULE 'b' DELETE\n  WHERE NAME LIKE 'x%'\n    AND FILE_SIZE > FOO\n"
         "RULE 'c' DELETE\n",
         -1,
         "PCSQLERR: The reference 'FOO' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 4 of 5:     AND FILE_SIZE > {{{FOO}}}\n",
         nullptr},
    };
    for (const Policy& p : policies) {
        pcRulesPkg pkg;
        EXPECT_EQ(pkg.parsePolicy(p.text.data(), static_cast<int32_t>(p.text.size()), 0), p.rc)
            << p.what;
        if (p.what[0] == '-' && p.what[3] == '3' && p.error == nullptr) {
            // -313: the name is cut to 74 characters in the window.
            EXPECT_EQ(str(pkg.errorText()), "PCSQLERR: SQL identifier token '" + longName +
                                                "' is too long.\nPCSQLCTX: at line 1 of 1: {{{" +
                                                std::string(74, 'N') + "}}}\n");
        } else {
            EXPECT_EQ(str(pkg.errorText()), str(p.error)) << p.what;
        }
        EXPECT_EQ(str(pkg.infoText()), str(p.info)) << p.what;
    }
}

TEST_F(Package, StatementsOfEachClause) {
    pcRulesPkg pkg;
    const std::string policy =
        "RULE 'p' SET POOL 'data' WHERE NAME LIKE '%.c'\n"
        "RULE 'm' WHEN HOUR(CURRENT_TIME) > 20 MIGRATE TO POOL 'b' WEIGHT(X'FF') "
        "WHERE /* c */ FILE_SIZE > 0\n"
        "RULE 'n' MIGRATE TO POOL 'b' WEIGHT(N'abc' || 'x')\n"
        "RULE 'o' MIGRATE TO POOL 'b' WEIGHT('plain')\n"
        "RULE 'q' MIGRATE TO POOL 'b' WEIGHT(x'0A')\n"
        "RULE 'r' RESTORE TO POOL 'b' WHERE USER_ID = 0\n";
    ASSERT_EQ(pkg.parsePolicy(policy.data(), static_cast<int32_t>(policy.size()), 0), 0)
        << str(pkg.errorText());
    std::vector<std::string> got;
    for (const Compiled& c : compiled)
        got.push_back((c.kind == sqlParseStatement ? "statement: " : c.table + ": ") + c.text);
    const std::vector<std::string> expected = {
        "KOLM.FILE_PLACEMENT: WHERE NAME LIKE '%.c'",    "KOLM.EMPTY: WHEN HOUR(CURRENT_TIME) > 20",
        "KOLM.FILE_ALL: WHERE /* c */ FILE_SIZE > 0",    "statement: SELECT X'FF' FROM FILE_ALL",
        "statement: SELECT N'abc' || 'x' FROM FILE_ALL", "statement: SELECT 'plain' FROM FILE_ALL",
        "statement: SELECT x'0A' FROM FILE_ALL",         "KOLM.FILE_ALL: WHERE USER_ID = 0",
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(str(pkg.infoText()), "parsed 1 Placement Rules, 4 Migrate/Delete/Exclude Rules\n");

    // The rules hold the compiled statements.
    const pcMigrateRule* m = pkg.rules().migrateRule(0);
    ASSERT_NE(m->whenStatement(), nullptr);
    ASSERT_NE(m->whereStatement(), nullptr);
    ASSERT_NE(m->weightStatement(), nullptr);
    EXPECT_EQ(pkg.placementRuleCount(), 1);
    EXPECT_STREQ(pkg.placementRuleName(0), "p");
    EXPECT_STREQ(pkg.placementRulePool(0), "data");
    EXPECT_EQ(pkg.placementRuleReplicate1(0), -1);
    EXPECT_EQ(pkg.restoreRuleCount(), 1);
    EXPECT_STREQ(pkg.restoreRuleName(0), "r");
    EXPECT_STREQ(pkg.restoreRulePool(0), "b");
    EXPECT_EQ(pkg.restoreRuleLimit(0), -1);
}

TEST_F(Package, TextsAndLineOffset) {
    pcRulesPkg pkg;
    EXPECT_EQ(pkg.errorText(), nullptr);
    EXPECT_EQ(pkg.infoText(), nullptr);
    const std::string text = "VERSION 1\nRULE 'a' DELETE\nRULE 'b' DELET\n";
    EXPECT_EQ(pkg.parsePolicy(text.data(), static_cast<int32_t>(text.size()), 1), -1);
    EXPECT_EQ(str(pkg.errorText()),
              "PCSQLERR: This 'DELET' rule is of unknown type or not supported.\n"
              "PCSQLCTX: at line 2 of 2: RULE 'b' {{{DELET}}}\n");
    pkg.appendErrorText("more\n");
    EXPECT_EQ(str(pkg.errorText()).substr(str(pkg.errorText()).size() - 5), "more\n");
    pkg.clearTexts();
    EXPECT_EQ(pkg.errorText(), nullptr);
    EXPECT_EQ(pkg.infoText(), nullptr);
}

// Each failing phase leaves a package that is torn down cleanly (the
// sanitizer runs see leaks and double frees).
TEST_F(Package, TeardownAfterAFailureInEachPhase) {
    struct Case {
        const char* policy;
        int32_t rulesKept;
    };
    const Case cases[] = {
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE LIMIT(1)", 1},                 // parse
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' WHEN FOO = 1 DELETE", 1},             // WHEN
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE WHERE FOO = 1", 1},            // WHERE
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE WEIGHT(FOO) WHERE A = 2", 1},  // WEIGHT
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE WHERE 'x", 0},                 // lexer
    };
    for (const Case& c : cases) {
        const char* policy = c.policy;
        auto* pkg = new pcRulesPkg;
        EXPECT_EQ(pkg->parsePolicy(policy, static_cast<int32_t>(strlen(policy)), 0), -1) << policy;
        EXPECT_NE(pkg->errorText(), nullptr) << policy;
        EXPECT_EQ(pkg->rules().migrateRuleCount(), c.rulesKept) << policy;
        delete pkg;
    }
}

// A temporary directory for policy files, removed afterwards.
class PolicyFiles : public Package {
  protected:
    void SetUp() override {
        Package::SetUp();
        char tmpl[] = "/tmp/tarq-policy-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        FILE* f = fopen(path.c_str(), "w");
        EXPECT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        files_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(PolicyFiles, ReadingFailures) {
    struct Case {
        std::string path;
        int32_t rc;
    };
    const Case cases[] = {
        {dir_ + "/missing", 2},
        {dir_, 21},
        {"/dev/null/x", 20},
    };
    for (const Case& c : cases) {
        pcRulesPkg pkg;
        EXPECT_EQ(pkg.readPolicyFile(c.path.c_str()), c.rc) << c.path;
        EXPECT_EQ(str(pkg.errorText()), "Error (" + std::to_string(c.rc) +
                                            ") reading policy text from: " + c.path + "\n");
        EXPECT_EQ(pkg.infoText(), nullptr);
    }

    // A long path: the line is cut to 198 characters and keeps its line feed.
    pcRulesPkg pkg;
    const std::string longPath = dir_ + "/" + std::string(250, 'p');
    EXPECT_EQ(pkg.readPolicyFile(longPath.c_str()), 2);
    const std::string line = str(pkg.errorText());
    EXPECT_EQ(line.size(), 198u);
    EXPECT_EQ(line, ("Error (2) reading policy text from: " + longPath).substr(0, 197) + "\n");

    // Over 64 MiB (a sparse file): refused before it is read.
    std::string big = write("big", "");
    ASSERT_EQ(truncate(big.c_str(), 64 * 1024 * 1024 + 1), 0);
    pcRulesPkg tooBig;
    EXPECT_EQ(tooBig.readPolicyFile(big.c_str()), EFBIG);
    EXPECT_EQ(str(tooBig.errorText()), "Error (27) reading policy text from: " + big + "\n");

    // Over 64 MiB from a device that is not a regular file.
    pcRulesPkg endless;
    EXPECT_EQ(endless.readPolicyFile("/dev/zero"), EFBIG);
    EXPECT_EQ(str(endless.errorText()), "Error (27) reading policy text from: /dev/zero\n");
}

TEST_F(PolicyFiles, ReadingFiles) {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "RULE 'r" + std::to_string(i) + "' DELETE\n";
    const std::string path = write("many.pol", many);
    pcRulesPkg pkg;
    EXPECT_EQ(pkg.readPolicyFile(path.c_str()), 0) << str(pkg.errorText());
    EXPECT_EQ(str(pkg.infoText()), "parsed 0 Placement Rules, 2000 Migrate/Delete/Exclude Rules\n");

    // "-x" and "--" are file names.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    write("-x", "RULE 'x' EXCLUDE\n");
    write("--", "RULE 'p' SET POOL 'a' RULE 'q' SET POOL 'b'\n");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    pcRulesPkg dashX;
    EXPECT_EQ(dashX.readPolicyFile("-x"), 0) << str(dashX.errorText());
    pcRulesPkg dashDash;
    EXPECT_EQ(dashDash.readPolicyFile("--"), 0) << str(dashDash.errorText());
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(str(dashX.infoText()), "parsed 0 Placement Rules, 1 Migrate/Delete/Exclude Rules\n");
    EXPECT_EQ(str(dashDash.infoText()),
              "parsed 2 Placement Rules, 0 Migrate/Delete/Exclude Rules\n");
}

TEST_F(PolicyFiles, StandardInputIsReadFromAPipeAndLeftOpen) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int savedIn = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    close(fds[0]);
    // More than a pipe holds at once is not needed: the writer closes first.
    std::string policy;
    for (int i = 0; i < 300; ++i) policy += "RULE 'r" + std::to_string(i) + "' EXCLUDE\n";
    ASSERT_EQ(::write(fds[1], policy.data(), policy.size()), static_cast<ssize_t>(policy.size()));
    close(fds[1]);

    pcRulesPkg pkg;
    const int32_t rc = pkg.readPolicyFile("-");
    const bool stillOpen = fcntl(STDIN_FILENO, F_GETFD) != -1;
    dup2(savedIn, STDIN_FILENO);
    close(savedIn);
    EXPECT_EQ(rc, 0) << str(pkg.errorText());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(str(pkg.infoText()), "parsed 0 Placement Rules, 300 Migrate/Delete/Exclude Rules\n");
}

}  // namespace
