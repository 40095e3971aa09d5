// Rule evaluation beside SQLite on the same attribute rows, records from
// memory (no file system):
//   - one rule: NAME LIKE '%.dat' AND DAYS(CURRENT_TIMESTAMP) -
//     DAYS(ACCESS_TIME) > 30 AND KB_ALLOCATED > 1, evaluated per file by the
//     policy package as policyrun's visitor calls it, against SQLite counting
//     the rows of an in-memory table that meet the same condition (the day
//     numbers as whole days of seconds since the epoch, UTC);
//   - three rules, the first with a WEIGHT, tried in order until one
//     applies, against SQLite stepping through the table with one CASE that
//     tries the same conditions in the same order and gives the first one's
//     weight.
// Each figure is the median of RUNS passes over all ROWS records; the two
// engines take turns. The result is nanoseconds per file and rule (per row
// and rule for SQLite), their ratio, and the allocations per evaluation,
// counted over every timed pass (must be 0). Both engines must choose the
// same rows for every rule, or the program fails.
//   evaluate_sqlite_bench [ROWS [RUNS]]
// Prints one tab-separated line per policy after a header line.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "allocationCounter.h"
#include "benchTiming.h"
#include "foundation/fcDate.h"
#include "policy/pcPolicyMig.h"
#include "sql/sqlParseRoot.h"

namespace {

constexpr int64_t kDay = 86400;

struct Record {
    std::string name;
    std::string path;
    int64_t accessTime;
    int64_t modificationTime;
    int64_t size;
    int64_t kbAllocated;
    int32_t user;
    int32_t group;
};

// Seeded attribute rows like a file system's: a third of the names end in
// .dat, some in .tmp, some begin with "log"; access times up to 400 days
// back; sizes over six orders of magnitude.
std::vector<Record> makeRecords(int rows, int64_t now) {
    static const char* const kExtensions[] = {".dat", ".dat", ".dat", ".tmp", ".log",
                                              ".txt", ".c",   ".h",   "",     ".bin"};
    uint64_t seed = 20261216;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    std::vector<Record> records;
    records.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        Record r;
        r.name = (next() % 10 == 0 ? "log" : "f") + std::to_string(next() % 100000) +
                 std::string(next() % 24, 'x') + kExtensions[next() % 10];
        r.path = "/fs/projects/group" + std::to_string(next() % 97) + "/" + r.name;
        r.accessTime = now - static_cast<int64_t>(next() % (400 * kDay));
        r.modificationTime = r.accessTime - static_cast<int64_t>(next() % (30 * kDay));
        int64_t size = 1;
        for (uint64_t k = next() % 7; k > 0; --k) size *= 10;
        r.size = size + static_cast<int64_t>(next() % static_cast<uint64_t>(size));
        r.kbAllocated = next() % 8 == 0 ? 0 : (r.size + 1023) / 1024;
        r.user = static_cast<int32_t>(next() % 500);
        r.group = static_cast<int32_t>(next() % 50);
        records.push_back(std::move(r));
    }
    return records;
}

struct Policy {
    const char* label;
    int rules;
    std::string policy;  // the policy text
    std::string sqlite;  // the SQLite statement over table files, ?1 the current day number
};

const char kOldDat[] =
    "NAME LIKE '%.dat' AND DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME) > 30 AND KB_ALLOCATED > 1";
const char kOldDatLite[] =
    "name LIKE '%.dat' AND ?1 - access_time / 86400 > 30 AND kb_allocated > 1";

std::vector<Policy> policies() {
    return {
        {"one rule", 1,
         std::string("RULE 'old-dat' MIGRATE TO POOL 'gold' WHERE ") + kOldDat + "\n",
         std::string("SELECT count(*) FROM files WHERE ") + kOldDatLite},
        {"three rules, WEIGHT", 3,
         std::string("RULE 'old-dat' MIGRATE TO POOL 'gold' WEIGHT(KB_ALLOCATED * 2 + FILE_SIZE / "
                     "1024) WHERE ") +
             kOldDat +
             "\nRULE 'big-tmp' DELETE WHERE NAME LIKE '%.tmp' AND FILE_SIZE > 100000\n"
             "RULE 'old-log' MIGRATE TO POOL 'gold' WHERE NAME LIKE 'log%' AND "
             "DAYS(CURRENT_TIMESTAMP) - DAYS(MODIFICATION_TIME) > 90\n",
         std::string("SELECT CASE WHEN ") + kOldDatLite +
             " THEN kb_allocated * 2 + file_size / 1024"
             " WHEN name LIKE '%.tmp' AND file_size > 100000 THEN -2"
             " WHEN name LIKE 'log%' AND ?1 - modification_time / 86400 > 90 THEN -3"
             " ELSE -1 END FROM files"},
    };
}

[[noreturn]] void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "evaluate_sqlite_bench: %s%s%s\n", what, detail ? ": " : "",
                 detail ? detail : "");
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Lite {
    sqlite3* db = nullptr;
    explicit Lite(const std::vector<Record>& records) {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) fail("sqlite3_open", nullptr);
        // LIKE as SQL has it: case matters.
        exec("PRAGMA case_sensitive_like = ON");
        exec(
            "CREATE TABLE files(name TEXT, path_name TEXT, access_time INTEGER, "
            "modification_time INTEGER, file_size INTEGER, kb_allocated INTEGER, user_id "
            "INTEGER, group_id INTEGER)");
        exec("BEGIN");
        sqlite3_stmt* ins = prepare("INSERT INTO files VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (const Record& r : records) {
            sqlite3_bind_text(ins, 1, r.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 2, r.path.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(ins, 3, r.accessTime);
            sqlite3_bind_int64(ins, 4, r.modificationTime);
            sqlite3_bind_int64(ins, 5, r.size);
            sqlite3_bind_int64(ins, 6, r.kbAllocated);
            sqlite3_bind_int(ins, 7, r.user);
            sqlite3_bind_int(ins, 8, r.group);
            if (sqlite3_step(ins) != SQLITE_DONE) fail("insert", sqlite3_errmsg(db));
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec("COMMIT");
    }
    ~Lite() { sqlite3_close(db); }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql, sqlite3_errmsg(db));
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            fail(sql.c_str(), sqlite3_errmsg(db));
        return s;
    }
};

// One pass of SQLite over the table: the rows each rule chose.
void litePass(sqlite3_stmt* s, int rules, int64_t today, std::vector<long>* chosen) {
    chosen->assign(static_cast<size_t>(rules), 0);
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, today);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int64_t v = sqlite3_column_int64(s, 0);
        if (rules == 1)
            (*chosen)[0] += v;
        else if (v >= 0)
            (*chosen)[0]++;
        else if (v < -1)
            (*chosen)[static_cast<size_t>(-v - 1)]++;
    }
}

// One pass of the policy package over the records: the files each rule
// chose. The arguments are those policyrun's visitor passes.
void enginePass(pcPolicyMig& pkg, const std::vector<Record>& records, std::time_t now,
                std::vector<long>* chosen) {
    for (long& c : *chosen) c = 0;
    int32_t index = -1;
    sqlValue* weight = nullptr;
    for (const Record& r : records) {
        pkg.clearTexts();
        const int32_t rc = pkg.evaluateMigrateRules(
            &index, now, r.name.c_str(), r.path.c_str(), "root", "system", 0,
            static_cast<std::time_t>(r.modificationTime), static_cast<std::time_t>(r.accessTime),
            r.size, r.kbAllocated, r.user, r.group, &weight, 50);
        if (rc != 0) fail("evaluation failed", pkg.errorText());
        if (index >= 0) (*chosen)[static_cast<size_t>(index)]++;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = benchTiming::filesArgument(argc, argv, 200000);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (rows == 0 || runs < 1) return 2;
    if (sqlStatementParseStep == nullptr) fail("this build has no SQL parser", nullptr);
    setenv("TZ", "UTC", 1);
    tzset();
    // The day-number cache policyrun installs for its evaluations.
    static fcDayOfEpochCache1 dayCache;
    fcDate::dayOfEpochCache.store(&dayCache);

    const std::time_t now = std::time(nullptr);
    const std::vector<Record> records = makeRecords(static_cast<int>(rows), now);
    Lite lite(records);

    std::printf(
        "policy\trules\tengine ns/file/rule\tsqlite ns/row/rule\tratio\t"
        "allocations/evaluation\tchosen\n");
    for (const Policy& p : policies()) {
        pcPolicyMig pkg;
        if (pkg.parsePolicy(p.policy.c_str(), static_cast<int32_t>(p.policy.size()), 0) != 0)
            fail("policy load failed", pkg.errorText());
        sqlite3_stmt* s = lite.prepare(p.sqlite);
        std::vector<long> mine(static_cast<size_t>(p.rules)), theirs;
        // A first pass each, untimed: the statements run once, the caches fill.
        enginePass(pkg, records, now, &mine);
        litePass(s, p.rules, now / kDay, &theirs);
        if (mine != theirs) {
            for (int i = 0; i < p.rules; ++i)
                std::fprintf(stderr, "rule %d: engine chose %ld, sqlite %ld\n", i,
                             mine[static_cast<size_t>(i)], theirs[static_cast<size_t>(i)]);
            fail("the engines chose different files", p.label);
        }
        std::vector<double> engineNs, liteNs;
        long allocations = 0;
        for (int run = 0; run < runs; ++run) {
            tarqTest::resetAllocationCount();
            tarqTest::countFoundationAllocations(true);
            tarqTest::startAllocationCounting();
            auto t0 = benchTiming::clock::now();
            enginePass(pkg, records, now, &mine);
            auto t1 = benchTiming::clock::now();
            tarqTest::stopAllocationCounting();
            tarqTest::countFoundationAllocations(false);
            allocations += tarqTest::allocationCount();
            engineNs.push_back(benchTiming::nsPerFile(t0, t1, rows) / p.rules);
            t0 = benchTiming::clock::now();
            litePass(s, p.rules, now / kDay, &theirs);
            t1 = benchTiming::clock::now();
            liteNs.push_back(benchTiming::nsPerFile(t0, t1, rows) / p.rules);
        }
        sqlite3_finalize(s);
        long total = 0;
        for (long c : mine) total += c;
        const double e = median(engineNs), l = median(liteNs);
        std::printf("%s\t%d\t%.1f\t%.1f\t%.2f\t%.3f\t%ld\n", p.label, p.rules, e, l, e / l,
                    static_cast<double>(allocations) / static_cast<double>(rows * runs), total);
    }
    return 0;
}
