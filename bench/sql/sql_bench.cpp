// Search conditions in the engine and in SQLite over the same rows.
//   sql_bench [rows]
// Each condition is prepared once. "scan": one pass over a table of all
// rows, counting the rows that qualify. "policy": a one-row table refilled
// with each row in turn, then open and fetch (the engine), or the row's
// values bound as parameters of a prepared query (SQLite). The engine reads
// the rows from a typed table of this program that sets the column values
// from the row's fields, as the policy's file tables do, the way SQLite
// takes bound numbers and texts.
// Every case runs five rounds; the medians are printed.
// "rules": policies evaluated per file by the policy package (records from
// memory, the statements' one-row file table) against SQLite running the
// same conditions as prepared queries over bound parameters, one query per
// rule in policy order until one gives a row, then the matched rule's
// weight. SQLite sees the file times as seconds since the epoch, so
// DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME) is written there as the
// difference of whole UTC days, ?now / 86400 - ?atime / 86400.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "policy/pcPolicyMig.h"
#include "sql/sqlBaseTable.h"
#include "sql/sqlCode.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlValue.h"
#include "testdb.h"

namespace {

struct FileRow {
    std::string name;
    int64_t size;
    std::string mtime;  // YYYY-MM-DD HH:MM:SS
    int64_t nlink;
    fcTimestamp stamp;  // mtime
};

std::vector<FileRow> makeRows(int n) {
    static const char* const kSuffix[] = {".c", ".h", ".log", ".txt", ".o"};
    std::vector<FileRow> rows;
    rows.reserve(static_cast<size_t>(n));
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    for (int i = 0; i < n; ++i) {
        FileRow r;
        r.name = "file" + std::to_string(next() % 5000) + kSuffix[next() % 5];
        r.size = static_cast<int64_t>(next() % 1000000);
        char ts[32];
        std::snprintf(ts, sizeof ts, "20%02d-%02d-%02d %02d:%02d:%02d",
                      static_cast<int>(20 + next() % 6), static_cast<int>(1 + next() % 12),
                      static_cast<int>(1 + next() % 28), static_cast<int>(next() % 24),
                      static_cast<int>(next() % 60), static_cast<int>(next() % 60));
        r.mtime = ts;
        r.stamp = fcTimestamp(std::atoi(ts), std::atoi(ts + 5), std::atoi(ts + 8),
                              std::atoi(ts + 11), std::atoi(ts + 14), std::atoi(ts + 17), 0);
        r.nlink = static_cast<int64_t>(1 + next() % 3);
        rows.push_back(r);
    }
    return rows;
}

struct Condition {
    const char* label;
    std::string engine;  // WHERE text
    std::string sqlite;  // WHERE text
    std::string bound;   // the same over parameters ?1 name, ?2 size, ?3 mtime, ?4 nlink
};

std::vector<Condition> conditions() {
    std::string names;
    for (int i = 0; i < 50; ++i)
        names += (i ? ", '" : "'") + ("file" + std::to_string(i * 97)) + ".c'";
    return {
        {"numeric AND/OR", "WHERE SIZE > 1000 AND SIZE < 500000 OR NLINK = 2",
         "size > 1000 AND size < 500000 OR nlink = 2", "?2 > 1000 AND ?2 < 500000 OR ?4 = 2"},
        {"LIKE on a name", "WHERE NAME LIKE 'file1%.log'", "name LIKE 'file1%.log'",
         "?1 LIKE 'file1%.log'"},
        {"IN list of 50", "WHERE NAME IN (" + names + ")", "name IN (" + names + ")",
         "?1 IN (" + names + ")"},
        {"timestamp", "WHERE MTIME > TIMESTAMP '2023-06-01 00:00:00'",
         "mtime > '2023-06-01 00:00:00'", "?3 > '2023-06-01 00:00:00'"},
    };
}

using Clock = std::chrono::steady_clock;

double nsPerRow(Clock::time_point start, size_t rows) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
           static_cast<double>(rows);
}

// Each case runs kRounds times, the engine and SQLite in turn, so that both
// see the same load; the figures printed are the medians of the rounds (the
// ratio the median of the rounds' ratios).
constexpr int kRounds = 5;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Rounds {
    std::vector<double> engine, lite, ratio;
    size_t hits = 0;
    bool same = true;
    void add(double engineNs, double liteNs, size_t hitsEngine, size_t hitsLite) {
        engine.push_back(engineNs);
        lite.push_back(liteNs);
        ratio.push_back(engineNs / liteNs);
        hits = hitsEngine;
        same = same && hitsEngine == hitsLite;
    }
    void print(const char* label, const char* pattern, const char* differ = " (counts differ)") {
        std::printf("%-16s %-7s %10.1f %10.1f %7.2f %9zu%s\n", label, pattern, median(engine),
                    median(lite), median(ratio), hits, same ? "" : differ);
    }
};

void fail(const char* what, int32_t code) {
    std::fprintf(stderr, "sql_bench: %s failed with %d\n", what, code);
    std::exit(1);
}

// The rows as typed column values: FILES delivers every row of the vector,
// ONE the single row last set with setOne after each rewind.
class TypedTable : public sqlBaseTable {
  public:
    TypedTable(const std::vector<FileRow>* rows, const FileRow* const* one, const char* name)
        : rows_(rows), one_(one), name_(name) {}
    const char* tableName() override { return name_; }
    int32_t columnCount() override { return 4; }
    const char* columnName(int32_t column) override {
        static const char* const kNames[] = {"NAME", "SIZE", "MTIME", "NLINK"};
        return column >= 0 && column < 4 ? kNames[column] : "";
    }
    int32_t columnInfo(int32_t column, int32_t* sqlType, int32_t* precision, int32_t* scale,
                       int32_t* nullable) override {
        static const int32_t kTypes[] = {sqlTypeVarchar, sqlTypeLargeInt, sqlTypeTimestamp,
                                         sqlTypeInteger};
        if (column < 0 || column >= 4) return -1;
        *sqlType = kTypes[column];
        *precision = column == 0 ? 300 : 0;
        *scale = 0;
        *nullable = 1;
        return 0;
    }
    int32_t indexColumnCount() override { return 0; }
    int32_t indexColumn(int32_t, sqlSortKey*) override { return -1; }
    int32_t isUniqueIndex() override { return 0; }
    int32_t planClass() override { return 0; }
    int32_t isOpen() override { return open_; }
    int32_t open() override {
        if (open_) return sqlCodeTableAccess;
        open_ = 1;
        next_ = 0;
        return 0;
    }
    int32_t rewind(sqlValue**, int32_t, int32_t) override {
        if (!open_) return sqlCodeTableAccess;
        next_ = 0;
        return 0;
    }
    int32_t fetch(sqlValue** row) override {
        if (!open_) return sqlCodeTableAccess;
        const FileRow* r = nullptr;
        if (one_ != nullptr) {
            if (next_++ > 0 || *one_ == nullptr) return sqlCodeNoData;
            r = *one_;
        } else {
            if (next_ >= rows_->size()) return sqlCodeNoData;
            r = &(*rows_)[next_++];
        }
        if (sqlValue* v = row[0]) v->setChar(r->name.data(), static_cast<int32_t>(r->name.size()));
        if (sqlValue* v = row[1]) v->setLargeInt(r->size);
        if (sqlValue* v = row[2]) v->setTimestamp(r->stamp);
        if (sqlValue* v = row[3]) v->setInteger(static_cast<int32_t>(r->nlink));
        return 0;
    }
    int32_t close() override {
        open_ = 0;
        return 0;
    }

  private:
    const std::vector<FileRow>* rows_;
    const FileRow* const* one_;
    const char* name_;
    int32_t open_ = 0;
    size_t next_ = 0;
};

class TypedDatabase : public testDatabase {
  public:
    explicit TypedDatabase(const std::vector<FileRow>& rows) : rows_(rows) {}
    void setOne(const FileRow& r) { one_ = &r; }
    int32_t openTable(const char* schema, const char* table, sqlBaseTable** out) override {
        if (std::string(schema) != "B") return sqlCodeUnknownTable;
        if (std::string(table) == "FILES") {
            *out = new TypedTable(&rows_, nullptr, "FILES");
            return 0;
        }
        if (std::string(table) == "ONE") {
            *out = new TypedTable(nullptr, &one_, "ONE");
            return 0;
        }
        return sqlCodeUnknownTable;
    }
    void closeTable(sqlBaseTable* table) override { delete table; }

  private:
    const std::vector<FileRow>& rows_;
    const FileRow* one_ = nullptr;
};

struct Engine {
    TypedDatabase db;
    sqlStatusArea area;
    sqlQueryRep* q = nullptr;

    explicit Engine(const std::vector<FileRow>& rows) : db(rows) {
        q = sqlQueryRep::create(&db, &area);
    }
    ~Engine() { sqlQueryRep::destroy(q); }

    void prepare(const std::string& text, const char* table) {
        if (q->prepareCondition("B", table, text.data(), static_cast<int32_t>(text.size()), 0) != 0)
            fail(text.c_str(), area.code());
    }
    int32_t open() { return q->open(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), 0, "bench"); }
};

struct Lite {
    sqlite3* db = nullptr;
    explicit Lite(const std::vector<FileRow>& rows) {
        sqlite3_open(":memory:", &db);
        exec("CREATE TABLE files(name TEXT, size INTEGER, mtime TEXT, nlink INTEGER)");
        exec("BEGIN");
        sqlite3_stmt* ins = prepare("INSERT INTO files VALUES (?1, ?2, ?3, ?4)");
        for (const FileRow& r : rows) {
            bind(ins, r);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec("COMMIT");
    }
    ~Lite() { sqlite3_close(db); }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql, -1);
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            fail(sql.c_str(), -1);
        return s;
    }
    static void bind(sqlite3_stmt* s, const FileRow& r) {
        sqlite3_bind_text(s, 1, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, r.size);
        sqlite3_bind_text(s, 3, r.mtime.data(), static_cast<int>(r.mtime.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 4, r.nlink);
    }
};

// Files for the rule policies: names of a few suffixes, access times
// spread over the 90 days before the evaluation time, small allocations.
struct PolicyFile {
    std::string name;
    std::string path;
    std::time_t atime;
    int64_t kb;
};

constexpr std::time_t kNow = 1700000000;

std::vector<PolicyFile> makeFiles(int n) {
    static const char* const kSuffix[] = {".dat", ".tmp", ".c", ".dat", ".log"};
    std::vector<PolicyFile> files;
    files.reserve(static_cast<size_t>(n));
    uint64_t seed = 777;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    for (int i = 0; i < n; ++i) {
        PolicyFile f;
        f.name = "f" + std::to_string(next() % 100000) + kSuffix[next() % 5];
        f.path = (next() % 4 == 0 ? "/fs/scratch/" : "/fs/projects/") + f.name;
        f.atime = kNow - static_cast<std::time_t>(next() % (90 * 86400));
        f.kb = static_cast<int64_t>(next() % 6);
        files.push_back(f);
    }
    return files;
}

struct RulePolicy {
    const char* label;
    std::string policy;
    std::vector<std::string> sqlite;  // one WHERE per rule, parameters as bound below
    std::string weight;               // the last rule's weight; empty for none
};

// SQLite's parameters: ?1 name, ?2 path, ?3 now, ?4 atime, ?5 kb.
std::vector<RulePolicy> rulePolicies() {
    const std::string age = "DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME)";
    const std::string liteAge = "(?3 / 86400 - ?4 / 86400)";
    return {
        {"one rule",
         "RULE 'old' MIGRATE TO POOL 'data' WHERE NAME LIKE '%.dat' AND " + age +
             " > 30 AND KB_ALLOCATED > 1\n",
         {"?1 LIKE '%.dat' AND " + liteAge + " > 30 AND ?5 > 1"},
         ""},
        {"three, WEIGHT",
         "RULE 'scratch' EXCLUDE WHERE PATH_NAME LIKE '/fs/scratch/%'\n"
         "RULE 'tmp' DELETE WHERE NAME LIKE '%.tmp' AND " +
             age +
             " > 7\n"
             "RULE 'old' MIGRATE FROM POOL 'system' TO POOL 'data' WEIGHT(KB_ALLOCATED * (" +
             age + ")) WHERE NAME LIKE '%.dat' AND " + age + " > 30 AND KB_ALLOCATED > 1\n",
         {"?2 LIKE '/fs/scratch/%'", "?1 LIKE '%.tmp' AND " + liteAge + " > 7",
          "?1 LIKE '%.dat' AND " + liteAge + " > 30 AND ?5 > 1"},
         "?5 * " + liteAge},
    };
}

// A prepared query with the parameters it uses, looked up once.
struct Bound {
    sqlite3_stmt* stmt = nullptr;
    std::vector<char> params;  // per parameter index - 1: '1'..'5'
    Bound(Lite& lite, const std::string& sql) : stmt(lite.prepare(sql)) {
        for (int i = 1, n = sqlite3_bind_parameter_count(stmt); i <= n; ++i) {
            const char* name = sqlite3_bind_parameter_name(stmt, i);
            params.push_back(name != nullptr ? name[1] : '0');
        }
    }
    void bind(const PolicyFile& f) const {
        for (size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            switch (params[i]) {
                case '1':
                    sqlite3_bind_text(stmt, at, f.name.data(), static_cast<int>(f.name.size()),
                                      SQLITE_STATIC);
                    break;
                case '2':
                    sqlite3_bind_text(stmt, at, f.path.data(), static_cast<int>(f.path.size()),
                                      SQLITE_STATIC);
                    break;
                case '3':
                    sqlite3_bind_int64(stmt, at, kNow);
                    break;
                case '4':
                    sqlite3_bind_int64(stmt, at, f.atime);
                    break;
                default:
                    sqlite3_bind_int64(stmt, at, f.kb);
                    break;
            }
        }
    }
};

void runRulePolicies(Lite& lite, int n) {
    const std::vector<PolicyFile> files = makeFiles(n);
    for (const RulePolicy& p : rulePolicies()) {
        pcPolicyMig pkg;
        if (pkg.parsePolicy(p.policy.data(), static_cast<int32_t>(p.policy.size()), 0) != 0) {
            std::fprintf(stderr, "%s", pkg.errorText() != nullptr ? pkg.errorText() : "load\n");
            std::exit(1);
        }
        std::vector<Bound> where;
        for (const std::string& w : p.sqlite) where.emplace_back(lite, "SELECT 1 WHERE " + w);
        const Bound weightStmt(lite, "SELECT " + (p.weight.empty() ? "1" : p.weight));
        Rounds rounds;
        for (int round = 0; round < kRounds; ++round) {
            int32_t index = -1;
            sqlValue* weight = nullptr;
            size_t hitsEngine = 0;
            double sumEngine = 0;
            auto start = Clock::now();
            for (const PolicyFile& f : files) {
                pkg.clearTexts();
                if (pkg.evaluateMigrateRules(&index, kNow, f.name.c_str(), f.path.c_str(), "root",
                                             "system", kNow, kNow, f.atime, f.kb * 1024, f.kb, 0, 0,
                                             &weight, 90) < 0)
                    fail("evaluateMigrateRules", -1);
                if (index == static_cast<int32_t>(p.sqlite.size()) - 1) {
                    ++hitsEngine;
                    double w = 0;
                    if (weight != nullptr && !static_cast<sqlValueBase*>(weight)->isNull() &&
                        weight->getDouble(w) == 0)
                        sumEngine += w;
                }
            }
            const double engineNs = nsPerRow(start, files.size());

            size_t hitsLite = 0;
            double sumLite = 0;
            start = Clock::now();
            for (const PolicyFile& f : files) {
                size_t matched = where.size();
                for (size_t i = 0; i < where.size() && matched == where.size(); ++i) {
                    where[i].bind(f);
                    if (sqlite3_step(where[i].stmt) == SQLITE_ROW) matched = i;
                    sqlite3_reset(where[i].stmt);
                }
                if (matched == where.size() - 1) {
                    ++hitsLite;
                    if (!p.weight.empty()) {
                        weightStmt.bind(f);
                        if (sqlite3_step(weightStmt.stmt) == SQLITE_ROW)
                            sumLite += sqlite3_column_double(weightStmt.stmt, 0);
                        sqlite3_reset(weightStmt.stmt);
                    }
                }
            }
            // A differing sum of weights counts as differing results.
            rounds.add(engineNs, nsPerRow(start, files.size()), hitsEngine,
                       sumEngine == sumLite ? hitsLite : hitsLite + 1);
        }
        for (const Bound& b : where) sqlite3_finalize(b.stmt);
        sqlite3_finalize(weightStmt.stmt);
        rounds.print(p.label, "rules", " (results differ)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 200000;
    const std::vector<FileRow> rows = makeRows(n);
    Engine engine(rows);
    Lite lite(rows);
    std::printf("%-16s %-7s %10s %10s %7s %9s\n", "condition", "pattern", "engine ns", "sqlite ns",
                "ratio", "rows");
    for (const Condition& c : conditions()) {
        // Scan of the whole table.
        engine.prepare(c.engine, "FILES");
        sqlite3_stmt* s = lite.prepare("SELECT 1 FROM files WHERE " + c.sqlite);
        Rounds scan;
        for (int round = 0; round < kRounds; ++round) {
            auto start = Clock::now();
            if (engine.open() != 0) fail("open", engine.area.code());
            size_t hitsEngine = 0;
            while (engine.q->fetch() == 0) ++hitsEngine;
            if (engine.area.code() != sqlCodeNoData) fail("fetch", engine.area.code());
            const double engineNs = nsPerRow(start, rows.size());

            start = Clock::now();
            size_t hitsLite = 0;
            while (sqlite3_step(s) == SQLITE_ROW) ++hitsLite;
            sqlite3_reset(s);
            scan.add(engineNs, nsPerRow(start, rows.size()), hitsEngine, hitsLite);
        }
        sqlite3_finalize(s);
        scan.print(c.label, "scan");

        // The policy pattern: one row at a time. SQLite's nearest
        // equivalent: the row's values bound as the parameters of a
        // prepared query without a table.
        engine.prepare(c.engine, "ONE");
        s = lite.prepare("SELECT 1 WHERE " + c.bound);
        Rounds policy;
        for (int round = 0; round < kRounds; ++round) {
            auto start = Clock::now();
            size_t hitsEngine = 0;
            for (const FileRow& r : rows) {
                engine.db.setOne(r);
                if (engine.open() != 0) fail("open", engine.area.code());
                if (engine.q->fetch() == 0) ++hitsEngine;
            }
            const double engineNs = nsPerRow(start, rows.size());

            start = Clock::now();
            size_t hitsLite = 0;
            for (const FileRow& r : rows) {
                Lite::bind(s, r);
                if (sqlite3_step(s) == SQLITE_ROW) ++hitsLite;
                sqlite3_reset(s);
            }
            policy.add(engineNs, nsPerRow(start, rows.size()), hitsEngine, hitsLite);
        }
        sqlite3_finalize(s);
        policy.print(c.label, "policy");
    }
    runRulePolicies(lite, n);
    return 0;
}
