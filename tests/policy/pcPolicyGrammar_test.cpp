// The policy grammar with the rule and clause classes: policy texts in,
// rule lists (every field of every rule kind) or the first error out. The
// conditions and WEIGHT expressions go to a recording stand-in compiler, so
// the tests see the exact text of every span handed over.
#include "policy/pcPolicyGrammar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pcStandInCompiler.h"
#include "policy/pcObjIdList.h"
#include "policy/pcPolicyCodes.h"
#include "policy/pcRule.h"
#include "policy/pcRuleName.h"
#include "policy/pcRules.h"
#include "sql/sqlCode.h"
#include "sql/sqlStatusArea.h"
#include "testdb.h"

namespace {

// One parse: its database, status area, stand-in compiler and rule set.
struct Parse {
    explicit Parse(const std::string& text, const char* failToken = nullptr, int32_t failCode = 0) {
        db.addEnumType("COLOR", {"RED", "GREEN"});
        if (failToken != nullptr) compiler.failAt(failToken, failCode);
        rc = rules.parse(text.data(), static_cast<int32_t>(text.size()));
    }
    testDatabase db;
    sqlStatusArea status;
    pcStandInCompiler compiler;
    pcRules rules{&db, &status, compiler};
    int32_t rc = 0;
};

std::string statementText(const sqlQuery* query) {
    if (query == nullptr) return "-";
    const pcCompiledSpan& s = pcStandInCompiler::statement(query)->span();
    return std::string(s.kind == pcCompiledSpan::condition ? "C:" : "S:") + s.table + ":" + s.text;
}

std::string filesetText(const pcObjIdList* list) {
    if (list == nullptr) return "-";
    std::string out;
    for (const char* name : *list) out += (out.empty() ? "" : ",") + std::string(name);
    return "(" + out + ")";
}

std::string typeWord(int32_t type) {
    switch (type) {
        case pcRuleTypeStgPool:
            return "SETPOOL";
        case pcRuleTypeMigrate:
            return "MIGRATE";
        case pcRuleTypeDelete:
            return "DELETE";
        case pcRuleTypeExclude:
            return "EXCLUDE";
        case pcRuleTypeRestore:
            return "RESTORE";
        case pcRuleTypeExternalPool:
            return "EXTERNAL";
        default:
            return "type" + std::to_string(type);
    }
}

std::string ruleCText(const pcRuleC* r) {
    return typeWord(r->ruleType()) + " '" + r->name() + "' pool='" + r->poolName() +
           "' limit=" + std::to_string(r->limit()) + " rep=" + std::to_string(r->replicate1()) +
           "," + std::to_string(r->replicate2()) + " fs=" + filesetText(r->filesets()) +
           " where=" + statementText(r->whereStatement()) +
           " errors=" + std::to_string(r->errorCount());
}

// Every rule of every list, one line each, list by list: P placement,
// R restore, M MIGRATE/DELETE/EXCLUDE, X external pool.
std::string render(const pcRules& rules) {
    std::string out;
    auto line = [&out](const std::string& s) { out += (out.empty() ? "" : "\n") + s; };
    for (int32_t i = 0; i < rules.placementRuleCount(); ++i) {
        line("P " + ruleCText(rules.placementRule(i)));
    }
    for (int32_t i = 0; i < rules.restoreRuleCount(); ++i) {
        line("R " + ruleCText(rules.restoreRule(i)));
    }
    for (int32_t i = 0; i < rules.migrateRuleCount(); ++i) {
        const pcMigrateRule* r = rules.migrateRule(i);
        line("M " + ruleCText(r) + " when=" + statementText(r->whenStatement()) + " from='" +
             r->fromPool() + "' th=" + std::to_string(r->thresholdHigh()) + "," +
             std::to_string(r->thresholdLow()) + " weight=" + statementText(r->weightStatement()));
    }
    for (int32_t i = 0; i < rules.externalPoolRuleCount(); ++i) {
        const pcExternalPoolRule* r = rules.externalPoolRule(i);
        line("X " + typeWord(r->ruleType()) + " '" + r->name() + "' pool='" + r->poolName() +
             "' lib='" + r->libText() + "'");
    }
    return out;
}

struct Accepted {
    const char* text;
    const char* rules;
};

const Accepted kAccepted[] = {
    {"", ""},
    {" /* nothing but a comment */\n\r\n", ""},
    {"VERSION 1", ""},
    // Every MIGRATE clause, in an order of their own.
    {"VERSION 1 RULE 'mig' MIGRATE FROM POOL 'fast' TO POOL 'slow' LIMIT(80) REPLICATE(2,1)"
     " THRESHOLD(90,70) WEIGHT(KB_ALLOCATED * 2) FOR FILESET('f1','f2','f3')"
     " WHERE NAME LIKE '%.tmp'",
     "M MIGRATE 'mig' pool='slow' limit=80 rep=2,1 fs=(f1,f2,f3)"
     " where=C:FILE_ALL:WHERE NAME LIKE '%.tmp' errors=0 when=- from='fast' th=90,70"
     " weight=S:FILE_ALL:KB_ALLOCATED * 2"},
    // Unset MIGRATE fields; an unnamed rule; one-number THRESHOLD and
    // REPLICATE; STGPOOL for POOL; lower-case words.
    {"rule migrate to stgpool 'x' threshold(90) replicate(2)",
     "M MIGRATE '' pool='x' limit=-1 rep=2,-1 fs=- where=- errors=0 when=- from='' th=90,-1"
     " weight=-"},
    {"RULE 'm0' MIGRATE TO POOL 'b' LIMIT(0)",
     "M MIGRATE 'm0' pool='b' limit=0 rep=-1,-1 fs=- where=- errors=0 when=- from='' th=-1,-1"
     " weight=-"},
    // DELETE: no pool, LIMIT 0, REPLICATE 0 and 0.
    {"RULE 'd' DELETE",
     "M DELETE 'd' pool='' limit=0 rep=0,0 fs=- where=- errors=0 when=- from='' th=-1,-1"
     " weight=-"},
    {"RULE 'd' DELETE WEIGHT(1) FOR FILESET('a') THRESHOLD(95,80) FROM STGPOOL 'p' WHERE X = 1",
     "M DELETE 'd' pool='' limit=0 rep=0,0 fs=(a) where=C:FILE_ALL:WHERE X = 1 errors=0 when=-"
     " from='p' th=95,80 weight=S:FILE_ALL:1"},
    // EXCLUDE: as DELETE, and THRESHOLD 0 and 0, no WEIGHT.
    {"RULE 'e' EXCLUDE",
     "M EXCLUDE 'e' pool='' limit=0 rep=0,0 fs=- where=- errors=0 when=- from='' th=0,0"
     " weight=-"},
    {"RULE 'e' EXCLUDE FOR FILESET('s') FROM POOL 'p' WHERE NAME = 'keep'",
     "M EXCLUDE 'e' pool='' limit=0 rep=0,0 fs=(s) where=C:FILE_ALL:WHERE NAME = 'keep'"
     " errors=0 when=- from='p' th=0,0 weight=-"},
    // WHEN is compiled over EMPTY.
    {"RULE 'w' WHEN DAYOFWEEK(CURRENT_DATE) IN (1,7) EXCLUDE",
     "M EXCLUDE 'w' pool='' limit=0 rep=0,0 fs=- where=- errors=0"
     " when=C:EMPTY:WHEN DAYOFWEEK(CURRENT_DATE) IN (1,7) from='' th=0,0 weight=-"},
    // Placement: WHERE over FILE_PLACEMENT, LIMIT -1.
    {"RULE 'p' SET POOL 'data' REPLICATE(2) FOR FILESET('root') WHERE NAME LIKE 'x%'",
     "P SETPOOL 'p' pool='data' limit=-1 rep=2,-1 fs=(root)"
     " where=C:FILE_PLACEMENT:WHERE NAME LIKE 'x%' errors=0"},
    {"RULE SET STGPOOL 'system'",
     "P SETPOOL '' pool='system' limit=-1 rep=-1,-1 fs=- where=- errors=0"},
    {"RULE 'r' RESTORE LIMIT(5) REPLICATE(1,2) FOR FILESET('z') TO POOL 'back' WHERE A > 0",
     "R RESTORE 'r' pool='back' limit=5 rep=1,2 fs=(z) where=C:FILE_ALL:WHERE A > 0 errors=0"},
    {"RULE 'r' RESTORE TO POOL 'back'",
     "R RESTORE 'r' pool='back' limit=-1 rep=-1,-1 fs=- where=- errors=0"},
    {"RULE 'x' EXTERNAL POOL 'hsm' LIB 'libhsm.so'", "X EXTERNAL 'x' pool='hsm' lib='libhsm.so'"},
    // Each rule goes to its own list; the MIGRATE/DELETE/EXCLUDE list keeps
    // policy order.
    {"RULE 'a' DELETE RULE 'b' SET POOL 'p' RULE 'c' EXCLUDE RULE 'd' EXTERNAL STGPOOL 'e'"
     " LIB 'l' RULE 'f' MIGRATE TO POOL 'g' RULE 'h' RESTORE TO POOL 'i'",
     "P SETPOOL 'b' pool='p' limit=-1 rep=-1,-1 fs=- where=- errors=0\n"
     "R RESTORE 'h' pool='i' limit=-1 rep=-1,-1 fs=- where=- errors=0\n"
     "M DELETE 'a' pool='' limit=0 rep=0,0 fs=- where=- errors=0 when=- from='' th=-1,-1"
     " weight=-\n"
     "M EXCLUDE 'c' pool='' limit=0 rep=0,0 fs=- where=- errors=0 when=- from='' th=0,0"
     " weight=-\n"
     "M MIGRATE 'f' pool='g' limit=-1 rep=-1,-1 fs=- where=- errors=0 when=- from=''"
     " th=-1,-1 weight=-\n"
     "X EXTERNAL 'd' pool='e' lib='l'"},
};

TEST(PcPolicyGrammar, AcceptedPoliciesGiveTheirRules) {
    for (const Accepted& c : kAccepted) {
        SCOPED_TRACE(c.text);
        Parse p(c.text);
        EXPECT_EQ(p.rc, 0);
        EXPECT_EQ(p.status.code(), 0) << p.status.token1();
        EXPECT_EQ(render(p.rules), c.rules);
    }
}

TEST(PcPolicyGrammar, RulesAreDoublyLinkedAndTellTheirKindByType) {
    Parse p(
        "RULE 'a' MIGRATE TO POOL 'b' RULE 'c' DELETE RULE 'd' EXCLUDE RULE 'e' SET POOL 'f'"
        " RULE 'g' RESTORE TO POOL 'h' RULE 'i' EXTERNAL POOL 'j' LIB 'k'");
    ASSERT_EQ(p.rc, 0);
    const pcRuleB* all[] = {p.rules.migrateRule(0), p.rules.migrateRule(1),
                            p.rules.migrateRule(2), p.rules.placementRule(0),
                            p.rules.restoreRule(0), p.rules.externalPoolRule(0)};
    const int32_t types[] = {3, 4, 5, 2, 6, 7};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(all[i]->ruleType(), types[i]);
        EXPECT_STREQ(all[i]->className(), "DoublyLinked");
    }
    EXPECT_STREQ(p.rules.migrateRule(0)->ruleName()->name(), "a");
}

// The span of a condition runs from its keyword to its last token: comments
// and line ends inside stay, those after it do not; an interval literal at
// the end keeps its whole qualifier.
struct Span {
    const char* text;
    const char* calls;  // the compiled spans, in order
};

std::string calls(const pcStandInCompiler& compiler) {
    std::string out;
    for (const pcCompiledSpan& s : compiler.calls()) {
        if (!out.empty()) out += "\n";
        out += std::string(s.failed ? "!" : "") +
               (s.kind == pcCompiledSpan::condition ? "C:" : "S:") + s.table + ":" + s.text;
    }
    return out;
}

const Span kSpans[] = {
    {"RULE 'r' MIGRATE TO POOL 'b' WHERE A = 1 /* in */\n  AND\tB = 2 /* after */\n",
     "C:FILE_ALL:WHERE A = 1 /* in */\n  AND\tB = 2"},
    {"RULE 'r' MIGRATE TO POOL 'b' WHERE ACCESS_TIME < CURRENT TIMESTAMP - INTERVAL '30' DAYS",
     "C:FILE_ALL:WHERE ACCESS_TIME < CURRENT TIMESTAMP - INTERVAL '30' DAYS"},
    {"RULE 'r' MIGRATE TO POOL 'b' WHERE X > INTERVAL '1 2:3:4.5' DAY(3) TO SECOND(6) RULE 'n'"
     " DELETE",
     "C:FILE_ALL:WHERE X > INTERVAL '1 2:3:4.5' DAY(3) TO SECOND(6)"},
    {"RULE 'r' MIGRATE TO POOL 'b' WHERE X > INTERVAL -'5' SECOND(2,3)",
     "C:FILE_ALL:WHERE X > INTERVAL -'5' SECOND(2,3)"},
    {"RULE 'r' MIGRATE TO POOL 'b' WHERE X > INTERVAL '5' YEAR(2)",
     "C:FILE_ALL:WHERE X > INTERVAL '5' YEAR(2)"},
    {"RULE 'r' MIGRATE TO POOL 'b' WHERE X > INTERVAL '5' HOURS TO MINUTES",
     "C:FILE_ALL:WHERE X > INTERVAL '5' HOURS TO MINUTES"},
    // WEIGHT: from the token after "(" to the end of the expression.
    {"RULE 'r' MIGRATE TO POOL 'b' WEIGHT( (KB_ALLOCATED) + INTERVAL '2' HOUR TO MINUTE )",
     "S:FILE_ALL:(KB_ALLOCATED) + INTERVAL '2' HOUR TO MINUTE"},
    // CURRENT_TIMESTAMP is a column reference to the policy grammar.
    {"RULE 'r' DELETE WHERE MODIFICATION_TIME < CURRENT_TIMESTAMP",
     "C:FILE_ALL:WHERE MODIFICATION_TIME < CURRENT_TIMESTAMP"},
    // One rule compiles WHEN, then WHERE, then WEIGHT.
    {"RULE 'r' WHEN HOUR(CURRENT_TIME) > 20 MIGRATE WEIGHT(KB_ALLOCATED) TO POOL 'b'"
     " WHERE A = 1",
     "C:EMPTY:WHEN HOUR(CURRENT_TIME) > 20\nC:FILE_ALL:WHERE A = 1\nS:FILE_ALL:KB_ALLOCATED"},
    // A WEIGHT of an EXCLUDE is no clause of it, and RESTORE has none.
    // Predicates and expressions the grammar accepts.
    {"RULE 'r' DELETE WHERE NOT A BETWEEN 1 AND 2 AND B NOT IN () OR C NOT LIKE 'x' ESCAPE '!'"
     " OR D IS NOT NULL OR E IN (1, 2, F.G) OR (H = 1) = TRUE",
     "C:FILE_ALL:WHERE NOT A BETWEEN 1 AND 2 AND B NOT IN () OR C NOT LIKE 'x' ESCAPE '!'"
     " OR D IS NOT NULL OR E IN (1, 2, F.G) OR (H = 1) = TRUE"},
    {"RULE 'r' DELETE WHERE CASE A WHEN 1 THEN 'a' ELSE NULL END || CONCAT(B, C) CONCAT D"
     " = SUBSTRING(N FROM 2 FOR 3) || TRIM(BOTH FROM N) || TRIM(LEADING 'x' FROM N)"
     " || TRIM('x' FROM N) || TRIM(N) || SUBSTRING(N FROM 1)",
     "C:FILE_ALL:WHERE CASE A WHEN 1 THEN 'a' ELSE NULL END || CONCAT(B, C) CONCAT D"
     " = SUBSTRING(N FROM 2 FOR 3) || TRIM(BOTH FROM N) || TRIM(LEADING 'x' FROM N)"
     " || TRIM('x' FROM N) || TRIM(N) || SUBSTRING(N FROM 1)"},
    {"RULE 'r' DELETE WHERE CASE WHEN A > 1 OR B THEN -1 WHEN C THEN +2 END"
     " + EXTRACT(DAY FROM D) * POSITION('a' IN N) / 2 % 3 ** 4 - MOD(5, 2)"
     " > DATE '2020-01-01' OR T < TIME '10:00:00' OR S < TIMESTAMP '2020-01-01 00:00:00'"
     " OR X = 1.5 OR Y = 2E3 OR Z = N'n' OR W = X'FF' OR V = FALSE OR U = CURRENT DATE"
     " OR Q = CURRENT TIME",
     "C:FILE_ALL:WHERE CASE WHEN A > 1 OR B THEN -1 WHEN C THEN +2 END"
     " + EXTRACT(DAY FROM D) * POSITION('a' IN N) / 2 % 3 ** 4 - MOD(5, 2)"
     " > DATE '2020-01-01' OR T < TIME '10:00:00' OR S < TIMESTAMP '2020-01-01 00:00:00'"
     " OR X = 1.5 OR Y = 2E3 OR Z = N'n' OR W = X'FF' OR V = FALSE OR U = CURRENT DATE"
     " OR Q = CURRENT TIME"},
    {"RULE 'r' DELETE WHERE CHAR(A) <> CHAR_LENGTH(A) AND CHARACTER_LENGTH(A) >= DATE(A)"
     " AND DAY(A) <= DAYOFWEEK(A) AND DAYOFYEAR(A) = DAYS(A) AND DAYSINMONTH(A) = DAYSINYEAR(A)"
     " AND HEX(A) = HOUR(A) AND INT(A) = INTEGER(A) AND LCASE(A) = LEFT(A, 1)"
     " AND LENGTH(A) = LOWER(A) AND LTRIM(A) = MINUTE(A) AND MONTH(A) = OCTET_LENGTH(A)"
     " AND POSSTR(A, 'x') = QUARTER(A) AND RAND() = RIGHT(A, 1) AND RTRIM(A) = SECOND(A)"
     " AND SECONDS(A) = SUBSTR(A, 1) AND TIME(A) = TIMESTAMP(A) AND UCASE(A) = UPPER(A)"
     " AND WEEK(A) = YEAR(A) AND YEARS(A) = 1",
     "C:FILE_ALL:WHERE CHAR(A) <> CHAR_LENGTH(A) AND CHARACTER_LENGTH(A) >= DATE(A)"
     " AND DAY(A) <= DAYOFWEEK(A) AND DAYOFYEAR(A) = DAYS(A) AND DAYSINMONTH(A) = DAYSINYEAR(A)"
     " AND HEX(A) = HOUR(A) AND INT(A) = INTEGER(A) AND LCASE(A) = LEFT(A, 1)"
     " AND LENGTH(A) = LOWER(A) AND LTRIM(A) = MINUTE(A) AND MONTH(A) = OCTET_LENGTH(A)"
     " AND POSSTR(A, 'x') = QUARTER(A) AND RAND() = RIGHT(A, 1) AND RTRIM(A) = SECOND(A)"
     " AND SECONDS(A) = SUBSTR(A, 1) AND TIME(A) = TIMESTAMP(A) AND UCASE(A) = UPPER(A)"
     " AND WEEK(A) = YEAR(A) AND YEARS(A) = 1"},
};

TEST(PcPolicyGrammar, ConditionAndWeightSpansAreExact) {
    for (const Span& c : kSpans) {
        SCOPED_TRACE(c.text);
        Parse p(c.text);
        EXPECT_EQ(p.rc, 0);
        EXPECT_EQ(p.status.code(), 0) << p.status.token1() << " at " << p.status.errorOffset();
        EXPECT_EQ(calls(p.compiler), c.calls);
        // A policy that parses is compiled once its lexer holds nothing.
        for (const pcCompiledSpan& s : p.compiler.calls()) {
            EXPECT_EQ(s.lexerTokens, 0) << s.text;
            EXPECT_EQ(s.lexerTextLength, 0) << s.text;
        }
    }
}

// Rejected policies. The error token is given as the text from it to the
// end of the policy ("" for the end itself).
struct Rejected {
    const char* text;
    int32_t code;
    const char* at;
    int32_t length;
    const char* token1;
    const char* token2;
    const char* rules;  // rules built before the error
};

const Rejected kRejected[] = {
    // A clause the rule type does not allow: a syntax error at its keyword.
    {"RULE 'r' DELETE LIMIT(3)", -301, "LIMIT(3)", 5, "LIMIT", "", ""},
    {"RULE 'r' DELETE TO POOL 'x'", -301, "TO POOL 'x'", 2, "TO", "", ""},
    {"RULE 'r' EXCLUDE WEIGHT(1)", -301, "WEIGHT(1)", 6, "WEIGHT", "", ""},
    {"RULE 'r' EXCLUDE THRESHOLD(1)", -301, "THRESHOLD(1)", 9, "THRESHOLD", "", ""},
    {"RULE 'r' SET POOL 'p' LIMIT(1)", -301, "LIMIT(1)", 5, "LIMIT", "", ""},
    {"RULE 'r' RESTORE TO POOL 'p' WEIGHT(1)", -301, "WEIGHT(1)", 6, "WEIGHT", "", ""},
    {"RULE 'r' RESTORE TO POOL 'p' FROM POOL 'q'", -301, "FROM POOL 'q'", 4, "FROM", "", ""},
    {"RULE 'r' WHEN A = 1 SET POOL 'p'", -301, "SET POOL 'p'", 3, "SET", "", ""},
    {"RULE 'r' MIGRATE TO POOL 'b' WHERE X = 1 WHERE Y = 2", -301, "WHERE Y = 2", 5, "WHERE", "",
     ""},
    // A second clause of a kind.
    {"RULE 'r' MIGRATE TO POOL 'b' TO POOL 'c'", -803, "TO POOL 'c'", 2, "TO", "TO POOL", ""},
    {"RULE 'r' MIGRATE TO POOL 'b' LIMIT(0) LIMIT(1)", -803, "LIMIT(1)", 5, "LIMIT", "LIMIT", ""},
    {"RULE 'r' DELETE FROM POOL 'a' FROM POOL 'a'", -803, "FROM POOL 'a'", 4, "FROM", "FROM POOL",
     ""},
    {"RULE 'r' MIGRATE TO POOL 'b' REPLICATE(1) REPLICATE(1,2)", -803, "REPLICATE(1,2)", 9,
     "REPLICATE", "REPLICATE", ""},
    {"RULE 'r' DELETE WEIGHT(1) WEIGHT(2)", -803, "WEIGHT(2)", 6, "WEIGHT", "WEIGHT", ""},
    {"RULE 'r' DELETE THRESHOLD(9) THRESHOLD(9)", -803, "THRESHOLD(9)", 9, "THRESHOLD", "THRESHOLD",
     ""},
    {"RULE 'r' EXCLUDE FOR FILESET('a') FOR FILESET('b')", -803, "FOR FILESET('b')", 3, "FOR",
     "FOR FILESET", ""},
    {"RULE 'r' SET POOL 'p' REPLICATE(1) REPLICATE(2)", -803, "REPLICATE(2)", 9, "REPLICATE",
     "REPLICATE", ""},
    {"RULE 'r' RESTORE TO POOL 'p' LIMIT(1) LIMIT(2)", -803, "LIMIT(2)", 5, "LIMIT", "LIMIT", ""},
    // MIGRATE or RESTORE without TO POOL.
    {"RULE 'r' MIGRATE FROM POOL 'a'", -804, "MIGRATE FROM POOL 'a'", 7, "MIGRATE", "TO POOL", ""},
    {"RULE 'r' RESTORE LIMIT(5)", -804, "RESTORE LIMIT(5)", 7, "RESTORE", "TO POOL", ""},
    // An unknown verb, reported only at the next RULE or the end, whatever
    // lies between.
    {"RULE 'r' COPY TO POOL 'x'", -805, "COPY TO POOL 'x'", 4, "COPY", "", ""},
    {"RULE 'a' DELETE RULE 'r' WHEN A = 1 copy ) ( WHERE 5.5 RULE 'b' DELETE", -805,
     "copy ) ( WHERE 5.5 RULE 'b' DELETE", 4, "COPY", "",
     "M DELETE 'a' pool='' limit=0 rep=0,0 fs=- where=- errors=0 when=- from='' th=-1,-1"
     " weight=-"},
    // VERSION.
    {"VERSION 2 RULE 'r' DELETE", -800, "2 RULE 'r' DELETE", 1, "2", "", ""},
    {"VERSION 0001 RULE 'r' DELETE", 0, nullptr, 0, "", "", nullptr},
    {"VERSION 11", -800, "11", 2, "11", "", ""},
    {"VERSION", -307, "", 0, "", "", ""},
    {"VERSION 1.0", -304, "1.0", 3, "1.0", "", ""},
    {"RULE 'r' DELETE VERSION 1", -301, "VERSION 1", 7, "VERSION", "", ""},
    // Literals, operators and punctuation where they do not belong.
    {"RULE 'r' MIGRATE TO POOL 'b' LIMIT(5.5)", -304, "5.5)", 3, "5.5", "", ""},
    {"RULE 'r' MIGRATE TO POOL b", -303, "b", 1, "B", "", ""},
    {"'abc'", -304, "'abc'", 5, "abc", "", ""},
    {"RULE 'r' MIGRATE TO POOL 'b' WHERE A = 1 = 2", -305, "= 2", 1, "=", "", ""},
    {"RULE 'r' DELETE WHERE NOT NOT A", -301, "NOT A", 3, "NOT", "", ""},
    {"RULE 'r' DELETE WHERE - - 1 = A", -305, "- 1 = A", 1, "-", "", ""},
    {"RULE 'r' DELETE WHERE ABS(X) > 1", -306, "(X) > 1", 1, "(", "", ""},
    {"RULE 'r' DELETE WHERE CURRENT_TIMESTAMP() > 1", -306, "() > 1", 1, "(", "", ""},
    {"RULE 'r' DELETE WHERE A = )", -306, ")", 1, ")", "", ""},
    {"RULE 'r' DELETE WHERE COLOR = 1", -302, "COLOR = 1", 5, "COLOR", "", ""},
    // Names the policy language has no token for: an unexpected name.
    {"RULE 'r' DELETE WHERE A.B.C = 1", -303, "A.B.C = 1", 5, "A.B.C", "", ""},
    {"RULE 'r' COPY A.* RULE 'b' DELETE", -303, "A.* RULE 'b' DELETE", 3, "A.*", "", ""},
    // The text ends too early.
    {"RULE 'r' DELETE WHERE (A = 1", -307, "", 0, "", "", ""},
    {"RULE 'r' MIGRATE TO POOL", -307, "", 0, "", "", ""},
    {"RULE 'r' DELETE WHERE A = 1 /* trailing */  ", -0, nullptr, 0, "", "", nullptr},
    {"RULE 'r' DELETE WHERE A = /* trailing */  ", -307, "", 0, "", "", ""},
    // A lexer error comes before any parsing.
    {"RULE 'r", -314, "'r", 2, "'r", "", ""},
    // Rules finished before an error stay in their lists.
    {"RULE 'a' SET POOL 'p' RULE 'b' MIGRATE TO POOL 'c' TO POOL 'd'", -803, "TO POOL 'd'", 2, "TO",
     "TO POOL", "P SETPOOL 'a' pool='p' limit=-1 rep=-1,-1 fs=- where=- errors=0"},
};

TEST(PcPolicyGrammar, RejectedPoliciesReportTheFirstError) {
    for (const Rejected& c : kRejected) {
        SCOPED_TRACE(c.text);
        Parse p(c.text);
        std::string text = c.text;
        if (c.code == 0) {
            // Cases kept beside their neighbours that must pass.
            EXPECT_EQ(p.rc, 0);
            EXPECT_EQ(p.status.code(), 0) << p.status.token1();
            continue;
        }
        EXPECT_EQ(p.rc, -1);
        EXPECT_EQ(p.status.code(), c.code);
        EXPECT_EQ(p.status.errorOffset(), static_cast<int32_t>(text.size() - std::strlen(c.at)));
        EXPECT_EQ(p.status.errorLength(), c.length);
        EXPECT_STREQ(p.status.token1(), c.token1);
        EXPECT_STREQ(p.status.token2(), c.token2);
        EXPECT_EQ(render(p.rules), c.rules);
    }
}

// A compilation failure stops the parse with the compiler's error; the
// WHEN condition is compiled (and fails) before the WHERE is looked at.
TEST(PcPolicyGrammar, CompilationFailureStopsTheParse) {
    struct Case {
        const char* text;
        const char* failToken;
        const char* at;
        const char* calls;
        const char* rules;
    } const cases[] = {
        {"RULE 'r' WHEN NAME = 'x' MIGRATE TO POOL 'b' WHERE NAME = 1", "NAME",
         "NAME = 'x' MIGRATE TO POOL 'b' WHERE NAME = 1", "!C:EMPTY:WHEN NAME = 'x'", ""},
        {"RULE 'a' DELETE RULE 'r' MIGRATE WEIGHT(SIZE) TO POOL 'b' WHERE SIZE > 1 AND MODE = 1",
         "MODE", "MODE = 1", "!C:FILE_ALL:WHERE SIZE > 1 AND MODE = 1",
         "M DELETE 'a' pool='' limit=0 rep=0,0 fs=- where=- errors=0 when=- from='' th=-1,-1"
         " weight=-"},
        {"RULE 'r' DELETE WEIGHT(SIZE / 0) WHERE SIZE > 1", "0", "0) WHERE SIZE > 1",
         "C:FILE_ALL:WHERE SIZE > 1\n!S:FILE_ALL:SIZE / 0", ""},
        {"RULE 'r' SET POOL 'p' WHERE BAD", "BAD", "BAD", "!C:FILE_PLACEMENT:WHERE BAD", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parse p(c.text, c.failToken, -344);
        std::string text = c.text;
        EXPECT_EQ(p.rc, -1);
        EXPECT_EQ(p.status.code(), -344);
        EXPECT_EQ(p.status.errorOffset(), static_cast<int32_t>(text.size() - std::strlen(c.at)));
        EXPECT_STREQ(p.status.token1(), c.failToken);
        EXPECT_EQ(calls(p.compiler), c.calls);
        EXPECT_EQ(render(p.rules), c.rules);
    }
}

// The statements are compiled after the parse, yet the errors come in the
// order the parse meets them: a condition or WEIGHT that fails comes before
// any error the parse meets later (syntax, clause, verb, pool name, stack),
// and rules listed from its rule on leave the lists, as if the parse had
// stopped there. An error the parse meets before a statement is noted comes
// first: the statement is never compiled.
TEST(PcPolicyGrammar, StatementErrorsKeepTheirPlaceAmongParseErrors) {
    const std::string longPool(pcMaxPoolName + 1, 'p');
    const std::string deep = std::string(static_cast<size_t>(sqlGrammarStackLimit), '(') + "A" +
                             std::string(static_cast<size_t>(sqlGrammarStackLimit), ')');
    const char* const ruleA =
        "M DELETE 'a' pool='' limit=0 rep=0,0 fs=- where=C:FILE_ALL:WHERE A = 1 errors=0 when=-"
        " from='' th=-1,-1 weight=-";
    struct Case {
        std::string text;
        int32_t code;
        const char* at;  // the text from the error on (its last occurrence)
        const char* calls;
        const char* rules;
    } const cases[] = {
        // A failing WHERE in the third rule, a syntax error in the fifth.
        {"RULE 'a' DELETE WHERE A = 1\nRULE 'b' SET POOL 'p'\n"
         "RULE 'c' SET POOL 'q' WHERE BAD > 1\nRULE 'd' EXCLUDE\nRULE 'e' DELETE WHERE A = = 1",
         -344, "BAD > 1\nRULE 'd' EXCLUDE\nRULE 'e' DELETE WHERE A = = 1",
         "C:FILE_ALL:WHERE A = 1\n!C:FILE_PLACEMENT:WHERE BAD > 1",
         "P SETPOOL 'b' pool='p' limit=-1 rep=-1,-1 fs=- where=- errors=0\n"
         "M DELETE 'a' pool='' limit=0 rep=0,0 fs=- where=C:FILE_ALL:WHERE A = 1 errors=0 when=-"
         " from='' th=-1,-1 weight=-"},
        // The same without the failure: the syntax error, the earlier rules
        // listed with their statements.
        {"RULE 'a' DELETE WHERE A = 1\nRULE 'b' SET POOL 'p' WHERE B = 2\n"
         "RULE 'e' DELETE WHERE A = = 1",
         -305, "= 1", "C:FILE_ALL:WHERE A = 1\nC:FILE_PLACEMENT:WHERE B = 2",
         "P SETPOOL 'b' pool='p' limit=-1 rep=-1,-1 fs=- where=C:FILE_PLACEMENT:WHERE B = 2"
         " errors=0\n"
         "M DELETE 'a' pool='' limit=0 rep=0,0 fs=- where=C:FILE_ALL:WHERE A = 1 errors=0 when=-"
         " from='' th=-1,-1 weight=-"},
        // A failure before a second clause of a kind, a missing TO POOL, an
        // unknown verb, a pool name too long, the end of the text, a full
        // parse stack.
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE WHERE BAD RULE 'c' DELETE LIMIT(1) LIMIT(2)",
         -344, "BAD RULE 'c' DELETE LIMIT(1) LIMIT(2)",
         "C:FILE_ALL:WHERE A = 1\n!C:FILE_ALL:WHERE BAD", ruleA},
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' EXCLUDE WHERE BAD RULE 'c' MIGRATE WHERE X = 1",
         -344, "BAD RULE 'c' MIGRATE WHERE X = 1", "C:FILE_ALL:WHERE A = 1\n!C:FILE_ALL:WHERE BAD",
         ruleA},
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE WHERE BAD RULE 'c' FROB", -344,
         "BAD RULE 'c' FROB", "C:FILE_ALL:WHERE A = 1\n!C:FILE_ALL:WHERE BAD", ruleA},
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE WHERE BAD RULE 'c' DELETE FROM POOL '" +
             longPool + "'",
         -344, "BAD RULE 'c'", "C:FILE_ALL:WHERE A = 1\n!C:FILE_ALL:WHERE BAD", ruleA},
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE WHERE BAD RULE", -344, "BAD RULE",
         "C:FILE_ALL:WHERE A = 1\n!C:FILE_ALL:WHERE BAD", ruleA},
        {"RULE 'a' DELETE WHERE A = 1 RULE 'b' DELETE WHERE BAD RULE 'c' DELETE WHERE " + deep,
         -344, "BAD RULE 'c'", "C:FILE_ALL:WHERE A = 1\n!C:FILE_ALL:WHERE BAD", ruleA},
        // WHEN comes before the clauses of its rule, WHERE before WEIGHT
        // whatever their order in the text.
        {"RULE 'r' WHEN BAD = 1 MIGRATE LIMIT(1) LIMIT(2)", -344,
         "BAD = 1 MIGRATE LIMIT(1) LIMIT(2)", "!C:EMPTY:WHEN BAD = 1", ""},
        {"RULE 'r' WHEN BAD = 1 MIGRATE WHERE A = 1", -344, "BAD = 1 MIGRATE WHERE A = 1",
         "!C:EMPTY:WHEN BAD = 1", ""},
        {"RULE 'r' WHEN X = 1 MIGRATE WEIGHT(BAD) TO POOL 'b' WHERE BAD = 1", -344, "BAD = 1",
         "C:EMPTY:WHEN X = 1\n!C:FILE_ALL:WHERE BAD = 1", ""},
        // A missing TO POOL is met before the WHERE is noted.
        {"RULE 'a' DELETE WHERE A = 1 RULE 'r' MIGRATE WHERE BAD = 1", -804,
         "MIGRATE WHERE BAD = 1", "C:FILE_ALL:WHERE A = 1", ruleA},
        // A failing WEIGHT in the last rule of a policy that parses.
        {"RULE 'a' DELETE WHERE A = 1 RULE 'r' DELETE WEIGHT(BAD) RULE 'x' EXTERNAL POOL 'e' LIB "
         "'l'",
         -344, "BAD) RULE 'x' EXTERNAL POOL 'e' LIB 'l'", "C:FILE_ALL:WHERE A = 1\n!S:FILE_ALL:BAD",
         ruleA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        Parse p(c.text, "BAD", -344);
        EXPECT_EQ(p.rc, -1);
        EXPECT_EQ(p.status.code(), c.code);
        EXPECT_EQ(p.status.errorOffset(), static_cast<int32_t>(c.text.rfind(c.at)));
        if (c.code == -344) {
            EXPECT_STREQ(p.status.token1(), "BAD");
        }
        EXPECT_EQ(calls(p.compiler), c.calls);
        EXPECT_EQ(render(p.rules), c.rules);
    }
}

// The parse stack may hold 10,000 entries; a policy that needs a 10,001st
// fails with -300 at the token being pushed. Nested parentheses in a WHERE
// take one entry each; below them the stack holds 8 entries (start state,
// statement list, RULE, name, WHEN option, MIGRATE, clause set, WHERE) and
// above them the innermost name and then its closing parenthesis: n
// parentheses need n + 10 entries.
std::string nested(int n) {
    return "RULE 'r' MIGRATE TO POOL 'b' WHERE " + std::string(static_cast<size_t>(n), '(') + "A" +
           std::string(static_cast<size_t>(n), ')');
}

TEST(PcPolicyGrammar, StackLimitIsTenThousandEntries) {
    const int deepest = sqlGrammarStackLimit - 10;
    {
        Parse p(nested(deepest));
        EXPECT_EQ(p.rc, 0);
        EXPECT_EQ(p.status.code(), 0);
        ASSERT_EQ(p.compiler.calls().size(), 1u);
        EXPECT_EQ(p.compiler.calls()[0].text.size(), 6u + 2u * deepest + 1u);
    }
    {
        std::string text = nested(deepest + 1);
        Parse p(text);
        EXPECT_EQ(p.rc, -1);
        EXPECT_EQ(p.status.code(), sqlCodeParserStack);
        EXPECT_EQ(p.status.errorOffset(), static_cast<int32_t>(text.find(')')));
        EXPECT_EQ(p.status.errorLength(), 1);
        EXPECT_STREQ(p.status.token1(), ")");
        EXPECT_TRUE(p.compiler.calls().empty());
    }
    {
        // Far deeper still: the same error, nothing leaks.
        Parse p(nested(3 * sqlGrammarStackLimit));
        EXPECT_EQ(p.status.code(), sqlCodeParserStack);
    }
}

// A parse always starts from the first token, and an earlier error in the
// status area stands.
TEST(PcPolicyGrammar, EarlierErrorInTheStatusAreaFailsTheParse) {
    testDatabase db;
    sqlStatusArea status;
    status.setError(-344, 3, 4, fcString("X"), nullptr);
    pcStandInCompiler compiler;
    pcRules rules(&db, &status, compiler);
    const char text[] = "RULE 'a' DELETE";
    EXPECT_EQ(rules.parse(text, static_cast<int32_t>(sizeof text - 1)), -1);
    EXPECT_EQ(status.code(), -344);
    EXPECT_EQ(rules.migrateRuleCount(), 1);
}

}  // namespace
