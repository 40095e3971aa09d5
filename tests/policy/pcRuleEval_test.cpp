// Rule evaluation for one file, the package called directly with synthetic
// records. The SQL parse and plan steps are stand-ins here: each statement
// behaves by the marker words of its text (see Behaviour), reading the
// package's attribute record the way a compiled condition would.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "foundation/fcAlloc.h"
#include "policy/pcPolicyMig.h"
#include "policy/pcRule.h"
#include "sql/sqlCharValue.h"
#include "sql/sqlFloatValue.h"
#include "sql/sqlIterator.h"
#include "sql/sqlLex.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlQueryRep.h"
#include "stubPlan.h"

namespace {
// Every allocation while counting is on: operator new and the foundation
// layer's own.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void* counted(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

bool countFoundation(size_t) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    return false;
}
}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

pcFileAttr* currentRecord = nullptr;
int recordReads = 0;

// What a statement does on each fetch: 0 a row, 1 no row, or a code it
// records at the statement's first token (negative: error; 1000 + n:
// warning n). Its value (the WEIGHT
// column) may be set.
using Behaviour = std::function<int32_t(const pcFileAttr&, sqlValue* column)>;

const std::map<std::string, Behaviour>& behaviours() {
    static const std::map<std::string, Behaviour> table = {
        {"YES", [](const pcFileAttr&, sqlValue*) { return 0; }},
        {"NO", [](const pcFileAttr&, sqlValue*) { return 1; }},
        {"BIG", [](const pcFileAttr& a, sqlValue*) { return a.size() > 100 ? 0 : 1; }},
        {"DIVZERO",
         [](const pcFileAttr& a, sqlValue*) { return strcmp(a.name(), "bad") == 0 ? -400 : 0; }},
        {"WARN", [](const pcFileAttr&, sqlValue*) { return 1000 + 1; }},  // warning +1
        {"FAIL", [](const pcFileAttr&, sqlValue*) { return -401; }},
        {"W25",
         [](const pcFileAttr&, sqlValue* v) {
             v->setDouble(2.5);
             return 0;
         }},
        {"WNULL",
         [](const pcFileAttr&, sqlValue* v) {
             v->setNull();
             return 0;
         }},
        {"WCHAR",
         [](const pcFileAttr&, sqlValue* v) {
             v->setChar("abc", 3);
             return 0;
         }},
        {"WNOROW", [](const pcFileAttr&, sqlValue*) { return 1; }},
    };
    return table;
}

// The marker word of a statement text: the last known word in it.
Behaviour behaviourOf(const std::string& text) {
    Behaviour found;
    size_t at = 0;
    for (const auto& [word, b] : behaviours()) {
        for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
            bool start = p == 0 || !isalnum(static_cast<unsigned char>(text[p - 1]));
            bool end = p + word.size() == text.size() ||
                       !isalnum(static_cast<unsigned char>(text[p + word.size()]));
            if (start && end && p >= at) {
                found = b;
                at = p;
            }
        }
    }
    return found;
}

class scriptIterator : public sqlIterator {
  public:
    scriptIterator(sqlQueryRep* statement, Behaviour b, bool charColumn)
        : sqlIterator(statement, sqlIterSelect, 0), b_(std::move(b)), char_(charColumn) {}
    int32_t prepare(sqlScope*) override {
        setColumnCount(1);
        columnDescs()[0].column = "W";
        columnDescs()[0].alias = "W";
        if (char_)
            columnValues()[0] = new sqlCharValue(statement(), 8, sqlCharValue::kVarchar);
        else
            columnValues()[0] = new sqlFloatValue(statement(), sqlFloatValue::kDouble);
        return 0;
    }
    int32_t open() override {
        done_ = false;
        return 0;
    }
    int32_t rewind() override {
        done_ = false;
        return 0;
    }
    int32_t fetch() override {
        if (done_) return 1;
        done_ = true;
        recordReads++;
        int32_t rc = b_(*currentRecord, columnValue(0));
        if (rc == 0 || rc == 1) return rc;
        statement()->setCodeAtToken(rc > 1000 ? rc - 1000 : rc, 0, "stub");
        return rc > 1000 ? 1 : -1;
    }
    int32_t close() override { return 0; }

  private:
    Behaviour b_;
    bool char_;
    bool done_ = false;
};

std::string lastText;

int32_t parseStep(sqlParseContext* c) {
    lastText.assign(c->lexer->sourceText(), static_cast<size_t>(c->lexer->sourceLength()));
    if (c->root->kind() == sqlParseStatement)
        c->root->setQuery(new scriptIterator(c->statement, behaviourOf(lastText),
                                             lastText.find("WCHAR") != std::string::npos),
                          0);
    return sqlParseAccepted;
}

sqlIterator* planStep(sqlQueryRep* statement, const char*, const char*, sqlFunction*) {
    return new scriptIterator(statement, behaviourOf(lastText), false);
}

struct File {
    const char* name = "f";
    const char* pool = "system";
    const char* fileset = "root";
    int64_t size = 10;
    int32_t occupancy = 50;
};

class Evaluation : public ::testing::Test {
  protected:
    void SetUp() override {
        sqlStatementParseStep = parseStep;
        sqlStatementConditionPlanStep = planStep;
    }
    // A fresh package with the policy (a rule set parses once).
    void load(const std::string& policy) {
        pkgPtr = std::make_unique<pcPolicyMig>();
        ASSERT_EQ(pkg().parsePolicy(policy.c_str(), static_cast<int32_t>(policy.size()), 0), 0)
            << (pkg().errorText() ? pkg().errorText() : "");
        currentRecord = &pkg().attributes();
    }
    int32_t eval(const File& f, int32_t* index, sqlValue** weight) {
        pkg().clearTexts();
        recordReads = 0;
        return pkg().evaluateMigrateRules(index, 1700000000, f.name, "/fs/f", f.fileset, f.pool, 0,
                                          1, 2, f.size, 8, 100, 200, weight, f.occupancy);
    }
    std::string errors() { return pkg().errorText() ? pkg().errorText() : ""; }

    pcPolicyMig& pkg() { return *pkgPtr; }

    stubSteps steps_;  // restores the steps afterwards
    std::unique_ptr<pcPolicyMig> pkgPtr;
};

TEST_F(Evaluation, MigrateDeleteExcludeTable) {
    struct Case {
        const char* what;
        std::string policy;
        File file;
        int32_t rc;
        int32_t index;
        const char* errors;
    } cases[] = {
        {"empty policy", "", File{}, 0, -1, ""},
        {"a rule without conditions matches", "RULE 'a' DELETE RULE 'b' DELETE", File{}, 0, 0, ""},
        {"THRESHOLD(80) at 79", "RULE 'a' MIGRATE THRESHOLD(80) TO POOL 'd' RULE 'b' DELETE",
         File{"f", "system", "root", 10, 79}, 0, 1, ""},
        {"THRESHOLD(80) at 80", "RULE 'a' MIGRATE THRESHOLD(80) TO POOL 'd' RULE 'b' DELETE",
         File{"f", "system", "root", 10, 80}, 0, 0, ""},
        {"unknown occupancy matches nothing, not even EXCLUDE", "RULE 'x' EXCLUDE RULE 'b' DELETE",
         File{"f", "system", "root", 10, INT_MIN}, 0, -1, ""},
        {"occupancy -1 passes a rule without THRESHOLD but not EXCLUDE",
         "RULE 'x' EXCLUDE RULE 'b' DELETE", File{"f", "system", "root", 10, -1}, 0, 1, ""},
        {"another FROM POOL", "RULE 'a' DELETE FROM POOL 'data' RULE 'b' DELETE", File{}, 0, 1, ""},
        {"the same FROM POOL", "RULE 'a' DELETE FROM POOL 'system' RULE 'b' DELETE", File{}, 0, 0,
         ""},
        {"null pool is no name", "RULE 'a' DELETE FROM POOL 'system' RULE 'b' DELETE",
         File{"f", nullptr, "root", 10, 50}, 0, 1, ""},
        {"fileset not listed", "RULE 'a' DELETE FOR FILESET('a','b') RULE 'b' DELETE",
         File{"f", "system", "c", 10, 50}, 0, 1, ""},
        {"fileset listed", "RULE 'a' DELETE FOR FILESET('a','b') RULE 'b' DELETE",
         File{"f", "system", "b", 10, 50}, 0, 0, ""},
        {"null fileset is no name", "RULE 'a' DELETE FOR FILESET('a') RULE 'b' DELETE",
         File{"f", "system", nullptr, 10, 50}, 0, 1, ""},
        {"WHEN with no row", "RULE 'a' WHEN NO DELETE RULE 'b' DELETE", File{}, 0, 1, ""},
        {"WHERE true for big files", "RULE 'a' DELETE WHERE BIG RULE 'b' EXCLUDE",
         File{"f", "system", "root", 500, 50}, 0, 0, ""},
        {"WHERE false for small files", "RULE 'a' DELETE WHERE BIG RULE 'b' EXCLUDE", File{}, 0, 1,
         ""},
        {"division by zero", "RULE 'r' DELETE WHERE DIVZERO RULE 'b' DELETE",
         File{"bad", "system", "root", 10, 50}, -400, -1,
         "SQLERR: rule 'r' (0) Division by zero was detected for operator 'WHERE'.\n"},
        {"a warning then a match", "RULE 'w' DELETE WHERE WARN RULE 'b' DELETE", File{}, 0, 1,
         "SQLERR: rule 'w' (0) The character string 'WHERE' was truncated during assignment.\n"},
        {"a warning and no match", "RULE 'w' DELETE WHERE WARN", File{}, 1, -1,
         "SQLERR: rule 'w' (0) The character string 'WHERE' was truncated during assignment.\n"},
        {"a failing WHEN ends the walk", "RULE 'w' WHEN FAIL DELETE RULE 'b' DELETE", File{}, -401,
         -1,
         "SQLERR: rule 'w' (0) The value 'WHEN' can not be assigned or converted to SQL data "
         "type .\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.policy);
        int32_t index = 99;
        sqlValue* weight = reinterpret_cast<sqlValue*>(1);
        EXPECT_EQ(eval(c.file, &index, &weight), c.rc);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(weight, nullptr);
        EXPECT_EQ(errors(), c.errors);
    }
}

// After a failed file the next file is evaluated normally.
TEST_F(Evaluation, FailureEndsOnlyThatFile) {
    load("RULE 'r' DELETE WHERE DIVZERO RULE 'b' DELETE");
    int32_t index = 0;
    EXPECT_EQ(eval(File{"bad"}, &index, nullptr), -400);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(eval(File{"good"}, &index, nullptr), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(errors(), "");
}

// The record is filled only when a WHERE or WEIGHT is about to run, and
// once per call.
TEST_F(Evaluation, RecordFilledOnlyForStatementsThatReadIt) {
    load(
        "RULE 'a' WHEN NO DELETE WHERE BIG RULE 'b' DELETE FROM POOL 'x' WHERE BIG "
        "RULE 'c' DELETE WHERE NO RULE 'd' DELETE WEIGHT(W25) WHERE YES");
    currentRecord->set("stale", 0, 0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0);
    int32_t index = 0;
    sqlValue* weight = nullptr;
    EXPECT_EQ(eval(File{"fresh"}, &index, &weight), 0);
    EXPECT_EQ(index, 3);
    EXPECT_STREQ(pkg().attributes().name(), "fresh");
    EXPECT_EQ(pkg().attributes().size(), 10);
    ASSERT_NE(weight, nullptr);
    double w = 0;
    EXPECT_EQ(weight->getDouble(w), 0);
    EXPECT_EQ(w, 2.5);

    // Passed over by WHEN, FROM POOL and THRESHOLD: nothing is copied.
    load(
        "RULE 'a' WHEN NO DELETE WHERE BIG RULE 'b' DELETE FROM POOL 'x' WHERE BIG "
        "RULE 'c' MIGRATE THRESHOLD(90) TO POOL 'd' WEIGHT(W25) WHERE YES");
    currentRecord->set("untouched", 0, 0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(eval(File{"fresh"}, &index, &weight), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(weight, nullptr);
    EXPECT_EQ(recordReads, 1);  // the WHEN only
    EXPECT_STREQ(pkg().attributes().name(), "untouched");
}

TEST_F(Evaluation, WeightValues) {
    struct Case {
        const char* what;
        const char* weight;
        int32_t rc;
        bool value;
        const char* errors;
    } cases[] = {
        {"a number", "W25", 0, true, ""},
        {"no row keeps the match", "WNOROW", 0, false, ""},
        {"NULL is no weight", "WNULL", 0, false, ""},
        {"a character value fails the file", "WCHAR", -322, false,
         "SQLERR: rule 'm' (1) The SQL data type of expression 'abc' is VARCHAR(8); expecting a "
         "numeric expression.\n"},
        {"a failing WEIGHT", "FAIL", -401, false,
         "SQLERR: rule 'm' (1) The value 'SELECT' can not be assigned or converted to SQL data "
         "type .\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(std::string("RULE 'x' DELETE WHERE NO RULE 'm' MIGRATE TO POOL 'd' WEIGHT(") +
             c.weight + ") WHERE YES");
        int32_t index = 0;
        sqlValue* weight = nullptr;
        EXPECT_EQ(eval(File{}, &index, &weight), c.rc);
        EXPECT_EQ(index, 1);  // the match is kept
        EXPECT_EQ(weight != nullptr, c.value);
        EXPECT_EQ(errors(), c.errors);
    }
}

// Evaluating a file allocates nothing, whichever rule decides it: the
// passed-over rules, the WHERE and the WEIGHT, the cleared texts.
TEST_F(Evaluation, NothingAllocatedPerFile) {
    load(
        "RULE 'a' WHEN NO DELETE RULE 'b' DELETE FROM POOL 'x' RULE 'c' DELETE WHERE BIG "
        "RULE 'm' MIGRATE TO POOL 'd' WEIGHT(W25) WHERE YES");
    int32_t index = 0;
    sqlValue* weight = nullptr;
    eval(File{}, &index, &weight);  // the first run of each statement
    eval(File{"big", "system", "root", 500, 50}, &index, &weight);
    fcAllocSetFailHook(countFoundation);
    counting = true;
    for (int i = 0; i < 1000; i++) {
        File f;
        f.size = i % 2 == 0 ? 500 : 5;
        pkg().clearTexts();
        pkg().evaluateMigrateRules(&index, 1700000000 + i % 3, f.name, "/fs/f", f.fileset, f.pool,
                                   0, 1, 2, f.size, 8, 100, 200, &weight, f.occupancy);
        EXPECT_EQ(index, i % 2 == 0 ? 2 : 3);
    }
    counting = false;
    fcAllocSetFailHook(nullptr);
    EXPECT_EQ(allocations.load(), 0);
}

// A placement rule whose WHERE fails on every file is reported three
// times, the third ending in "!!!", and never again.
TEST_F(Evaluation, PlacementFailuresReportedThreeTimes) {
    load("RULE 'p' SET POOL 'a' WHERE FAIL RULE 'q' SET POOL 'b' WHERE YES");
    std::string all;
    for (int i = 0; i < 5; i++) {
        pkg().clearTexts();
        int32_t index = 0;
        EXPECT_EQ(pkg().evaluatePlacement(&index, "f", nullptr, "root", 5, 1, 2), -401);
        EXPECT_EQ(index, -1);
        all += errors();
    }
    const std::string line =
        "SQLERR: rule 'p' (0) The value 'WHERE' can not be assigned or converted to SQL data "
        "type .";
    EXPECT_EQ(all, line + "\n" + line + "\n" + line + "!!!\n");
    EXPECT_EQ(pkg().rules().placementRule(0)->errorCount(), 5);

    load("RULE 'r' RESTORE TO POOL 'a' FOR FILESET('x') RULE 's' RESTORE TO POOL 'b' WHERE BIG");
    int32_t index = 0;
    EXPECT_EQ(pkg().evaluateRestore(&index, 7, "f", "/p", "root", "system", 0, 0, 0, 500, 1, 0, 0),
              0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(pkg().evaluateRestore(&index, 7, "f", "/p", "root", "system", 0, 0, 0, 5, 1, 0, 0),
              0);
    EXPECT_EQ(index, -1);
}

}  // namespace

namespace {
// Pool names beyond what a decision record carries are refused at load,
// at the name's token.
TEST(PoolNames, LongPoolNamesRefusedAtTheirToken) {
    stubSteps steps;
    const std::string longPool(256, 'p');
    struct Case {
        const char* what;
        std::string policy;
        int32_t rc;
    } cases[] = {
        {"TO POOL of 256", "RULE 'a' MIGRATE TO POOL '" + longPool + "'", -1},
        {"FROM POOL of 256", "RULE 'a' DELETE FROM POOL '" + longPool + "'", -1},
        {"FROM POOL of 255", "RULE 'a' DELETE FROM POOL '" + longPool.substr(1) + "'", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pcPolicyMig pkg;
        EXPECT_EQ(pkg.parsePolicy(c.policy.c_str(), static_cast<int32_t>(c.policy.size()), 0),
                  c.rc);
        if (c.rc == 0) continue;
        EXPECT_EQ(pkg.status().code(), -801);
        std::string want = "PCSQLERR: Object name '" + longPool + "' is not valid.\n";
        EXPECT_EQ(std::string(pkg.errorText()).substr(0, want.size()), want);
        EXPECT_NE(std::string(pkg.errorText()).find("{{{'ppp"), std::string::npos);
    }
}
}  // namespace
