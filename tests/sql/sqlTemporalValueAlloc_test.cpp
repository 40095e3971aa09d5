// Once made, date, time, timestamp, interval and enumerated values work
// without allocating: the per-file age test (timestamp difference compared
// with an interval), parsing, formatting, conversions, arithmetic and
// member ordinals. Counted through the global operator new of this program.
#include <gtest/gtest.h>

#include <cstring>

#include "allocationCounter.h"
#include "foundation/fcOutStream.h"
#include "sql/sqlValue.h"
#include "testdb.h"
#include "valueOwner.h"

namespace {

class enumOwner : public valueOwner {
  public:
    explicit enumOwner(sqlDatabase* db) { database_ = db; }
};

int32_t len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

TEST(TemporalValueAllocation, OperationsAllocateNothingOnceValuesExist) {
    testDatabase db;
    db.addEnumType("COLOR", {"RED", "GREEN", "BLUE"});
    enumOwner owner(&db);
    owner.setNow(fcDate(2004, 1, 15), fcTime(12, 0, 0, 0));
    sqlValueBase* now = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    sqlValueBase* atime = sqlCreateValue(&owner, sqlTypeTimestamp, 0, 0);
    sqlValueBase* age = sqlCreateValue(&owner, sqlTypeIntervalDayToSecond, 9, 6);
    sqlValueBase* days30 = sqlCreateValue(&owner, sqlTypeIntervalDay, 9, 0);
    sqlValueBase* date = sqlCreateValue(&owner, sqlTypeDate, 0, 0);
    sqlValueBase* time = sqlCreateValue(&owner, sqlTypeTime, 0, 0);
    sqlValueBase* ym = sqlCreateValue(&owner, sqlTypeIntervalYearToMonth, 4, 0);
    sqlValueBase* secs = sqlCreateValue(&owner, sqlTypeIntervalSecond, 15, 6);
    sqlValueBase* hm = sqlCreateValue(&owner, sqlTypeIntervalHourToMinute, 15, 0);
    sqlValueBase* color = sqlCreateValue(&owner, sqlTypeEnumerated, -1, 0);
    sqlValueBase* integer = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* text = sqlCreateValue(&owner, sqlTypeVarchar, 40, 0);
    sqlValueBase* all[] = {now, atime, age, days30, date, time, ym, secs, hm, color, integer, text};
    // The longest member name first: later names fit its block.
    ASSERT_EQ(color->setFromText("GREEN", 5), 0);
    char buffer[512];

    tarqTest::resetAllocationCount();
    tarqTest::startAllocationCounting();
    int32_t older = 0;
    for (int round = 0; round < 3; ++round) {
        now->setFromText("2004-01-15 12:00:00", 19);
        atime->setFromText("2003-11-01-08.30.00.250000", 26);
        days30->setFromText("30", 2);
        // (CURRENT_TIMESTAMP - ACCESS_TIME) > INTERVAL '30' DAYS
        now->difference(*atime, *age);
        if (sqlValueBase::compareOp(*age, *days30, sqlCmpGreater) == sqlTruthTrue) ++older;
        atime->arithmetic(sqlOpAdd, *atime, *days30);
        atime->arithmetic(sqlOpSubtract, *atime, *age);

        date->setFromText("1/15/2004", 9);
        time->setFromText("1:30 PM", 7);
        ym->setFromText("-2-6", 4);
        secs->setFromText("12.3456789", 10);
        hm->setFromText("1:30", 4);
        date->arithmetic(sqlOpAdd, *date, *ym);
        time->arithmetic(sqlOpSubtract, *time, *secs);
        hm->arithmetic(sqlOpDivide, *hm, *integer);
        integer->setInteger(4);
        hm->arithmetic(sqlOpDivide, *hm, *integer);
        secs->arithmetic(sqlOpAdd, *secs, *hm);
        color->setFromText("BLUE", 4);
        color->setEnum(0);
        int64_t i64;
        double d;
        fcDecInt digits;
        secs->getInt64(i64);
        secs->getDouble(d);
        age->getDecimal(digits, 6);
        age->extractField(sqlFieldHour);
        ym->intervalValue(sqlTypeIntervalMonth - sqlTypeIntervalYear, 0);

        for (sqlValueBase* v : all) {
            fcBufOutStream os(buffer, sizeof buffer);
            v->appendText(os);
            v->appendHex(os);
            v->appendTypeName(os);
            for (int32_t style = 0; style < 5; ++style) v->appendStyled(os, style);
            for (sqlValueBase* o : all) {
                sqlValueBase::compareOp(*v, *o, sqlCmpLess);
                if (v->isAssignableFrom(*o)) v->assignFrom(*o);
            }
        }
        text->setFromText("2004-01-15", len("2004-01-15"));
        date->assignFrom(*text);
        for (sqlValueBase* v : all) v->negate();
        for (sqlValueBase* v : all) v->setNull();
    }
    tarqTest::stopAllocationCounting();
    EXPECT_EQ(tarqTest::allocationCount(), 0);
    EXPECT_EQ(older, 3);

    // Cloning and combining happen when a statement is prepared and do
    // allocate, which shows the counting works.
    tarqTest::startAllocationCounting();
    sqlValueBase* c = age->combineType(*hm);
    sqlValueBase* k = color->clone();
    tarqTest::stopAllocationCounting();
    EXPECT_GE(tarqTest::allocationCount(), 2);
    EXPECT_NE(c, nullptr);
    EXPECT_NE(k, nullptr);
}

}  // namespace
