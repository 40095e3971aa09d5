// Store of NUL-terminated text copies, kept in a memory pool.
//
// Copies stay valid until the heap is reset or destroyed.
#pragma once

#include "foundation/fcMemoryPool.h"

class ccStringHeap {
  public:
    ccStringHeap(int initial = 0, int blockSize = 0) : m_pool(initial, blockSize) {}
    ~ccStringHeap() = default;

    ccStringHeap(const ccStringHeap&) = delete;
    ccStringHeap& operator=(const ccStringHeap&) = delete;

    // add(text, strlen(text)); a null text counts as length 0.
    char* add(const char* text);
    // Copies length bytes and puts a NUL behind them; null bytes or a
    // negative length give the empty text. A length the pool cannot hold
    // (INT_MAX or more bytes with the NUL) gives null.
    char* add(const void* bytes, int length);

    void reset(int initial = 0) { m_pool.reset(initial); }
    void setBlockSize(int n) { m_pool.setBlockSize(n); }
    int blockSize() const { return m_pool.blockSize(); }
    void stats(int* total, int* used) const { m_pool.stats(total, used); }

  private:
    fcMemoryPool m_pool;
};
