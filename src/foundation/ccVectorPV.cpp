#include "foundation/ccVectorPV.h"

#include <climits>

#include "foundation/fcAlloc.h"

static const char kTraceFile[] = "pc/fc/ccvectorpv";

ccVectorPV::ccVectorPV(int capacity, int growBy) : m_growBy(growBy < 0 ? 0 : growBy) {
    if (capacity > 0) resize(capacity);
}

ccVectorPV::~ccVectorPV() { fcFree(m_data); }

void ccVectorPV::resize(int capacity) {
    if (capacity < 0) capacity = 0;
    if (capacity == m_capacity) return;
    void** fresh = nullptr;
    if (capacity > 0) {
        fresh = static_cast<void**>(
            fcAlloc(kTraceFile, __LINE__, static_cast<size_t>(capacity) * sizeof(void*), 0));
        int shared = capacity < m_capacity ? capacity : m_capacity;
        for (int i = 0; i < shared; ++i) fresh[i] = m_data[i];
        for (int i = shared; i < capacity; ++i) fresh[i] = nullptr;
    }
    fcFree(m_data);
    m_data = fresh;
    m_capacity = capacity;
}

void ccVectorPV::grow(int extra) {
    if (extra < 0) extra = 0;
    // Computed wide: a vector near INT_MAX slots must not wrap round.
    long long cap = m_capacity;
    long long a = m_growBy >= 1 ? cap + m_growBy : 2 * (cap > 1 ? cap : 1);
    long long b = cap + extra;
    long long want = a > b ? a : b;
    if (b > INT_MAX || (want > INT_MAX && cap == INT_MAX))
        fcAllocExhausted(kTraceFile, __LINE__, static_cast<size_t>(want) * sizeof(void*));
    if (want > INT_MAX) want = INT_MAX;
    resize(static_cast<int>(want));
}

int ccVectorPV::countNonNull() const {
    int n = 0;
    for (int i = 0; i < m_capacity; ++i)
        if (m_data[i] != nullptr) ++n;
    return n;
}

int ccVectorPV::putInFreeSlot(void* pointer, int hint) {
    int start = (hint >= 0 && hint < m_capacity) ? hint : 0;
    for (int i = start; i < m_capacity; ++i) {
        if (m_data[i] == nullptr) {
            m_data[i] = pointer;
            return i;
        }
    }
    for (int i = 0; i < start; ++i) {
        if (m_data[i] == nullptr) {
            m_data[i] = pointer;
            return i;
        }
    }
    int index = m_capacity;
    grow(0);
    m_data[index] = pointer;
    return index;
}

void ccVectorPV::clear() {
    for (int i = 0; i < m_capacity; ++i) m_data[i] = nullptr;
}

void ccVectorPV::removeValue(void* pointer) {
    for (int i = 0; i < m_capacity; ++i)
        if (m_data[i] == pointer) m_data[i] = nullptr;
}

void ccVectorPV::takeOver(ccVectorPV& other) {
    if (&other == this) return;
    fcFree(m_data);
    m_data = other.m_data;
    m_capacity = other.m_capacity;
    m_growBy = other.m_growBy;
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_growBy = 0;
}
