// CASE, NULLIF, COALESCE, column references, literals and CURRENT_USER as
// select items over the one-row test table: their values, NULL handling and
// result types, and a chosen value the result type cannot hold.
#include "sql/sqlCaseFunction.h"

#include "nodeFixture.h"

namespace {

struct ValueCase {
    const char* item;
    testRow row;  // A, B, S, P, F, E, D, X, G
    const char* value;
    const char* type;
};

class ValueNodeTest : public NodeTest {};

TEST_F(ValueNodeTest, ChosenValuesAndResultTypes) {
    const ValueCase cases[] = {
        {"(CASE A (WHEN 1 THEN 'a') (ELSE 'b'))", {N}, "NULL", "CHAR(1)"},
        {"(CASE A (WHEN 1 THEN 'a') (ELSE 'b'))", {"1"}, "a", "CHAR(1)"},
        {"(CASE A (WHEN 1 THEN 'a') (ELSE 'b'))", {"2"}, "b", "CHAR(1)"},
        {"(CASE A (WHEN NULL THEN 'a') (ELSE 'b'))", {"1"}, "b", "CHAR(1)"},
        {"(CASE A (WHEN 1 THEN 'a'))", {"2"}, "NULL", "CHAR(1)"},
        {"(CASE A (WHEN 1 THEN 'a') (WHEN 2 THEN 'bcd'))", {"2"}, "bcd", "CHAR(3)"},
        {"(CASE (WHEN (= A 1) THEN NULL) (ELSE 1))", {"1"}, "NULL", "INTEGER"},
        {"(CASE (WHEN (= A 1) THEN NULL) (ELSE 1))", {"2"}, "1", "INTEGER"},
        {"(CASE (WHEN (= A 1) THEN 1) (ELSE 2.5))", {"1"}, "1.0", "DECIMAL(11,1)"},
        {"(CASE (WHEN (= A 1) THEN 1) (ELSE 2.5))", {"2"}, "2.5", "DECIMAL(11,1)"},
        // A WHEN that is no truth never matches.
        {"(CASE (WHEN A THEN 1) (ELSE 2))", {"1"}, "2", "INTEGER"},
        {"(CASE (WHEN (= A 1) THEN 1) (WHEN (= A 1) THEN 3))", {"1"}, "1", "INTEGER"},
        {"(CASE (WHEN (= A NULL) THEN 1) (ELSE NULL))", {"1"}, "NULL", "INTEGER"},
        {"(NULLIF 5 5)", {}, "NULL", "INTEGER"},
        {"(NULLIF 5 NULL)", {}, "NULL", "INTEGER"},
        {"(NULLIF 5 6)", {}, "5", "INTEGER"},
        {"(NULLIF A B)", {N, "1"}, "NULL", "INTEGER"},
        {"(NULLIF A B)", {"1", "1"}, "NULL", "INTEGER"},
        {"(NULLIF A 2.5)", {"1"}, "1", "INTEGER"},
        {"(COALESCE A B)", {N, N}, "NULL", "INTEGER"},
        {"(COALESCE A B)", {N, "7"}, "7", "INTEGER"},
        {"(COALESCE A 2.5)", {"7"}, "7.0", "DECIMAL(11,1)"},
        {"(COALESCE A 2.5)", {N}, "2.5", "DECIMAL(11,1)"},
        // The common type of an integer and a decimal, or of two decimals,
        // holds the integer digits and the fraction digits of both.
        {"(CASE (WHEN (= A 1) THEN 2147483647) (ELSE 1.25))",
         {"1"},
         "2147483647.00",
         "DECIMAL(12,2)"},
        {"(CASE (WHEN (= A 1) THEN 12345.0) (ELSE 1.2345))", {"1"}, "12345.0000", "DECIMAL(9,4)"},
        {"(CASE (WHEN (= A 1) THEN 12345.0) (ELSE 1.2345))", {"2"}, "1.2345", "DECIMAL(9,4)"},
        {"(COALESCE A 1.25)", {"-2147483648"}, "-2147483648.00", "DECIMAL(12,2)"},
        {"(COALESCE B A 0.5)", {"123456789", N}, "123456789.0", "DECIMAL(11,1)"},
        {"(COALESCE S 'x')", {}, "x", "VARCHAR(20)"},
        {"A", {"42"}, "42", "INTEGER"},
        {"F", {N, N, N, N, "ab"}, "ab    ", "CHAR(6)"},
        {"'lit'", {}, "lit", "CHAR(3)"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(select(c.item), 0) << area.code() << " " << area.token(1);
        EXPECT_EQ(value(c.row), c.value);
        EXPECT_EQ(typeName(), c.type);
    }
}

TEST_F(ValueNodeTest, CurrentUserIsTheUserOfTheOpenCutToTheDatabaseLimit) {
    db.setLimits(254, 4000, 4);
    ASSERT_EQ(select("CURRENT_USER"), 0);
    EXPECT_EQ(typeName(), "VARCHAR(4)");
    ASSERT_EQ(open("root"), 0);
    ASSERT_EQ(q->fetch(), 0);
    EXPECT_EQ(valueText(q->columnValue(0)), "root");
    ASSERT_EQ(open("administrator"), 0);  // a new run reads the new user
    ASSERT_EQ(q->fetch(), 0);
    EXPECT_EQ(valueText(q->columnValue(0)), "admi");
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(q->fetch(), 0);
    EXPECT_EQ(valueText(q->columnValue(0)), "");
}

TEST_F(ValueNodeTest, AChosenValueTheCommonTypeCannotHoldIsAConversionError) {
    // DECIMAL(31,0) and DECIMAL(3,2) have the common type DECIMAL(31,2).
    const std::string big = "1" + std::string(30, '0');
    struct Case {
        const char* item;
        testRow row;
    };
    const Case cases[] = {
        {"(CASE (WHEN (= A 1) THEN X) (ELSE 1.25))", {"1", N, N, N, N, N, N, big}},
        {"(COALESCE X 1.25)", {N, N, N, N, N, N, N, big}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(select(c.item), 0) << area.code();
        EXPECT_EQ(typeName(), "DECIMAL(31,2)");
        EXPECT_EQ(value(c.row), "error");
        EXPECT_EQ(area.code(), sqlCodeConversion);
        EXPECT_EQ(area.errorOffset(), offsetOf(1));
        EXPECT_EQ(area.token(1), big);
        EXPECT_STREQ(area.token(2), "DECIMAL(31,2)");
        // A value that fits is taken in the next run.
        EXPECT_EQ(value({"1", N, N, N, N, N, N, "12"}), "12.00");
    }
}

}  // namespace
