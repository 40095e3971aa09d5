#include "foundation/fcMemoryPool.h"

#include <climits>
#include <cstring>

#include "foundation/fcAlloc.h"

static const char kTraceFile[] = "pc/fc/fcmemorypool";

// One fcAlloc block: this header, then size bytes of data.
struct fcMemoryPoolBlock {
    int size;
    int used;

    char* data() { return reinterpret_cast<char*>(this + 1); }
};

fcMemoryPool::fcMemoryPool(int initial, int blockSize) {
    setBlockSize(blockSize);
    reset(initial);
}

fcMemoryPool::~fcMemoryPool() { releaseBlocks(); }

void fcMemoryPool::releaseBlocks() {
    for (int i = 0; i < m_count; ++i) fcFree(m_blocks[i]);
    fcFree(m_blocks);
    fcFree(m_room);
    m_blocks = nullptr;
    m_room = nullptr;
    m_count = 0;
    m_leaves = 0;
}

void fcMemoryPool::setRoom(int leaf, int room) {
    int node = m_leaves + leaf;
    m_room[node] = room;
    for (node /= 2; node >= 1; node /= 2) {
        const int l = m_room[2 * node];
        const int r = m_room[2 * node + 1];
        m_room[node] = l > r ? l : r;
    }
}

fcMemoryPoolBlock* fcMemoryPool::addBlock(int size) {
    if (m_count == m_leaves) {
        // Twice the leaves: the block table and the tree are made anew.
        if (m_leaves > INT_MAX / 4)
            fcAllocExhausted(kTraceFile, __LINE__,
                             static_cast<size_t>(m_leaves) * 2 * sizeof(fcMemoryPoolBlock*));
        const int leaves = m_leaves == 0 ? 4 : 2 * m_leaves;
        auto** blocks = static_cast<fcMemoryPoolBlock**>(fcAlloc(
            kTraceFile, __LINE__, static_cast<size_t>(leaves) * sizeof(fcMemoryPoolBlock*), 0));
        auto* room = static_cast<int*>(
            fcAlloc(kTraceFile, __LINE__, static_cast<size_t>(2 * leaves) * sizeof(int), 0));
        if (m_count > 0)
            std::memcpy(blocks, m_blocks, static_cast<size_t>(m_count) * sizeof(*blocks));
        std::memset(room, 0, static_cast<size_t>(2 * leaves) * sizeof(int));
        for (int i = 0; i < m_count; ++i) room[leaves + i] = m_blocks[i]->size - m_blocks[i]->used;
        for (int node = leaves - 1; node >= 1; --node)
            room[node] = room[2 * node] > room[2 * node + 1] ? room[2 * node] : room[2 * node + 1];
        fcFree(m_blocks);
        fcFree(m_room);
        m_blocks = blocks;
        m_room = room;
        m_leaves = leaves;
    }
    auto* b = static_cast<fcMemoryPoolBlock*>(
        fcAlloc(kTraceFile, __LINE__, sizeof(fcMemoryPoolBlock) + static_cast<size_t>(size), 0));
    b->size = size;
    b->used = 0;
    m_blocks[m_count] = b;
    setRoom(m_count, size);
    ++m_count;
    return b;
}

void fcMemoryPool::reset(int initial) {
    releaseBlocks();
    if (initial > 0) addBlock(initial);
}

void* fcMemoryPool::allocate(int n) {
    if (n < 1) return nullptr;

    // First fit over the chain, newest block first: the block with the
    // highest number whose room is n or more. The descent takes the right
    // (newer) child whenever its subtree has such a block.
    int leaf;
    if (m_count > 0 && m_room[1] >= n) {
        int node = 1;
        while (node < m_leaves) node = m_room[2 * node + 1] >= n ? 2 * node + 1 : 2 * node;
        leaf = node - m_leaves;
    } else {
        addBlock(n > m_blockSize ? n : m_blockSize);
        leaf = m_count - 1;
    }
    fcMemoryPoolBlock* b = m_blocks[leaf];
    char* p = b->data() + b->used;
    b->used += n;
    setRoom(leaf, b->size - b->used);
    return p;
}

void fcMemoryPool::stats(int* total, int* used) const {
    long long t = 0;
    long long u = 0;
    for (int i = 0; i < m_count; ++i) {
        t += m_blocks[i]->size;
        u += m_blocks[i]->used;
    }
    if (total != nullptr) *total = t > INT_MAX ? INT_MAX : static_cast<int>(t);
    if (used != nullptr) *used = u > INT_MAX ? INT_MAX : static_cast<int>(u);
}
