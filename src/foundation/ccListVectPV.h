// Ordered list of untyped pointers on top of ccVectorPV.
//
// Slots 0..count()-1 are the list; every slot from count() to the capacity
// is null. The list owns its array, never the objects it points to.
#pragma once

#include "foundation/ccVectorPV.h"

class ccListVectPV : private ccVectorPV {
  public:
    explicit ccListVectPV(int capacity = 0, int growBy = 0) : ccVectorPV(capacity, growBy) {}
    ~ccListVectPV() = default;

    ccListVectPV(const ccListVectPV&) = delete;
    ccListVectPV& operator=(const ccListVectPV&) = delete;

    // Resizes the array (a negative n counts as 0); the count is cut to the
    // new capacity. Returns the count.
    int setCapacity(int n);
    // The same, for callers that think of the list as a vector.
    void resize(int n) { setCapacity(n); }
    int capacity() const { return ccVectorPV::capacity(); }

    // Inserts before the slot at index (a negative index does nothing). An
    // index at or past the count sets that slot, growing the array when
    // needed; slots between the old count and the index stay null.
    void insertAt(int index, void* pointer);
    // insertAt(count(), pointer).
    void append(void* pointer) { insertAt(m_count, pointer); }

    // Removes and returns the pointer at index, moving the slots behind it
    // down; an index outside 0..count()-1 gives null and changes nothing.
    void* removeAt(int index);

    // Nulls every slot; the count becomes 0, the capacity stays.
    void clear();

    // The vector's free-slot search; a slot found at or past the count
    // extends the list to it.
    int putInFreeSlot(void* pointer, int hint = 0);

    // Frees its own array, takes the other's array, growBy and count; the
    // other is left empty.
    void takeOver(ccListVectPV& other);

    using ccVectorPV::countNonNull;
    using ccVectorPV::grow;
    using ccVectorPV::growBy;
    using ccVectorPV::removeValue;
    using ccVectorPV::operator[];
    using ccVectorPV::slots;

    int count() const { return m_count; }

  private:
    int m_count = 0;
};
