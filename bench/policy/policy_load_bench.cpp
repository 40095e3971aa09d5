// Load time and peak memory of a large policy: RULES generated rules (default
// 10,000; about 2 MB of text) of every kind, each with a WHERE condition,
// some with WHEN and WEIGHT, read, parsed and compiled by the policy
// package. SQLite prepares the same conditions as
// "SELECT 1 FROM FILE_ALL WHERE <condition>" over a table of the same
// columns, for comparison. Peak memory is the process's high-water mark of
// resident memory before and after the load.
// Usage: policy_load_bench [RULES]
//        policy_load_bench -w FILE [RULES]: only writes the policy text to
//        FILE, for timing policyrun itself over it.
//        policy_load_bench -n NAMES: loads one rule WHERE NAME IN (...) of
//        NAMES distinct names as policyrun loads a policy: parse, then
//        the frame layout (pcPolicyMig::shareStatements), and prints
//        "names: NAMES, load: SECONDS s (parse SECONDS s, layout SECONDS s)".
//        policy_load_bench -o TERMS: the same for one rule WHERE NAME = ...
//        OR NAME = ... of TERMS terms ("terms: ...").
//        -w FILE -n NAMES and -w FILE -o TERMS write those policies.
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchTiming.h"
#include "policy/pcPolicyMig.h"
#include "policy/pcRulesPkg.h"
#include "sql/sqlParseRoot.h"

namespace {

using benchTiming::seconds;

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The condition of rule i, in the dialect both engines read.
std::string condition(int i) {
    switch (i % 4) {
        case 0:
            return "NAME LIKE '%." + std::to_string(i) + "' AND FILE_SIZE > " +
                   std::to_string(i * 1024) + " AND USER_ID <> " + std::to_string(i % 500) +
                   " OR PATH_NAME LIKE '/fs/projects/group" + std::to_string(i % 97) +
                   "/%' AND KB_ALLOCATED >= " + std::to_string(i % 4096);
        case 1:
            return "(FILE_SIZE BETWEEN " + std::to_string(i) + " AND " + std::to_string(i * 3 + 7) +
                   " OR GROUP_ID IN (1, 2, 3, " + std::to_string(i % 1000) +
                   ")) AND POOL_NAME = 'pool" + std::to_string(i % 8) +
                   "' AND NAME NOT LIKE 'tmp%'";
        case 2:
            return "UPPER(NAME) = 'FILE" + std::to_string(i) +
                   ".DAT' OR LENGTH(PATH_NAME) > 200 AND FILESET_NAME IS NOT NULL AND "
                   "KB_ALLOCATED * 2 > FILE_SIZE / 512";
        default:
            return "FILESET_NAME = 'set" + std::to_string(i % 50) +
                   "' AND USER_ID = " + std::to_string(i % 3000) +
                   " AND NOT (NAME LIKE '%.keep' OR NAME LIKE '%.lock')";
    }
}

std::string policyText(int rules) {
    std::string text = "VERSION 1\n";
    for (int i = 0; i < rules; ++i) {
        const std::string name = "'rule" + std::to_string(i) + "'";
        switch (i % 5) {
            case 0:
                text += "RULE " + name + " SET POOL 'pool" + std::to_string(i % 8) + "'";
                break;
            case 1:
                text += "RULE " + name + " MIGRATE FROM POOL 'pool" + std::to_string(i % 8) +
                        "' THRESHOLD(90,70) WEIGHT(KB_ALLOCATED * " + std::to_string(i % 13 + 1) +
                        ") TO POOL 'pool" + std::to_string((i + 1) % 8) + "'";
                break;
            case 2:
                text += "RULE " + name + " DELETE";
                break;
            case 3:
                text += "RULE " + name + " EXCLUDE";
                break;
            default:
                text += "RULE " + name +
                        " WHEN DAYOFWEEK(CURRENT_DATE) IN (1, 7) MIGRATE TO POOL 'pool" +
                        std::to_string(i % 8) + "' LIMIT(90)";
                break;
        }
        // Placement rules see only the first five file columns.
        text += "\n  WHERE " +
                (i % 5 == 0 ? "NAME LIKE '%." + std::to_string(i) + "' AND USER_ID <> " +
                                  std::to_string(i % 500) + " AND FILESET_NAME IS NOT NULL"
                            : condition(i)) +
                "\n";
    }
    return text;
}

int writeText(const char* path, const std::string& text) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
        std::fclose(out) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}

// One rule whose WHERE holds count distinct names: an IN list, or a chain
// of ORs.
std::string namesPolicy(long count, bool chain) {
    std::string text = "RULE 'names' DELETE WHERE ";
    text.reserve(static_cast<size_t>(count) * (chain ? 24 : 12) + 64);
    text += chain ? "" : "NAME IN (";
    for (long i = 0; i < count; ++i) {
        if (i > 0) text += chain ? " OR " : ", ";
        if (chain) text += "NAME = ";
        text += "'file" + std::to_string(i) + ".dat'";
    }
    text += chain ? "\n" : ")\n";
    return text;
}

// Loads text as policyrun does: parse, then the frame layout.
int loadAsRun(const std::string& text, const char* label, long count) {
    auto t0 = benchTiming::clock::now();
    auto* pkg = new pcPolicyMig;
    const int32_t rc = pkg->parsePolicy(text.data(), static_cast<int32_t>(text.size()), 0);
    if (rc != 0) {
        std::fprintf(stderr, "%s", pkg->errorText());
        return 1;
    }
    auto tp = benchTiming::clock::now();
    pkg->shareStatements();
    auto t1 = benchTiming::clock::now();
    std::printf("%s: %ld, load: %.6f s (parse %.6f s, layout %.6f s)\n", label, count,
                seconds(t0, t1), seconds(t0, tp), seconds(tp, t1));
    delete pkg;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* writeTo = nullptr;
    if (argc > 2 && std::string(argv[1]) == "-w") {
        writeTo = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc > 2 && (std::string(argv[1]) == "-n" || std::string(argv[1]) == "-o")) {
        const bool chain = argv[1][1] == 'o';
        const long count = std::atol(argv[2]);
        if (count < 1) {
            std::fprintf(stderr, "NAMES and TERMS must be at least 1\n");
            return 2;
        }
        const std::string text = namesPolicy(count, chain);
        return writeTo == nullptr ? loadAsRun(text, chain ? "terms" : "names", count)
                                  : writeText(writeTo, text);
    }
    const int rules = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (rules < 1) {
        std::fprintf(stderr, "RULES must be at least 1\n");
        return 2;
    }
    if (writeTo != nullptr) {
        return writeText(writeTo, policyText(rules));
    }
    if (sqlStatementParseStep == nullptr) {
        std::fprintf(stderr, "policy_load_bench: this build has no SQL parser\n");
        return 2;
    }
    const std::string text = policyText(rules);

    const long before = peakKb();
    auto t0 = benchTiming::clock::now();
    auto* pkg = new pcRulesPkg;
    const int32_t rc = pkg->parsePolicy(text.data(), static_cast<int32_t>(text.size()), 0);
    auto t1 = benchTiming::clock::now();
    const long after = peakKb();
    if (rc != 0) {
        std::fprintf(stderr, "%s", pkg->errorText());
        return 1;
    }
    std::printf("policy: %d rules, %zu bytes: %s", rules, text.size(), pkg->infoText());
    std::printf("load: %.3f s, %.1f us per rule; peak resident memory grew by %ld KB\n",
                seconds(t0, t1), seconds(t0, t1) * 1e6 / rules, after - before);
    auto t2 = benchTiming::clock::now();
    delete pkg;
    auto t3 = benchTiming::clock::now();
    std::printf("teardown: %.3f s\n", seconds(t2, t3));

    // SQLite prepares the same conditions.
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 1;
    sqlite3_exec(db,
                 "CREATE TABLE FILE_ALL (NAME VARCHAR(256) PRIMARY KEY, USER_ID INTEGER, "
                 "GROUP_ID INTEGER, CREATION_TIME TIMESTAMP, FILESET_NAME VARCHAR(256), "
                 "MODIFICATION_TIME TIMESTAMP, ACCESS_TIME TIMESTAMP, FILE_SIZE BIGINT, "
                 "POOL_NAME VARCHAR(256), PATH_NAME VARCHAR(4096), KB_ALLOCATED BIGINT)",
                 nullptr, nullptr, nullptr);
    std::vector<sqlite3_stmt*> statements;
    statements.reserve(static_cast<size_t>(rules));
    auto t4 = benchTiming::clock::now();
    for (int i = 0; i < rules; ++i) {
        const std::string sql = "SELECT 1 FROM FILE_ALL WHERE " + condition(i);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        statements.push_back(s);
    }
    auto t5 = benchTiming::clock::now();
    for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
    sqlite3_close(db);
    std::printf("sqlite prepare of the %d conditions: %.3f s; policy load / sqlite = %.2f\n", rules,
                seconds(t4, t5), seconds(t0, t1) / seconds(t4, t5));
    return 0;
}
