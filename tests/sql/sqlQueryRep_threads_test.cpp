// cancel from another thread stops a statement that is fetching: the next
// fetch gives -421, and the following open runs again.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "stubPlan.h"
#include "testdb.h"

namespace {

TEST(StatementCancel, ACancelFromAnotherThreadStopsTheFetchLoop) {
    stubSteps steps;
    testDatabase db;
    sqlStatusArea area;
    sqlQueryRep* q = sqlQueryRep::create(&db, &area);
    stubConditionPlan.plan = {.rows = INT_MAX};
    const char text[] = "WHERE a = 1";
    ASSERT_EQ(q->prepareCondition("KOLM", "T", text, sizeof text - 1, 0), 0);
    ASSERT_EQ(q->open(fcDate(2025, 1, 1), fcTime(), 0, nullptr), 0);

    std::atomic<long> rows{0};
    std::thread canceller([&] {
        while (rows.load() < 1000) std::this_thread::yield();
        q->cancel();
    });
    while (q->fetch() == 0) rows.fetch_add(1);
    canceller.join();
    EXPECT_GE(rows.load(), 1000);
    EXPECT_EQ(area.code(), sqlCodeCancelled);

    ASSERT_EQ(q->open(fcDate(2025, 1, 1), fcTime(), 0, nullptr), 0);
    EXPECT_EQ(q->fetch(), 0);
    sqlQueryRep::destroy(q);
}

}  // namespace
