// fcSmallHeap: the store of the SQL engine's small objects (expression
// nodes and values). A compiled policy holds tens of them per rule and
// keeps them for the whole run; here they cost their size rounded up to 8
// bytes, with no per-object header: the classes that use it declare their
// own operator new and a sized operator delete, so the size comes back with
// every release. Objects of one rounded size share slots cut from blocks of
// the general heap; a released slot is reused by the next object of that
// size, and blocks are kept until the process ends. Thread-safe (statements
// are compiled and destroyed on any thread); never used per evaluation.
// Under AddressSanitizer every object goes to the general heap, and comes
// back with the size the store was given, so that its checks keep seeing
// each one and the size of each release.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace fcSmallHeap {

// Objects larger than this go to the general heap.
constexpr std::size_t largest = 512;

// Throws std::bad_alloc when the general heap has no block to give.
void* allocate(std::size_t size);
// p came from allocate(size) (the same size), or is null.
void release(void* p, std::size_t size) noexcept;

// Gives an over-aligned object back to the general heap, with its size
// where sized deallocation is available.
void releaseAligned(void* p, std::size_t size, std::align_val_t alignment) noexcept;

// Bytes of the store's blocks that no object occupies (slots never given
// out or given back): part of the general heap's use, but free for the
// next objects. The general heap's use less this is what objects take.
std::size_t bytesHeldFree();

// Bytes of the objects the calling thread has taken from the store, less
// those it has given back, in every build (under AddressSanitizer too):
// what a compilation on one thread takes is the growth around it, whatever
// other threads do meanwhile. The sizes are the objects' own, as the
// classes give them, not the general heap's.
std::ptrdiff_t bytesTakenOnThisThread();

// While one is alive on a thread, the objects that thread takes come from
// the general heap (its arena of that thread), never from slots other
// objects were cut beside: for objects one thread writes over and over
// while others read the store's objects, which must not share a cache line
// with them. They come back to the store like any other.
class PrivateScope {
  public:
    PrivateScope();
    ~PrivateScope();
    PrivateScope(const PrivateScope&) = delete;
    PrivateScope& operator=(const PrivateScope&) = delete;
};
// A function told of every allocation, whatever its size (tests count
// allocations with it); null for none.
using AllocateObserver = void (*)(std::size_t size);
void setAllocateObserver(AllocateObserver observer);

// Whether objects of T come back to the store with their own size: a sized
// delete through a base gives the base's size unless the destructor is
// virtual (the deleting destructor then passes the object's), and a final
// class is never deleted through a base.
template <class T>
inline constexpr bool releasedWithTheirSize =
    std::has_virtual_destructor_v<T> || std::is_final_v<T>;

}  // namespace fcSmallHeap

// The operator new and delete of a class whose objects live in the small
// heap, in the plain form and in the trace-point forms of traceNew.h. The
// class must have a virtual destructor or be final. A class aligned beyond
// what operator new gives by default goes to the general heap, with its
// alignment. A trace-point delete runs only when a constructor fails,
// which in this engine means the heap is exhausted and the run ends: it has
// no size to give back, and the slot is left unused.
#define FC_SMALL_HEAP_OBJECT                                                                      \
    static void* operator new(std::size_t size) { return fcSmallHeap::allocate(size); }           \
    static void* operator new(std::size_t size, const char*, int, int) {                          \
        return fcSmallHeap::allocate(size);                                                       \
    }                                                                                             \
    static void* operator new(std::size_t size, const char*, int, void*, int) {                   \
        return fcSmallHeap::allocate(size);                                                       \
    }                                                                                             \
    static void operator delete(void* p, std::size_t size) noexcept {                             \
        fcSmallHeap::release(p, size);                                                            \
    }                                                                                             \
    static void operator delete(void*, const char*, int, int) noexcept {}                         \
    static void operator delete(void*, const char*, int, void*, int) noexcept {}                  \
    static void* operator new(std::size_t size, std::align_val_t alignment) {                     \
        return ::operator new(size, alignment);                                                   \
    }                                                                                             \
    static void* operator new(std::size_t size, std::align_val_t alignment, const char*, int,     \
                              int) {                                                              \
        return ::operator new(size, alignment);                                                   \
    }                                                                                             \
    static void* operator new(std::size_t size, std::align_val_t alignment, const char*, int,     \
                              void*, int) {                                                       \
        return ::operator new(size, alignment);                                                   \
    }                                                                                             \
    static void operator delete(void* p, std::size_t size, std::align_val_t alignment) noexcept { \
        fcSmallHeap::releaseAligned(p, size, alignment);                                          \
    }                                                                                             \
    static void operator delete(void* p, std::align_val_t alignment, const char*, int,            \
                                int) noexcept {                                                   \
        ::operator delete(p, alignment);                                                          \
    }                                                                                             \
    static void operator delete(void* p, std::align_val_t alignment, const char*, int, void*,     \
                                int) noexcept {                                                   \
        ::operator delete(p, alignment);                                                          \
    }                                                                                             \
    void fcSmallHeapObjectCheck() const {                                                         \
        static_assert(fcSmallHeap::releasedWithTheirSize<                                         \
                          std::remove_cv_t<std::remove_reference_t<decltype(*this)>>>,            \
                      "a class in the small heap needs a virtual destructor or to be final");     \
    }
