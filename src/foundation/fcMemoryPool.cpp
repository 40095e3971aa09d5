#include "foundation/fcMemoryPool.h"

#include <climits>

#include "foundation/fcAlloc.h"

static const char kTraceFile[] = "pc/fc/fcmemorypool";

// One fcAlloc block: this header, then size bytes of data.
struct fcMemoryPoolBlock {
    fcMemoryPoolBlock* next;      // chain of all blocks
    fcMemoryPoolBlock* nextOpen;  // chain of blocks that still have room
    int size;
    int used;

    char* data() { return reinterpret_cast<char*>(this + 1); }
};

fcMemoryPool::fcMemoryPool(int initial, int blockSize) {
    setBlockSize(blockSize);
    reset(initial);
}

fcMemoryPool::~fcMemoryPool() { reset(0); }

fcMemoryPoolBlock* fcMemoryPool::addBlock(int size) {
    auto* b = static_cast<fcMemoryPoolBlock*>(
        fcAlloc(kTraceFile, __LINE__, sizeof(fcMemoryPoolBlock) + static_cast<size_t>(size), 0));
    b->size = size;
    b->used = 0;
    b->next = m_head;
    m_head = b;
    b->nextOpen = m_openHead;
    m_openHead = b;
    if (size > m_maxFree) m_maxFree = size;
    return b;
}

void fcMemoryPool::reset(int initial) {
    fcMemoryPoolBlock* b = m_head;
    while (b != nullptr) {
        fcMemoryPoolBlock* next = b->next;
        fcFree(b);
        b = next;
    }
    m_head = nullptr;
    m_openHead = nullptr;
    m_maxFree = 0;
    if (initial > 0) addBlock(initial);
}

void* fcMemoryPool::allocate(int n) {
    if (n < 1) return nullptr;

    // First fit over the chain, newest block first. Blocks without room are
    // kept off the open chain, and m_maxFree bounds the room of every block,
    // so a request that cannot fit anywhere goes straight to a new block;
    // the block chosen is the same one a walk over every block would find.
    fcMemoryPoolBlock* found = nullptr;
    fcMemoryPoolBlock* prevOpen = nullptr;
    if (n <= m_maxFree) {
        long long maxSeen = 0;
        for (fcMemoryPoolBlock* b = m_openHead; b != nullptr; prevOpen = b, b = b->nextOpen) {
            int room = b->size - b->used;
            if (room >= n) {
                found = b;
                break;
            }
            if (room > maxSeen) maxSeen = room;
        }
        if (found == nullptr) m_maxFree = maxSeen;  // the walk saw every open block
    }
    if (found == nullptr) {
        found = addBlock(n > m_blockSize ? n : m_blockSize);
        prevOpen = nullptr;
    }

    char* p = found->data() + found->used;
    found->used += n;
    if (found->used == found->size) {
        if (prevOpen == nullptr)
            m_openHead = found->nextOpen;
        else
            prevOpen->nextOpen = found->nextOpen;
        found->nextOpen = nullptr;
    }
    return p;
}

void fcMemoryPool::stats(int* total, int* used) const {
    long long t = 0;
    long long u = 0;
    for (fcMemoryPoolBlock* b = m_head; b != nullptr; b = b->next) {
        t += b->size;
        u += b->used;
    }
    if (total != nullptr) *total = t > INT_MAX ? INT_MAX : static_cast<int>(t);
    if (used != nullptr) *used = u > INT_MAX ? INT_MAX : static_cast<int>(u);
}
