#include "foundation/ccListVectPV.h"

#include <climits>

#include "foundation/fcAlloc.h"

// The array is the vector's, and so is the trace point of its growth.
static const char kTraceFile[] = "pc/fc/ccvectorpv";

int ccListVectPV::setCapacity(int n) {
    ccVectorPV::resize(n);
    if (m_count > ccVectorPV::capacity()) m_count = ccVectorPV::capacity();
    return m_count;
}

void ccListVectPV::insertAt(int index, void* pointer) {
    if (index < 0) return;
    ccVectorPV& v = *this;
    if (index >= m_count) {
        // Computed wide: slot INT_MAX would need a list of more slots than
        // an int can count, which is refused like any other growth past it.
        const long long slots = static_cast<long long>(index) + 1;
        if (slots > INT_MAX)
            fcAllocExhausted(kTraceFile, __LINE__, static_cast<size_t>(slots) * sizeof(void*));
        if (index >= v.capacity()) v.grow(static_cast<int>(slots - v.capacity()));
        m_count = index + 1;
        v[index] = pointer;
        return;
    }
    if (m_count == v.capacity()) v.grow(0);
    for (int i = m_count; i > index; --i) v[i] = v[i - 1];
    ++m_count;
    v[index] = pointer;
}

void* ccListVectPV::removeAt(int index) {
    if (index < 0 || index >= m_count) return nullptr;
    ccVectorPV& v = *this;
    void* p = v[index];
    for (int i = index; i + 1 < m_count; ++i) v[i] = v[i + 1];
    --m_count;
    v[m_count] = nullptr;
    return p;
}

void ccListVectPV::clear() {
    ccVectorPV::clear();
    m_count = 0;
}

int ccListVectPV::putInFreeSlot(void* pointer, int hint) {
    int i = ccVectorPV::putInFreeSlot(pointer, hint);
    if (i >= m_count) m_count = i + 1;
    return i;
}

void ccListVectPV::takeOver(ccListVectPV& other) {
    if (&other == this) return;
    ccVectorPV::takeOver(other);
    m_count = other.m_count;
    other.m_count = 0;
}
