#include "allocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/fcAlloc.h"
#include "foundation/fcSmallHeap.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}

void* counted(std::size_t size) {
    count();
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* countedNoThrow(std::size_t size) noexcept {
    count();
    return std::malloc(size != 0 ? size : 1);
}

bool countFoundation(size_t) {
    count();
    return false;
}

// The small-object store takes its blocks from operator new only now and
// then: each object it gives out counts.
void countSmallObject(std::size_t) { count(); }
const bool smallObjectsCounted = (fcSmallHeap::setAllocateObserver(countSmallObject), true);

}  // namespace

namespace tarqTest {

void startAllocationCounting() { counting = true; }
void stopAllocationCounting() { counting = false; }
long allocationCount() { return allocations.load(); }
void resetAllocationCount(long to) { allocations = to; }
void countFoundationAllocations(bool on) { fcAllocSetFailHook(on ? countFoundation : nullptr); }

}  // namespace tarqTest

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedNoThrow(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
