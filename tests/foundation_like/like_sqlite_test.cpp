// ucLikeMatch against SQLite's LIKE with case_sensitive_like on, over ASCII
// text (where a character is a byte, so both must agree exactly).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>

#include "foundation/ucString.h"

namespace {

class SqliteLike {
  public:
    SqliteLike() {
        EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT ?1 LIKE ?2", -1, &plain_, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT ?1 LIKE ?2 ESCAPE ?3", -1, &escaped_, nullptr),
                  SQLITE_OK);
    }
    ~SqliteLike() {
        sqlite3_finalize(plain_);
        sqlite3_finalize(escaped_);
        sqlite3_close(db_);
    }
    SqliteLike(const SqliteLike&) = delete;
    SqliteLike& operator=(const SqliteLike&) = delete;

    int like(const std::string& s, const std::string& p, const char* esc) {
        sqlite3_stmt* st = esc != nullptr ? escaped_ : plain_;
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
        if (esc != nullptr) sqlite3_bind_text(st, 3, esc, -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW) << sqlite3_errmsg(db_);
        return sqlite3_column_int(st, 0);
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* plain_ = nullptr;
    sqlite3_stmt* escaped_ = nullptr;
};

int ours(const std::string& s, const std::string& p, const char* esc) {
    return ucLikeMatch(s.data(), static_cast<int>(s.size()), p.data(), static_cast<int>(p.size()),
                       '%', '_', esc);
}

TEST(LikeAgainstSqlite, FixedCases) {
    SqliteLike db;
    const char* cases[][3] = {
        {"abc", "a%", nullptr},      {"abc", "A%", nullptr},   {"ABC", "a%", nullptr},
        {"abc", "_b_", nullptr},     {"", "%", nullptr},       {"", "_", nullptr},
        {"a%c", "a\\%c", "\\"},      {"abc", "a\\%c", "\\"},   {"a", "a\\", "\\"},
        {"xx", "%\\", "\\"},         {"a_c", "a#_c", "#"},     {"abc", "a#_c", "#"},
        {"aaaa", "%a%a%a", nullptr}, {"abab", "%ab", nullptr}, {"a.b", "a_b", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ours(c[0], c[1], c[2]), db.like(c[0], c[1], c[2])) << c[0] << " LIKE " << c[1];
    }
}

TEST(LikeAgainstSqlite, RandomAscii) {
    SqliteLike db;
    std::mt19937 rng(4242);
    const std::string subjectAlphabets[] = {"ab", "aAbB", "aB%_\\#", "xyz.-"};
    const std::string patternExtras[] = {"%_", "%_", "%_\\#", "%_%_"};
    const char* escapes[] = {nullptr, "\\", "#", "a", "B"};
    int matches = 0;
    const int rounds = 50000;
    for (int round = 0; round < rounds; ++round) {
        const int ai = static_cast<int>(rng() % 4);
        const std::string& sa = subjectAlphabets[ai];
        const std::string pa = sa + patternExtras[ai];
        std::string s, p;
        const int sl = static_cast<int>(rng() % 10);
        const int pl = static_cast<int>(rng() % 9);
        for (int i = 0; i < sl; ++i) s += sa[rng() % sa.size()];
        for (int i = 0; i < pl; ++i) p += pa[rng() % pa.size()];
        const char* esc = escapes[rng() % 5];
        const int expected = db.like(s, p, esc);
        ASSERT_EQ(ours(s, p, esc), expected)
            << "'" << s << "' LIKE '" << p << "' ESCAPE " << (esc ? esc : "none");
        matches += expected;
    }
    EXPECT_GT(matches, rounds / 20);
    EXPECT_LT(matches, rounds - rounds / 20);
}

}  // namespace
