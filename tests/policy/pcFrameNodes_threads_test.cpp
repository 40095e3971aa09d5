// Evaluation frames over the node kinds that only SQL, not the policy
// language, writes: statements "SELECT <expression> FROM FILE_ALL" laid out
// in one frame layout and run by several threads at once, each in a frame
// of its own, give for every file what each statement gives alone in plan
// mode (the value's text, or the failure's message).
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcString.h"
#include "foundation/fcTime.h"
#include "policy/pcFileAttr.h"
#include "policy/pcSQLDatabase.h"
#include "policy/pcSQLError.h"
#include "policy/pcSQLTableFactory.h"
#include "policy/pcTableDesc.h"
#include "sql/sqlEvalFrame.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlValue.h"

namespace {

const char* const kExpressions[] = {
    "ABS(USER_ID - 4) + ABSVAL(GROUP_ID - 9)",
    "SIGN(GROUP_ID - 3) * 10 + SIGN(FILE_SIZE - 2500000.5)",
    "COALESCE(FILESET_NAME, POOL_NAME, 'none')",
    "NULLIF(USER_ID, 3)",
    "NULLIF(POOL_NAME, 'data') || '!'",
    "CAST(FILE_SIZE AS DECIMAL(15, 2)) / 7",
    "DECIMAL(FILE_SIZE, 12, 1) * 1.5",
    "NUMERIC(USER_ID * 1.25, 5, 2)",
    "DEC(NAME, 10, 2)",
    "FLOAT(FILE_SIZE) / 3",
    "REAL(USER_ID) + DOUBLE(GROUP_ID)",
    "SQRT(FILE_SIZE) + EXP(USER_ID) + LOG10(FILE_SIZE + 1)",
    "LOG(FILE_SIZE)",
    "POWER(USER_ID, 3) + USER_ID ** 2",
    "-FILE_SIZE + -(USER_ID)",
    "SMALLINT(USER_ID * 5000)",
    "CAST(NAME AS INTEGER)",
    "CAST(NAME AS VARCHAR(4)) || VARCHAR(PATH_NAME, 6)",
    "CAST(NULL AS INTEGER)",
    "CAST(ACCESS_TIME AS DATE)",
    "CAST(ACCESS_TIME AS TIME)",
    "CAST(FILE_SIZE AS CHAR(12))",
    "CHAR(FILE_SIZE * 0.5)",
    "DAYNAME(ACCESS_TIME) || MONTHNAME(MODIFICATION_TIME)",
    "TIMESTAMP(DATE(ACCESS_TIME), TIME(MODIFICATION_TIME))",
    "TIMESTAMP(NAME)",
    "ACCESS_TIME + 30 DAYS - 2 HOURS",
    "CURRENT_TIMESTAMP - ACCESS_TIME",
    "(CURRENT_TIMESTAMP - ACCESS_TIME) DAY",
    "CURRENT_DATE - DATE(ACCESS_TIME)",
    "DAYS(CURRENT_DATE) - DAYS(ACCESS_TIME) + DAYOFWEEK(CURRENT_DATE)",
    "EXTRACT(SECOND FROM CURRENT_TIME) + HOUR(CURRENT_TIMESTAMP)",
    "CURRENT_USER || USER || NAME",
    "BIT_LENGTH(NAME) + CHARACTER_LENGTH(PATH_NAME)",
    "HEX(FILE_SIZE) || HEX(NAME)",
    "FILE_SIZE % 7 + MOD(USER_ID, 4)",
    "1000 / (USER_ID - 3)",
    "FILE_SIZE * FILE_SIZE * FILE_SIZE",
    "CASE WHEN USER_ID IN (1, 2) THEN 'low' WHEN FILESET_NAME IS NULL THEN NULL"
    " ELSE UPPER(POOL_NAME) END",
    "CASE GROUP_ID WHEN 1 THEN FILE_SIZE WHEN 2 THEN 2.5 ELSE NULL END",
    "CASE WHEN NAME LIKE '%a%' || LEFT(POOL_NAME, 1) || '_%' THEN 1 ELSE 0 END",
    "CASE WHEN NAME NOT BETWEEN 'b' AND 'm' THEN 'out' ELSE 'in' END",
    "LEFT(NAME, USER_ID) || RIGHT(PATH_NAME, GROUP_ID, '*')",
    "SUBSTR(PATH_NAME, GROUP_ID + 1, USER_ID)",
    "TRIM(BOTH 'x' FROM NAME) || LTRIM(NAME) || RTRIM(NAME)",
    "POSSTR(PATH_NAME, NAME) + POSITION('a' IN NAME)",
    "QUARTER(ACCESS_TIME) + WEEK(CREATION_TIME) + DAYSINMONTH(ACCESS_TIME)",
    "TIMESTAMP(CURRENT_TIME)",
    "CASE WHEN NAME LIKE '%' || SUBSTR(POOL_NAME, 2, 1) || '_%' ESCAPE LEFT(POOL_NAME, GROUP_ID)"
    " THEN 1 ELSE 0 END",
    "CASE WHEN PATH_NAME LIKE '%/%' || LEFT(NAME, 1) || '%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%'"
    " THEN 'many' ELSE 'not' END",
    "CAST(TIME(ACCESS_TIME) AS TIMESTAMP)",
    "FORMATDATETIME(ACCESS_TIME, 'USA') || FORMATDATETIME(DATE(ACCESS_TIME),"
    " CASE WHEN USER_ID < 3 THEN 'EUR' WHEN USER_ID < 6 THEN 'JIS' ELSE POOL_NAME END)",
    "CASE WHEN USER_ID IN (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27) THEN 1 ELSE 0 END",
    "CASE WHEN NAME IN ('abc', 'x', '42', 'mmmm', 'abc4', 'x5', 'x8', '4213', '4216', 'mmmm7',"
    " 'abc1', 'abc2') THEN 'in' ELSE 'out' END",
    "CASE WHEN FILE_SIZE NOT IN (0, 104729, 1.5, 2, 314187) THEN 1 ELSE 0 END",
    "CAST(NAME AS CHAR(10)) || 'z'",
    "CASE WHEN ACCESS_TIME > '2025-06-01-00.00.00' THEN 1 ELSE 0 END",
    "ACCESS_TIME - MODIFICATION_TIME",
    "DATE(ACCESS_TIME) + 1 MONTH - 3 DAYS",
    "ACCESS_TIME + (INTERVAL '1-2' YEAR TO MONTH + INTERVAL '3' MONTH)",
    "(ACCESS_TIME - CREATION_TIME) HOUR",
    "CASE WHEN (USER_ID > 3) = (GROUP_ID > 2) THEN TRUE ELSE FALSE END",
    "CASE WHEN NOT (USER_ID > 3 OR GROUP_ID IS NULL) THEN 'no' END",
    "CAST(FILE_SIZE AS DOUBLE) * 1.5E-3",
    "UCASE(NAME) || LCASE(PATH_NAME)",
    "DAY(ACCESS_TIME) + MONTH(ACCESS_TIME) + YEAR(ACCESS_TIME) + MINUTE(ACCESS_TIME)",
};

struct Result {
    std::string text;  // the value's, or the failure's message
    bool operator==(const Result&) const = default;
};

class FrameNodes : public ::testing::Test {
  protected:
    FrameNodes() {
        for (const char* e : kExpressions) {
            sqlQueryRep* q = sqlQueryRep::create(&db, &area);
            const std::string text = std::string("SELECT ") + e + " FROM FILE_ALL";
            EXPECT_EQ(q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 0), 0)
                << e << ": " << area.code() << " " << area.token1();
            statements.push_back(q);
        }
    }
    ~FrameNodes() override {
        for (sqlQueryRep* q : statements) sqlQueryRep::destroy(q);
    }

    // The record keeps pointers: the texts of every file live in the fixture.
    void setFile(pcFileAttr& r, int i) const {
        const std::string& name = names[static_cast<size_t>(i)];
        const std::string& path = paths[static_cast<size_t>(i)];
        const std::time_t access = 1767225600 - static_cast<std::time_t>((i * 7919L) % 60000000L);
        r.set(name.c_str(), static_cast<uint32_t>(i % 7), static_cast<uint32_t>(i % 5),
              path.c_str(), access - 86400 * (i % 400), access - 3600 * (i % 30), access,
              i % 11 == 0 ? 0 : (i * 104729L) % 5000000, i % 3 == 0 ? "data" : "system",
              i % 4 == 0 ? nullptr : "set", (i * 104729L) % 5000000 / 1024);
    }
    void makeFiles(int count) {
        static const char* const kinds[] = {
            "abc", "42", "x", "Zeta_file.txt", "1.5e3", "  pad  ", "2025-06-15-10.20.30", "mmmm"};
        for (int i = 0; i < count; i++) {
            names.push_back(std::string(kinds[i % 8]) + (i % 3 == 0 ? "" : std::to_string(i)));
            paths.push_back("/fs/" + std::to_string(i % 5) + "/" + names.back());
        }
    }

    static Result run(sqlQueryRep* q, sqlStatusArea& status) {
        Result r;
        if (q->openFetch(fcDate(2026, 1, 1), fcTime(13, 14, 15, 0), 60, "them") != 0) {
            fcString message;
            formatSQLError(&status, &message);
            r.text = std::string("failed: ") + message.text();
            return r;
        }
        const sqlValue* v = q->columnValue(0);
        const auto* base = dynamic_cast<const sqlValueBase*>(v);
        if (base != nullptr && base->isNull()) {
            r.text = "NULL";
            return r;
        }
        char buffer[512];
        fcBufOutStream os(buffer, sizeof buffer);
        v->appendText(os);
        r.text.assign(buffer, static_cast<size_t>(os.position()));
        return r;
    }

    pcFileAttr record;
    pcSQLFileTableFactory placement{&record, pcFilePlacementDesc};
    pcSQLFileTableFactory all{&record, pcFileAllDesc};
    pcSQLDatabase db{&placement, &all};
    sqlStatusArea area;
    std::vector<sqlQueryRep*> statements;
    std::vector<std::string> names;
    std::vector<std::string> paths;
};

TEST_F(FrameNodes, ThreadsInFramesGetWhatPlanModeGets) {
    constexpr int kFiles = 400;
    constexpr int kThreads = 6;
    const size_t count = statements.size();
    makeFiles(kFiles);
    // Plan mode, one thread.
    std::vector<Result> expected;
    int failures = 0;
    for (int i = 0; i < kFiles; i++) {
        setFile(record, i);
        for (sqlQueryRep* q : statements) {
            expected.push_back(run(q, area));
            failures += expected.back().text.rfind("failed", 0) == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(failures, 0);

    sqlFrameLayout layout;
    for (size_t s = 0; s < count; s++) EXPECT_TRUE(layout.add(statements[s])) << kExpressions[s];
    std::vector<pcFileAttr> records(kThreads);
    std::vector<sqlStatusArea> areas(kThreads);
    std::vector<std::vector<Result>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            // Each thread makes its frame, all at once.
            std::unique_ptr<sqlEvalFrame> frame =
                layout.makeFrame(&areas[static_cast<size_t>(t)], &records[static_cast<size_t>(t)]);
            const sqlFrameScope scope(frame.get());
            std::vector<Result>& mine = got[static_cast<size_t>(t)];
            mine.resize(expected.size());
            for (int round = 0; round < 2; round++) {
                for (int k = 0; k < kFiles; k++) {
                    const int i = (k + t * kFiles / kThreads) % kFiles;
                    setFile(records[static_cast<size_t>(t)], i);
                    for (size_t s = 0; s < count; s++)
                        mine[static_cast<size_t>(i) * count + s] =
                            run(statements[s], areas[static_cast<size_t>(t)]);
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    int mismatches = 0;
    for (int t = 0; t < kThreads && mismatches < 20; t++) {
        for (size_t k = 0; k < expected.size() && mismatches < 20; k++) {
            if (got[static_cast<size_t>(t)][k] == expected[k]) continue;
            mismatches++;
            ADD_FAILURE() << "thread " << t << ", file " << k / count << ", "
                          << kExpressions[k % count] << ": " << got[static_cast<size_t>(t)][k].text
                          << " (plan mode: " << expected[k].text << ")";
        }
    }
}

// A frame holds as many slots as a slot number can name, 65,535: a
// statement that needs them all is laid out, one that needs one more is
// refused. Refused, it leaves nothing in the layout: a statement laid out
// afterwards has slots made from its own values, so frames are made from
// them after the refused one is gone.
TEST_F(FrameNodes, AStatementPastTheSlotLimitIsRefusedAndLeavesNothingBehind) {
    // A CASE over a chain of ORs: a slot for each comparison, and a few.
    auto chain = [this](int terms) {
        std::string text = "SELECT CASE WHEN NAME = 'n0'";
        for (int i = 1; i < terms; i++) text += " OR NAME = 'n" + std::to_string(i) + "'";
        text += " THEN CHAR(NAME, 7) END FROM FILE_ALL";
        sqlQueryRep* q = sqlQueryRep::create(&db, &area);
        EXPECT_EQ(q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 0), 0);
        return q;
    };
    size_t fewSlots = 0;
    {
        sqlQueryRep* few = chain(10);
        sqlFrameLayout alone;
        EXPECT_TRUE(alone.add(few));
        fewSlots = alone.slotCount();
        sqlQueryRep::destroy(few);
    }
    const int fullTerms = static_cast<int>(sqlFrameLayout::kSlotLimit - fewSlots) + 10;
    {
        sqlQueryRep* full = chain(fullTerms);
        sqlFrameLayout layout;
        EXPECT_TRUE(layout.add(full));
        EXPECT_EQ(layout.slotCount(), sqlFrameLayout::kSlotLimit);
        EXPECT_EQ(layout.refusedAtLimit(), 0);
        sqlQueryRep::destroy(full);
    }
    sqlQueryRep* refused = chain(fullTerms + 1);
    const std::string small = "SELECT CHAR(NAME, 7) FROM FILE_ALL";
    sqlQueryRep* taken = sqlQueryRep::create(&db, &area);
    ASSERT_EQ(taken->prepare("KOLM", small.data(), static_cast<int32_t>(small.size()), 0), 0);
    sqlFrameLayout layout;
    EXPECT_FALSE(layout.add(refused));
    EXPECT_EQ(layout.refusedAtLimit(), 1);
    EXPECT_EQ(layout.slotCount(), 0U);
    EXPECT_TRUE(layout.add(taken));
    sqlQueryRep::destroy(refused);
    makeFiles(3);
    setFile(record, 1);
    const Result expected = run(taken, area);
    pcFileAttr row;
    sqlStatusArea status;
    std::unique_ptr<sqlEvalFrame> frame = layout.makeFrame(&status, &row);
    const sqlFrameScope scope(frame.get());
    setFile(row, 1);
    EXPECT_EQ(run(taken, status), expected);
    sqlQueryRep::destroy(taken);
}

}  // namespace
