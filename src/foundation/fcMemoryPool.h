// Chain of memory blocks handed out by bumping and freed all at once.
//
// Memory from a pool is aligned only to byte boundaries: store characters
// in it, nothing that needs alignment. Nothing is freed before the pool is
// reset or destroyed.
#pragma once

struct fcMemoryPoolBlock;

class fcMemoryPool {
  public:
    // No blocks; blockSize clamped to 0 or more; then reset(initial).
    fcMemoryPool(int initial = 0, int blockSize = 0);
    ~fcMemoryPool();

    fcMemoryPool(const fcMemoryPool&) = delete;
    fcMemoryPool& operator=(const fcMemoryPool&) = delete;

    // n bytes from the first block in the chain (newest first) that has n
    // bytes left; otherwise from a new block of the larger of blockSize and
    // n, put at the head of the chain. n below 1 gives null.
    void* allocate(int n);

    // Frees every block, then adds one block of initial bytes when initial
    // is above 0.
    void reset(int initial = 0);

    void setBlockSize(int n) { m_blockSize = n < 0 ? 0 : n; }
    int blockSize() const { return m_blockSize; }

    // Sums of the blocks' sizes and used counts (both 0 without blocks).
    void stats(int* total, int* used) const;

  private:
    fcMemoryPoolBlock* addBlock(int size);

    fcMemoryPoolBlock* m_head = nullptr;      // every block, newest first
    fcMemoryPoolBlock* m_openHead = nullptr;  // blocks with room left, same order
    long long m_maxFree = 0;                  // no block has more room than this
    int m_blockSize = 0;
};
