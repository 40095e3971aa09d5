#include "sql/sqlStringFunctions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "sql/sqlCode.h"
#include "sql/sqlCodeSetMode.h"
#include "testLeaf.h"

namespace {

struct Operand {
    int32_t type, a, b;
    const char* text;
    int32_t constant = 0;
};

constexpr Operand kV(const char* t, int32_t n = 30) { return {sqlTypeVarchar, n, 0, t}; }
constexpr Operand kC(const char* t, int32_t n) { return {sqlTypeChar, n, 0, t}; }
constexpr Operand kI(const char* t) { return {sqlTypeInteger, 0, 0, t}; }
constexpr Operand kIc(const char* t) { return {sqlTypeInteger, 0, 0, t, 1}; }
constexpr Operand kNone{-1, 0, 0, ""};

enum Fn {
    Length,
    CharLength,
    OctetLength,
    BitLength,
    Position,
    Concat,
    Lower,
    Upper,
    Substr,
    TrimLeading,
    TrimTrailing,
    TrimBoth,
    Hex,
    Left,
    Right
};

sqlFunction* leaf(testStatement& t, const Operand& o, const char* name) {
    if (o.type < 0) return nullptr;
    return o.constant ? t.lit(o.type, o.a, o.b, o.text, name)
                      : t.col(o.type, o.a, o.b, o.text, name);
}

sqlFunction* make(testStatement& t, Fn fn, const Operand& x, const Operand& y, const Operand& z) {
    sqlFunction* a = leaf(t, x, "a");
    sqlFunction* b = leaf(t, y, "b");
    sqlFunction* c = leaf(t, z, "c");
    switch (fn) {
        case Length:
        case CharLength:
        case OctetLength:
        case BitLength:
            return new sqlLengthFunction(t.q, -1, fn - Length, a);
        case Position:
            return new sqlPositionFunction(t.q, -1, a, b);
        case Concat:
            return new sqlConcatFunction(t.q, -1, a, b);
        case Lower:
        case Upper:
            return new sqlFoldFunction(t.q, -1, fn - Lower, a);
        case Substr:
            return new sqlSubstrFunction(t.q, -1, a, b, c);
        case TrimLeading:
        case TrimTrailing:
        case TrimBoth:
            return new sqlTrimFunction(t.q, -1, fn - TrimLeading, a, b);
        case Hex:
            return new sqlHexFunction(t.q, -1, a);
        case Left:
        case Right:
            return new sqlJustifyFunction(t.q, -1, a, b, c, fn - Left);
    }
    return nullptr;
}

struct Row {
    Fn fn;
    Operand x, y, z;
    const char* type;  // or, with a code, the code's first token
    const char* text;
    int32_t code = 0;
};

TEST(sqlStringFunctions, Table) {
    const Row rows[] = {
        {Length, kC("ab", 10), kNone, kNone, "INTEGER", "10"},
        {Length, kV("ab"), kNone, kNone, "INTEGER", "2"},
        {Length, kI("123"), kNone, kNone, "INTEGER", "0"},
        {CharLength, kI("123"), kNone, kNone, "a|INTEGER", "", sqlCodeCharacterExpected},
        {OctetLength, kI("123"), kNone, kNone, "INTEGER", "4"},
        {BitLength, kI("123"), kNone, kNone, "INTEGER", "32"},
        {Length, kV("NULL"), kNone, kNone, "INTEGER", "NULL"},
        {Position, kV(""), kV("abc"), kNone, "INTEGER", "1"},
        {Position, kV("c"), kV("abc"), kNone, "INTEGER", "3"},
        {Position, kV("x"), kV("abc"), kNone, "INTEGER", "0"},
        {Position, kI("1"), kV("abc"), kNone, "a|INTEGER", "", sqlCodeCharacterExpected},
        {Position, kV("a"), kI("1"), kNone, "b|INTEGER", "", sqlCodeCharacterExpected},
        {Concat, kV("ab", 5), kV("cd", 7), kNone, "VARCHAR(12)", "abcd"},
        {Concat, kC("ab", 3), kC("cd", 3), kNone, "CHAR(6)", "ab cd "},
        {Concat, kC("ab", 3), kV("cd", 3), kNone, "VARCHAR(6)", "ab cd"},
        {Concat, kC("ab", 200), kC("cd", 200), kNone, "CHAR(250)", ""},
        {Concat, kV("NULL"), kV("cd"), kNone, "VARCHAR(60)", "NULL"},
        {Concat, kV("a"), kI("1"), kNone, "b|INTEGER", "", sqlCodeCharacterExpected},
        {Lower, kC("AbC", 4), kNone, kNone, "CHAR(4)", "abc "},
        {Upper, kV("AbC1"), kNone, kNone, "VARCHAR(30)", "ABC1"},
        {Upper, kI("1"), kNone, kNone, "a|INTEGER", "", sqlCodeCharacterExpected},
        {Substr, kV("abcdef"), kI("3"), kNone, "VARCHAR(30)", "cdef"},
        {Substr, kV("abcdef"), kI("0"), kI("2"), "VARCHAR(30)", "a"},
        {Substr, kV("abcdef"), kI("-1"), kI("3"), "VARCHAR(30)", "a"},
        {Substr, kV("abc"), kI("4"), kNone, "VARCHAR(30)", "NULL"},
        {Substr, kV("abc"), kI("2"), kI("0"), "VARCHAR(30)", "NULL"},
        {Substr, kV("abcdef"), kI("5"), kI("10"), "VARCHAR(30)", "ef"},
        {Substr, kV("abcdef"), kI("2"), kI("2147483647"), "VARCHAR(30)", "bcdef"},
        {Substr, kV("abc"), kI("-2147483648"), kI("0"), "VARCHAR(30)", "NULL"},
        {Substr,
         kV("abc"),
         {sqlTypeLargeInt, 0, 0, "3000000000"},
         kNone,
         "3000000000|LARGEINT|SUBSTR",
         "",
         sqlCodeInvalidArgument},
        {Substr,
         kV("abc"),
         {sqlTypeDecimal, 3, 1, "1.0"},
         kNone,
         "b|DECIMAL(3,1)",
         "",
         sqlCodeIntegerExpected},
        {Substr, kV("abc"), kI("1"), kV("1"), "c|VARCHAR(30)", "", sqlCodeIntegerExpected},
        {Substr, kV("abc"), kI("NULL"), kI("1"), "VARCHAR(30)", "NULL"},
        {TrimBoth, kV("  ab  "), kNone, kNone, "VARCHAR(30)", "ab"},
        {TrimLeading, kV("xxaxx"), kV("x"), kNone, "VARCHAR(30)", "axx"},
        {TrimTrailing, kV("xxaxx"), kV("x"), kNone, "VARCHAR(30)", "xxa"},
        {TrimBoth, kV("  ab  "), kV(" "), kNone, "VARCHAR(30)", "ab"},
        {TrimBoth, kV("  ab  "), kV("   "), kNone, "VARCHAR(30)", "ab"},
        {TrimBoth, kV("xyx"), kV("xy"), kNone, "b", "", sqlCodeNotOneCharacter},
        {TrimBoth, kV("xyx"), kV(""), kNone, "b", "", sqlCodeNotOneCharacter},
        {TrimBoth, kV("xxx"), kV("x"), kNone, "VARCHAR(30)", ""},
        {Hex, kV("abc", 3), kNone, kNone, "VARCHAR(6)", "616263"},
        {Hex, kC("ab", 3), kNone, kNone, "CHAR(6)", "616220"},
        {Hex, {sqlTypeSmallInt, 0, 0, "-2"}, kNone, kNone, "CHAR(8)", "FFFFFFFE"},
        {Hex, kI("255"), kNone, kNone, "CHAR(8)", "FF      "},
        {Hex, kV("NULL"), kNone, kNone, "VARCHAR(60)", "NULL"},
        {Left, kV("ab"), kIc("5"), kV("*"), "VARCHAR(5)", "ab***"},
        {Right, kV("ab"), kIc("5"), kV("*"), "VARCHAR(5)", "***ab"},
        {Left, kV("abcdef"), kIc("3"), kNone, "VARCHAR(3)", "abc"},
        {Right, kV("abcdef"), kIc("3"), kNone, "VARCHAR(3)", "def"},
        {Left, kC("ab", 2), kIc("4"), kNone, "CHAR(4)", "ab  "},
        {Right, kV("ab"), kIc("4"), kV("**"), "c", "", sqlCodeNotOneCharacter},
        {Right, kV("ab"), kIc("4"), kV("* "), "VARCHAR(4)", "**ab"},
        {Right, kV("ab"), kIc("4"), kV(""), "c", "", sqlCodeNotOneCharacter},
        {Left, kV("ab"), kIc("-3"), kNone, "VARCHAR(0)", ""},
        {Left, kV("ab"), kI("2000"), kV("*"), "VARCHAR(1500)", ""},
        {Left, kV("ab"), kI("-1"), kNone, "VARCHAR(1500)", ""},
        {Left,
         kV("ab"),
         {sqlTypeLargeInt, 0, 0, "3000000000"},
         kNone,
         "3000000000|LARGEINT|LEFT",
         "",
         sqlCodeInvalidArgument},
        {Left, kV("ab"), kI("3"), kI("1"), "c|INTEGER", "", sqlCodeCharacterExpected},
        {Left, kV("ab"), kI("NULL"), kNone, "VARCHAR(1500)", "NULL"},
    };
    for (const Row& row : rows) {
        testStatement t;
        sqlFunction* f = make(t, row.fn, row.x, row.y, row.z);
        const std::string what = std::string(f->getName()) + "(" + row.x.text + ", " + row.y.text +
                                 ", " + row.z.text + ")";
        int32_t rc = f->bind(nullptr, 0, 0);
        if (rc == 0) rc = f->evaluate();
        if (row.code != 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), row.code) << what;
            std::string joined = t.token(1);
            for (int32_t i = 2; i <= 3 && !t.token(i).empty(); ++i) joined += "|" + t.token(i);
            EXPECT_EQ(joined, row.type) << what;
            continue;
        }
        ASSERT_EQ(rc, 0) << what << ": " << t.code() << " " << t.token(1);
        EXPECT_EQ(typeOf(f->resultValue()), row.type) << what;
        if (std::string(row.type) != "CHAR(250)" && std::string(row.type) != "VARCHAR(1500)") {
            EXPECT_EQ(textOf(f->resultValue()), row.text) << what;
        }
    }
}

// Concatenation warns only when it cuts bytes other than blanks, and goes
// on.
TEST(sqlStringFunctions, ConcatenationTruncation) {
    testStatement t;
    const std::string thousand(1000, 'x');
    testLeaf* a = t.col(sqlTypeVarchar, 1000, 0, thousand.c_str());
    testLeaf* b = t.col(sqlTypeVarchar, 1000, 0, thousand.c_str());
    auto* c = new sqlConcatFunction(t.q, -1, a, b);
    ASSERT_EQ(c->bind(nullptr, 0, 0), 0);
    EXPECT_EQ(typeOf(c->resultValue()), "VARCHAR(1500)");
    ASSERT_EQ(c->evaluate(), 0);
    EXPECT_EQ(c->resultValue()->charLength(), 1500);
    EXPECT_EQ(t.code(), sqlCodeConcatTruncated);
    t.clear();
    b->set((std::string(500, 'y') + std::string(500, ' ')).c_str());
    ASSERT_EQ(c->evaluate(), 0);
    EXPECT_EQ(t.code(), 0) << "only blanks were cut";
    EXPECT_EQ(textOf(c->resultValue()), thousand + std::string(500, 'y'));
}

// HEX of an interval writes its packed form; its buffer holds all of it.
TEST(sqlStringFunctions, HexOfIntervalAndDecimal) {
    testStatement t;
    auto* h = new sqlHexFunction(t.q, -1, t.col(sqlTypeIntervalDay, 9, 0, "-123456789"));
    ASSERT_EQ(h->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(h->evaluate(), 0);
    EXPECT_EQ(typeOf(h->resultValue()), "CHAR(38)");
    EXPECT_EQ(textOf(h->resultValue()).size(), 38u);
    EXPECT_NE(textOf(h->resultValue()).find("123456789"), std::string::npos);
    auto* d = new sqlHexFunction(t.q, -1, t.col(sqlTypeDecimal, 31, 2, "-12345.67"));
    ASSERT_EQ(d->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(d->evaluate(), 0);
    EXPECT_EQ(textOf(d->resultValue()).size(), 38u);
}

// A left-nested chain of 100,000 concatenations binds and evaluates in a
// loop.
TEST(sqlStringFunctions, DeepConcatenationChain) {
    testStatement t;
    sqlFunction* e = t.col(sqlTypeVarchar, 1, 0, "a");
    for (int i = 1; i < 100000; ++i)
        e = new sqlConcatFunction(t.q, -1, e, t.col(sqlTypeVarchar, 1, 0, "b"));
    ASSERT_EQ(e->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(e->evaluate(), 0);
    EXPECT_EQ(e->resultValue()->charLength(), 1500);
    EXPECT_EQ(textOf(e->resultValue()).substr(0, 3), "abb");
    e->reset();
}

// With UTF-8 counting, positions and lengths count characters.
TEST(sqlStringFunctions, Utf8Mode) {
    const int32_t saved = sqlCodeSetMode;
    sqlCodeSetMode = 2;
    testStatement t;
    auto* len = new sqlLengthFunction(t.q, -1, sqlLengthBytes,
                                      t.col(sqlTypeVarchar, 10, 0, "\xC3\xA9t\xC3\xA9"));
    auto* sub =
        new sqlSubstrFunction(t.q, -1, t.col(sqlTypeVarchar, 10, 0, "\xC3\xA9t\xC3\xA9"),
                              t.col(sqlTypeInteger, 0, 0, "2"), t.col(sqlTypeInteger, 0, 0, "2"));
    auto* pos = new sqlPositionFunction(t.q, -1, t.col(sqlTypeVarchar, 10, 0, "t"),
                                        t.col(sqlTypeVarchar, 10, 0, "\xC3\xA9t\xC3\xA9"));
    auto* right = new sqlJustifyFunction(t.q, -1, t.col(sqlTypeVarchar, 10, 0, "ab"),
                                         t.lit(sqlTypeInteger, 0, 0, "4"),
                                         t.col(sqlTypeVarchar, 10, 0, "\xC3\xA9"), 1);
    for (sqlFunction* f : {static_cast<sqlFunction*>(len), static_cast<sqlFunction*>(sub),
                           static_cast<sqlFunction*>(pos), static_cast<sqlFunction*>(right)}) {
        ASSERT_EQ(f->bind(nullptr, 0, 0), 0);
        ASSERT_EQ(f->evaluate(), 0) << f->getName();
    }
    sqlCodeSetMode = saved;
    EXPECT_EQ(textOf(len->resultValue()), "3");
    EXPECT_EQ(textOf(sub->resultValue()), "t\xC3\xA9");
    EXPECT_EQ(textOf(pos->resultValue()), "2");
    EXPECT_EQ(textOf(right->resultValue()),
              "\xC3\xA9"
              "ab");
}

}  // namespace
