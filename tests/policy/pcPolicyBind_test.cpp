// Policies whose conditions and WEIGHT expressions are bound by the SQL
// engine against the policy tables: unknown columns and type errors in
// WHERE, WHEN and WEIGHT, with their exact texts and the window on the
// failing token. Only the SQL parse is a stand-in: the engine's test tree
// builder reads a condition, and "SELECT <expression> FROM <table>" is
// read here; the expressions are single names and literals, which read the
// same in the policy grammar and in the tree builder's notation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "policy/pcRule.h"
#include "policy/pcRulesPkg.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlLex.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlSelectIterator.h"
#include "treeBuilder.h"

namespace {

// A condition through the tree builder; a statement "SELECT e FROM t".
int32_t standInParse(sqlParseContext* c) {
    if (c->root->kind() == sqlParseCondition) return treeConditionParseStep(c);
    sqlLex* lex = c->lexer;
    int32_t pos = 1;
    sqlFunction* item = buildTree(c->statement, lex, &pos);
    if (item == nullptr || pos + 2 != lex->tokenCount() ||
        std::strcmp(lex->tokenText(pos), "FROM") != 0)
        return sqlParseSyntaxError;
    const char* table = lex->tokenText(pos + 1);
    auto* scan = new sqlBaseTableIterator(c->statement, pos + 1, "", table, table);
    sqlSelectItemCell* cell = c->statement->newParseCell(item, -1, nullptr, nullptr, -1);
    c->root->setQuery(new sqlSelectIterator(c->statement, 0, scan, nullptr, cell, 1), 0);
    return sqlParseAccepted;
}

class PolicyBind : public ::testing::Test {
  protected:
    PolicyBind() : saved_(sqlStatementParseStep) { sqlStatementParseStep = standInParse; }
    ~PolicyBind() override { sqlStatementParseStep = saved_; }

  private:
    sqlParseStep saved_;
};

std::string str(const char* s) { return s != nullptr ? s : "(null)"; }

TEST_F(PolicyBind, PoliciesAndTheirTexts) {
    struct Policy {
        const char* what;
        const char* text;
        const char* error;  // null: loads
    };
    const Policy policies[] = {
        {"clean", "RULE 'm' WHEN TRUE MIGRATE TO POOL 'b' WEIGHT(KB_ALLOCATED) WHERE TRUE",
         nullptr},
        {"clean placement", "RULE 'p' SET POOL 'data' WHERE TRUE", nullptr},
        {"unknown column in WHERE", "RULE 'r' DELETE WHERE SIZE",
         "PCSQLERR: The reference 'SIZE' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' DELETE WHERE {{{SIZE}}}\n"},
        {"placement lacks POOL_NAME", "RULE 'p' SET POOL 'data' WHERE POOL_NAME",
         "PCSQLERR: The reference 'POOL_NAME' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'p' SET POOL 'data' WHERE {{{POOL_NAME}}}\n"},
        {"unknown column in WHEN", "RULE 'r' WHEN NAME DELETE",
         "PCSQLERR: The reference 'NAME' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' WHEN {{{NAME}}} DELETE\n"},
        {"unknown column in WEIGHT", "RULE 'r' MIGRATE TO POOL 'b' WEIGHT(SIZE) WHERE TRUE",
         "PCSQLERR: The reference 'SIZE' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' MIGRATE TO POOL 'b' WEIGHT({{{SIZE}}}) WHERE "
         "TRUE\n"},
        {"a type error in a condition", "RULE 'a' EXCLUDE\nRULE 'r' DELETE\n  WHERE NAME\n",
         "PCSQLERR: The SQL data type of expression 'NAME' is VARCHAR(256); expecting a Boolean "
         "expression.\n"
         "PCSQLCTX: at line 3 of 3:   WHERE {{{NAME}}}\n"},
    };
    for (const Policy& p : policies) {
        auto* pkg = new pcRulesPkg;
        const int32_t rc = pkg->parsePolicy(p.text, static_cast<int32_t>(strlen(p.text)), 0);
        EXPECT_EQ(rc, p.error == nullptr ? 0 : -1) << p.what;
        EXPECT_EQ(str(pkg->errorText()), str(p.error)) << p.what;
        EXPECT_EQ(pkg->infoText() != nullptr, p.error == nullptr) << p.what;
        delete pkg;
    }
}

}  // namespace
