// The SQL and policy error texts: every code's text with its message
// tokens in place, the codes without a text of their own, the empty texts,
// the code classes, control bytes in tokens, the cut of a long line, and
// the catalogue: the build's own, a gencat catalogue with other texts, and
// a catalogue text that asks for other arguments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/fcRC.h"
#include "foundation/fcString.h"
#include "policy/pcSQLError.h"
#include "runtime/nls.h"
#include "sql/sqlStatusArea.h"

namespace {

struct Row {
    int32_t code;
    int message;
    const char* defaultText;
    const char* expected;  // with the tokens below in place
};

// The message tokens every row is formatted with.
const char* const rowTokens[5] = {"COL1", "TWO", "three", "4th", "five"};

const Row rows[] = {
#include "pcSQLError_rows.inc"
};

std::string format(int32_t code, const char* const* tokens = rowTokens, int32_t* rc = nullptr) {
    sqlStatusArea status;
    status.store(code, 3, 4);
    for (int i = 0; i < 5 && tokens != nullptr; ++i) status.setToken(i + 1, tokens[i]);
    fcString text("left over");
    fcRC r = formatSQLError(&status, &text);
    if (rc != nullptr) *rc = r;
    return std::string(text.text(), static_cast<size_t>(text.length()));
}

// Restores the process's catalogue state after a test that opened one.
class Catalogue : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* p = getenv("NLSPATH");
        hadPath_ = p != nullptr;
        if (hadPath_) savedPath_ = p;
    }
    void TearDown() override {
        nlsTerm();
        if (hadPath_)
            setenv("NLSPATH", savedPath_.c_str(), 1);
        else
            unsetenv("NLSPATH");
        if (!dir_.empty()) {
            unlink((dir_ + "/trov.msg").c_str());
            unlink((dir_ + "/trov.cat").c_str());
            rmdir(dir_.c_str());
        }
    }
    // Builds trov.cat from a gencat source and opens it as the process's
    // catalogue.
    bool useCatalogue(const std::string& source) {
        char tmpl[] = "/tmp/tarq-pcerr-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return false;
        dir_ = tmpl;
        std::ofstream(dir_ + "/trov.msg") << source;
        std::string cmd = "gencat " + dir_ + "/trov.cat " + dir_ + "/trov.msg";
        if (system(cmd.c_str()) != 0) return false;
        setenv("NLSPATH", (dir_ + "/%N").c_str(), 1);
        nlsInit();
        return true;
    }

    bool hadPath_ = false;
    std::string savedPath_;
    std::string dir_;
};

TEST(SQLErrorText, EveryMessageWithItsTokens) {
    ASSERT_EQ(sizeof rows / sizeof rows[0], 72u);
    for (const Row& r : rows) {
        EXPECT_EQ(format(r.code), r.expected) << "code " << r.code;
        EXPECT_EQ(pcSQLErrorMessage(r.code), r.message) << "code " << r.code;
    }
}

TEST(SQLErrorText, CodesWithoutATextOfTheirOwnAndEmptyTexts) {
    struct Case {
        int32_t code;
        const char* expected;
    };
    const Case cases[] = {
        {-201, "Unexpected SQL result code - -201."},
        {-202, "Unexpected SQL result code - -202."},
        {-318, "Unexpected SQL result code - -318."},
        {-319, "Unexpected SQL result code - -319."},
        {-320, "Unexpected SQL result code - -320."},
        {-329, "Unexpected SQL result code - -329."},
        {-405, "Unexpected SQL result code - -405."},
        {-406, "Unexpected SQL result code - -406."},
        {-806, "Unexpected SQL result code - -806."},
        {4, "Unexpected SQL result code - 4."},
        {12345, "Unexpected SQL result code - 12345."},
        {0, ""},
        {3, ""},
        {100, ""},
        {-421, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.code), c.expected) << "code " << c.code;
        EXPECT_EQ(pcSQLErrorMessage(c.code), c.expected[0] == '\0' ? 0 : 72) << c.code;
    }
}

TEST(SQLErrorText, CodeClasses) {
    struct Case {
        int32_t code;
        int32_t rcClass;
    };
    const Case cases[] = {
        {0, 0},        {1, 0},        {2, 0},        {3, 0},        {100, 0},      {-200, 3001},
        {-307, 50002}, {-343, 50004}, {-344, 50004}, {-351, 50004}, {-400, 50010}, {-404, 50010},
        {-411, 50010}, {-416, 50010}, {-421, 50011}, {-300, 99001}, {-412, 99001}, {-405, 99001},
        {-406, 99001}, {-201, 99001}, {-329, 99001}, {-301, 50001}, {-314, 50001}, {-350, 50001},
        {-800, 50001}, {-805, 50001},
    };
    static int32_t seen;
    fcRC::setHooks([](int32_t c) { return seen = c, 0; }, nullptr);
    for (const Case& c : cases) {
        int32_t rc = -1;
        seen = -1;
        format(c.code, rowTokens, &rc);
        EXPECT_EQ(rc, c.rcClass) << "code " << c.code;
        EXPECT_EQ(seen, c.rcClass) << "code " << c.code;
    }
    fcRC::clearHooks();
}

TEST(SQLErrorText, TokensAreArgumentsOnly) {
    // Control bytes become blanks; conversions inside a token stay text.
    const char* const nasty[5] = {"a\tb\nc\x1b[2J\x7f", "%s%n%2$s", "", "", ""};
    EXPECT_EQ(format(-344, nasty), "The reference 'a b c [2J ' is an unknown SQL column name.");
    EXPECT_EQ(format(-315, nasty),
              "The SQL data types a b c [2J  and %s%n%2$s are incompatible for operator ''.");
    // Unset tokens are empty texts; bytes above 127 pass unchanged.
    const char* const utf8[5] = {"caf\xc3\xa9", "", "", "", ""};
    EXPECT_EQ(format(-803, utf8),
              "Keyword 'caf\xc3\xa9' begins a second  clause - only one is allowed.");
    EXPECT_EQ(format(-339, nullptr),
              "The date-time field  is not present in the expression '' "
              "(data type ).");
}

TEST(SQLErrorText, LongLinesAreCutAt1023Bytes) {
    std::string longToken(3000, 'x');
    const char* const tokens[5] = {longToken.c_str(), longToken.c_str(), "", "", ""};
    std::string text = format(-403, tokens);
    ASSERT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.substr(0, 62), "Arithmetic or date-time overflow occurred for SQL operator 'xx");
}

TEST(SQLErrorText, ReplacingText) {
    sqlStatusArea status;
    status.store(-343, 0, 3);
    status.setToken(1, "FOO");
    fcString text("something long that was here before");
    formatSQLError(&status, &text);
    EXPECT_STREQ(text.text(), "The reference 'FOO' is an unknown SQL table name.");
}

TEST_F(Catalogue, TheBuildsCatalogueHoldsTheSameTexts) {
    // The catalogue collected from the sources at build time.
    std::string cat = std::string(TARQ_BIN_DIR) + "/trov.cat";
    if (access(cat.c_str(), R_OK) != 0) GTEST_SKIP() << "no catalogue built at " << cat;
    setenv("NLSPATH", (std::string(TARQ_BIN_DIR) + "/%N").c_str(), 1);
    nlsInit();
    ASSERT_NE(nlsCatalog, reinterpret_cast<nl_catd>(-1));
    // Read directly: nlsGetMsg would hide a missing text behind its default.
    char sentinel[] = "not in the catalogue";
    for (const Row& r : rows)
        EXPECT_STREQ(catgets(nlsCatalog, pcSQLErrorSet, r.message, sentinel), r.defaultText)
            << r.code;
    EXPECT_STREQ(catgets(nlsCatalog, pcSQLErrorSet, 72, sentinel),
                 "Unexpected SQL result code - %1$d.");
}

TEST_F(Catalogue, AnotherCatalogueChangesEveryText) {
    // Each text of the catalogue carries its message number, so every code
    // shows which message it was given.
    std::string source = "$quote \"\n$set 52\n";
    for (const Row& r : rows)
        source += std::to_string(r.message) + " \"[" + std::to_string(r.message) + "] " +
                  r.defaultText + "\"\n";
    source += "72 \"Code inattendu %1$d.\"\n";
    ASSERT_TRUE(useCatalogue(source));
    for (const Row& r : rows)
        EXPECT_EQ(format(r.code), "[" + std::to_string(r.message) + "] " + r.expected) << r.code;
    EXPECT_EQ(format(-405), "Code inattendu -405.");
}

TEST_F(Catalogue, ATextWithOtherConversionsFallsBackToTheDefault) {
    ASSERT_TRUE(
        useCatalogue("$quote \"\n$set 52\n"
                     "44 \"Colonne inconnue %1$d.\"\n"
                     "43 \"Table %1$s et %2$s.\"\n"
                     "72 \"Code %1$s.\"\n"
                     "48 \"Fonction inconnue '%1$s'.\"\n"));
    const char* const tokens[5] = {"FOO", "", "", "", ""};
    EXPECT_EQ(format(-344, tokens), "The reference 'FOO' is an unknown SQL column name.");
    EXPECT_EQ(format(-343, tokens), "The reference 'FOO' is an unknown SQL table name.");
    EXPECT_EQ(format(-201, tokens), "Unexpected SQL result code - -201.");
    EXPECT_EQ(format(-348, tokens), "Fonction inconnue 'FOO'.");
}

}  // namespace
