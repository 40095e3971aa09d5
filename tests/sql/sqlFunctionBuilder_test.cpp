#include "sql/sqlFunctionBuilder.h"

#include <gtest/gtest.h>

#include <string>

#include "sql/sqlEngineBuilder.h"
#include "sql/sqlFunction.h"
#include "testLeaf.h"

namespace {

// Each function request becomes its node, with the request's operands and
// codes in their places.
TEST(sqlFunctionBuilder, RequestsBecomeNodes) {
    testStatement t;
    sqlEngineBuilder builder;
    auto i = [&](const char* v) { return t.col(sqlTypeInteger, 0, 0, v); };
    auto s = [&](const char* v) { return t.col(sqlTypeVarchar, 20, 0, v); };
    auto d = [&](const char* v) { return t.col(sqlTypeDate, 0, 0, v); };
    struct Row {
        int32_t kind;
        int32_t code0;
        sqlFunction* a;
        sqlFunction* b;
        sqlFunction* c;
        const char* text;
    };
    const Row rows[] = {
        {sqlFnMath, 1, i("7"), i("2"), nullptr, "5"},
        {sqlFnNegate, 0, i("7"), nullptr, nullptr, "-7"},
        {sqlFnAbs, 0, i("-7"), nullptr, nullptr, "7"},
        {sqlFnSign, 0, i("-7"), nullptr, nullptr, "-1"},
        {sqlFnCounter, 1, t.lit(sqlTypeInteger, 0, 0, "10"), nullptr, nullptr, "10"},
        {sqlFnLength, 0, s("abc"), nullptr, nullptr, "3"},
        {sqlFnPosition, 0, s("c"), s("abc"), nullptr, "3"},
        {sqlFnConcat, 0, s("ab"), s("cd"), nullptr, "abcd"},
        {sqlFnFold, 1, s("ab"), nullptr, nullptr, "AB"},
        {sqlFnSubstr, 0, s("abcdef"), i("2"), i("3"), "bcd"},
        {sqlFnTrim, 0, s("xxaxx"), s("x"), nullptr, "axx"},
        {sqlFnHex, 0, s("ab"), nullptr, nullptr, "6162"},
        {sqlFnJustify, 1, s("ab"), t.lit(sqlTypeInteger, 0, 0, "4"), s("*"), "**ab"},
        {sqlFnDecimal, 1, i("7"), nullptr, nullptr, "7"},
        {sqlFnChar, 2, i("7"), nullptr, nullptr, "7"},
        {sqlFnTimestamp, 0, d("2004-01-15"), s("10:30"), nullptr, "2004-01-15 10:30:00.000000"},
        {sqlFnDateUtil, 1, d("0001-01-01"), nullptr, nullptr, "1"},
        {sqlFnExtract, 5, d("2004-01-15"), nullptr, nullptr, "2004"},
        {sqlFnFormatDateTime, 0, d("2004-01-15"), s("EUR"), nullptr, "15.01.2004"},
    };
    for (const Row& row : rows) {
        sqlNodeRequest r;
        r.kind = row.kind;
        r.code[0] = row.code0;
        r.operand[0] = row.a;
        r.operand[1] = row.b;
        r.operand[2] = row.c;
        sqlFunction* f = builder.makeNode(t.q, r);
        ASSERT_NE(f, nullptr) << row.kind;
        EXPECT_EQ(f->kind(), row.kind);
        ASSERT_EQ(f->bind(nullptr, 0, 0), 0) << row.kind << " " << t.code();
        if (!f->isConstant()) {
            ASSERT_EQ(f->evaluate(), 0) << row.kind;
        }
        EXPECT_EQ(textOf(f->resultValue()), row.text) << f->getName();
    }
    // CAST takes its target from the request; a difference its interval.
    sqlNodeRequest cast;
    cast.kind = sqlFnCast;
    cast.operand[0] = s("42");
    cast.value = sqlCreateValue(t.q, sqlTypeInteger, 0, 0);
    sqlFunction* c = builder.makeNode(t.q, cast);
    ASSERT_EQ(c->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(c->evaluate(), 0);
    EXPECT_EQ(textOf(c->resultValue()), "42");

    sqlNodeRequest diff;
    diff.kind = sqlFnMath;
    diff.code[0] = 1;
    diff.operand[0] = d("2004-01-15");
    diff.operand[1] = d("2004-01-14");
    sqlFunction* m = builder.makeNode(t.q, diff);
    ASSERT_TRUE(builder.takesResultInterval(m));
    builder.setResultInterval(m, sqlCreateValue(t.q, sqlTypeIntervalDay, 3, 0));
    ASSERT_EQ(m->bind(nullptr, 0, 0), 0);
    ASSERT_EQ(m->evaluate(), 0);
    EXPECT_EQ(typeOf(m->resultValue()), "INTERVAL DAY(3)");
    EXPECT_FALSE(builder.takesResultInterval(c));
}

}  // namespace
