// The error line, the line count and the window of a failed policy load:
// one-line windows cut at the start, around the token's middle and at the
// end, long tokens, windows of one line of many, the three kinds of line
// end, control bytes, clamped positions and an error at the end of a text
// that ends with a line end.
#include <gtest/gtest.h>

#include <string>

#include "policy/pcErrorContext.h"

namespace {

// A one-line text of n bytes whose byte i is 'a' + i % 26, so every cut
// shows where it lies.
std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

struct Case {
    const char* what;
    std::string text;
    int32_t offset;
    int32_t length;
    int32_t line;
    int32_t count;
    std::string window;
};

TEST(ErrorContext, Windows) {
    const std::string l150 = letters(150);
    const std::string longToken = "A " + std::string(80, 'b') + " C";
    const std::string longLine = "RULE 'a' DELETE WHERE " + std::string(200, 'x') + " = 1";
    const Case cases[] = {
        {"one line, error at the 5th character", "RULE x DELETE", 5, 1, 1, 1,
         "RULE {{{x}}} DELETE"},
        {"token ends within the first 74", l150, 60, 10, 1, 1,
         l150.substr(0, 60) + "{{{" + l150.substr(60, 10) + "}}}" + l150.substr(70, 4)},
        {"token ends on column 74: still the first 74", l150, 70, 4, 1, 1,
         l150.substr(0, 70) + "{{{" + l150.substr(70, 4) + "}}}"},
        {"token ends on column 75: around its middle", l150, 71, 4, 1, 1,
         l150.substr(36, 35) + "{{{" + l150.substr(71, 4) + "}}}" + l150.substr(75, 35)},
        {"short text", "RULE 'a' DELET", 9, 5, 1, 1, "RULE 'a' {{{DELET}}}"},
        {"middle on column 40", l150, 80, 4, 1, 1,
         l150.substr(45, 35) + "{{{" + l150.substr(80, 4) + "}}}" + l150.substr(84, 35)},
        {"near the end: the last 74", l150, 140, 4, 1, 1,
         l150.substr(76, 64) + "{{{" + l150.substr(140, 4) + "}}}" + l150.substr(144)},
        {"token of 80 characters", longToken, 2, 80, 1, 1, "{{{" + std::string(74, 'b') + "}}}"},
        {"token of exactly 74", "x" + std::string(74, 't') + "y", 1, 74, 1, 1,
         "{{{" + std::string(74, 't') + "}}}"},
        {"error on line 3 of 4",
         "RULE 'a' DELETE\nRULE 'b' DELETE\n  RULE 'c' DELTE WHERE x\nRULE 'd' DELETE\n", 43, 5, 3,
         4, "  RULE 'c' {{{DELTE}}} WHERE x"},
        {"a long line of many is shown whole", "VERSION 1\n" + longLine + "\n", 10 + 22, 200, 2, 2,
         "RULE 'a' DELETE WHERE {{{" + std::string(200, 'x') + "}}} = 1"},
        {"CR LF and a lone CR", "a\r\nb\rc d", 7, 1, 3, 3, "c {{{d}}}"},
        {"token cut at its line end", "a\nbc\nd", 3, 9, 2, 3, "b{{{c}}}"},
        {"tabs and line ends become blanks",
         "RULE\t'a'\x01\x7f"
         "DELET",
         10, 5, 1, 1, "RULE 'a'  {{{DELET}}}"},
        {"as many lines as line feeds", "a\nb\n", 2, 1, 2, 2, "{{{b}}}"},
        {"incomplete at the end, one line", "RULE 'a' MIGRATE\n", 17, 0, 1, 1,
         "RULE 'a' MIGRATE{{{}}} "},
        {"incomplete at the end, last line", "RULE 'a' DELETE\r\nRULE 'b' MIGRATE\r\n", 35, 0, 2, 2,
         "RULE 'b' MIGRATE{{{}}}"},
        {"incomplete at the end without a line end", "RULE 'a' MIGRATE", 16, 0, 1, 1,
         "RULE 'a' MIGRATE{{{}}}"},
        {"offset past the text", "abc", 10, 5, 1, 1, "abc{{{}}}"},
        {"length past the text", "abc", 1, 99, 1, 1, "a{{{bc}}}"},
        {"negative offset", "abc", -4, 2, 1, 1, "{{{ab}}}c"},
        {"empty text", "", 0, 0, 1, 1, "{{{}}}"},
    };
    for (const Case& c : cases) {
        pcSQLErrorContext ctx;
        pcBuildErrorContext(c.text.data(), static_cast<int32_t>(c.text.size()), c.offset, c.length,
                            &ctx);
        EXPECT_EQ(ctx.errorLine, c.line) << c.what;
        EXPECT_EQ(ctx.lineCount, c.count) << c.what;
        EXPECT_EQ(ctx.window, c.window) << c.what;
        EXPECT_EQ(ctx.window.substr(static_cast<size_t>(ctx.tokenPos) - 3, 3), "{{{") << c.what;
        EXPECT_EQ(ctx.window.substr(static_cast<size_t>(ctx.afterPos) - 3, 3), "}}}") << c.what;
    }
}

TEST(ErrorContext, OneLineWindowsHoldAtMost74CharactersOfText) {
    const std::string text = letters(1000);
    for (int32_t offset = 0; offset < 1000; offset += 7) {
        for (int32_t length : {0, 1, 5, 36, 73, 74, 75, 500}) {
            pcSQLErrorContext ctx;
            pcBuildErrorContext(text.data(), 1000, offset, length, &ctx);
            ASSERT_LE(ctx.window.size(), 74u + 6u) << offset << " " << length;
            // The window's text is the text from windowStart on, markers aside.
            std::string plain =
                ctx.window.substr(0, static_cast<size_t>(ctx.tokenPos) - 3) +
                ctx.window.substr(static_cast<size_t>(ctx.tokenPos),
                                  static_cast<size_t>(ctx.afterPos - 3 - ctx.tokenPos)) +
                ctx.window.substr(static_cast<size_t>(ctx.afterPos));
            ASSERT_EQ(plain, text.substr(static_cast<size_t>(ctx.windowStart), plain.size()))
                << offset << " " << length;
            ASSERT_EQ(ctx.windowStart + ctx.tokenPos - 3, offset) << offset << " " << length;
        }
    }
}

}  // namespace
