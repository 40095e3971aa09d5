// CHAR and VARCHAR values: fitting text, assignment from other types,
// the comparison's pad rule (VARCHAR order checked against an independent
// SQL engine), concatenation, hexadecimal input and case folding.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <random>
#include <string>

#include "sql/sqlCharValue.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

std::string bytes(const sqlValue& v) { return std::string(v.charData(), v.charLength()); }

sqlValueBase* chars(valueOwner& owner, int32_t type, int32_t max, const std::string& text) {
    sqlValueBase* v = sqlCreateValue(&owner, type, max, 0);
    v->setFromText(text.data(), static_cast<int32_t>(text.size()));
    return v;
}

TEST(CharValue, Fitting) {
    struct Row {
        int32_t type;
        int32_t max;
        std::string text;
        int32_t rc;
        std::string held;
    } rows[] = {
        {sqlTypeChar, 5, "ab", 0, "ab   "},
        {sqlTypeVarchar, 5, "ab", 0, "ab"},
        {sqlTypeChar, 3, "abc   ", 0, "abc"},
        {sqlTypeChar, 3, "abcd", 1, "abc"},
        {sqlTypeChar, 3, "abc  d", 1, "abc"},
        {sqlTypeVarchar, 4, "ab  ", 0, "ab  "},
        {sqlTypeVarchar, 4, "ab    ", 0, "ab  "},
        {sqlTypeVarchar, 0, "", 0, ""},
        {sqlTypeVarchar, 0, "   ", 0, ""},
        {sqlTypeVarchar, 0, "x", 1, ""},
        {sqlTypeChar, 0, "x", 1, ""},
        {sqlTypeVarchar, -4, "", 0, ""},
        {sqlTypeChar, 2, std::string("a\0b", 3), 1, std::string("a\0", 2)},
        {sqlTypeVarchar, 33, std::string(40, 'q'), 1, std::string(33, 'q')},
        {sqlTypeChar, 40, "long", 0, "long" + std::string(36, ' ')},
    };
    valueOwner owner;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(sqlTypeNames[r.type]) + "(" + std::to_string(r.max) + ") '" +
                     r.text + "'");
        sqlValueBase* v = sqlCreateValue(&owner, r.type, r.max, 0);
        EXPECT_EQ(v->setFromText(r.text.data(), static_cast<int32_t>(r.text.size())), r.rc);
        EXPECT_EQ(bytes(*v), r.held);
        EXPECT_EQ(v->storageSize(), static_cast<int32_t>(r.held.size()));
        EXPECT_FALSE(v->isNull());
        v->setChar(r.text.data(), static_cast<int32_t>(r.text.size()));
        EXPECT_EQ(bytes(*v), r.held);
        EXPECT_EQ(valueText(*v), r.held);
    }
    // A negative length counts as nothing; NULL keeps an empty payload.
    sqlValueBase* c = chars(owner, sqlTypeChar, 3, "xyz");
    EXPECT_EQ(c->setChar("abc", -1), 0);
    EXPECT_EQ(bytes(*c), "   ");
    c->setNull();
    EXPECT_TRUE(c->isNull());
    EXPECT_EQ(bytes(*c), "   ");
    sqlValueBase* v = chars(owner, sqlTypeVarchar, 3, "xyz");
    v->setNull();
    EXPECT_EQ(v->charLength(), 0);
}

// Other types are written as their text into exactly the maximum length.
TEST(CharValue, AssignmentFromOtherTypes) {
    valueOwner owner;
    sqlValueBase* minInt = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    minInt->setInteger(INT_MIN);
    sqlValueBase* longDecimal = sqlCreateValue(&owner, sqlTypeDecimal, 31, 30);
    // 33 characters.
    longDecimal->setFromText("-0.123456789012345678901234567890", 33);
    sqlValueBase* f = sqlCreateValue(&owner, sqlTypeDouble, 0, 0);
    f->setDouble(-250);
    sqlValueBase* b = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);
    b->setBoolean(sqlTruthFalse);
    const std::string decimalText = "-0.123456789012345678901234567890";
    struct Row {
        sqlValueBase* source;
        int32_t type;
        int32_t max;
        int32_t rc;
        std::string held;
    } rows[] = {
        {minInt, sqlTypeChar, 11, 0, "-2147483648"},
        {minInt, sqlTypeVarchar, 11, 0, "-2147483648"},
        {minInt, sqlTypeChar, 10, 1, "-214748364"},
        {minInt, sqlTypeVarchar, 12, 0, "-2147483648"},
        {minInt, sqlTypeChar, 12, 0, "-2147483648 "},
        {longDecimal, sqlTypeVarchar, 33, 0, decimalText},
        {longDecimal, sqlTypeChar, 33, 0, decimalText},
        {longDecimal, sqlTypeVarchar, 32, 1, decimalText.substr(0, 32)},
        {longDecimal, sqlTypeChar, 32, 1, decimalText.substr(0, 32)},
        {f, sqlTypeChar, 22, 0, "-2.50000000000000E+002"},
        {f, sqlTypeChar, 21, 1, "-2.50000000000000E+00"},
        {b, sqlTypeChar, 5, 0, "FALSE"},
        {b, sqlTypeChar, 0, 1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(sqlTypeNames[r.type]) + "(" + std::to_string(r.max) + ") from " +
                     valueText(*r.source));
        sqlValueBase* v = chars(owner, r.type, r.max, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz");
        EXPECT_TRUE(v->isAssignableFrom(*r.source));
        EXPECT_EQ(v->assignFrom(*r.source), r.rc);
        EXPECT_EQ(bytes(*v), r.held);
    }
    // Cutting blanks of a character source is no truncation; cutting the
    // text of another type is, blanks included.
    sqlValueBase* wide = chars(owner, sqlTypeChar, 10, "abc");
    sqlValueBase* narrow = sqlCreateValue(&owner, sqlTypeVarchar, 4, 0);
    EXPECT_EQ(narrow->assignFrom(*wide), 0);
    EXPECT_EQ(bytes(*narrow), "abc ");
}

TEST(CharValue, Comparison) {
    valueOwner owner;
    struct Row {
        int32_t ta;
        std::string a;
        int32_t tb;
        std::string b;
        int32_t result;
    } rows[] = {
        {sqlTypeChar, "ab ", sqlTypeVarchar, "ab", 0},
        {sqlTypeVarchar, "ab ", sqlTypeVarchar, "ab", 1},
        {sqlTypeVarchar, "ab", sqlTypeVarchar, "ab", 0},
        {sqlTypeChar, "a", sqlTypeChar, "a\t", 1},
        {sqlTypeVarchar, "a", sqlTypeChar, "a\t", 1},
        {sqlTypeChar, "a", sqlTypeVarchar, "a!", -1},
        {sqlTypeVarchar, "\xe9", sqlTypeVarchar, "z", 1},
        {sqlTypeChar, "abc", sqlTypeChar, "abd", -1},
        {sqlTypeVarchar, "", sqlTypeChar, "   ", 0},
        {sqlTypeVarchar, "", sqlTypeVarchar, " ", -1},
        {sqlTypeChar, "x", sqlTypeVarchar, std::string("x\0", 2), 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("'" + r.a + "' vs '" + r.b + "'");
        // Exact lengths: a CHAR as long as its text.
        sqlValueBase* a = chars(owner, r.ta, static_cast<int32_t>(r.a.size()), r.a);
        sqlValueBase* b = chars(owner, r.tb, static_cast<int32_t>(r.b.size()), r.b);
        EXPECT_EQ(a->compare(*b), r.result);
        EXPECT_EQ(b->compare(*a), -r.result);
    }
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    i->setInteger(1);
    EXPECT_EQ(chars(owner, sqlTypeChar, 1, "1")->compare(*i), -1);
}

TEST(CharValue, VarcharOrderAgreesWithAnIndependentEngine) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT (?1 > ?2) - (?1 < ?2)", -1, &st, nullptr), SQLITE_OK);
    valueOwner owner;
    sqlValueBase* a = sqlCreateValue(&owner, sqlTypeVarchar, 40, 0);
    sqlValueBase* b = sqlCreateValue(&owner, sqlTypeVarchar, 40, 0);
    std::mt19937 rng(1216);
    const char alphabet[] = {' ', '\t', 'a', 'b', 'z', '\x7f', '\x80', '\xe9', '\xff', '0'};
    auto randomText = [&]() {
        std::string s(rng() % 6, ' ');
        for (char& c : s) c = alphabet[rng() % sizeof alphabet];
        return s;
    };
    for (int n = 0; n < 3000; ++n) {
        const std::string x = randomText();
        std::string y = rng() % 3 == 0 ? x + randomText() : randomText();
        a->setFromText(x.data(), static_cast<int32_t>(x.size()));
        b->setFromText(y.data(), static_cast<int32_t>(y.size()));
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, y.data(), static_cast<int>(y.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(a->compare(*b), sqlite3_column_int(st, 0)) << "'" << x << "' vs '" << y << "'";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(CharValue, Concatenation) {
    struct Row {
        int32_t type;
        int32_t max;
        std::string a, b;
        int32_t rc;
        std::string held;
    } rows[] = {
        {sqlTypeChar, 4, "abc", "  ", 0, "abc "},
        {sqlTypeChar, 4, "abc", "de", 1, "abcd"},
        {sqlTypeChar, 6, "ab", "c", 0, "abc   "},
        {sqlTypeVarchar, 6, "ab", "c", 0, "abc"},
        {sqlTypeVarchar, 3, "abcde", "", 1, "abc"},
        {sqlTypeVarchar, 3, "abc  ", "  ", 0, "abc"},
        {sqlTypeVarchar, 3, "abc  ", " x", 1, "abc"},
        {sqlTypeVarchar, 3, "", "xyz!", 1, "xyz"},
        {sqlTypeVarchar, 40, std::string(30, 'a'), std::string(12, 'b'), 1,
         std::string(30, 'a') + std::string(10, 'b')},
    };
    valueOwner owner;
    for (const Row& r : rows) {
        SCOPED_TRACE("'" + r.a + "' || '" + r.b + "'");
        sqlValueBase* v = sqlCreateValue(&owner, r.type, r.max, 0);
        EXPECT_EQ(v->concatenate(r.a.data(), static_cast<int32_t>(r.a.size()), r.b.data(),
                                 static_cast<int32_t>(r.b.size())),
                  r.rc);
        EXPECT_EQ(bytes(*v), r.held);
        EXPECT_FALSE(v->isNull());
    }
    // The value's own bytes as either operand.
    sqlValueBase* v = chars(owner, sqlTypeVarchar, 10, "abc");
    EXPECT_EQ(v->concatenate(v->charData(), v->charLength(), "xy", 2), 0);
    EXPECT_EQ(bytes(*v), "abcxy");
    EXPECT_EQ(v->concatenate("<", 1, v->charData(), v->charLength()), 0);
    EXPECT_EQ(bytes(*v), "<abcxy");
    EXPECT_EQ(v->concatenate(v->charData(), v->charLength(), v->charData(), v->charLength()), 1);
    EXPECT_EQ(bytes(*v), "<abcxy<abc");
}

TEST(CharValue, FromHex) {
    struct Row {
        int32_t type;
        int32_t max;
        std::string digits;
        int32_t rc;
        std::string held;
    } rows[] = {
        {sqlTypeVarchar, 5, "414", 0, "A@"},
        {sqlTypeVarchar, 5, "4G", -1, "old"},
        {sqlTypeVarchar, 5, "41 42", -1, "old"},
        {sqlTypeVarchar, 3, "41424344", 1, "ABC"},
        {sqlTypeVarchar, 3, "4142434", 1, "ABC"},
        {sqlTypeVarchar, 3, "414243", 0, "ABC"},
        {sqlTypeChar, 4, "41", 0, "A   "},
        {sqlTypeVarchar, 4, "", 0, ""},
        {sqlTypeVarchar, 4, "e9fF00", 0, std::string("\xe9\xff\0", 3)},
    };
    valueOwner owner;
    for (const Row& r : rows) {
        SCOPED_TRACE("'" + r.digits + "'");
        sqlValueBase* v = chars(owner, r.type, r.max, "old");
        EXPECT_EQ(v->setFromHex(r.digits.data(), static_cast<int32_t>(r.digits.size())), r.rc);
        EXPECT_EQ(bytes(*v), r.rc == -1 ? bytes(*chars(owner, r.type, r.max, "old")) : r.held);
    }
    sqlValueBase* v = chars(owner, sqlTypeVarchar, 8, std::string("A\xe9 ", 3));
    EXPECT_EQ(valueHex(*v), "41E920");
    // Its own bytes as digits.
    sqlValueBase* w = chars(owner, sqlTypeVarchar, 8, "4a4B");
    EXPECT_EQ(w->setFromHex(w->charData(), w->charLength()), 0);
    EXPECT_EQ(bytes(*w), "JK");
}

TEST(CharValue, CaseFolding) {
    valueOwner owner;
    sqlValueBase* v = sqlCreateValue(&owner, sqlTypeVarchar, 6, 0);
    const std::string text = "aBz\xe9\xc9[";
    EXPECT_EQ(v->foldCase(text.data(), 6, 1), 0);
    EXPECT_EQ(bytes(*v), "ABZ\xe9\xc9[");
    EXPECT_EQ(v->foldCase(text.data(), 6, 0), 0);
    EXPECT_EQ(bytes(*v), "abz\xe9\xc9[");
    sqlValueBase* c = sqlCreateValue(&owner, sqlTypeChar, 2, 0);
    EXPECT_EQ(c->foldCase("abc", 3, 1), 1);
    EXPECT_EQ(bytes(*c), "AB");
    EXPECT_EQ(c->foldCase("q", 1, 1), 0);
    EXPECT_EQ(bytes(*c), "Q ");
}

TEST(CharValue, CombineAndClone) {
    valueOwner owner;
    sqlValueBase* c5 = sqlCreateValue(&owner, sqlTypeChar, 5, 0);
    sqlValueBase* c80 = sqlCreateValue(&owner, sqlTypeChar, 80, 0);
    sqlValueBase* v3 = sqlCreateValue(&owner, sqlTypeVarchar, 3, 0);
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    EXPECT_EQ(valueTypeName(*c5->combineType(*v3)), "VARCHAR(5)");
    EXPECT_EQ(valueTypeName(*v3->combineType(*c80)), "VARCHAR(80)");
    EXPECT_EQ(valueTypeName(*c5->combineType(*c80)), "CHAR(80)");
    EXPECT_EQ(c5->combineType(*i), nullptr);
    sqlValueBase* k = c80->clone();
    EXPECT_EQ(valueTypeName(*k), "CHAR(80)");
    EXPECT_TRUE(k->isNull());
    const std::string text(80, 'x');
    EXPECT_EQ(k->setFromText(text.data(), 80), 0);
    EXPECT_EQ(bytes(*k), text);
}

// A long VARCHAR made for a scanned column waits for its array; every way
// of writing it still gives the bytes, and a CHAR column is made as always.
TEST(CharValue, ColumnValuesMadeLaterHoldWhatIsWritten) {
    valueOwner owner;
    const std::string text(300, 'y');
    auto* a = sqlCreateColumnValue(&owner, sqlTypeVarchar, 400, 0);
    EXPECT_TRUE(a->isNull());
    EXPECT_EQ(a->charLength(), 0);
    EXPECT_EQ(valueTypeName(*a), "VARCHAR(400)");
    EXPECT_EQ(a->setChar(text.data(), 300), 0);
    EXPECT_EQ(bytes(*a), text);

    auto* b = sqlCreateColumnValue(&owner, sqlTypeVarchar, 400, 0);
    EXPECT_EQ(b->concatenate("ab", 2, "cd", 2), 0);
    EXPECT_EQ(bytes(*b), "abcd");
    auto* c = sqlCreateColumnValue(&owner, sqlTypeVarchar, 400, 0);
    EXPECT_EQ(c->setFromHex("6162", 4), 0);
    EXPECT_EQ(bytes(*c), "ab");
    auto* d = sqlCreateColumnValue(&owner, sqlTypeVarchar, 400, 0);
    sqlValueBase* n = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    n->setInteger(-42);
    EXPECT_EQ(d->assignFrom(*n), 0);
    EXPECT_EQ(bytes(*d), "-42");
    auto* e = sqlCreateColumnValue(&owner, sqlTypeVarchar, 400, 0);
    EXPECT_EQ(e->foldCase("Ab", 2, 1), 0);
    EXPECT_EQ(bytes(*e), "AB");
    auto* f = static_cast<sqlCharValue*>(sqlCreateColumnValue(&owner, sqlTypeVarchar, 400, 0));
    f->reserve();
    EXPECT_EQ(f->setFromText(text.data(), 300), 0);
    EXPECT_EQ(bytes(*f), text);

    auto* g = sqlCreateColumnValue(&owner, sqlTypeChar, 40, 0);
    EXPECT_EQ(bytes(*g), std::string(40, ' '));
    EXPECT_EQ(g->setChar("ab", 2), 0);
    EXPECT_EQ(bytes(*g), "ab" + std::string(38, ' '));
}

}  // namespace

namespace {

// A VARCHAR reading the caller's bytes in place holds what setChar would,
// and every write goes to its own array: the caller's bytes never change.
TEST(CharValue, BytesReadInPlace) {
    valueOwner owner;
    for (int32_t max : {8, 300}) {
        char source[] = "abcdefghij";
        sqlValueBase* borrowed = sqlCreateValue(&owner, sqlTypeVarchar, max, 0);
        sqlValueBase* copied = sqlCreateValue(&owner, sqlTypeVarchar, max, 0);
        EXPECT_EQ(borrowed->setCharInPlace(source, 10), copied->setChar(source, 10)) << max;
        EXPECT_EQ(bytes(*borrowed), bytes(*copied)) << max;
        EXPECT_EQ(borrowed->compare(*copied), 0) << max;

        // Writes, each reading the value's own (borrowed) bytes.
        struct Write {
            const char* what;
            void (*apply)(sqlValueBase* v);
        } writes[] = {
            {"fold", [](sqlValueBase* v) { v->foldCase(v->charData(), v->charLength(), 1); }},
            {"concatenate",
             [](sqlValueBase* v) {
                 v->concatenate(v->charData(), 2, v->charData(), v->charLength());
             }},
            {"setChar", [](sqlValueBase* v) { v->setChar(v->charData() + 1, 3); }},
            {"hex", [](sqlValueBase* v) { v->setFromHex("4142", 4); }},
        };
        for (const Write& w : writes) {
            borrowed->setCharInPlace(source, 10);
            copied->setChar(source, 10);
            w.apply(borrowed);
            w.apply(copied);
            EXPECT_EQ(bytes(*borrowed), bytes(*copied)) << max << " " << w.what;
            EXPECT_STREQ(source, "abcdefghij") << max << " " << w.what;
        }
        // A CHAR needs its padding: it copies.
        sqlValueBase* fixed = sqlCreateValue(&owner, sqlTypeChar, 12, 0);
        EXPECT_EQ(fixed->setCharInPlace(source, 3), 0);
        EXPECT_EQ(bytes(*fixed), "abc         ");
    }
}

}  // namespace
