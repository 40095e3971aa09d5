// Lexer with the standard SQL adapter: text -> tokens (code, class, offset,
// length, text, value words) and every lexical error with its span.
#include "sql/sqlLex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lexRender.h"
#include "sql/sqlCodeSetMode.h"
#include "sql/sqlLexStd.h"
#include "sql/sqlTokenCodes.h"
#include "testdb.h"

namespace {

const char* const kSpecialNames[] = {
    "id",   "qname", "qname3",  "namestar", "qnamestar", "enumtype", "int", "dec", "float", "str",
    "nstr", "hex",   "enumval", "enumlit",  "||",        "=",        ">=",  ">",   "<=",    "<",
    "<>",   "+",     "-",       "*",        "/",         "%",        "**",  "(",   ")",     ","};

std::string stdName(int32_t code) {
    if (code >= sqlTok_identifier && code <= sqlTok_COMMA)
        return kSpecialNames[code - sqlTok_identifier];
    for (const sqlKeywordEntry& k : sqlStdKeywords) {
        if (k.code == code) return k.word;
    }
    return std::to_string(code);
}

class SqlLexTest : public ::testing::Test {
  public:
    SqlLexTest() {
        db.setMaxIdentifierLength(8);
        db.addEnumType("COLOR", {"RED", "GREEN"});
        db.addEnumType("SIZE", {"SMALL"});
    }
    std::string lexText(const std::string& text) {
        sqlLex lex(&db, nullptr);
        lex.tokenize(text.data(), static_cast<int32_t>(text.size()));
        return renderTokens(lex, stdName);
    }
    testDatabase db;
};

struct Case {
    const char* text;
    const char* expected;
};

void runCases(SqlLexTest* t, const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(t->lexText(cases[i].text), cases[i].expected) << "text: " << cases[i].text;
    }
}
#define RUN_CASES(c) runCases(this, c, sizeof(c) / sizeof(c[0]))

}  // namespace

TEST_F(SqlLexTest, TheNameLimitHoldsForKeywordsToo) {
    // The limit is checked before the keyword lookup.
    EXPECT_EQ(lexText("character"), "!9005@0+9'character'");
    db.setMaxIdentifierLength(250);
    EXPECT_EQ(lexText("current_timestamp"),
              "CURRENT_TIMESTAMP/0@0+17'CURRENT_TIMESTAMP'(,,CURRENT_TIMESTAMP)");
}

TEST_F(SqlLexTest, KeywordsAndPlainNames) {
    const Case cases[] = {
        {"select a from t",
         "SELECT/0@0+6'SELECT'(,,SELECT) id/1@7+1'A'(,,A) FROM/0@9+4'FROM'(,,FROM) "
         "id/1@14+1'T'(,,T)"},
        {"SeLeCt", "SELECT/0@0+6'SELECT'(,,SELECT)"},
        {"in", "IN/0@0+2'IN'(,,IN)"},
        {"$a#b@c_1", "id/1@0+8'$A#B@C_1'(,,$A#B@C_1)"},
        {"abcdefgh", "id/1@0+8'ABCDEFGH'(,,ABCDEFGH)"},
        {"  x\r\ny\tz\fw\vv ",
         "id/1@2+1'X'(,,X) id/1@5+1'Y'(,,Y) id/1@7+1'Z'(,,Z) id/1@9+1'W'(,,W) id/1@11+1'V'(,,V)"},
        {"red", "enumval/3@0+3'RED'(,,RED)"},
        {"Color", "enumtype/2@0+5'COLOR'(,,COLOR)"},
        {"blue", "id/1@0+4'BLUE'(,,BLUE)"},
        {"\"select\"", "id/3@0+8'select'"},
        {"\"a\"\"b\"", "id/3@0+6'a\"b'"},
    };
    RUN_CASES(cases);
}

TEST_F(SqlLexTest, QualifiedNamesStarFormsAndEnumLiterals) {
    const Case cases[] = {
        {"a.b", "qname/1@0+3'A.B'(,A,B)"},
        {"a.b.c", "qname3/1@0+5'A.B.C'(A,B,C)"},
        {"a.*", "namestar/1@0+3'A.*'(,A,*)"},
        {"a.b.*", "qnamestar/1@0+5'A.B.*'(A,B,*)"},
        {"a.*b", "namestar/1@0+3'A.*'(,A,*) id/1@3+1'B'(,,B)"},
        {"t::v", "enumlit/3@0+4'T::V'<T,V>"},
        {"Color::Red", "enumlit/3@0+10'COLOR::RED'<COLOR,RED>"},
        // Malformed names: the span swallows name characters and separators.
        {"a.b.c.d", "!9004@0+7'a.b.c.d'"},
        {"a..b", "!9004@0+4'a..b'"},
        {"a. b", "!9004@0+2'a.'"},
        {"a.", "!9004@0+2'a.'"},
        {"a.b. c", "!9004@0+4'a.b.'"},
        {"x a.1b", "id/1@0+1'X'(,,X) !9004@2+4'a.1b'"},
        {"a.(", "!9004@0+2'a.'"},
        {"a:b", "!9004@0+3'a:b'"},
        {"a:", "!9004@0+2'a:'"},
        {"t::", "!9004@0+3't::'"},
        {"t:: v", "!9004@0+3't::'"},
        {"t::1x", "!9004@0+5't::1x'"},
        {"t::+", "!9004@0+3't::'"},
        {"t::v::w", "!9004@0+7't::v::w'"},
        {"t::v:", "!9004@0+5't::v:'"},
        // Name parts longer than the limit (8): the span is that part.
        {"abcdefghi", "!9005@0+9'abcdefghi'"},
        {"abcdefghi.b", "!9005@0+9'abcdefghi'"},
        {"a.abcdefghi", "!9005@2+9'abcdefghi'"},
        {"a.b.abcdefghi", "!9005@4+9'abcdefghi'"},
        {"t::abcdefghi", "!9005@3+9'abcdefghi'"},
        {"a.abcdefgh", "qname/1@0+10'A.ABCDEFGH'(,A,ABCDEFGH)"},
    };
    RUN_CASES(cases);
}

TEST_F(SqlLexTest, Numbers) {
    const Case cases[] = {
        {"0", "int/3@0+1'0'#1.0"},
        {"2147483647", "int/3@0+10'2147483647'#10.0"},
        {"2147483648", "dec/3@0+10'2147483648'#10.0"},
        {"0002147483648", "dec/3@0+13'0002147483648'#13.0"},
        {"002147483647", "int/3@0+12'002147483647'#12.0"},
        {"1000000000", "int/3@0+10'1000000000'#10.0"},
        {"99999999999", "dec/3@0+11'99999999999'#11.0"},
        {"1.", "dec/3@0+2'1.'#1.0"},
        {".5", "dec/3@0+2'.5'#1.1"},
        {"12.345", "dec/3@0+6'12.345'#5.3"},
        {"1e5", "float/3@0+3'1e5'#1.0"},
        {"1.5E-3", "float/3@0+6'1.5E-3'#2.1"},
        {".25e+10", "float/3@0+7'.25e+10'#2.2"},
        {"1+2", "int/3@0+1'1'#1.0 +/4@1+1'+' int/3@2+1'2'#1.0"},
        {"1.5.2", "!9002@0+5'1.5.2'"},
        {".5.3", "!9002@0+4'.5.3'"},
        {"1e", "!9002@0+2'1e'"},
        {"1e+", "!9002@0+3'1e+'"},
        {"1e+ 2", "!9002@0+3'1e+'"},
        {"12abc", "!9002@0+5'12abc'"},
        {"1e5x", "!9002@0+4'1e5x'"},
        {"7_", "!9002@0+2'7_'"},
        {"x 1$", "id/1@0+1'X'(,,X) !9002@2+2'1$'"},
    };
    RUN_CASES(cases);
}

TEST_F(SqlLexTest, Strings) {
    const Case cases[] = {
        {"'it''s'", "str/3@0+7'it's'"},
        {"''", "str/3@0+2''"},
        {"'a b'", "str/3@0+5'a b'"},
        {"x'4F'", "hex/3@1+4'4F'"},
        {"X''", "hex/3@1+2''"},
        {"n'abc'", "nstr/3@1+5'abc'"},
        {"N''''", "nstr/3@1+4'''"},
        {"xy'a'", "id/1@0+2'XY'(,,XY) str/3@2+3'a'"},
        {"X'4g'", "!9003@1+4''4g''"},
        {"'ab\x01"
         "cd'",
         "!9003@0+3''ab'"},
        {"'caf\xc3\xa9'", "!9003@0+4''caf'"},
        {"X'4\x01g'", "!9003@1+2''4'"},
        {"'abc", "!9006@0+4''abc'"},
        {"'ab''", "!9006@0+5''ab'''"},
        {"x'", "!9006@1+1'''"},
        {"\"abc", "!9006@0+4'\"abc'"},
    };
    RUN_CASES(cases);
}

TEST_F(SqlLexTest, CodeSetModeDecodesEntitiesAndAcceptsAnyByte) {
    sqlCodeSetMode = 1;
    std::string a = lexText("'a&amp;b' '&#233;' 'x\x01y' X'4\x01' '&lt;\xc9'");
    sqlCodeSetMode = 0;
    EXPECT_EQ(a, "str/3@0+9'a&b' str/3@10+8'\xc3\xa9' str/3@19+5'x\x01y' !9003@26+2''4'");
    sqlCodeSetMode = 1;
    std::string b = lexText("'&lt;\xc9'");
    sqlCodeSetMode = 0;
    EXPECT_EQ(b, "str/3@0+7'&lt;\xc9'");  // a byte above 128: kept as written
}

TEST_F(SqlLexTest, OperatorsAndPunctuation) {
    const Case cases[] = {
        {"** + - * / % || == <> ^= != <= ^> !> >= ^< !< = < > , ( )",
         "**/4@0+2'**' +/4@3+1'+' -/4@5+1'-' */4@7+1'*' //4@9+1'/' %/4@11+1'%' ||/4@13+2'||' "
         "=/4@16+2'==' <>/4@19+2'<>' <>/4@22+2'^=' <>/4@25+2'!=' <=/4@28+2'<=' <=/4@31+2'^>' "
         "<=/4@34+2'!>' >=/4@37+2'>=' >=/4@40+2'^<' >=/4@43+2'!<' =/4@46+1'=' </4@48+1'<' "
         ">/4@50+1'>' ,/5@52+1',' (/5@54+1'(' )/5@56+1')'"},
        {"a<>=b", "id/1@0+1'A'(,,A) <>/4@1+2'<>' =/4@3+1'=' id/1@4+1'B'(,,B)"},
        {"***", "**/4@0+2'**' */4@2+1'*'"},
        {"--a", "-/4@0+1'-' -/4@1+1'-' id/1@2+1'A'(,,A)"},
        {"!", "!9001@0+1'!'"},
        {"^", "!9001@0+1'^'"},
        {"|", "!9001@0+1'|'"},
        {"a ; b", "id/1@0+1'A'(,,A) !9001@2+1';'"},
        {". x", "!9001@0+1'.'"},
        {"!abc def", "!9001@0+4'!abc'"},
        {"_a", "!9001@0+2'_a'"},
        {"\xc9t", "!9001@0+2'\xc9t'"},
    };
    RUN_CASES(cases);
}

TEST_F(SqlLexTest, CommentsDoNotNest) {
    const Case cases[] = {
        {"/* a /* b */ c */", "id/1@13+1'C'(,,C) */4@15+1'*' //4@16+1'/'"},
        {"/* a /*/ b */ c", "id/1@14+1'C'(,,C)"},
        {"/**/a", "id/1@4+1'A'(,,A)"},
        {"a/*\r\n*/b", "id/1@0+1'A'(,,A) id/1@7+1'B'(,,B)"},
        {"/*/a", "!9006@0+4'/*/a'"},
        {"a /* x", "id/1@0+1'A'(,,A) !9006@1+5' /* x'"},
        {"a */", "id/1@0+1'A'(,,A) */4@2+1'*' //4@3+1'/'"},
        {"", ""},
        {"  /* only */  ", ""},
    };
    RUN_CASES(cases);
}

TEST_F(SqlLexTest, NulBytes) {
    // Trailing NUL bytes end the text; text after a NUL is reported, not lost.
    EXPECT_EQ(lexText(std::string("a\0", 2)), "id/1@0+1'A'(,,A)");
    EXPECT_EQ(lexText(std::string("a \0\0\0", 5)), "id/1@0+1'A'(,,A)");
    EXPECT_EQ(lexText(std::string("a\0b", 3)), "id/1@0+1'A'(,,A) !9001@1+1''");
    EXPECT_EQ(lexText(std::string("a \0 b", 5)), "id/1@0+1'A'(,,A) !9001@2+1''");
    EXPECT_EQ(lexText(std::string("'a\0b'", 5)), "!9006@0+2''a'");
    EXPECT_EQ(lexText(std::string("/* \0 */", 7)), "!9006@0+3'/* '");
    EXPECT_EQ(lexText(std::string("\0", 1)), "");
    // No token before the reported byte: the error's text still outlives
    // the scan.
    EXPECT_EQ(lexText(std::string("\0b", 2)), "!9001@0+1''");
}

TEST_F(SqlLexTest, TokenSourceAndAccessors) {
    sqlLex lex(&db, nullptr);
    const char* text = "a = 'x'";
    ASSERT_EQ(lex.tokenize(text, 7), 0);
    EXPECT_STREQ(lex.sourceText(), text);
    EXPECT_EQ(lex.sourceLength(), 7);
    ASSERT_EQ(lex.tokenCount(), 3);
    EXPECT_EQ(lex.currentIndex(), -1);

    int idx = -5;
    EXPECT_EQ(lex.nextToken(&idx), sqlTok_identifier);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(lex.nextToken(&idx), sqlTok_EQ);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(lex.nextToken(&idx), sqlTok_string_literal);
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(lex.nextToken(&idx), 0);
    EXPECT_EQ(lex.currentIndex(), 3);
    EXPECT_EQ(lex.nextToken(&idx), 0);  // stays at the end
    EXPECT_EQ(lex.currentIndex(), 3);
    EXPECT_EQ(lex.reset(), 0);
    EXPECT_EQ(lex.nextToken(&idx), sqlTok_identifier);
    EXPECT_EQ(idx, 0);

    // Out of range: code 0, class 1, offset 0 before and the text length
    // after, length 0, empty texts and value words.
    for (int32_t i : {-1, 3, 100}) {
        EXPECT_EQ(lex.tokenCode(i), 0);
        EXPECT_EQ(lex.tokenClass(i), sqlClassName);
        EXPECT_EQ(lex.tokenOffset(i), i < 0 ? 0 : 7);
        EXPECT_EQ(lex.tokenLength(i), 0);
        EXPECT_STREQ(lex.tokenText(i), "");
        EXPECT_STREQ(lex.namePart(i, 3), "");
        EXPECT_EQ(lex.numberParts(i), 0);
    }
    // Value words of the wrong kind read as empty or 0.
    EXPECT_EQ(lex.numberParts(0), 0);
    EXPECT_STREQ(lex.namePart(2, 3), "");
    EXPECT_STREQ(lex.namePart(0, 0), "");
    EXPECT_STREQ(lex.namePart(0, 4), "");
    const char* t = "?";
    const char* v = "?";
    lex.enumParts(0, &t, &v);
    EXPECT_STREQ(t, "");
    EXPECT_STREQ(v, "");
}

TEST_F(SqlLexTest, EachTokenizeStartsAfresh) {
    sqlLex lex(&db, nullptr);
    EXPECT_EQ(lex.tokenize("a !", 3), sqlLexBadCharacter);
    EXPECT_EQ(lex.tokenCount(), 1);
    int idx;
    lex.nextToken(&idx);
    // A new text replaces the tokens and forgets the error.
    EXPECT_EQ(lex.tokenize("b c", 3), 0);
    EXPECT_EQ(lex.errorCode(), 0);
    int32_t off = -1, len = -1;
    EXPECT_STREQ(lex.errorInfo(&off, &len), "");
    EXPECT_EQ(off, 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(lex.tokenCount(), 2);
    EXPECT_EQ(lex.currentIndex(), -1);
    EXPECT_STREQ(lex.tokenText(0), "B");
    // The lexer's own texts may be tokenized again.
    EXPECT_EQ(lex.tokenize(lex.sourceText(), lex.sourceLength()), 0);
    EXPECT_STREQ(lex.tokenText(1), "C");
    EXPECT_EQ(lex.tokenize(lex.tokenText(1), 1), 0);
    EXPECT_STREQ(lex.sourceText(), "C");
    EXPECT_EQ(lex.tokenCount(), 1);
    // A negative length counts as 0.
    EXPECT_EQ(lex.tokenize("abc", -4), 0);
    EXPECT_EQ(lex.tokenCount(), 0);
    EXPECT_STREQ(lex.sourceText(), "");
    EXPECT_EQ(lex.nextToken(&idx), 0);
}

TEST_F(SqlLexTest, LongTextsKeepEveryToken) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "col" + std::to_string(i % 100) + " = 'v" + std::to_string(i) + "' ";
    sqlLex lex(&db, nullptr);
    ASSERT_EQ(lex.tokenize(text.data(), static_cast<int32_t>(text.size())), 0);
    ASSERT_EQ(lex.tokenCount(), 15000);
    EXPECT_STREQ(lex.tokenText(14999 - 0), "v4999");
    EXPECT_STREQ(lex.tokenText(0), "COL0");
    EXPECT_EQ(text.compare(static_cast<size_t>(lex.tokenOffset(14998)), 1, "="), 0);
}

// What a statement keeps after its parse: every token's text, offset and
// length as before, at every width the positions take (sources of under
// 256 bytes, under 65,536 and longer), with the texts given out during the
// parse left where they were.
TEST_F(SqlLexTest, KeptTokensAnswerAsBefore) {
    const std::string body =
        "sel x.y.z, t.*, color::red, 'it''s', n'n', x'4a', 12.50, 1e3, \"Quo\" "
        "<> ** || ( ) a_b";
    for (const size_t pad : {size_t{0}, size_t{300}, size_t{70000}}) {
        const std::string text = std::string(pad, ' ') + body;
        sqlLex lex(&db, nullptr);
        lex.keepPositions();
        ASSERT_EQ(lex.tokenize(text.data(), static_cast<int32_t>(text.size())), 0);
        struct Seen {
            std::string text;
            int32_t offset;
            int32_t length;
            const char* given;
        };
        std::vector<Seen> seen;
        for (int32_t i = 0; i < lex.tokenCount(); ++i)
            seen.push_back(
                {lex.tokenText(i), lex.tokenOffset(i), lex.tokenLength(i), lex.tokenText(i)});
        const char* part1 = lex.namePart(1, 1);
        const char* typeName = nullptr;
        const char* valueName = nullptr;
        lex.enumParts(5, &typeName, &valueName);
        ASSERT_EQ(lex.tokenCount(), 24);

        lex.keepForMessages();
        ASSERT_EQ(lex.tokenCount(), 24) << pad;
        for (int32_t i = 0; i < lex.tokenCount(); ++i) {
            const Seen& s = seen[static_cast<size_t>(i)];
            EXPECT_STREQ(lex.tokenText(i), s.text.c_str()) << pad << " " << i;
            EXPECT_EQ(lex.tokenText(i), s.given) << pad << " " << i;
            EXPECT_EQ(lex.tokenOffset(i), s.offset) << pad << " " << i;
            EXPECT_EQ(lex.tokenLength(i), s.length) << pad << " " << i;
        }
        EXPECT_EQ(seen[1].text, "X.Y.Z");
        EXPECT_EQ(seen[7].text, "it's");
        EXPECT_EQ(seen[1].offset, static_cast<int32_t>(pad) + 4);
        EXPECT_EQ(seen[23].length, 3);
        EXPECT_STREQ(part1, "X");
        EXPECT_STREQ(typeName, "COLOR");
        EXPECT_STREQ(valueName, "RED");
        // Out of range as before; the other accessors as out of range.
        EXPECT_EQ(lex.tokenOffset(-1), 0);
        EXPECT_EQ(lex.tokenOffset(24), static_cast<int32_t>(text.size()));
        EXPECT_EQ(lex.tokenLength(24), 0);
        EXPECT_STREQ(lex.tokenText(24), "");
        EXPECT_EQ(lex.tokenCode(0), 0);
        int idx;
        EXPECT_EQ(lex.nextToken(&idx), 0);

        // The block goes to the statement with the texts given out.
        sqlTokenTexts kept = lex.takeTexts();
        EXPECT_EQ(kept.count(), 24);
        EXPECT_EQ(kept.text(1), seen[1].given);
        EXPECT_EQ(kept.offset(23), seen[23].offset);
        EXPECT_STREQ(part1, "X");
        EXPECT_EQ(lex.tokenCount(), 0);
    }
}

TEST_F(SqlLexTest, EveryKeywordIsFoundInAnyCase) {
    db.setMaxIdentifierLength(250);
    sqlLex lex(&db, nullptr);
    for (const sqlKeywordEntry& k : sqlStdKeywords) {
        std::string lower(k.word);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_EQ(lex.tokenize(lower.data(), static_cast<int32_t>(lower.size())), 0) << k.word;
        EXPECT_EQ(lex.tokenCode(0), k.code) << k.word;
        EXPECT_EQ(lex.tokenClass(0), sqlClassKeyword) << k.word;
    }
}

TEST_F(SqlLexTest, KeywordTableIsSharedAndLeftUnchanged) {
    const sqlKeywordEntry first = sqlStdKeywords[0];
    sqlLex a(&db, nullptr);
    sqlLex b(&db, &sqlLexStd::defaultAdapter());
    EXPECT_EQ(a.adapter(), b.adapter());
    EXPECT_STREQ(sqlStdKeywords[0].word, first.word);
    int32_t n1 = 0, n2 = 0;
    EXPECT_EQ(a.adapter()->sortedKeywords(&n1), b.adapter()->sortedKeywords(&n2));
    EXPECT_EQ(n1, 97);
    EXPECT_EQ(n2, 97);
}

TEST_F(SqlLexTest, UpperCasingIgnoresTheLocale) {
    // In a Turkish locale toupper('i') is not 'I'; names must still match
    // keywords however the process locale is set. The locale is compiled into
    // a private directory when the system has none installed.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("sqllex-locale-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(dir);
    bool made = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    if (!made) {
        std::string cmd = "localedef -i tr_TR -f UTF-8 '" + dir + "/tr_TR.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            ::setenv("LOCPATH", dir.c_str(), 1);
            made = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
        }
    }
    std::string got = made ? lexText("in limit 'i'") : "";
    bool turkish = made && std::toupper('i') != 'I';
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    if (!made) GTEST_SKIP() << "no Turkish locale available";
    EXPECT_TRUE(turkish);
    EXPECT_EQ(got, "IN/0@0+2'IN'(,,IN) id/1@3+5'LIMIT'(,,LIMIT) str/3@9+3'i'");
}

TEST(SqlSkipBlanks, LineEndsAndComments) {
    struct LineCase {
        const char* text;
        int32_t lines;
        int32_t rest;  // offset of the returned pointer
        int32_t unterminated;
    };
    const LineCase cases[] = {
        {"\r\nx", 1, 2, 0},
        {"\r\rx", 2, 2, 0},
        {"\n\rx", 2, 2, 0},
        {"\n\nx", 2, 2, 0},
        {" \t\f\vx", 0, 4, 0},
        {"/*\r\n*/x", 1, 6, 0},
        {"/*\r\r\n\n*/ x", 3, 9, 0},
        {"/* a /*/ b */x", 0, 13, 0},
        {"/* \r\n", 1, 5, 1},
        {"/*", 0, 2, 1},
        {"x", 0, 0, 0},
        {"", 0, 0, 0},
        {"/ *x", 0, 0, 0},
        {"/**/ /**/\n/* */y", 1, 15, 0},
    };
    sqlLexStd std;
    for (const LineCase& c : cases) {
        int32_t lines = 0;
        int32_t unterminated = -1;
        const char* r = std.skipBlanks(c.text, &unterminated, &lines);
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(r - c.text, c.rest) << c.text;
        EXPECT_EQ(unterminated, c.unterminated) << c.text;
        // Null counters are allowed.
        EXPECT_EQ(std.skipBlanks(c.text, nullptr, nullptr), r);
    }
}

TEST(SqlStdAdapter, SpecialTokens) {
    sqlLexStd std;
    for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(std.specialToken(i), 355 + i) << i;
    EXPECT_EQ(std.specialToken(30), sqlTok_OR);
    EXPECT_EQ(std.specialToken(31), sqlTok_AND);
    EXPECT_EQ(std.specialToken(32), sqlTok_NOT);
    EXPECT_EQ(std.specialToken(33), -1);
    EXPECT_EQ(std.specialToken(-1), -1);
    EXPECT_EQ(std.keywordCount(), 97);
    EXPECT_EQ(std.keywordsEnd() - std.keywordsBegin(), 97);
}
