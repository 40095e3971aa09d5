// The policy lexer adapter: keywords, special-token codes, comments that
// lex as the SQL adapter's do, and the undefined-token code for names the
// policy grammar has no terminal for.
#include "policy/pcLexCustom.h"

#include <gtest/gtest.h>

#include <string>

#include "lexRender.h"
#include "policy/pcTokenCodes.h"
#include "sql/sqlLex.h"
#include "sql/sqlLexStd.h"
#include "testdb.h"

namespace {

std::string policyName(int32_t code) {
    struct Special {
        int32_t code;
        const char* name;
    };
    static const Special specials[] = {
        {pcTok_identifier, "id"},
        {pcTok_qualified_name, "qname"},
        {pcTok_enum_type_name, "enumtype"},
        {pcTok_string_literal, "str"},
        {pcTok_decimal_literal, "dec"},
        {pcTok_float_literal, "float"},
        {pcTok_hex_string, "hex"},
        {pcTok_integer_literal, "int"},
        {pcTok_national_string, "nstr"},
        {pcTok_enum_literal, "enumlit"},
        {pcTok_enum_value_name, "enumval"},
        {pcTok_EQ, "="},
        {pcTok_GE, ">="},
        {pcTok_GT, ">"},
        {pcTok_LE, "<="},
        {pcTok_LT, "<"},
        {pcTok_NE, "<>"},
        {pcTok_CONCAT_OP, "||"},
        {pcTok_PLUS, "+"},
        {pcTok_MINUS, "-"},
        {pcTok_STAR, "*"},
        {pcTok_SLASH, "/"},
        {pcTok_PERCENT, "%"},
        {pcTok_POWER, "**"},
        {pcTok_LPAREN, "("},
        {pcTok_RPAREN, ")"},
        {pcTok_COMMA, ","},
    };
    for (const Special& s : specials) {
        if (s.code == code) return s.name;
    }
    for (const sqlKeywordEntry& k : pcPolicyKeywords) {
        if (k.code == code) return k.word;
    }
    return std::to_string(code);
}

class PcLexTest : public ::testing::Test {
  protected:
    PcLexTest() {
        db.setMaxIdentifierLength(32);
        db.addEnumType("COLOR", {"RED"});
    }
    std::string lexText(const std::string& text) {
        sqlLex lex(&db, &adapter);
        lex.tokenize(text.data(), static_cast<int32_t>(text.size()));
        return renderTokens(lex, policyName);
    }
    testDatabase db;
    pcLexCustom adapter;
};

}  // namespace

TEST_F(PcLexTest, PolicyTexts) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"RULE 'm' MIGRATE TO POOL 'b' WHERE size > 5",
         "RULE/0@0+4'RULE'(,,RULE) str/3@5+3'm' MIGRATE/0@9+7'MIGRATE'(,,MIGRATE) "
         "TO/0@17+2'TO'(,,TO) POOL/0@20+4'POOL'(,,POOL) str/3@25+3'b' "
         "WHERE/0@29+5'WHERE'(,,WHERE) id/1@35+4'SIZE'(,,SIZE) >/4@40+1'>' int/3@42+1'5'#1.0"},
        {"rule set stgpool 'p' for fileset ('a','b')",
         "RULE/0@0+4'RULE'(,,RULE) SET/0@5+3'SET'(,,SET) STGPOOL/0@9+7'STGPOOL'(,,STGPOOL) "
         "str/3@17+3'p' FOR/0@21+3'FOR'(,,FOR) FILESET/0@25+7'FILESET'(,,FILESET) (/5@33+1'(' "
         "str/3@34+3'a' ,/5@37+1',' str/3@38+3'b' )/5@41+1')'"},
        // Not policy keywords: identifiers.
        {"current_timestamp select",
         "id/1@0+17'CURRENT_TIMESTAMP'(,,CURRENT_TIMESTAMP) id/1@18+6'SELECT'(,,SELECT)"},
        {"f.name", "qname/1@0+6'F.NAME'(,F,NAME)"},
        // No codes of their own: -1 in the token (handed out as 257).
        {"a.b.c a.* a.b.*", "-1/1@0+5'A.B.C'(A,B,C) -1/1@6+3'A.*'(,A,*) -1/1@10+5'A.B.*'(A,B,*)"},
        {"red color color::red",
         "enumval/3@0+3'RED'(,,RED) enumtype/2@4+5'COLOR'(,,COLOR) "
         "enumlit/3@10+10'COLOR::RED'<COLOR,RED>"},
        {"x'0a' n'z' 1.5 2e3 3000000000",
         "hex/3@1+4'0a' nstr/3@7+3'z' dec/3@11+3'1.5'#2.1 float/3@15+3'2e3'#1.0 "
         "dec/3@19+10'3000000000'#10.0"},
        {"a == b ^= c !< d || e ** f % g",
         "id/1@0+1'A'(,,A) =/4@2+2'==' id/1@5+1'B'(,,B) <>/4@7+2'^=' id/1@10+1'C'(,,C) "
         ">=/4@12+2'!<' id/1@15+1'D'(,,D) ||/4@17+2'||' id/1@20+1'E'(,,E) **/4@22+2'**' "
         "id/1@25+1'F'(,,F) %/4@27+1'%' id/1@29+1'G'(,,G)"},
        {"-- no line comments",
         "-/4@0+1'-' -/4@1+1'-' id/1@3+2'NO'(,,NO) id/1@6+4'LINE'(,,LINE) "
         "id/1@11+8'COMMENTS'(,,COMMENTS)"},
        {"/* a /* b */ weight", "WEIGHT/0@13+6'WEIGHT'(,,WEIGHT)"},
        {"RULE /* open", "RULE/0@0+4'RULE'(,,RULE) !9006@4+8' /* open'"},
        {"limit(5.5)", "LIMIT/0@0+5'LIMIT'(,,LIMIT) (/5@5+1'(' dec/3@6+3'5.5'#2.1 )/5@9+1')'"},
    };
    for (const Case& c : cases) EXPECT_EQ(lexText(c.text), c.expected) << c.text;
}

TEST_F(PcLexTest, NamesWithoutCodeReachTheParserAsTheUndefinedToken) {
    sqlLex lex(&db, &adapter);
    ASSERT_EQ(lex.tokenize("where a.b.c = 1", 15), 0);
    int idx = -1;
    EXPECT_EQ(lex.nextToken(&idx), pcTok_WHERE);
    // Never 0 or negative: that would read as the end of the policy.
    EXPECT_EQ(lex.nextToken(&idx), sqlUndefinedTokenCode);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(lex.tokenCode(1), -1);
    EXPECT_EQ(lex.tokenClass(1), sqlClassName);
    EXPECT_EQ(lex.nextToken(&idx), pcTok_EQ);
    EXPECT_EQ(lex.nextToken(&idx), pcTok_integer_literal);
    EXPECT_EQ(lex.nextToken(&idx), 0);
}

TEST_F(PcLexTest, EveryKeywordIsFoundInAnyCase) {
    sqlLex lex(&db, &adapter);
    EXPECT_EQ(adapter.keywordCount(), 89);
    EXPECT_EQ(adapter.keywordsEnd() - adapter.keywordsBegin(), 89);
    int32_t n = 0;
    adapter.sortedKeywords(&n);
    EXPECT_EQ(n, 89);
    for (const sqlKeywordEntry& k : pcPolicyKeywords) {
        EXPECT_NE(k.code, pcTok_CURRENT_TIMESTAMP);
        std::string lower(k.word);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& w : {std::string(k.word), lower}) {
            ASSERT_EQ(lex.tokenize(w.data(), static_cast<int32_t>(w.size())), 0) << w;
            EXPECT_EQ(lex.tokenCode(0), k.code) << w;
            EXPECT_EQ(lex.tokenClass(0), sqlClassKeyword) << w;
        }
    }
}

TEST_F(PcLexTest, SpecialTokenMap) {
    const int32_t expected[33] = {348, 349, -1,  -1,  -1,  350, 355, 352, 353, 351, 356,
                                  354, 358, 357, 365, 359, 360, 361, 362, 363, 364, 366,
                                  367, 368, 369, 370, 371, 372, 373, 374, 323, 274, 320};
    for (int32_t i = 0; i < 33; ++i) EXPECT_EQ(adapter.specialToken(i), expected[i]) << i;
    EXPECT_EQ(adapter.specialToken(-1), -1);
    EXPECT_EQ(adapter.specialToken(33), -1);
    EXPECT_EQ(adapter.specialToken(1000), -1);
}

TEST_F(PcLexTest, LineCounting) {
    struct Case {
        const char* text;
        int32_t lines;
    };
    const Case cases[] = {{"\r\n", 1},     {"\r\r", 2},       {"\n\r", 2},
                          {"/*\r\n*/", 1}, {"/*\r\r*/\n", 3}, {" \t ", 0}};
    for (const Case& c : cases) {
        int32_t lines = 0, unterminated = -1;
        const char* end = adapter.skipBlanks(c.text, &unterminated, &lines);
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(*end, '\0') << c.text;
        EXPECT_EQ(unterminated, 0) << c.text;
    }
    int32_t unterminated = 0;
    const char* text = "/* a /* b */ c";
    EXPECT_EQ(adapter.skipBlanks(text, &unterminated, nullptr), text + 13);
    EXPECT_EQ(unterminated, 0);
    text = "/* never closed \n";
    EXPECT_EQ(adapter.skipBlanks(text, &unterminated, nullptr), text + 17);
    EXPECT_EQ(unterminated, 1);
}

TEST_F(PcLexTest, ConditionSpansLexAlikeInBothLanguages) {
    // A WHERE span accepted by the policy grammar is lexed again by the SQL
    // engine: token boundaries and texts must agree, comments included.
    const char* spans[] = {
        "WHERE /* a /*/ b */ c = 1",
        "WHERE x /* /* */ > 5 /**/ AND\r\n y LIKE 'a''b' /*/ */",
        "WHERE name LIKE '%.tmp' OR size >= 1.5e3",
    };
    sqlLex policy(&db, &adapter);
    sqlLex sql(&db, nullptr);
    for (const char* s : spans) {
        int32_t len = static_cast<int32_t>(std::char_traits<char>::length(s));
        ASSERT_EQ(policy.tokenize(s, len), 0) << s;
        ASSERT_EQ(sql.tokenize(s, len), 0) << s;
        ASSERT_EQ(policy.tokenCount(), sql.tokenCount()) << s;
        for (int32_t i = 0; i < sql.tokenCount(); ++i) {
            EXPECT_EQ(policy.tokenOffset(i), sql.tokenOffset(i)) << s << " #" << i;
            EXPECT_EQ(policy.tokenLength(i), sql.tokenLength(i)) << s << " #" << i;
            EXPECT_STREQ(policy.tokenText(i), sql.tokenText(i)) << s << " #" << i;
            EXPECT_EQ(policy.tokenClass(i), sql.tokenClass(i)) << s << " #" << i;
        }
    }
}
