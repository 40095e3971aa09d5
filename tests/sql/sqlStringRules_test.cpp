#include "sql/sqlStringRules.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <random>
#include <string>

#include "foundation/fcOutStream.h"
#include "sql/sqlCode.h"
#include "valueOwner.h"

namespace {

// SUBSTR's selection as a text, "NULL" for an empty selection.
std::string substr(const std::string& s, int32_t start, int32_t length, int32_t hasLength = 1) {
    int64_t from = 0;
    int64_t count = 0;
    if (!sqlSubstrRange(static_cast<int64_t>(s.size()), start, length, hasLength, &from, &count))
        return "NULL";
    EXPECT_GE(from, 0);
    EXPECT_LE(from + count, static_cast<int64_t>(s.size()));
    return s.substr(static_cast<size_t>(from), static_cast<size_t>(count));
}

TEST(sqlStringRules, SubstrSelections) {
    struct Case {
        const char* s;
        int32_t start, length, hasLength;
        const char* expected;
    } cases[] = {
        {"abcdef", 3, 0, 0, "cdef"},
        {"abcdef", 0, 2, 1, "a"},
        {"abcdef", -1, 3, 1, "a"},
        {"abc", 4, 0, 0, "NULL"},
        {"abc", 2, 0, 1, "NULL"},
        {"abcdef", 5, 10, 1, "ef"},
        {"abc", 2, INT32_MAX, 1, "bc"},
        {"abc", 3, INT32_MAX, 1, "c"},
        {"abc", INT32_MIN, 0, 1, "NULL"},
        {"abc", INT32_MIN, INT32_MAX, 1, "NULL"},
        {"abc", INT32_MAX, INT32_MAX, 1, "NULL"},
        {"abc", 1, -5, 1, "NULL"},
        {"", 1, 0, 0, "NULL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(substr(c.s, c.start, c.length, c.hasLength), c.expected)
            << "SUBSTR('" << c.s << "', " << c.start << ", " << c.length << ")";
}

// From start 1 on, the selection is SQLite's substr.
TEST(sqlStringRules, SubstrAgreesWithSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT substr(?1, ?2, ?3), instr(?1, ?4)", -1, &st, nullptr),
              SQLITE_OK);
    std::mt19937 rng(22);
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 12, 'a');
        for (char& ch : s) ch = static_cast<char>('a' + rng() % 3);
        const int32_t start = 1 + static_cast<int32_t>(rng() % 14);
        const int32_t length = static_cast<int32_t>(rng() % 16);
        std::string needle(rng() % 3, 'a');
        for (char& ch : needle) ch = static_cast<char>('a' + rng() % 3);
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, start);
        sqlite3_bind_int(st, 3, length);
        sqlite3_bind_text(st, 4, needle.data(), static_cast<int>(needle.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        std::string want(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                         static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        if (want.empty()) want = "NULL";  // an empty selection is NULL here
        EXPECT_EQ(substr(s, start, length), want) << s << " " << start << " " << length;
        EXPECT_EQ(sqlPosition(needle.data(), static_cast<int32_t>(needle.size()), s.data(),
                              static_cast<int32_t>(s.size()), 0),
                  sqlite3_column_int(st, 1))
            << "'" << needle << "' in '" << s << "'";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(sqlStringRules, PositionCountsCharactersInUtf8Mode) {
    const std::string s = "\xC3\xA9t\xC3\xA9";  // 2 + 1 + 2 bytes
    EXPECT_EQ(sqlPosition("t", 1, s.data(), 5, 0), 3);
    EXPECT_EQ(sqlPosition("t", 1, s.data(), 5, 2), 2);
    EXPECT_EQ(sqlPosition("", 0, "abc", 3, 0), 1);
    EXPECT_EQ(sqlPosition("abcd", 4, "abc", 3, 0), 0);
}

TEST(sqlStringRules, LengthSumsDoNotWrap) {
    EXPECT_EQ(sqlConcatLength(1000, 1000, 1500), 1500);
    EXPECT_EQ(sqlConcatLength(INT32_MAX, INT32_MAX, 1500), 1500);
    EXPECT_EQ(sqlConcatLength(3, 4, 250), 7);
    EXPECT_EQ(sqlJustifyConstantWidth(-3, 250), 0);
    EXPECT_EQ(sqlJustifyConstantWidth(INT32_MAX, 250), 250);
    EXPECT_EQ(sqlJustifyConstantWidth(4, 250), 4);
}

TEST(sqlStringRules, SingleCharacterTexts) {
    struct Case {
        const char* text;
        int32_t padRule, mode;
        int32_t code;
        const char* character;
    } cases[] = {
        {"x", 0, 0, 0, "x"},
        {" ", 0, 0, 0, " "},
        {"   ", 0, 0, 0, " "},
        {"* ", 1, 0, 0, "*"},
        {"**", 1, 0, sqlCodeNotOneCharacter, ""},
        {"xy", 0, 0, sqlCodeNotOneCharacter, ""},
        {"", 0, 0, sqlCodeNotOneCharacter, ""},
        {"", 1, 0, sqlCodeNotOneCharacter, ""},
        {"xy", 0, 2, 0, "xy"},
        {"\xC3\xA9", 1, 2, 0, "\xC3\xA9"},
        {"\xC3\xA9", 1, 0, sqlCodeNotOneCharacter, ""},
        {"\xC3\xA9x", 1, 2, sqlCodeNotOneCharacter, ""},
    };
    for (const Case& c : cases) {
        const char* ch = nullptr;
        int32_t n = 0;
        const int32_t length = static_cast<int32_t>(std::string(c.text).size());
        ASSERT_EQ(sqlSingleCharacter(c.text, length, c.padRule, c.mode, &ch, &n), c.code)
            << "'" << c.text << "'";
        if (c.code == 0) {
            EXPECT_EQ(std::string(ch, static_cast<size_t>(n)), c.character);
        }
    }
}

std::string justify(int32_t side, const std::string& s, int32_t width, const std::string& pad,
                    int32_t resultLength, int32_t mode = 0) {
    std::string out(static_cast<size_t>(resultLength) + 8, '#');
    const int32_t n = sqlJustify(side, s.data(), static_cast<int32_t>(s.size()), width, pad.data(),
                                 static_cast<int32_t>(pad.size()), resultLength, mode, out.data());
    EXPECT_LE(n, resultLength);
    EXPECT_EQ(out.substr(static_cast<size_t>(resultLength)), "########") << "wrote past the end";
    return out.substr(0, static_cast<size_t>(n));
}

TEST(sqlStringRules, JustifyPadsAndCuts) {
    EXPECT_EQ(justify(0, "ab", 5, "*", 5), "ab***");
    EXPECT_EQ(justify(1, "ab", 5, "*", 5), "***ab");
    EXPECT_EQ(justify(0, "abcdef", 3, " ", 3), "abc");
    EXPECT_EQ(justify(1, "abcdef", 3, " ", 3), "def");
    EXPECT_EQ(justify(0, "ab", 4, " ", 4), "ab  ");
    EXPECT_EQ(justify(0, "ab", -2, " ", 0), "");
    // A width beyond the result length: only the pads that fit.
    EXPECT_EQ(justify(0, "ab", 1000, "*", 6), "ab****");
    EXPECT_EQ(justify(1, "ab", INT32_MAX, "*", 6), "****ab");
    // A text longer than the result length is cut first, RIGHT keeping its
    // end: the last width characters when the width is the result length.
    EXPECT_EQ(justify(1, "abcdefgh", 1000, "*", 6), "cdefgh");
    EXPECT_EQ(justify(0, "abcdefgh", 1000, "*", 6), "abcdef");
    EXPECT_EQ(justify(1, "abcdefgh", 3, "*", 3), "fgh");
    EXPECT_EQ(justify(1, "\xC3\xA9\xC3\xA9z", 1000, "*", 4, 2), "*\xC3\xA9z");
    // Characters, and pads of two bytes that must fit whole.
    EXPECT_EQ(justify(0, "a", 4, "\xC3\xA9", 6, 2), "a\xC3\xA9\xC3\xA9");
    EXPECT_EQ(justify(1, "\xC3\xA9z\xC3\xA9", 2, " ", 10, 2), "z\xC3\xA9");
}

// HEX's work buffer is sized from sqlHexInputBytes: the hexadecimal form
// of every type must fit twice that many digits.
TEST(sqlStringRules, HexInputBytesCoverEveryType) {
    valueOwner owner;
    for (int32_t type = 0; type < sqlTypeCount; ++type) {
        if (type == sqlTypeEnumerated) continue;  // needs a database
        const int32_t a = type == sqlTypeChar || type == sqlTypeVarchar ? 5 : 0;
        sqlValueBase* v = sqlCreateValue(&owner, type, a, 0);
        ASSERT_NE(v, nullptr) << type;
        const char* text = nullptr;
        switch (type) {
            case sqlTypeBoolean:
                text = "TRUE";
                break;
            case sqlTypeDate:
                text = "2004-01-15";
                break;
            case sqlTypeTime:
                text = "13:30:45";
                break;
            case sqlTypeTimestamp:
                text = "2004-01-15 13:30:45.123456";
                break;
            case sqlTypeChar:
            case sqlTypeVarchar:
                text = "abcde";
                break;
            case sqlTypeIntervalYearToMonth:
                text = "-99-11";
                break;
            case sqlTypeIntervalDayToHour:
                text = "-99 23";
                break;
            case sqlTypeIntervalDayToMinute:
                text = "-99 23:59";
                break;
            case sqlTypeIntervalDayToSecond:
                text = "-99 23:59:59";
                break;
            case sqlTypeIntervalHourToMinute:
            case sqlTypeIntervalMinuteToSecond:
                text = "-99:59";
                break;
            case sqlTypeIntervalHourToSecond:
                text = "-99:59:59";
                break;
            default:
                text = type >= sqlTypeIntervalYear ? "-99" : "-2";
                break;
        }
        ASSERT_EQ(v->setFromText(text, static_cast<int32_t>(std::string(text).size())), 0)
            << sqlTypeNames[type];
        const std::string hex = valueHex(*v);
        EXPECT_LE(static_cast<int32_t>(hex.size()), 2 * sqlHexInputBytes(*v))
            << sqlTypeNames[type] << " " << hex;
    }
}

}  // namespace
