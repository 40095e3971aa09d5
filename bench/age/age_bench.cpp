// Times the per-file age test of a policy rule,
// (CURRENT_TIMESTAMP - ACCESS_TIME) > INTERVAL '30' DAYS: the access time
// set from the file's seconds, the timestamp difference into a
// DAY TO SECOND(6) interval, and its comparison with the DAY interval (a
// conversion to microseconds). A second loop moves the timestamp instead:
// ACCESS_TIME + INTERVAL '30' DAYS < CURRENT_TIMESTAMP. SQLite evaluates
// the same test on a prepared statement for comparison.
// Usage: age_bench [FILES] (default 2000000).
#include <sqlite3.h>

#include <cstdio>
#include <ctime>

#include "benchTiming.h"
#include "foundation/fcTimestamp.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

constexpr long long kNow = 1700000000;  // 2023-11-14 22:13:20 UTC

// Access times spread over the last 100 days.
long long accessTime(long i) { return kNow - (i * 7919L) % (100L * 86400L); }

}  // namespace

int main(int argc, char** argv) {
    const long files = benchTiming::filesArgument(argc, argv, 2000000);
    if (files == 0) return 2;
    valueOwner owner(1);
    sqlValueBase* now = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    sqlValueBase* atime = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    sqlValueBase* age = sqlCreateValue(&owner, sqlTypeIntervalDayToSecond, 9, 6);
    sqlValueBase* days = sqlCreateValue(&owner, sqlTypeIntervalDay, 9, 0);
    sqlValueBase* moved = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    now->setTimestamp(fcTimestamp(static_cast<std::time_t>(kNow)));
    days->setFromText("30", 2);

    long older = 0;
    auto t0 = benchTiming::clock::now();
    for (long i = 0; i < files; ++i) {
        atime->setTimestamp(fcTimestamp(static_cast<std::time_t>(accessTime(i))));
        if (now->difference(*atime, *age) != 0) return 1;
        if (sqlValueBase::compareOp(*age, *days, sqlCmpGreater) == sqlTruthTrue) ++older;
    }
    auto t1 = benchTiming::clock::now();
    long olderMoved = 0;
    for (long i = 0; i < files; ++i) {
        atime->setTimestamp(fcTimestamp(static_cast<std::time_t>(accessTime(i))));
        if (moved->arithmetic(sqlOpAdd, *atime, *days) != 0) return 1;
        if (sqlValueBase::compareOp(*moved, *now, sqlCmpLess) == sqlTruthTrue) ++olderMoved;
    }
    auto t2 = benchTiming::clock::now();

    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT julianday(?1, 'unixepoch') - julianday(?2, 'unixepoch') > 30",
                           -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    long peerOlder = 0;
    auto t3 = benchTiming::clock::now();
    for (long i = 0; i < files; ++i) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, kNow);
        sqlite3_bind_int64(st, 2, accessTime(i));
        if (sqlite3_step(st) != SQLITE_ROW) return 1;
        peerOlder += sqlite3_column_int(st, 0);
    }
    auto t4 = benchTiming::clock::now();
    sqlite3_finalize(st);
    sqlite3_close(db);

    const double diff = benchTiming::nsPerFile(t0, t1, files);
    const double move = benchTiming::nsPerFile(t1, t2, files);
    const double peer = benchTiming::nsPerFile(t3, t4, files);
    std::printf(
        "files %ld: difference %.1f ns/file (ratio %.2f), moved timestamp %.1f ns/file "
        "(ratio %.2f), sqlite %.1f ns/file\n",
        files, diff, diff / peer, move, move / peer, peer);
    std::printf("older than 30 days: %ld %ld %ld\n", older, olderMoved, peerOlder);
    return older == peerOlder && olderMoved == peerOlder ? 0 : 1;
}
