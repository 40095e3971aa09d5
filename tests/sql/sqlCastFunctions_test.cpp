#include "sql/sqlCastFunctions.h"

#include <gtest/gtest.h>

#include <string>

#include "sql/sqlCode.h"
#include "testLeaf.h"

namespace {

// The types of the conversion matrix, with a sample value of each.
struct Kind {
    const char* name;
    int32_t type, a, b;
    const char* sample;
};

const Kind kKinds[] = {
    {"BOOLEAN", sqlTypeBoolean, 0, 0, "TRUE"},
    {"SMALLINT", sqlTypeSmallInt, 0, 0, "1"},
    {"INTEGER", sqlTypeInteger, 0, 0, "1"},
    {"LARGEINT", sqlTypeLargeInt, 0, 0, "1"},
    {"DECIMAL", sqlTypeDecimal, 5, 1, "1.0"},
    {"DOUBLE", sqlTypeDouble, 0, 0, "1"},
    {"CHAR", sqlTypeChar, 30, 0, nullptr},
    {"VARCHAR", sqlTypeVarchar, 30, 0, nullptr},
    {"DATE", sqlTypeDate, 0, 0, "0001-01-15"},
    {"TIME", sqlTypeTime, 0, 0, "10:30:00"},
    {"TIMESTAMP", sqlTypeTimestamp, 0, 0, "0001-01-15 10:30:00"},
    {"DAY", sqlTypeIntervalDay, 4, 0, "1"},
    {"DAY TO HOUR", sqlTypeIntervalDayToHour, 4, 0, "1 03"},
    {"MONTH", sqlTypeIntervalMonth, 4, 0, "1"},
    {"ENUMERATED", sqlTypeEnumerated, 0, 2, "GREEN"},
};

// The text a character source holds for a target of kind k.
const char* textFor(const Kind& k) {
    if (k.sample != nullptr) return k.sample;
    return "abc";
}

// BindOnly: accepted at bind, the sample refused when converted (-401).
enum Cell { No, Yes, MultiField, BindOnly };

// The matrix: target (rows) from source (columns).
Cell expected(const Kind& target, const Kind& source) {
    const std::string t = target.name;
    const std::string s = source.name;
    const bool number =
        s == "SMALLINT" || s == "INTEGER" || s == "LARGEINT" || s == "DECIMAL" || s == "DOUBLE";
    const bool character = s == "CHAR" || s == "VARCHAR";
    const bool singleInterval = s == "DAY" || s == "MONTH";
    if (t == "CHAR" || t == "VARCHAR") return Yes;
    if (character) return Yes;
    if (t == "BOOLEAN") return s == "BOOLEAN" ? Yes : No;
    if (t == "SMALLINT" || t == "INTEGER" || t == "LARGEINT" || t == "DECIMAL" || t == "DOUBLE") {
        if (number || s == "DATE" || singleInterval || s == "ENUMERATED") return Yes;
        return s == "DAY TO HOUR" ? MultiField : No;
    }
    if (t == "DATE") return number || s == "DATE" || s == "TIMESTAMP" ? Yes : No;
    if (t == "TIME") return s == "TIME" || s == "TIMESTAMP" ? Yes : No;
    if (t == "TIMESTAMP") return s == "DATE" || s == "TIME" || s == "TIMESTAMP" ? Yes : No;
    if (t == "DAY" || t == "MONTH") {
        if (number || s == "ENUMERATED") return Yes;
        if (t == "DAY") return s == "DAY" || s == "DAY TO HOUR" ? Yes : No;
        return s == "MONTH" ? Yes : No;
    }
    if (t == "DAY TO HOUR") return s == "DAY" || s == "DAY TO HOUR" ? Yes : No;
    if (t == "ENUMERATED") {
        // An interval of several fields gives its packed number (1 03 is
        // 103), no member here.
        if (s == "DAY TO HOUR") return BindOnly;
        return number || singleInterval || s == "ENUMERATED" ? Yes : No;
    }
    return No;
}

struct Fixture {
    testStatement t;
    Fixture() { t.db.addEnumType("COLOR", {"RED", "GREEN", "BLUE"}); }
};

TEST(sqlCastFunctions, ConversionMatrix) {
    for (const Kind& target : kKinds) {
        for (const Kind& source : kKinds) {
            Fixture f;
            testStatement& t = f.t;
            const bool character = source.type == sqlTypeChar || source.type == sqlTypeVarchar;
            testLeaf* x = t.col(source.type, source.a, source.b == 2 ? 3 : source.b,
                                character ? textFor(target) : source.sample, "x");
            if (source.type == sqlTypeEnumerated) x->set("GREEN");
            sqlValueBase* to = sqlCreateValue(t.q, target.type, target.a,
                                              target.type == sqlTypeEnumerated ? 3 : target.b);
            auto* cast = new sqlCastFunction(t.q, -1, x, to);
            const std::string what = std::string(target.name) + " from " + source.name;
            const int32_t rc = cast->bind(nullptr, 0, 0);
            switch (expected(target, source)) {
                case No:
                    EXPECT_EQ(rc, -1) << what;
                    EXPECT_EQ(t.code(), sqlCodeTypeMismatch) << what;
                    EXPECT_EQ(t.token(3), "CAST") << what;
                    break;
                case MultiField:
                    EXPECT_EQ(rc, -1) << what;
                    EXPECT_EQ(t.code(), sqlCodeSingleFieldInterval) << what;
                    EXPECT_EQ(t.token(1), "x") << what;
                    break;
                case BindOnly:
                    ASSERT_EQ(rc, 0) << what;
                    EXPECT_EQ(cast->evaluate(), -1) << what;
                    EXPECT_EQ(t.code(), sqlCodeConversion) << what;
                    break;
                case Yes:
                    ASSERT_EQ(rc, 0) << what << ": " << t.code();
                    EXPECT_EQ(cast->evaluate(), 0)
                        << what << ": " << t.code() << " " << t.token(1) << " " << t.token(2);
                    EXPECT_FALSE(cast->resultValue()->isNull()) << what;
                    break;
            }
        }
    }
}

// Samples of the conversions themselves, by the rules of the target types.
TEST(sqlCastFunctions, Conversions) {
    struct Case {
        int32_t fromType, fromA, fromB;
        const char* from;
        int32_t toType, toA, toB;
        int32_t round;
        const char* text;
        int32_t code;
    } cases[] = {
        {sqlTypeDecimal, 2, 1, "2.5", sqlTypeInteger, 0, 0, 1, "3", 0},
        {sqlTypeDecimal, 2, 1, "2.5", sqlTypeInteger, 0, 0, 0, "2", 0},
        {sqlTypeDouble, 0, 0, "2.5", sqlTypeInteger, 0, 0, 1, "2", 0},
        {sqlTypeVarchar, 5, 0, "abc", sqlTypeInteger, 0, 0, 0, "", sqlCodeConversion},
        {sqlTypeInteger, 0, 0, "12345", sqlTypeChar, 3, 0, 0, "123", sqlCodeStringTruncated},
        {sqlTypeDate, 0, 0, "2004-01-15", sqlTypeChar, 10, 0, 0, "2004-01-15", 0},
        {sqlTypeInteger, 0, 0, "1", sqlTypeDate, 0, 0, 0, "0001-01-02", 0},
        {sqlTypeInteger, 0, 0, "5", sqlTypeIntervalDay, 2, 0, 0, "5", 0},
        // DATE reads a date text only.
        {sqlTypeVarchar, 30, 0, "2004-01-15 10:30:00", sqlTypeDate, 0, 0, 0, "", sqlCodeConversion},
        {sqlTypeVarchar, 30, 0, " 2004-01-15 ", sqlTypeDate, 0, 0, 0, "2004-01-15", 0},
        {sqlTypeInteger, 0, 0, "NULL", sqlTypeDate, 0, 0, 0, "NULL", 0},
        {sqlTypeInteger, 0, 0, "70000", sqlTypeSmallInt, 0, 0, 0, "", sqlCodeConversion},
    };
    for (const Case& c : cases) {
        testStatement t;
        // The round flag is the statement's, set when it is prepared (here
        // without a condition).
        ASSERT_EQ(t.q->prepareCondition(nullptr, "none", "", 0, c.round), 0);
        t.clear();
        testLeaf* x = t.col(c.fromType, c.fromA, c.fromB, c.from, "x");
        auto* cast = new sqlCastFunction(t.q, -1, x, sqlCreateValue(t.q, c.toType, c.toA, c.toB));
        const std::string what = std::string(c.from) + " to " + sqlTypeNames[c.toType];
        ASSERT_EQ(cast->bind(nullptr, 0, 0), 0) << what;
        const int32_t rc = cast->evaluate();
        EXPECT_EQ(rc, c.code < 0 ? -1 : 0) << what;
        EXPECT_EQ(t.code(), c.code) << what;
        if (c.code >= 0) {
            EXPECT_EQ(textOf(cast->resultValue()), c.text) << what;
        }
    }
}

// DECIMAL(x [, p [, s]]): precision and scale from the operand unless
// given as INTEGER constants; the constructor clamps the scale to the
// precision.
TEST(sqlCastFunctions, DecimalFunction) {
    struct Case {
        int32_t type, a, b;
        const char* x;
        const char* p;  // null: not given; "col": a column
        const char* s;
        int32_t round;
        const char* type_;
        const char* text;
        int32_t code;
    } cases[] = {
        {sqlTypeDecimal, 5, 1, "1234.5", nullptr, nullptr, 0, "DECIMAL(5,1)", "1234.5", 0},
        {sqlTypeInteger, 0, 0, "12345", "5", "2", 0, "", "", sqlCodeConversion},
        {sqlTypeInteger, 0, 0, "12", "col", nullptr, 0, "", "", sqlCodeIntegerConstantExpected},
        {sqlTypeDecimal, 9, 8, "0.12345678", "5", nullptr, 1, "DECIMAL(5,5)", ".12346", 0},
        {sqlTypeDecimal, 9, 8, "0.12345678", "5", nullptr, 0, "DECIMAL(5,5)", ".12345", 0},
        {sqlTypeDouble, 0, 0, "2.5", nullptr, nullptr, 0, "DECIMAL(31,6)", "2.500000", 0},
        {sqlTypeSmallInt, 0, 0, "7", nullptr, nullptr, 0, "DECIMAL(5,0)", "7", 0},
        {sqlTypeIntervalDayToHour, 3, 0, "1 02", nullptr, nullptr, 0, "", "",
         sqlCodeSingleFieldInterval},
        {sqlTypeDate, 0, 0, "0001-01-15", nullptr, nullptr, 0, "DECIMAL(31,0)", "15", 0},
        {sqlTypeTime, 0, 0, "10:00:00", nullptr, nullptr, 0, "", "", sqlCodeTypeMismatch},
    };
    for (const Case& c : cases) {
        testStatement t;
        ASSERT_EQ(t.q->prepareCondition(nullptr, "none", "", 0, c.round), 0);
        auto operand = [&](const char* v) -> sqlFunction* {
            if (v == nullptr) return nullptr;
            if (std::string(v) == "col") return t.col(sqlTypeInteger, 0, 0, "2", "p");
            return t.lit(sqlTypeInteger, 0, 0, v, "p");
        };
        auto* f = new sqlDecimalFunction(t.q, -1, t.col(c.type, c.a, c.b, c.x, "x"), operand(c.p),
                                         operand(c.s), 0);
        int32_t rc = f->bind(nullptr, 0, 0);
        if (rc == 0) rc = f->evaluate();
        if (c.code != 0) {
            EXPECT_EQ(rc, -1) << c.x;
            EXPECT_EQ(t.code(), c.code) << c.x;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.x << " " << t.code();
        EXPECT_EQ(typeOf(f->resultValue()), c.type_) << c.x;
        EXPECT_EQ(textOf(f->resultValue()), c.text) << c.x;
    }
    // CAST to DECIMAL(2,5) is DECIMAL(2,2).
    testStatement t;
    auto* cast = new sqlCastFunction(t.q, -1, t.col(sqlTypeDecimal, 3, 2, "0.25"),
                                     sqlCreateValue(t.q, sqlTypeDecimal, 2, 5));
    ASSERT_EQ(cast->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(cast->evaluate(), 0);
    EXPECT_EQ(typeOf(cast->resultValue()), "DECIMAL(2,2)");
}

TEST(sqlCastFunctions, CharFunction) {
    struct Case {
        int32_t type;
        const char* x;
        const char* length;
        int32_t kind;
        const char* type_;
        const char* text;
        int32_t code;
    } cases[] = {
        {sqlTypeInteger, "7", "20", 1, "CHAR(20)", "7                   ", 0},
        {sqlTypeSmallInt, "7", nullptr, 2, "VARCHAR(6)", "7", 0},
        {sqlTypeInteger, "-7", nullptr, 1, "CHAR(11)", "-7         ", 0},
        {sqlTypeDate, "2004-01-15", nullptr, 1, "CHAR(10)", "2004-01-15", 0},
        {sqlTypeInteger, "12345", "3", 1, "CHAR(3)", "123", sqlCodeStringTruncated},
        {sqlTypeInteger, "1", "32767", 2, "VARCHAR(32767)", "1", 0},
        {sqlTypeInteger, "1", "32768", 1, "", "", sqlCodeConversion},
        {sqlTypeInteger, "1", "2147483647", 2, "", "", sqlCodeConversion},
        {sqlTypeInteger, "1", "col", 1, "", "", sqlCodeIntegerConstantExpected},
    };
    for (const Case& c : cases) {
        testStatement t;
        sqlFunction* length = nullptr;
        if (c.length != nullptr)
            length = std::string(c.length) == "col" ? t.col(sqlTypeInteger, 0, 0, "3", "n")
                                                    : t.lit(sqlTypeInteger, 0, 0, c.length, "n");
        auto* f = new sqlCharFunction(t.q, -1, t.col(c.type, 0, 0, c.x, "x"), length, c.kind);
        int32_t rc = f->bind(nullptr, 0, 0);
        if (rc == 0) rc = f->evaluate();
        const std::string what = std::string(c.x) + ", " + (c.length ? c.length : "-");
        if (c.code < 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), c.code) << what;
            if (c.code == sqlCodeConversion) {
                EXPECT_EQ(t.token(1), c.length) << what;
                EXPECT_EQ(t.token(2), c.kind == 1 ? "CHAR" : "VARCHAR") << what;
                EXPECT_EQ(f->resultValue(), nullptr) << "no value made";
            }
            continue;
        }
        ASSERT_EQ(rc, 0) << what;
        EXPECT_EQ(t.code(), c.code) << what;
        EXPECT_EQ(typeOf(f->resultValue()), c.type_) << what;
        EXPECT_EQ(textOf(f->resultValue()), c.text) << what;
    }
}

TEST(sqlCastFunctions, TimestampFunction) {
    struct Case {
        Kind date, time;
        int32_t literals;
        const char* text;
        int32_t code;
        int32_t atBind;
    } cases[] = {
        {{"", sqlTypeVarchar, 20, 0, "2004-01-15"},
         {"", sqlTypeVarchar, 20, 0, "10:30"},
         0,
         "2004-01-15 10:30:00.000000",
         0,
         0},
        {{"", sqlTypeVarchar, 20, 0, "2004-01-15"},
         {"", sqlTypeVarchar, 20, 0, "10:30"},
         1,
         "2004-01-15 10:30:00.000000",
         0,
         0},
        {{"", sqlTypeDate, 0, 0, "2004-01-15"},
         {"", sqlTypeTime, 0, 0, "10:30:00"},
         0,
         "2004-01-15 10:30:00.000000",
         0,
         0},
        {{"", sqlTypeVarchar, 20, 0, "2004-13-01"},
         {"", sqlTypeVarchar, 20, 0, "10:30"},
         1,
         "",
         sqlCodeConversion,
         1},
        {{"", sqlTypeVarchar, 20, 0, "2004-13-01"},
         {"", sqlTypeVarchar, 20, 0, "10:30"},
         0,
         "",
         sqlCodeTimestampArgument1,
         0},
        {{"", sqlTypeVarchar, 20, 0, "   "},
         {"", sqlTypeVarchar, 20, 0, "10:30"},
         0,
         "",
         sqlCodeTimestampArgument1,
         0},
        {{"", sqlTypeVarchar, 20, 0, "2004-01-15"},
         {"", sqlTypeVarchar, 20, 0, "10:3x"},
         0,
         "",
         sqlCodeTimestampArgument2,
         0},
        {{"", sqlTypeInteger, 0, 0, "1"},
         {"", sqlTypeVarchar, 20, 0, "10:30"},
         0,
         "",
         sqlCodeDateExpected,
         1},
        {{"", sqlTypeDate, 0, 0, "2004-01-15"},
         {"", sqlTypeDate, 0, 0, "2004-01-15"},
         0,
         "",
         sqlCodeTimeExpected,
         1},
        {{"", sqlTypeVarchar, 20, 0, "NULL"},
         {"", sqlTypeVarchar, 20, 0, "10:30"},
         0,
         "NULL",
         0,
         0},
    };
    for (const Case& c : cases) {
        testStatement t;
        auto leaf = [&](const Kind& k, const char* name) -> sqlFunction* {
            return c.literals ? t.lit(k.type, k.a, k.b, k.sample, name)
                              : t.col(k.type, k.a, k.b, k.sample, name);
        };
        auto* f = new sqlTimestampFunction(t.q, -1, leaf(c.date, "d"), leaf(c.time, "t"));
        const std::string what = std::string(c.date.sample) + ", " + c.time.sample;
        int32_t rc = f->bind(nullptr, 0, 0);
        EXPECT_EQ(rc, c.atBind ? -1 : 0) << what;
        if (rc == 0 && !c.literals) rc = f->evaluate();
        if (c.code != 0) {
            EXPECT_EQ(rc, -1) << what;
            EXPECT_EQ(t.code(), c.code) << what;
            continue;
        }
        ASSERT_EQ(rc, 0) << what;
        EXPECT_EQ(textOf(f->resultValue()), c.text) << what;
    }
}

// CAST without an operand is a constant NULL of the type; a BOOLEAN to
// INTEGER fails at bind, a bad text at run time.
TEST(sqlCastFunctions, NullAndBindErrors) {
    testStatement t;
    auto* n = new sqlCastFunction(t.q, -1, nullptr, sqlCreateValue(t.q, sqlTypeInteger, 0, 0));
    EXPECT_TRUE(n->isConstant());
    ASSERT_EQ(n->bind(nullptr, 0, 0), 0);
    EXPECT_EQ(typeOf(n->resultValue()), "INTEGER");
    EXPECT_EQ(textOf(n->resultValue()), "NULL");
    auto* b = new sqlCastFunction(t.q, -1, t.lit(sqlTypeBoolean, 0, 0, "TRUE"),
                                  sqlCreateValue(t.q, sqlTypeInteger, 0, 0));
    EXPECT_EQ(b->bind(nullptr, 0, 0), -1);
    EXPECT_EQ(t.code(), sqlCodeTypeMismatch);
    EXPECT_EQ(t.token(1), "BOOLEAN");
    EXPECT_EQ(t.token(2), "INTEGER");
}

}  // namespace
