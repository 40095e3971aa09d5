#include "foundation/fcSmallHeap.h"

#include <atomic>
#include <mutex>
#include <new>

namespace fcSmallHeap {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPassThrough = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPassThrough = true;
#else
constexpr bool kPassThrough = false;
#endif
#else
constexpr bool kPassThrough = false;
#endif

constexpr std::size_t kGrain = 8;
constexpr std::size_t kClasses = largest / kGrain;
// Blocks are small enough that a short policy touches little memory.
constexpr std::size_t kBlockBytes = 16 * 1024;

struct FreeSlot {
    FreeSlot* next;
};

struct SizeClass {
    FreeSlot* released = nullptr;
    char* next = nullptr;  // the unused rest of the newest block
    char* end = nullptr;
};

// Never destroyed: objects may be released by other static destructors.
struct Store {
    std::mutex lock;
    SizeClass classes[kClasses];
    std::size_t blockBytes = 0;  // of every block taken
    std::size_t liveBytes = 0;   // of the slots given out and not back
};

Store& store() {
    static Store* s = new Store;
    return *s;
}

// Slots of a class are its size apart from a block start aligned as
// operator new aligns, so a slot whose size is a multiple of 16 is aligned
// to 16, and every other slot to 8 (an object's alignment divides its size).
std::size_t rounded(std::size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }

std::atomic<AllocateObserver> observer{nullptr};

thread_local std::ptrdiff_t takenOnThisThread = 0;
thread_local int privateScopes = 0;

// To the general heap, with the size where it takes one: under
// AddressSanitizer a size other than the allocation's is reported.
void giveBack(void* p, std::size_t size) noexcept {
#if defined(__cpp_sized_deallocation)
    ::operator delete(p, size);
#else
    (void)size;
    ::operator delete(p);
#endif
}

}  // namespace

void releaseAligned(void* p, std::size_t size, std::align_val_t alignment) noexcept {
#if defined(__cpp_sized_deallocation)
    ::operator delete(p, size, alignment);
#else
    (void)size;
    ::operator delete(p, alignment);
#endif
}

void setAllocateObserver(AllocateObserver o) { observer.store(o, std::memory_order_relaxed); }

void* allocate(std::size_t size) {
    if (AllocateObserver o = observer.load(std::memory_order_relaxed)) o(size);
    if (size == 0) size = 1;
    takenOnThisThread += static_cast<std::ptrdiff_t>(size);
    if (kPassThrough || size > largest) return ::operator new(size);
    const std::size_t slot = rounded(size);
    if (privateScopes > 0) return ::operator new(slot);
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    SizeClass& c = s.classes[slot / kGrain - 1];
    if (FreeSlot* f = c.released) {
        c.released = f->next;
        s.liveBytes += slot;
        return f;
    }
    if (c.next == nullptr || static_cast<std::size_t>(c.end - c.next) < slot) {
        const std::size_t count = kBlockBytes / slot;
        c.next = static_cast<char*>(::operator new(count* slot));
        c.end = c.next + count * slot;
        s.blockBytes += count * slot;
    }
    void* p = c.next;
    c.next += slot;
    s.liveBytes += slot;
    return p;
}

void release(void* p, std::size_t size) noexcept {
    if (p == nullptr) return;
    if (size == 0) size = 1;
    takenOnThisThread -= static_cast<std::ptrdiff_t>(size);
    if (kPassThrough || size > largest) {
        giveBack(p, size);
        return;
    }
    const std::size_t slot = rounded(size);
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    SizeClass& c = s.classes[slot / kGrain - 1];
    FreeSlot* f = static_cast<FreeSlot*>(p);
    f->next = c.released;
    c.released = f;
    s.liveBytes -= slot;
}

std::ptrdiff_t bytesTakenOnThisThread() { return takenOnThisThread; }

PrivateScope::PrivateScope() { ++privateScopes; }

PrivateScope::~PrivateScope() { --privateScopes; }

std::size_t bytesHeldFree() {
    if (kPassThrough) return 0;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.blockBytes - s.liveBytes;
}

}  // namespace fcSmallHeap
