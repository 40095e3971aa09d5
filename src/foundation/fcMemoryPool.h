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
    void setRoom(int leaf, int room);
    void releaseBlocks();

    // The blocks in the order they were made (the chain, oldest first), and
    // over them a max-tree of their rooms: m_room[m_leaves + i] is the room
    // left in block i and every inner node holds the larger of its two
    // children, so the newest block with room for a request is found by
    // one descent. A full block has room 0 and drops out of every search.
    fcMemoryPoolBlock** m_blocks = nullptr;
    int* m_room = nullptr;
    int m_count = 0;   // blocks made
    int m_leaves = 0;  // leaves of the tree, a power of two (0 without blocks)
    int m_blockSize = 0;
};
