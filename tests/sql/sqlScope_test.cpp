// Name scopes: binding column names from the innermost level outward,
// ambiguity, closed levels, result-column names, depth and correlation.
#include "sql/sqlScope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

sqlColumnDesc col(const char* schema, const char* table, const char* column,
                  const char* alias = nullptr) {
    sqlColumnDesc d;
    d.schema = schema;
    d.table = table;
    d.column = column;
    d.alias = alias;
    return d;
}

// Distinct value pointers, compared but never followed.
sqlValue* fakeValue(int i) {
    static char slots[16];
    return reinterpret_cast<sqlValue*>(&slots[i]);
}

struct Lookup {
    const char* schema;
    const char* table;
    const char* column;
    int32_t result;
    int32_t position;  // when found
    int32_t level;
};

std::string describe(const Lookup& l) {
    auto s = [](const char* t) {
        return t == nullptr ? std::string("(null)") : "'" + std::string(t) + "'";
    };
    return s(l.schema) + "." + s(l.table) + "." + s(l.column);
}

// An outer query over table OUT and, inside it, a query over A and B
// joined (both with a column X).
class ScopeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 8; ++i) values[i] = fakeValue(i);
        ASSERT_EQ(scope.push(outer, values, 3), 0);
        ASSERT_EQ(scope.push(inner, values + 3, 4), 0);
    }

    void expectLookups(const Lookup* cases, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const Lookup& c = cases[i];
            sqlColumnDesc d;
            sqlValue* v = nullptr;
            int32_t position = -9;
            int32_t level = -9;
            EXPECT_EQ(scope.findColumn(c.schema, c.table, c.column, &d, &v, &position, &level),
                      c.result)
                << describe(c);
            if (c.result == sqlScopeNotFound) continue;
            EXPECT_EQ(position, c.position) << describe(c);
            EXPECT_EQ(level, c.level) << describe(c);
            const sqlColumnDesc& want = c.level == 0 ? outer[c.position] : inner[c.position];
            EXPECT_EQ(d.table, want.table) << describe(c);
            EXPECT_EQ(d.column, want.column) << describe(c);
            EXPECT_EQ(d.tableColumn, want.tableColumn) << describe(c);
            EXPECT_EQ(v, values[(c.level == 0 ? 0 : 3) + c.position]) << describe(c);
        }
    }

    sqlColumnDesc outer[3] = {col("S", "OUT", "X"), col("S", "OUT", "W"), col("S", "OUT", "V")};
    sqlColumnDesc inner[4] = {col("S", "A", "X"), col("S", "B", "X"), col("S", "A", "W"),
                              col("S", "B", "Y")};
    sqlValue* values[8] = {};
    sqlScope scope;
};

TEST_F(ScopeTest, NamesBindFromTheInnermostLevelOutward) {
    inner[2].tableColumn = 7;  // the whole descriptor is copied out
    const Lookup cases[] = {
        {nullptr, nullptr, "W", sqlScopeFound, 2, 1},  // the current level wins
        {"", "", "W", sqlScopeFound, 2, 1},            // empty qualifiers qualify nothing
        {nullptr, nullptr, "X", sqlScopeAmbiguous, 0, 1},
        {nullptr, "A", "X", sqlScopeFound, 0, 1},
        {nullptr, "B", "X", sqlScopeFound, 1, 1},
        {"S", "B", "X", sqlScopeFound, 1, 1},
        {"S2", "B", "X", sqlScopeNotFound, 0, 0},
        {nullptr, nullptr, "V", sqlScopeFound, 2, 0},  // only in the outer level
        {nullptr, "OUT", "X", sqlScopeFound, 0, 0},
        {nullptr, nullptr, "Q", sqlScopeNotFound, 0, 0},
        {nullptr, nullptr, "x", sqlScopeNotFound, 0, 0},  // exact bytes
        {nullptr, nullptr, "", sqlScopeNotFound, 0, 0},
        {nullptr, nullptr, nullptr, sqlScopeNotFound, 0, 0},
    };
    expectLookups(cases, std::size(cases));
}

TEST_F(ScopeTest, AClosedLevelKeepsOuterNamesOut) {
    scope.closeOuter();
    const Lookup closed[] = {
        {nullptr, nullptr, "V", sqlScopeBeyondClosed, 2, 0},
        {nullptr, "OUT", "W", sqlScopeBeyondClosed, 1, 0},
        {nullptr, nullptr, "W", sqlScopeFound, 2, 1},  // inside the closed level
        {nullptr, "A", "X", sqlScopeFound, 0, 1},
    };
    expectLookups(closed, std::size(closed));
    scope.openOuter();
    const Lookup reopened[] = {{nullptr, nullptr, "V", sqlScopeFound, 2, 0}};
    expectLookups(reopened, std::size(reopened));
}

TEST_F(ScopeTest, TheSameTableTwiceWithoutCorrelationNamesBindsToTheFirst) {
    sqlColumnDesc self[2] = {col("S", "T", "X"), col("S", "T", "X")};
    ASSERT_EQ(scope.push(self, values, 2), 0);
    sqlColumnDesc d;
    sqlValue* v = nullptr;
    int32_t position = -1;
    int32_t level = -1;
    EXPECT_EQ(scope.findColumn(nullptr, nullptr, "X", &d, &v, &position, &level), sqlScopeFound);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(level, 2);
    scope.pop();

    // Equal only when both have schema and table texts.
    sqlColumnDesc unqualified[2] = {col(nullptr, "T", "X"), col(nullptr, "T", "X")};
    ASSERT_EQ(scope.push(unqualified, values, 2), 0);
    EXPECT_EQ(scope.findColumn(nullptr, nullptr, "X", &d, &v, &position, &level),
              sqlScopeAmbiguous);
    // A descriptor text that is absent never equals a given one.
    EXPECT_EQ(scope.findColumn("S", "T", "X", &d, &v, &position, &level), sqlScopeNotFound);
}

TEST(ScopeDepth, EightLevelsAndNoMore) {
    sqlScope scope;
    EXPECT_EQ(scope.depth(), -1);
    for (int i = 0; i < sqlScope::maxLevels; ++i) {
        EXPECT_EQ(scope.push(nullptr, nullptr, 0), 0) << i;
        EXPECT_EQ(scope.depth(), i);
    }
    EXPECT_EQ(scope.push(nullptr, nullptr, 0), -1);
    EXPECT_EQ(scope.depth(), 7);
    for (int i = 0; i < 10; ++i) scope.pop();
    EXPECT_EQ(scope.depth(), -1);
    EXPECT_EQ(scope.push(nullptr, nullptr, 0), 0);
}

TEST(ScopeCorrelation, ReferencedLevelOnlyGoesDown) {
    sqlScope scope;
    // Empty: nothing to change, and nothing written below level 0.
    scope.lowerReferencedLevel(-3);
    scope.closeOuter();
    scope.openOuter();
    EXPECT_EQ(scope.referencedLevel(), 0);
    EXPECT_EQ(scope.depth(), -1);

    for (int i = 0; i < 3; ++i) ASSERT_EQ(scope.push(nullptr, nullptr, 0), 0);
    EXPECT_EQ(scope.referencedLevel(), 2);  // a new level refers to itself
    const struct {
        int32_t lowerTo;
        int32_t expected;
    } steps[] = {{2, 2}, {3, 2}, {1, 1}, {2, 1}, {-4, 0}, {1, 0}};
    for (const auto& s : steps) {
        scope.lowerReferencedLevel(s.lowerTo);
        EXPECT_EQ(scope.referencedLevel(), s.expected) << s.lowerTo;
    }
    scope.pop();
    EXPECT_EQ(scope.referencedLevel(), 1);  // each level keeps its own
}

TEST(ScopeResultColumns, AliasesComeBeforeColumnNames) {
    struct Case {
        std::vector<sqlColumnDesc> columns;
        const char* name;
        int32_t result;
        int32_t position;
    };
    const Case cases[] = {
        // B is the alias of column 0 and the name of column 1.
        {{col("S", "T", "A", "B"), col("S", "T", "B")}, "B", sqlScopeFound, 0},
        {{col("S", "T", "A", "B"), col("S", "T", "B")}, "A", sqlScopeFound, 0},
        {{col("S", "T", "A", "N"), col("S", "T", "C", "N")}, "N", sqlScopeAmbiguous, 0},
        // The same column twice under one alias is one column.
        {{col("S", "T", "A", "N"), col("S", "T", "A", "N")}, "N", sqlScopeFound, 0},
        {{col(nullptr, "T", "A", "N"), col(nullptr, "T", "A", "N")}, "N", sqlScopeAmbiguous, 0},
        {{col("S", "T", "A"), col("S", "T", "A")}, "A", sqlScopeFound, 0},
        {{col("S", "T", "A"), col("S", "U", "A")}, "A", sqlScopeAmbiguous, 0},
        {{col(nullptr, nullptr, "A"), col("S", "T", "A")}, "A", sqlScopeAmbiguous, 0},
        {{col("S", "T", "A"), col("S", "T", "B")}, "B", sqlScopeFound, 1},
        {{col("S", "T", "A")}, "Z", sqlScopeNotFound, 0},
        {{col("S", "T", "A", "")}, "", sqlScopeNotFound, 0},
        {{col("S", "T", "A")}, nullptr, sqlScopeNotFound, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        sqlScope scope;
        // Only the innermost level is searched.
        sqlColumnDesc outer[1] = {col("S", "T", "Z")};
        ASSERT_EQ(scope.push(outer, nullptr, 1), 0);
        ASSERT_EQ(scope.push(c.columns.data(), nullptr, static_cast<int32_t>(c.columns.size())), 0);
        int32_t position = -9;
        EXPECT_EQ(scope.findResultColumn(c.name, &position), c.result) << "case " << i;
        if (c.result == sqlScopeFound) {
            EXPECT_EQ(position, c.position) << "case " << i;
        }
    }
    sqlScope empty;
    int32_t position = 0;
    EXPECT_EQ(empty.findResultColumn("A", &position), sqlScopeNotFound);
}

TEST_F(ScopeTest, ColumnAtCopiesAColumnOfTheInnermostLevel) {
    sqlColumnDesc d;
    sqlValue* v = nullptr;
    int32_t level = -1;
    scope.columnAt(3, &d, &v, &level);
    EXPECT_STREQ(d.column, "Y");
    EXPECT_EQ(v, values[6]);
    EXPECT_EQ(level, 1);
}

TEST_F(ScopeTest, ColumnAtOutsideTheLevelIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sqlColumnDesc d;
    sqlValue* v = nullptr;
    int32_t level = -1;
    EXPECT_DEATH(scope.columnAt(4, &d, &v, &level), "Assertion failed");
    EXPECT_DEATH(scope.columnAt(-1, &d, &v, &level), "Assertion failed");
    sqlScope empty;
    EXPECT_DEATH(empty.columnAt(0, &d, &v, &level), "Assertion failed");
}

}  // namespace
