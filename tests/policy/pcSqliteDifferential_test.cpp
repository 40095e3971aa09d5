// The truth values of rule conditions against SQLite: random conditions
// (conditionGenerator.h) are loaded as policy rules and evaluated by the
// package on random file records, the way the run driver evaluates a file;
// SQLite, with case-sensitive LIKE, evaluates the same conditions over the
// same records in an in-memory table. Every disagreement fails with the
// condition and the record.
//
// Each test runs a fixed seed; a longer run takes the seed and the number
// of conditions of both from the environment:
//   TARQ_DIFF_SEED=7 TARQ_DIFF_CONDITIONS=200000 build/tests/policy_pcSqliteDifferential_test
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "conditionGenerator.h"
#include "policy/pcPolicyMig.h"

namespace {

using conditionGen::Condition;
using conditionGen::FileRow;

constexpr int kRows = 40;
// Disagreements printed before the run stops.
constexpr int kReportLimit = 12;

enum Truth { kUnknown = 0, kFalse = 1, kTrue = 2, kError = 3 };

const char* truthName(int t) {
    static const char* const names[] = {"unknown", "false", "true", "error"};
    return names[t];
}

uint64_t fromEnvironment(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

// The records in SQLite: the timestamps as ISO texts, whose order is the
// order of time.
class SqliteRows {
  public:
    explicit SqliteRows(const std::vector<FileRow>& rows) {
        EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        exec("PRAGMA case_sensitive_like=ON");
        exec(
            "CREATE TABLE files(id INTEGER PRIMARY KEY, NAME TEXT NOT NULL, PATH_NAME TEXT, "
            "FILESET_NAME TEXT, POOL_NAME TEXT, USER_ID INTEGER NOT NULL, GROUP_ID INTEGER NOT "
            "NULL, FILE_SIZE INTEGER NOT NULL, KB_ALLOCATED INTEGER NOT NULL, CREATION_TIME "
            "TEXT, MODIFICATION_TIME TEXT, ACCESS_TIME TEXT)");
        sqlite3_stmt* insert = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO files VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                                     &insert, nullptr),
                  SQLITE_OK);
        for (size_t i = 0; i < rows.size(); i++) {
            const FileRow& r = rows[i];
            auto text = [&](int column, const std::optional<std::string>& s) {
                if (s)
                    sqlite3_bind_text(insert, column, s->c_str(), static_cast<int>(s->size()),
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(insert, column);
            };
            sqlite3_bind_int64(insert, 1, static_cast<int64_t>(i));
            text(2, r.name);
            text(3, r.path);
            text(4, r.fileset);
            text(5, r.pool);
            sqlite3_bind_int64(insert, 6, r.userId);
            sqlite3_bind_int64(insert, 7, r.groupId);
            sqlite3_bind_int64(insert, 8, r.size);
            sqlite3_bind_int64(insert, 9, r.kbAllocated);
            text(10, conditionGen::timestampText(r.creation));
            text(11, conditionGen::timestampText(r.modification));
            text(12, conditionGen::timestampText(r.access));
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db_);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    ~SqliteRows() { sqlite3_close(db_); }

    // The truth of the condition for every record, in record order; false
    // with the message when SQLite refuses it.
    bool evaluate(const std::string& condition, std::vector<int>* out, std::string* message) {
        out->clear();
        const std::string select = "SELECT (" + condition + ") FROM files ORDER BY id";
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, select.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            *message = sqlite3_errmsg(db_);
            return false;
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (sqlite3_column_type(s, 0) == SQLITE_NULL)
                out->push_back(kUnknown);
            else
                out->push_back(sqlite3_column_int64(s, 0) != 0 ? kTrue : kFalse);
        }
        const bool ok = rc == SQLITE_DONE;
        if (!ok) *message = sqlite3_errmsg(db_);
        sqlite3_finalize(s);
        return ok;
    }

  private:
    void exec(const char* sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        sqlite3_free(error);
    }

    sqlite3* db_ = nullptr;
};

// The condition as the package runs it: the first of two EXCLUDE rules
// matches when it is true, the second when it is false, neither when it is
// unknown.
class PolicyCondition {
  public:
    // False with the package's error text when the policy does not load.
    bool load(const std::string& condition, std::string* message) {
        pkg_ = std::make_unique<pcPolicyMig>();
        const std::string text = "RULE 'true' EXCLUDE WHERE " + condition +
                                 "\nRULE 'false' EXCLUDE WHERE NOT (" + condition + ")\n";
        if (pkg_->parsePolicy(text.c_str(), static_cast<int32_t>(text.size()), 0) == 0) return true;
        *message = pkg_->errorText() != nullptr ? pkg_->errorText() : "(no error text)";
        return false;
    }

    int evaluate(const FileRow& r, std::string* message) {
        pkg_->clearTexts();
        int32_t index = -1;
        auto c = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
        const int32_t rc = pkg_->evaluateMigrateRules(
            &index, 1700000000, r.name.c_str(), c(r.path), c(r.fileset), c(r.pool), r.creation,
            r.modification, r.access, r.size, r.kbAllocated, r.userId, r.groupId, nullptr, 100);
        if (rc != 0) {
            *message = "code " + std::to_string(rc) + ": " +
                       (pkg_->errorText() != nullptr ? pkg_->errorText() : "");
            return kError;
        }
        return index == 0 ? kTrue : index == 1 ? kFalse : kUnknown;
    }

  private:
    std::unique_ptr<pcPolicyMig> pkg_;
};

// Runs count conditions of the seed over kRows records; every disagreement
// fails, and the run stops after kReportLimit of them.
void compareWithSqlite(uint64_t seed, uint64_t count, bool wide) {
    conditionGen::Generator gen(seed, wide);
    std::vector<FileRow> rows;
    for (int i = 0; i < kRows; i++) rows.push_back(gen.row());
    SqliteRows lite(rows);
    PolicyCondition policy;

    int reported = 0;
    std::vector<int> expected;
    for (uint64_t n = 0; n < count && reported < kReportLimit; n++) {
        const Condition c = gen.condition();
        std::string message;
        const std::string where = "condition " + std::to_string(n) + " of seed " +
                                  std::to_string(seed) + (wide ? " (wide)" : "") +
                                  "\n  policy: " + c.policy + "\n  sqlite: " + c.sqlite;
        if (!lite.evaluate(c.sqlite, &expected, &message)) {
            ADD_FAILURE() << where << "\n  SQLite refuses it: " << message;
            reported++;
            continue;
        }
        if (!policy.load(c.policy, &message)) {
            ADD_FAILURE() << where << "\n  the policy does not load: " << message;
            reported++;
            continue;
        }
        for (size_t i = 0; i < rows.size(); i++) {
            const int got = policy.evaluate(rows[i], &message);
            if (got == expected[i]) continue;
            ADD_FAILURE() << where << "\n  record: " << conditionGen::describe(rows[i])
                          << "\n  policy: " << truthName(got)
                          << ", SQLite: " << truthName(expected[i])
                          << (got == kError ? "\n  " + message : std::string());
            reported++;
            break;
        }
    }
    if (reported >= kReportLimit) ADD_FAILURE() << "stopped after " << reported << " disagreements";
}

TEST(PolicySqliteDifferential, RandomConditionsHaveSQLitesTruthValues) {
    compareWithSqlite(fromEnvironment("TARQ_DIFF_SEED", 20261216),
                      fromEnvironment("TARQ_DIFF_CONDITIONS", 4000), false);
}

// Ids and sizes at the ends of their types: comparisons with literals
// beyond INTEGER and LARGEINT, division and remainder of the extremes.
TEST(PolicySqliteDifferential, ExtremeAttributesHaveSQLitesTruthValues) {
    compareWithSqlite(fromEnvironment("TARQ_DIFF_SEED", 20261217),
                      fromEnvironment("TARQ_DIFF_CONDITIONS", 1500), true);
}

}  // namespace
