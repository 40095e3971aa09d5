// Once made, values work without allocating: setters, readers, comparison,
// arithmetic, assignment, text and hexadecimal output and the decimal text
// detours reuse what the values hold. Counted through the global operator
// new of this program.
#include <gtest/gtest.h>

#include "allocationCounter.h"
#include "foundation/fcOutStream.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

namespace {

TEST(ValueAllocation, OperationsAllocateNothingOnceValuesExist) {
    valueOwner owner;
    sqlValueBase* b = sqlCreateValue(&owner, sqlTypeBoolean, 0, 0);
    sqlValueBase* s = sqlCreateValue(&owner, sqlTypeSmallInt, 0, 0);
    sqlValueBase* i = sqlCreateValue(&owner, sqlTypeInteger, 0, 0);
    sqlValueBase* l = sqlCreateValue(&owner, sqlTypeLargeInt, 0, 0);
    sqlValueBase* d = sqlCreateValue(&owner, sqlTypeDecimal, 31, 10);
    sqlValueBase* n = sqlCreateValue(&owner, sqlTypeNumeric, 20, 4);
    sqlValueBase* f = sqlCreateValue(&owner, sqlTypeDouble, 0, 0);
    sqlValueBase* shortChar = sqlCreateValue(&owner, sqlTypeChar, 20, 0);
    sqlValueBase* longChar = sqlCreateValue(&owner, sqlTypeChar, 200, 0);
    sqlValueBase* longVarchar = sqlCreateValue(&owner, sqlTypeVarchar, 300, 0);
    sqlValueBase* all[] = {b, s, i, l, d, n, f, shortChar, longChar, longVarchar};
    char buffer[1024];

    tarqTest::resetAllocationCount();
    tarqTest::startAllocationCounting();
    for (int round = 0; round < 3; ++round) {
        b->setFromText(" true ", 6);
        s->setFromText("-123", 4);
        i->setFromText("1e6", 3);
        l->setLargeInt(9000000000LL);
        d->setFromText("12345.678901234", 15);
        n->setFromText("-0.5", 4);
        f->setFromText("1024.5", 6);
        shortChar->setFromText("short", 5);
        longChar->setFromText("a longer text that needs more than thirty-two bytes", 51);
        longVarchar->concatenate(longChar->charData(), longChar->charLength(), "tail", 4);

        // The weight path: a long division and a double reading.
        n->arithmetic(sqlOpDivide, *l, *f);
        d->arithmetic(sqlOpDivide, *i, *f);
        d->arithmetic(sqlOpMultiply, *d, *n);
        d->arithmetic(sqlOpAdd, *d, *s);
        f->arithmetic(sqlOpDivide, *l, *d);
        i->arithmetic(sqlOpRemainder, *i, *s);
        double x;
        d->getDouble(x);
        f->getDouble(x);
        fcDecInt digits;
        f->getDecimal(digits, 6);
        l->getDecimal(digits, 4);
        int64_t w;
        d->getInt64(w);

        for (sqlValueBase* v : all) {
            fcBufOutStream os(buffer, sizeof buffer);
            v->appendText(os);
            v->appendHex(os);
            v->appendTypeName(os);
            for (sqlValueBase* o : all) {
                sqlValueBase::compareOp(*v, *o, sqlCmpLess);
                if (v->isAssignableFrom(*o)) v->assignFrom(*o);
            }
        }
        longVarchar->foldCase(longChar->charData(), longChar->charLength(), 1);
        longVarchar->setFromHex("414243", 6);
        i->negate();
        d->negate();
        f->negate();
        for (sqlValueBase* v : all) v->setNull();
    }
    tarqTest::stopAllocationCounting();
    EXPECT_EQ(tarqTest::allocationCount(), 0);

    // Types are combined and cloned when a statement is prepared: those do
    // allocate, which shows the counting works.
    tarqTest::startAllocationCounting();
    sqlValueBase* c = d->combineType(*i);
    sqlValueBase* k = longChar->clone();
    tarqTest::stopAllocationCounting();
    EXPECT_GE(tarqTest::allocationCount(), 3);
    EXPECT_NE(c, nullptr);
    EXPECT_NE(k, nullptr);
}

}  // namespace
