// Growable array of untyped pointers with free-slot reuse.
//
// The vector owns its array, never the objects the slots point to. Every
// slot that was not set holds null. With growBy 0 the array doubles when it
// grows, so appends are amortised.
#pragma once

class ccVectorPV {
  public:
    // capacity slots (none when not above 0); growBy is clamped to 0 or more.
    explicit ccVectorPV(int capacity = 0, int growBy = 0);
    ~ccVectorPV();

    ccVectorPV(const ccVectorPV&) = delete;
    ccVectorPV& operator=(const ccVectorPV&) = delete;

    // Sets the capacity (a negative one counts as 0): the slots the old and
    // new array share are kept, new slots are null.
    void resize(int capacity);

    // Grows to the larger of the capacity plus growBy (twice the larger of
    // the capacity and 1 when growBy is 0) and the capacity plus extra.
    void grow(int extra);

    int countNonNull() const;

    // Stores the pointer in the first null slot at or after hint (hint
    // outside the array: from 0), wrapping round to the start; grows when no
    // slot is free. Returns the slot's index.
    int putInFreeSlot(void* pointer, int hint = 0);

    // Nulls every slot; the capacity stays.
    void clear();

    // Nulls every slot equal to the pointer.
    void removeValue(void* pointer);

    // Frees its own array and takes the other's array, capacity and growBy;
    // the other is left with none.
    void takeOver(ccVectorPV& other);

    int growBy() const { return m_growBy; }
    int capacity() const { return m_capacity; }

    // Direct slot access; i must lie within 0..capacity()-1.
    void*& operator[](int i) { return m_data[i]; }
    void* operator[](int i) const { return m_data[i]; }
    void** slots() const { return m_data; }

  private:
    void** m_data = nullptr;
    int m_capacity = 0;
    int m_growBy = 0;
};
