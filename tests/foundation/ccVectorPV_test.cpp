#include "foundation/ccVectorPV.h"
#include "foundation/ccListVectPV.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/fcAlloc.h"

namespace {

int objs[16];
void* P(int i) { return &objs[i]; }

TEST(ccVectorPV, GrowthFollowsGrowByAndExtra) {
    struct Case {
        int capacity, growBy, extra, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 2}, {3, 0, 0, 6}, {3, 5, 0, 8},  {3, 0, 10, 13}, {3, 5, 10, 13},
        {1, 0, 0, 2}, {0, 4, 0, 4}, {3, 0, -7, 6}, {4, -3, 0, 8},  // a negative growBy is clamped
                                                                   // to 0 (doubling)
    };
    for (const Case& c : cases) {
        ccVectorPV v(c.capacity, c.growBy);
        EXPECT_GE(v.growBy(), 0);
        v.grow(c.extra);
        EXPECT_EQ(v.capacity(), c.expected)
            << "capacity " << c.capacity << " growBy " << c.growBy << " extra " << c.extra;
        for (int i = 0; i < v.capacity(); ++i) EXPECT_EQ(v[i], nullptr);
    }
}

TEST(ccVectorPV, ResizeKeepsSharedSlotsAndNullsNewOnes) {
    ccVectorPV v(3, 0);
    v[0] = P(0);
    v[2] = P(2);
    v.resize(5);
    EXPECT_EQ(v.capacity(), 5);
    EXPECT_EQ(v[0], P(0));
    EXPECT_EQ(v[1], nullptr);
    EXPECT_EQ(v[2], P(2));
    EXPECT_EQ(v[3], nullptr);
    EXPECT_EQ(v[4], nullptr);
    v.resize(1);
    EXPECT_EQ(v.capacity(), 1);
    EXPECT_EQ(v[0], P(0));
    v.resize(-1);
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.slots(), nullptr);
}

TEST(ccVectorPV, PutInFreeSlotSearchesFromHintAndWraps) {
    ccVectorPV v(4, 0);
    v[1] = P(1);
    v[3] = P(3);
    EXPECT_EQ(v.putInFreeSlot(P(5), 2), 2);  // first free from the hint
    EXPECT_EQ(v.putInFreeSlot(P(6), 3), 0);  // wraps to the start
    v[0] = nullptr;
    EXPECT_EQ(v.putInFreeSlot(P(7), 99), 0);  // hint past the end: from 0
    EXPECT_EQ(v.putInFreeSlot(P(8), -1), 4);  // full: grows, old capacity
    EXPECT_EQ(v.capacity(), 8);
    EXPECT_EQ(v[4], P(8));
    EXPECT_EQ(v.countNonNull(), 5);

    ccVectorPV empty;
    EXPECT_EQ(empty.putInFreeSlot(P(1), 0), 0);
    EXPECT_EQ(empty.capacity(), 2);
}

TEST(ccVectorPV, ClearRemoveValueAndTakeOver) {
    ccVectorPV v(4, 3);
    v[0] = P(1);
    v[1] = P(2);
    v[2] = P(1);
    v.removeValue(P(1));
    EXPECT_EQ(v[0], nullptr);
    EXPECT_EQ(v[1], P(2));
    EXPECT_EQ(v[2], nullptr);
    EXPECT_EQ(v.countNonNull(), 1);

    ccVectorPV w(2, 0);
    w.takeOver(v);
    EXPECT_EQ(w.capacity(), 4);
    EXPECT_EQ(w.growBy(), 3);
    EXPECT_EQ(w[1], P(2));
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.growBy(), 0);
    EXPECT_EQ(v.slots(), nullptr);
    w.takeOver(w);
    EXPECT_EQ(w.capacity(), 4);
    EXPECT_EQ(w[1], P(2));

    w.clear();
    EXPECT_EQ(w.capacity(), 4);
    EXPECT_EQ(w.countNonNull(), 0);
}

TEST(ccVectorPV, ManyAppendsThroughFreeSlots) {
    ccVectorPV v;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(v.putInFreeSlot(P(i % 16), i), i);
    EXPECT_EQ(v.capacity(), 1024);
    EXPECT_EQ(v.countNonNull(), 1000);
}

// The list against a std::vector model.
void expectList(const ccListVectPV& l, const std::vector<void*>& model) {
    ASSERT_EQ(l.count(), static_cast<int>(model.size()));
    for (int i = 0; i < l.count(); ++i)
        EXPECT_EQ(l[i], model[static_cast<size_t>(i)]) << "slot " << i;
    for (int i = l.count(); i < l.capacity(); ++i)
        EXPECT_EQ(l[i], nullptr) << "slot " << i << " past the count";
}

TEST(ccListVectPV, InsertPastTheEndLeavesNullGap) {
    ccListVectPV l(2, 0);
    l.insertAt(5, P(5));
    EXPECT_EQ(l.count(), 6);
    EXPECT_EQ(l.capacity(), 6);
    expectList(l, {nullptr, nullptr, nullptr, nullptr, nullptr, P(5)});

    l.insertAt(-1, P(1));  // ignored
    EXPECT_EQ(l.count(), 6);

    ccListVectPV g(4, 0);
    g.insertAt(1, P(1));  // inside the capacity: no growth
    EXPECT_EQ(g.capacity(), 4);
    expectList(g, {nullptr, P(1)});
}

// A slot past what an int can count is refused like any growth past it,
// with the exhaustion message and the size the list would need; nothing is
// written outside the array. Every request of a gigabyte or more is
// refused here, so no case takes the memory it asks for.
TEST(ccListVectPV, InsertNearIntMaxIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int capacity;
        int index;
        const char* bytes;  // the size in the exhaustion message
    } cases[] = {
        {0, INT_MAX, "17179869184"},
        {4, INT_MAX, "17179869184"},
        {0, INT_MAX - 1, "17179869176"},  // representable, but more than the heap gives
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                fcAllocSetFailHook([](size_t size) { return size >= (size_t{1} << 30); });
                ccListVectPV l(c.capacity, 0);
                l.insertAt(c.index, P(1));
            },
            std::string("^Available memory exceeded on request to allocate ") + c.bytes +
                " bytes\\. Trace point pc/fc/ccvectorpv-[0-9]+\\.\n")
            << "capacity " << c.capacity << " index " << c.index;
    }
}

TEST(ccListVectPV, InsertAndRemoveKeepOrder) {
    ccListVectPV l(2, 0);
    std::vector<void*> model;
    l.append(P(0));
    model.push_back(P(0));
    l.append(P(1));
    model.push_back(P(1));
    l.insertAt(0, P(2));  // full list: grows
    model.insert(model.begin(), P(2));
    EXPECT_EQ(l.capacity(), 4);
    l.insertAt(2, P(3));
    model.insert(model.begin() + 2, P(3));
    l.insertAt(4, P(4));  // at the count: append
    model.push_back(P(4));
    expectList(l, model);

    EXPECT_EQ(l.removeAt(l.count()), nullptr);
    EXPECT_EQ(l.removeAt(-1), nullptr);
    expectList(l, model);
    EXPECT_EQ(l.removeAt(2), P(3));
    model.erase(model.begin() + 2);
    expectList(l, model);
    EXPECT_EQ(l.removeAt(l.count() - 1), P(4));
    model.pop_back();
    expectList(l, model);
}

TEST(ccListVectPV, RemoveFirstOfThree) {
    ccListVectPV l(3, 0);
    l.append(P(0));
    l.append(P(1));
    l.append(P(2));
    EXPECT_EQ(l.removeAt(0), P(0));
    expectList(l, {P(1), P(2)});
    EXPECT_EQ(l[2], nullptr);
}

TEST(ccListVectPV, SetCapacityCutsCountClearAndTakeOver) {
    ccListVectPV l(0, 0);
    l.append(P(0));
    l.append(P(1));
    l.append(P(2));
    EXPECT_EQ(l.setCapacity(1), 1);
    expectList(l, {P(0)});
    EXPECT_EQ(l.setCapacity(8), 1);
    expectList(l, {P(0)});
    EXPECT_EQ(l.setCapacity(-2), 0);
    EXPECT_EQ(l.capacity(), 0);

    l.append(P(3));
    l.append(P(4));
    ccListVectPV m(1, 7);
    m.append(P(9));
    m.takeOver(l);
    expectList(m, {P(3), P(4)});
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.capacity(), 0);
    m.takeOver(m);
    expectList(m, {P(3), P(4)});

    m.clear();
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.countNonNull(), 0);
    EXPECT_GT(m.capacity(), 0);
}

TEST(ccListVectPV, FreeSlotPastCountExtendsList) {
    ccListVectPV l(4, 0);
    l.append(P(0));
    l.append(P(1));
    l.removeValue(P(0));  // a hole inside the list
    EXPECT_EQ(l.putInFreeSlot(P(2), 0), 0);
    EXPECT_EQ(l.count(), 2);
    EXPECT_EQ(l.putInFreeSlot(P(3), 0), 2);
    expectList(l, {P(2), P(1), P(3)});
}

}  // namespace
