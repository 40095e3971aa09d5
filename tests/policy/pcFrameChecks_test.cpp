// Evaluation frames refuse to be misused: a statement run in a frame that
// another layout made, a laid-out statement reset or prepared again, and
// (in the sanitizer builds) a write to a laid-out statement's own value
// while a frame is active each stop the process through its assertion,
// before anything reads or writes the wrong value. A counter's state is
// the frame's and restarts with every run, as in plan mode.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcTime.h"
#include "policy/pcFileAttr.h"
#include "policy/pcSQLDatabase.h"
#include "policy/pcSQLTableFactory.h"
#include "policy/pcTableDesc.h"
#include "sql/sqlEvalFrame.h"
#include "sql/sqlIterator.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlValue.h"

namespace {

const char kStopped[] = "Assertion failed in file .*sqlQueryRep";

class FrameChecks : public ::testing::Test {
  protected:
    FrameChecks() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~FrameChecks() override {
        // The layouts go before their statements.
        layouts.clear();
        for (sqlQueryRep* q : statements) sqlQueryRep::destroy(q);
    }

    // "SELECT expression FROM FILE_ALL", prepared.
    sqlQueryRep* select(const char* expression) {
        sqlQueryRep* q = sqlQueryRep::create(&db, &area);
        statements.push_back(q);
        const std::string text = std::string("SELECT ") + expression + " FROM FILE_ALL";
        EXPECT_EQ(q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 1), 0)
            << expression << ": " << area.code();
        return q;
    }
    // A layout of the statements.
    sqlFrameLayout& layOut(std::initializer_list<sqlQueryRep*> qs) {
        layouts.push_back(std::make_unique<sqlFrameLayout>());
        for (sqlQueryRep* q : qs) EXPECT_TRUE(layouts.back()->add(q));
        return *layouts.back();
    }
    void setFile(pcFileAttr& r, const char* name, int64_t size) {
        r.set(name, 7, 3, "/fs/d", 1700000000, 1700000000, 1700000000, size, "system", "root", 4);
    }
    // The statement's first column after one run, as text; "failed" when
    // the run gives no row.
    static std::string run(sqlQueryRep* q) {
        if (q->openFetch(fcDate(2026, 1, 1), fcTime(10, 0, 0, 0), 0, "") != 0) return "failed";
        sqlValue* v = q->columnValue(0);
        int64_t n = 0;
        if (v->getInt64(n) != 0) return "not a number";
        return std::to_string(n);
    }

    pcFileAttr record;
    pcSQLFileTableFactory placement{&record, pcFilePlacementDesc};
    pcSQLFileTableFactory all{&record, pcFileAllDesc};
    pcSQLDatabase db{&placement, &all};
    sqlStatusArea area;
    std::vector<sqlQueryRep*> statements;
    std::vector<std::unique_ptr<sqlFrameLayout>> layouts;
};

// A statement's slots index the frames of its own layout: in another
// layout's frame, one with fewer slots read the wrong values and one with
// more ran off the frame's end.
TEST_F(FrameChecks, AStatementRunInAnotherLayoutsFrameStops) {
    sqlQueryRep* few = select("USER_ID * 2");
    sqlQueryRep* many =
        select("(FILE_SIZE * 2 + USER_ID * 3) * (GROUP_ID + 4) - LENGTH(NAME || PATH_NAME)");
    sqlFrameLayout& first = layOut({few});
    sqlFrameLayout& second = layOut({many});
    pcFileAttr mine;
    setFile(mine, "f", 10);
    sqlStatusArea myArea;
    struct Case {
        sqlFrameLayout* maker;
        sqlQueryRep* statement;
        const char* own;  // what it gives in a frame of its own layout
    } cases[] = {{&first, many, "281"}, {&second, few, "14"}};
    for (const Case& c : cases) {
        sqlFrameLayout& own = c.maker == &first ? second : first;
        std::unique_ptr<sqlEvalFrame> right = own.makeFrame(&myArea, &mine);
        {
            const sqlFrameScope scope(right.get());
            EXPECT_EQ(run(c.statement), c.own);
        }
        std::unique_ptr<sqlEvalFrame> wrong = c.maker->makeFrame(&myArea, &mine);
        const sqlFrameScope scope(wrong.get());
        EXPECT_DEATH(run(c.statement), kStopped);
    }
}

// A laid-out statement reset or prepared again would leave its layout's
// frames copying values it deleted, and run its new plan against the
// layout's slots.
TEST_F(FrameChecks, ResettingOrPreparingALaidOutStatementStops) {
    const char again[] = "SELECT FILE_SIZE + 1 FROM FILE_ALL";
    const char condition[] = "WHERE FILE_SIZE > 5";
    struct Case {
        const char* what;
        void (*change)(sqlQueryRep*, const char*, const char*);
    } cases[] = {
        {"reset", [](sqlQueryRep* q, const char*, const char*) { q->reset(); }},
        {"prepare",
         [](sqlQueryRep* q, const char* text, const char*) {
             q->prepare("KOLM", text, static_cast<int32_t>(strlen(text)), 1);
         }},
        {"prepareCondition",
         [](sqlQueryRep* q, const char*, const char* text) {
             q->prepareCondition("KOLM", "FILE_ALL", text, static_cast<int32_t>(strlen(text)), 1);
         }},
    };
    setFile(record, "g", 20);
    for (const Case& c : cases) {
        sqlQueryRep* q = select("FILE_SIZE * 3 + USER_ID");
        sqlFrameLayout& layout = layOut({q});
        EXPECT_EQ(run(q), "67") << c.what;
        // The change, then a frame made afterwards and a run in it.
        EXPECT_DEATH(
            {
                c.change(q, again, condition);
                std::unique_ptr<sqlEvalFrame> frame = layout.makeFrame(&area, &record);
                const sqlFrameScope scope(frame.get());
                run(q);
            },
            kStopped)
            << c.what;
        // The statement stays as it was laid out.
        std::unique_ptr<sqlEvalFrame> frame = layout.makeFrame(&area, &record);
        const sqlFrameScope scope(frame.get());
        EXPECT_EQ(run(q), "67") << c.what;
    }
}

// The sanitizer builds stop a thread that writes a laid-out statement's own
// value while a frame is active: through the setters (markNull and
// clearNull) and through negate, which passes through neither. The
// frame's copy and the value outside a frame take the writes.
TEST_F(FrameChecks, AWriteToALaidOutValueInAFrameStopsInSanitizerBuilds) {
    if (!SQL_CHECK_FRAME_WRITES) GTEST_SKIP() << "checked in the sanitizer builds only";
    sqlQueryRep* q = select("LENGTH(NAME) + 1");
    sqlFrameLayout& layout = layOut({q});
    auto* plan = dynamic_cast<sqlValueBase*>(q->rootIterator()->columnValue(0));
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(plan->frameSlot(), sqlValueBase::kNoFrameSlot);
    EXPECT_EQ(plan->setInteger(5), 0);
    EXPECT_EQ(plan->negate(), 0);
    std::unique_ptr<sqlEvalFrame> frame = layout.makeFrame(&area, &record);
    const sqlFrameScope scope(frame.get());
    sqlValueBase* copy = sqlFrameValue(plan);
    ASSERT_NE(copy, plan);
    EXPECT_EQ(copy->setInteger(5), 0);
    EXPECT_EQ(copy->negate(), 0);
    EXPECT_DEATH(plan->setInteger(6), "Assertion failed in file .*sqlValue");
    EXPECT_DEATH(plan->setNull(), "Assertion failed in file .*sqlValue");
    EXPECT_DEATH(plan->negate(), "Assertion failed in file .*sqlValue");
}

// COUNTER numbers the evaluations of its node in one run of its statement
// and starts again with the next run; in frames each frame counts for
// itself.
TEST_F(FrameChecks, ACounterRestartsWithEveryRunInFrames) {
    const char* const expressions[] = {
        "COUNTER * 1000 + 1",
        "COUNTER(10 DESC) * 100 + COUNTER(5) + COUNTER",
        "CASE WHEN COUNTER(7) = 7 THEN USER_ID ELSE -1 END",
    };
    std::vector<sqlQueryRep*> qs;
    std::vector<std::string> plan;
    setFile(record, "h", 30);
    for (const char* e : expressions) {
        qs.push_back(select(e));
        plan.push_back(run(qs.back()));
        EXPECT_EQ(run(qs.back()), plan.back()) << e;
    }
    EXPECT_EQ(plan, (std::vector<std::string>{"1", "1005", "7"}));
    layouts.push_back(std::make_unique<sqlFrameLayout>());
    for (sqlQueryRep* q : qs) EXPECT_TRUE(layouts.back()->add(q));
    sqlStatusArea areas[2];
    pcFileAttr records[2];
    std::unique_ptr<sqlEvalFrame> frames[2];
    for (int f = 0; f < 2; f++) {
        setFile(records[f], "h", 30);
        frames[f] = layouts.back()->makeFrame(&areas[f], &records[f]);
    }
    for (int round = 0; round < 3; round++) {
        for (auto& frame : frames) {
            const sqlFrameScope scope(frame.get());
            for (size_t i = 0; i < qs.size(); i++)
                EXPECT_EQ(run(qs[i]), plan[i]) << expressions[i] << ", round " << round;
        }
        // Plan mode between the frames' runs.
        for (size_t i = 0; i < qs.size(); i++) EXPECT_EQ(run(qs[i]), plan[i]) << expressions[i];
    }
}

}  // namespace
