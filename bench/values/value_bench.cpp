// Times the per-file evaluation of a WEIGHT like KB_ALLOCATED / 1024.0: a
// LARGEINT divided by a DECIMAL(5,1) into their combined DECIMAL type (the
// long division), then read with getDouble, as the policy run reads every
// weight. SQLite evaluates the same expression on a prepared statement for
// comparison. Usage: value_bench [FILES] (default 2000000).
#include <sqlite3.h>

#include <cstdio>

#include "benchTiming.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

int64_t kilobytes(long i) { return (i * 7919L) % 50000000L + (i % 3); }

}  // namespace

int main(int argc, char** argv) {
    const long files = benchTiming::filesArgument(argc, argv, 2000000);
    if (files == 0) return 2;
    valueOwner owner(1);
    sqlValueBase* kb = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
    sqlValueBase* divisor = sqlCreateValue(&owner, sqlTypeDecimal, 5, 1);
    divisor->setFromText("1024.0", 6);
    sqlValueBase* weight = kb->combineType(*divisor);

    double sum = 0;
    auto t0 = benchTiming::clock::now();
    for (long i = 0; i < files; ++i) {
        kb->setLargeInt(kilobytes(i));
        if (weight->arithmetic(sqlOpDivide, *kb, *divisor) != 0) return 1;
        double w;
        weight->getDouble(w);
        sum += w;
    }
    auto t1 = benchTiming::clock::now();

    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT ?1 / 1024.0", -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    double peerSum = 0;
    auto t2 = benchTiming::clock::now();
    for (long i = 0; i < files; ++i) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, kilobytes(i));
        if (sqlite3_step(st) != SQLITE_ROW) return 1;
        peerSum += sqlite3_column_double(st, 0);
    }
    auto t3 = benchTiming::clock::now();
    sqlite3_finalize(st);
    sqlite3_close(db);

    const double ours = benchTiming::nsPerFile(t0, t1, files);
    const double peer = benchTiming::nsPerFile(t2, t3, files);
    std::printf("files %ld: decimal weight %.1f ns/file, sqlite %.1f ns/file, ratio %.2f\n", files,
                ours, peer, ours / peer);
    std::printf("checksums %.6e %.6e\n", sum, peerSum);
    return 0;
}
