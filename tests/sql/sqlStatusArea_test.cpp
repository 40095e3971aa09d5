// Status area: precedence of codes, positions and message tokens.
#include "sql/sqlStatusArea.h"

#include <gtest/gtest.h>

#include <string>

TEST(SqlStatusArea, NewAreaIsEmpty) {
    sqlStatusArea s;
    EXPECT_EQ(s.code(), 0);
    EXPECT_EQ(s.errorOffset(), 0);
    EXPECT_EQ(s.errorLength(), 0);
    for (int n = 0; n <= 6; ++n) EXPECT_STREQ(s.token(n), "");
    EXPECT_STREQ(s.token1(), "");
    EXPECT_STREQ(s.token5(), "");
}

TEST(SqlStatusArea, PrecedenceRule) {
    // held code, new code, stored?
    struct Case {
        int32_t held;
        int32_t next;
        bool stored;
    };
    const Case cases[] = {
        {0, -308, true},    {0, 1, true},  {0, 100, true},      {1, -401, true},
        {100, -421, true},  {3, -1, true}, {-308, -309, false}, {-308, 1, false},
        {-308, 100, false}, {1, 2, false}, {100, 1, false},     {2, 100, false},
        {100, 100, false},
    };
    for (const Case& c : cases) {
        sqlStatusArea s;
        ASSERT_EQ(s.setError(c.held, 5, 6, fcString("first"), "w1"), 0);
        int32_t r = s.setError(c.next, 10, 2, fcString("second"), nullptr);
        EXPECT_EQ(r, c.stored ? 0 : 1) << c.held << " then " << c.next;
        EXPECT_EQ(s.code(), c.stored ? c.next : c.held);
        EXPECT_EQ(s.errorOffset(), c.stored ? 10 : 5);
        EXPECT_EQ(s.errorLength(), c.stored ? 2 : 6);
        EXPECT_STREQ(s.token1(), c.stored ? "second" : "first");
        // A stored code never keeps a token of the one it replaced.
        EXPECT_STREQ(s.token2(), c.stored ? "" : "w1");
        EXPECT_EQ(s.accepts(-999), c.stored ? c.next > 0 : c.held > 0);
    }
}

TEST(SqlStatusArea, StoringEmptiesAllFiveTokens) {
    sqlStatusArea s;
    ASSERT_EQ(s.store(1, 3, 4), 0);
    for (int n = 1; n <= 5; ++n) s.setToken(n, ("w" + std::to_string(n)).c_str());
    EXPECT_STREQ(s.token4(), "w4");
    // An error replaces the warning: every warning token is gone.
    ASSERT_EQ(s.setError(-403, 7, 1, fcString("+"), "12"), 0);
    EXPECT_STREQ(s.token1(), "+");
    EXPECT_STREQ(s.token2(), "12");
    EXPECT_STREQ(s.token3(), "");
    EXPECT_STREQ(s.token4(), "");
    EXPECT_STREQ(s.token5(), "");
}

TEST(SqlStatusArea, ClearAfterNoDataKeepsPositionAndTokens) {
    sqlStatusArea s;
    ASSERT_EQ(s.store(100, 8, 3), 0);
    s.setToken(1, "t1");
    s.setToken(3, "t3");
    s.clear();
    EXPECT_EQ(s.code(), 0);
    EXPECT_EQ(s.errorOffset(), 8);
    EXPECT_EQ(s.errorLength(), 3);
    EXPECT_STREQ(s.token1(), "t1");
    // The next stored code replaces all of it, tokens it does not set too.
    ASSERT_EQ(s.setError(-343, 1, 2, fcString("T"), nullptr), 0);
    EXPECT_EQ(s.errorOffset(), 1);
    EXPECT_STREQ(s.token1(), "T");
    EXPECT_STREQ(s.token3(), "");
}

TEST(SqlStatusArea, ClearOfOtherCodes) {
    for (int32_t code : {-308, 1, 3}) {
        sqlStatusArea s;
        ASSERT_EQ(s.setError(code, 4, 5, fcString("x"), "y"), 0);
        s.clear();
        EXPECT_EQ(s.code(), 0);
        EXPECT_EQ(s.errorOffset(), 0);
        EXPECT_EQ(s.errorLength(), 0);
        EXPECT_STREQ(s.token1(), "");
        EXPECT_STREQ(s.token2(), "");
    }
    sqlStatusArea fresh;
    fresh.clear();
    EXPECT_EQ(fresh.code(), 0);
}

TEST(SqlStatusArea, TokensShareTextAndAreCut) {
    sqlStatusArea s;
    fcString name("FILE_ALL");
    ASSERT_EQ(s.setError(-343, 0, 8, name, nullptr), 0);
    EXPECT_EQ(name.refCount(), 2);  // shared, not copied
    EXPECT_STREQ(s.token1(), "FILE_ALL");
    std::string longText(400, 'v');
    s.setToken(2, longText.c_str(), 299);
    EXPECT_EQ(std::string(s.token2()).size(), 299u);
    s.setToken(3, "abc", 0);
    EXPECT_STREQ(s.token3(), "");
    s.setToken(3, nullptr);
    EXPECT_STREQ(s.token3(), "");
    s.setToken(6, "ignored");
    s.setToken(0, "ignored");
    EXPECT_STREQ(s.token(6), "");
}

TEST(SqlCode, LexerErrorsMapToSqlCodes) {
    const int32_t map[][2] = {{9001, -308}, {9002, -309}, {9003, -310}, {9004, -311},
                              {9005, -313}, {9006, -314}, {9999, -308}, {0, -308}};
    for (const auto& m : map) EXPECT_EQ(sqlLexErrorToCode(m[0]), m[1]) << m[0];
}
