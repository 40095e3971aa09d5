// The SQL token list against a grammar built from it: every code of the
// lexer's standard adapter is the grammar's code for the same terminal, and
// lexer output parses with a grammar whose terminals the build declared
// from the list (operators by their quoted aliases).
#include <gtest/gtest.h>

#include <string>

#include "sql/sqlLex.h"
#include "sql/sqlTokenCodes.h"
#include "sqlTokenProbe.tab.hpp"
#include "testdb.h"

namespace {

sqlLex* feeding = nullptr;

}  // namespace

int sqltplex() {
    int32_t index = 0;
    return feeding->nextToken(&index);
}

void sqltperror(sqlLex*, const char*) {}

namespace {

TEST(SqlTokens, GrammarTerminalsHaveTheAdapterCodes) {
#define TOKEN(name, code, alias) \
    EXPECT_EQ(static_cast<int>(SQLT_##name), static_cast<int>(sqlTok_##name)) << #name;
#include "sql/sqlTokens.def"
#undef TOKEN
}

TEST(SqlTokens, LexerOutputParsesWithTheGrammar) {
    struct Case {
        const char* text;
        int result;  // 0 accepted, 1 syntax error
    };
    const Case cases[] = {
        {"SELECT a FROM t", 0},
        {"select a, b, c from t where x >= 10", 0},
        {"SELECT a FROM t WHERE x <> 1", 0},
        {"SELECT a FROM t WHERE x != 1", 0},
        {"SELECT a FROM t WHERE x IS NOT NULL", 0},
        {"SELECT FROM t", 1},
        {"SELECT a FROM t WHERE x >= 'text'", 1},
        {"SELECT a, FROM t", 1},
    };
    for (const Case& c : cases) {
        testDatabase db;
        sqlLex lex(&db, nullptr);
        lex.tokenize(c.text, static_cast<int32_t>(std::string(c.text).size()));
        lex.reset();
        feeding = &lex;
        EXPECT_EQ(sqltpparse(&lex), c.result) << c.text;
        feeding = nullptr;
    }
}

}  // namespace
