// Policies compiled by the SQL engine: clean policies of every rule kind,
// compile errors with their exact texts and windows, SQL over the policy
// database and its catalogue, and conditions run over the file record.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcTime.h"
#include "policy/pcPolicyMig.h"
#include "policy/pcRule.h"
#include "policy/pcRulesPkg.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

namespace {

std::string str(const char* s) { return s != nullptr ? s : "(null)"; }

std::string text(sqlValue* v) {
    auto* b = static_cast<sqlValueBase*>(v);
    if (b->isNull()) return "NULL";
    char buf[512];
    fcBufOutStream os(buf, sizeof buf);
    b->appendText(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

struct Policy {
    const char* what;
    const char* text;
    const char* error;  // null: loads
    const char* info;
};

TEST(PolicyCompile, PoliciesAndTheirTexts) {
    const Policy policies[] = {
        {"placement", "RULE 'p' SET POOL 'data' WHERE NAME LIKE '%.dat' AND USER_ID = 0", nullptr,
         "parsed 1 Placement Rules, 0 Migrate/Delete/Exclude Rules\n"},
        {"migrate",
         "RULE 'm' MIGRATE FROM POOL 'a' TO POOL 'b' WEIGHT(KB_ALLOCATED * 2) "
         "WHERE FILE_SIZE > 1024 AND PATH_NAME LIKE '/fs/%'",
         nullptr, "parsed 0 Placement Rules, 1 Migrate/Delete/Exclude Rules\n"},
        {"delete with WHEN",
         "RULE 'd' WHEN DAYOFWEEK(CURRENT_DATE) IN (1, 7) DELETE WHERE "
         "(CURRENT_TIMESTAMP - ACCESS_TIME) > INTERVAL '30' DAYS",
         nullptr, "parsed 0 Placement Rules, 1 Migrate/Delete/Exclude Rules\n"},
        {"exclude", "RULE 'e' EXCLUDE WHERE FILESET_NAME IS NULL OR NAME LIKE '%.keep'", nullptr,
         "parsed 0 Placement Rules, 1 Migrate/Delete/Exclude Rules\n"},
        {"restore and external",
         "RULE 'r' RESTORE TO POOL 'b' WHERE GROUP_ID = 5 "
         "RULE 'x' EXTERNAL POOL 'h' LIB 'l'",
         nullptr, "parsed 0 Placement Rules, 0 Migrate/Delete/Exclude Rules\n"},
        {"unknown column in WHERE", "RULE 'r' DELETE WHERE NAME = 'a' AND SIZE > 5",
         "PCSQLERR: The reference 'SIZE' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' DELETE WHERE NAME = 'a' AND {{{SIZE}}} > 5\n",
         nullptr},
        {"unknown column in WHEN", "RULE 'r' WHEN NAME = 'x' DELETE",
         "PCSQLERR: The reference 'NAME' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' WHEN {{{NAME}}} = 'x' DELETE\n",
         nullptr},
        {"unknown column in WEIGHT", "RULE 'r' MIGRATE TO POOL 'b' WEIGHT(KB_ALLOCATED + SIZE)",
         "PCSQLERR: The reference 'SIZE' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' MIGRATE TO POOL 'b' WEIGHT(KB_ALLOCATED + "
         "{{{SIZE}}})\n",
         nullptr},
        {"a WEIGHT on line 3",
         "RULE 'a' EXCLUDE\nRULE 'b' DELETE\nRULE 'r' MIGRATE TO POOL 'b' WEIGHT(SIZE)\n",
         "PCSQLERR: The reference 'SIZE' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 3 of 3: RULE 'r' MIGRATE TO POOL 'b' WEIGHT({{{SIZE}}})\n",
         nullptr},
    };
    for (const Policy& p : policies) {
        pcRulesPkg pkg;
        const int32_t rc = pkg.parsePolicy(p.text, static_cast<int32_t>(strlen(p.text)), 0);
        EXPECT_EQ(rc, p.error == nullptr ? 0 : -1) << p.what;
        EXPECT_EQ(str(pkg.errorText()), str(p.error)) << p.what;
        EXPECT_EQ(str(pkg.infoText()), str(p.info)) << p.what;
    }
}

// The first error the parse meets is the one reported, whether it is a
// statement's or the parse's own: conditions and WEIGHT expressions are
// compiled in policy order, a WHEN before its rule's clauses, a WHERE before
// its rule's WEIGHT.
TEST(PolicyCompile, TheFirstErrorInPolicyOrderIsReported) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;
        int32_t listed;  // rules listed before the error
    } const cases[] = {
        {"unknown column in rule 3, syntax error in rule 5",
         "RULE 'a' DELETE WHERE NAME = 'a'\nRULE 'b' EXCLUDE\n"
         "RULE 'c' MIGRATE TO POOL 'b' WHERE SIZE > 5\nRULE 'd' DELETE\n"
         "RULE 'e' DELETE WHERE NAME = = 'x'\n",
         "PCSQLERR: The reference 'SIZE' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 3 of 5: RULE 'c' MIGRATE TO POOL 'b' WHERE {{{SIZE}}} > 5\n",
         2},
        {"syntax error in rule 2 after a clean rule 1",
         "RULE 'a' DELETE WHERE NAME = 'a'\nRULE 'b' DELETE WHERE NAME = = 'x'\n",
         "PCSQLERR: Unexpected SQL operator token - '='.\n"
         "PCSQLCTX: at line 2 of 2: RULE 'b' DELETE WHERE NAME = {{{=}}} 'x'\n",
         1},
        {"WHEN before a missing TO POOL", "RULE 'r' WHEN NAME = 'x' MIGRATE WHERE FILE_SIZE > 1",
         "PCSQLERR: The reference 'NAME' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' WHEN {{{NAME}}} = 'x' MIGRATE WHERE FILE_SIZE > 1\n",
         0},
        {"missing TO POOL before the WHERE", "RULE 'r' MIGRATE WHERE SIZE > 1",
         "PCSQLERR: This 'MIGRATE' rule is missing a TO POOL required clause.\n"
         "PCSQLCTX: at line 1 of 1: RULE 'r' {{{MIGRATE}}} WHERE SIZE > 1\n",
         0},
        {"WHERE before WEIGHT", "RULE 'r' MIGRATE TO POOL 'b' WEIGHT(SIZE)\n  WHERE MODE = 1",
         "PCSQLERR: The reference 'MODE' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 2 of 2:   WHERE {{{MODE}}} = 1\n",
         0},
        {"WEIGHT in rule 1 before a second LIMIT in rule 2",
         "RULE 'a' MIGRATE TO POOL 'b' WEIGHT(KB_ALLOCATED * X'1')\n"
         "RULE 'b' MIGRATE TO POOL 'b' LIMIT(1) LIMIT(2)",
         "PCSQLERR: The SQL data types LARGEINT and CHAR(1) are incompatible for operator '*'.\n"
         "PCSQLCTX: at line 1 of 2: RULE 'a' MIGRATE TO POOL 'b' WEIGHT(KB_ALLOCATED {{{*}}} "
         "X'1')\n",
         0},
        {"WHERE in rule 1 before an unknown verb in rule 2",
         "RULE 'a' SET POOL 'p' WHERE PATH_NAME LIKE '/x/%'\nRULE 'b' COPY",
         "PCSQLERR: The reference 'PATH_NAME' is an unknown SQL column name.\n"
         "PCSQLCTX: at line 1 of 2: RULE 'a' SET POOL 'p' WHERE {{{PATH_NAME}}} LIKE '/x/%'\n",
         0},
    };
    for (const Case& c : cases) {
        pcRulesPkg pkg;
        EXPECT_EQ(pkg.parsePolicy(c.text, static_cast<int32_t>(strlen(c.text)), 0), -1) << c.what;
        EXPECT_EQ(str(pkg.errorText()), c.error) << c.what;
        EXPECT_EQ(pkg.infoText(), nullptr) << c.what;
        EXPECT_EQ(pkg.rules().migrateRuleCount() + pkg.rules().placementRuleCount(), c.listed)
            << c.what;
    }
}

}  // namespace

namespace {

// SQL through the package's database, parsed by the engine.
std::vector<std::string> query(pcRulesPkg& pkg, const char* sql, int32_t* code) {
    std::vector<std::string> rows;
    sqlQueryRep* q = sqlQueryRep::create(&pkg.database(), &pkg.status());
    *code = 0;
    if (q->prepare("KOLM", sql, static_cast<int32_t>(strlen(sql)), 1) != 0 ||
        q->open(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), 0, "") != 0) {
        *code = pkg.status().code();
        sqlQueryRep::destroy(q);
        return rows;
    }
    while (q->fetch() == 0) {
        std::string row;
        for (int32_t i = 0; i < q->columnCount(); ++i)
            row += (i ? "," : "") + text(q->columnValue(i));
        rows.push_back(row);
    }
    *code = pkg.status().code();
    sqlQueryRep::destroy(q);
    return rows;
}

// User and group ids are the file system's unsigned 32-bit numbers in
// every evaluation: an id of 2^31 and above is large, never negative.
TEST(PolicyCompile, IdsAreUnsignedNumbers) {
    struct Case {
        const char* condition;
        uint32_t user, group;
        bool matches;
    };
    const Case cases[] = {
        {"USER_ID = 4294967294", 4294967294u, 0, true},
        {"USER_ID > 1000", 4294967294u, 0, true},
        {"GROUP_ID > 2147483647", 0, 2147483648u, true},
        {"USER_ID = -2", 4294967294u, 0, false},
        {"USER_ID < 0 OR GROUP_ID < 0", 4294967295u, 2147483648u, false},
        {"USER_ID + GROUP_ID = 8589934590", 4294967295u, 4294967295u, true},
        {"USER_ID = 1001 AND GROUP_ID <= 1002", 1001, 1002, true},
        {"USER_ID > 1000", 1000, 0, false},
    };
    for (const Case& c : cases) {
        const std::string migrate = std::string("RULE 'r' DELETE WHERE ") + c.condition;
        const std::string placement = std::string("RULE 'p' SET POOL 'a' WHERE ") + c.condition +
                                      " RULE 's' RESTORE TO POOL 'a' WHERE " + c.condition;
        pcPolicyMig mig;
        ASSERT_EQ(mig.parsePolicy(migrate.c_str(), static_cast<int32_t>(migrate.size()), 0), 0)
            << c.condition << ": " << str(mig.errorText());
        pcRulesPkg pkg;
        ASSERT_EQ(pkg.parsePolicy(placement.c_str(), static_cast<int32_t>(placement.size()), 0), 0)
            << c.condition << ": " << str(pkg.errorText());
        const int32_t expected = c.matches ? 0 : -1;
        int32_t rule = -9;
        EXPECT_EQ(mig.evaluateMigrateRules(&rule, 0, "f", "/fs/f", "root", "data", 0, 0, 0, 1, 1,
                                           c.user, c.group, nullptr, 0),
                  0)
            << c.condition;
        EXPECT_EQ(rule, expected) << "migrate: " << c.condition;
        rule = -9;
        EXPECT_EQ(pkg.evaluatePlacement(&rule, "f", nullptr, "root", 0, c.user, c.group), 0);
        EXPECT_EQ(rule, expected) << "placement: " << c.condition;
        rule = -9;
        EXPECT_EQ(pkg.evaluateRestore(&rule, 0, "f", "/fs/f", "root", "data", 0, 0, 0, 1, 1, c.user,
                                      c.group),
                  0);
        EXPECT_EQ(rule, expected) << "restore: " << c.condition;
    }
}

// Each statement's scan fills only the columns it reads: rules over
// different columns of FILE_ALL (one reads them all, one has a WEIGHT) take
// turns over files that differ in every column, so
// a column left from the file before, or filled into another statement's
// value, changes a result.
TEST(PolicyCompile, StatementsOverDifferentColumnsTakeTurns) {
    const std::string policy =
        "RULE 'all' DELETE WHERE NAME = 'a.dat' AND PATH_NAME = '/fs/a.dat' AND "
        "FILESET_NAME = 'root' AND POOL_NAME = 'data' AND USER_ID = 7 AND GROUP_ID = 9 AND "
        "FILE_SIZE = 5 AND KB_ALLOCATED = 8 AND CREATION_TIME < MODIFICATION_TIME AND "
        "MODIFICATION_TIME < ACCESS_TIME\n"
        "RULE 'ids' DELETE WHERE USER_ID = 3 OR GROUP_ID = 4\n"
        "RULE 'big' MIGRATE FROM POOL 'data' WEIGHT(FILE_SIZE + KB_ALLOCATED) TO POOL 'b' "
        "WHERE FILE_SIZE > 100\n"
        "RULE 'log' EXCLUDE WHERE NAME LIKE '%.log'\n";
    pcPolicyMig mig;
    ASSERT_EQ(mig.parsePolicy(policy.c_str(), static_cast<int32_t>(policy.size()), 0), 0)
        << str(mig.errorText());
    struct File {
        const char *name, *path;
        int64_t size, kb;
        uint32_t user, group;
        std::time_t creation, modification, access;
        int32_t rule;
        const char* weight;
    };
    const File files[] = {
        {"a.dat", "/fs/a.dat", 5, 8, 7, 9, 10, 20, 30, 0, ""},
        {"a.dat", "/fs/a.dat", 5, 8, 7, 9, 30, 20, 10, -1, ""},  // times the other way
        {"x.log", "/fs/x.log", 5, 8, 3, 1, 0, 0, 0, 1, ""},
        {"x.log", "/fs/x.log", 5, 8, 2, 1, 0, 0, 0, 3, ""},
        {"y.dat", "/fs/y.dat", 5, 8, 0, 4, 0, 0, 0, 1, ""},
        {"z.dat", "/fs/z.dat", 500, 4, 0, 0, 0, 0, 0, 2, "504"},
        {"z.log", "/fs/z.log", 5, 8, 0, 0, 0, 0, 0, 3, ""},
        {"a.dat", "/fs/b.dat", 5, 8, 7, 9, 10, 20, 30, -1, ""},
    };
    for (int round = 0; round < 2; ++round) {
        for (const File& f : files) {
            SCOPED_TRACE(std::string(f.name) + " " + f.path);
            int32_t rule = -9;
            sqlValue* weight = nullptr;
            ASSERT_EQ(mig.evaluateMigrateRules(&rule, 100, f.name, f.path, "root", "data",
                                               f.creation, f.modification, f.access, f.size, f.kb,
                                               f.user, f.group, &weight, 95),
                      0)
                << str(mig.errorText());
            EXPECT_EQ(rule, f.rule);
            EXPECT_EQ(weight != nullptr ? text(weight) : std::string(), f.weight);
        }
    }
}

TEST(PolicyCompile, SQLThroughThePolicyDatabase) {
    pcRulesPkg pkg;
    int32_t code = 0;
    const auto columns = query(pkg, "SELECT * FROM SYSCAT.COLUMNS", &code);
    EXPECT_EQ(code, 100);
    ASSERT_EQ(columns.size(), 16u);
    EXPECT_EQ(columns[0], "KOLM,FILE_ALL,NAME,1,1,A,VARCHAR,256,0,FALSE");
    EXPECT_EQ(columns[1], "KOLM,FILE_ALL,USER_ID,2,NULL,NULL,LARGEINT,0,0,FALSE");
    EXPECT_EQ(columns[2], "KOLM,FILE_ALL,GROUP_ID,3,NULL,NULL,LARGEINT,0,0,FALSE");
    EXPECT_EQ(columns[15], "KOLM,FILE_PLACEMENT,FILESET_NAME,5,NULL,NULL,VARCHAR,256,0,TRUE");
    EXPECT_EQ(query(pkg, "SELECT TABNAME, COLCOUNT FROM TABLES", &code),
              (std::vector<std::string>{"EMPTY,0", "FILE_ALL,11", "FILE_PLACEMENT,5"}));
    EXPECT_EQ(code, 100);
    EXPECT_EQ(query(pkg,
                    "SELECT COLCOUNT FROM SYSCAT.TABLES WHERE TABSCHEMA='KOLM' AND "
                    "TABNAME='EMPTY'",
                    &code),
              std::vector<std::string>{"0"});
    for (const char* bad : {"SELECT * FROM KOLM.FOO", "SELECT * FROM OTHER.FILE_ALL"}) {
        EXPECT_TRUE(query(pkg, bad, &code).empty()) << bad;
        EXPECT_EQ(code, -343) << bad;
    }
}

}  // namespace
