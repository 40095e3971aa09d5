// The small-object store: slots of each size reused, aligned as their
// objects need, sizes beyond the store and over-aligned classes passed to
// the general heap, a wrong size caught under AddressSanitizer, the free
// bytes it holds, and many threads taking and giving back at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "foundation/fcSmallHeap.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kStoreInUse = false;  // every object goes to the general heap
#else
constexpr bool kStoreInUse = true;
#endif

struct Node {
    FC_SMALL_HEAP_OBJECT
    virtual ~Node() = default;
    int64_t a = 1;
};
struct WideNode : Node {
    char more[100] = {};
};

// Only classes whose deletion passes the object's own size may use the
// store; the class macro refuses any other at compile time.
struct Plain {
    ~Plain() = default;
};
struct Sealed final {
    FC_SMALL_HEAP_OBJECT
    int a = 0;
};
static_assert(!fcSmallHeap::releasedWithTheirSize<Plain>);
static_assert(fcSmallHeap::releasedWithTheirSize<Sealed>);
static_assert(fcSmallHeap::releasedWithTheirSize<Node>);
static_assert(fcSmallHeap::releasedWithTheirSize<WideNode>);

struct alignas(64) Line {
    FC_SMALL_HEAP_OBJECT
    virtual ~Line() = default;
    char bytes[40] = {};
};
struct alignas(256) Page final {
    FC_SMALL_HEAP_OBJECT
    char bytes[200] = {};
};

// The store aligns to 16 at most: classes aligned beyond that get their
// alignment from the general heap, in every form of new.
TEST(SmallHeap, OverAlignedClassesGetTheirAlignment) {
    std::vector<Line*> lines;
    std::vector<Page*> pages;
    for (int i = 0; i < 200; ++i) {
        lines.push_back(i % 2 ? new Line : new ("here", __LINE__, 0) Line);
        pages.push_back(new Page);
        memset(pages.back()->bytes, i, sizeof pages.back()->bytes);
    }
    for (Line* l : lines) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(l) % 64, 0u);
    for (Page* p : pages) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
    for (Line* l : lines) delete l;
    for (Page* p : pages) delete p;
}

// Under AddressSanitizer the store hands every object to the general heap
// and back with the size it was given, so a release with another size than
// the allocation's is reported.
TEST(SmallHeapDeathTest, WrongSizeIsCaughtUnderAddressSanitizer) {
    if (kStoreInUse) GTEST_SKIP() << "the store's own slots are checked without AddressSanitizer";
    EXPECT_DEATH(
        {
            void* p = fcSmallHeap::allocate(24);
            fcSmallHeap::release(p, 40);
        },
        "new-delete-type-mismatch");
}

TEST(SmallHeap, SlotsAreReusedAndAligned) {
    if (!kStoreInUse) GTEST_SKIP() << "the store is bypassed under AddressSanitizer";
    void* a = fcSmallHeap::allocate(40);
    fcSmallHeap::release(a, 40);
    EXPECT_EQ(fcSmallHeap::allocate(37), a) << "a size rounds up to the same slot";
    fcSmallHeap::release(a, 37);
    for (std::size_t size : {8u, 24u, 32u, 48u, 96u, 136u, 512u}) {
        std::vector<void*> got;
        for (int i = 0; i < 3000; ++i) {
            void* p = fcSmallHeap::allocate(size);
            const auto address = reinterpret_cast<std::uintptr_t>(p);
            EXPECT_EQ(address % (size % 16 == 0 ? 16 : 8), 0u) << size;
            got.push_back(p);
        }
        EXPECT_EQ(std::set<void*>(got.begin(), got.end()).size(), got.size()) << size;
        for (void* p : got) fcSmallHeap::release(p, size);
    }
}

TEST(SmallHeap, FreeBytesAreCountedAndTakenAgain) {
    if (!kStoreInUse) GTEST_SKIP() << "the store is bypassed under AddressSanitizer";
    std::vector<Node*> nodes;
    for (int i = 0; i < 1000; ++i) nodes.push_back(i % 2 ? new WideNode : new Node);
    const std::size_t held = fcSmallHeap::bytesHeldFree();
    for (Node* n : nodes) delete n;  // through the base: the sized delete has the full size
    const std::size_t freed = fcSmallHeap::bytesHeldFree() - held;
    EXPECT_EQ(freed, 500 * sizeof(Node) + 500 * ((sizeof(WideNode) + 7) / 8 * 8));
    for (int i = 0; i < 1000; ++i) nodes[i] = i % 2 ? new WideNode : new Node;
    EXPECT_EQ(fcSmallHeap::bytesHeldFree(), held) << "the same objects take the freed slots";
    for (Node* n : nodes) delete n;
}

TEST(SmallHeap, LargeSizesGoToTheGeneralHeap) {
    const std::size_t held = fcSmallHeap::bytesHeldFree();
    void* p = fcSmallHeap::allocate(fcSmallHeap::largest + 1);
    static_cast<char*>(p)[fcSmallHeap::largest] = 1;
    fcSmallHeap::release(p, fcSmallHeap::largest + 1);
    EXPECT_EQ(fcSmallHeap::bytesHeldFree(), held);
}

TEST(SmallHeap, ThreadsTakeAndGiveBackAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            std::vector<Node*> mine;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i) {
                    Node* n = (i + t) % 3 ? new Node : new WideNode;
                    n->a = t;
                    mine.push_back(n);
                }
                for (Node* n : mine) EXPECT_EQ(n->a, t);
                for (Node* n : mine) delete n;
                mine.clear();
            }
        });
    }
    for (std::thread& th : threads) th.join();
}

// What one thread takes is counted on that thread alone, in every build
// and for every size, whatever the other threads take meanwhile.
TEST(SmallHeap, BytesTakenAreCountedPerThread) {
    const std::ptrdiff_t before = fcSmallHeap::bytesTakenOnThisThread();
    std::vector<Node*> nodes;
    for (int i = 0; i < 100; ++i) nodes.push_back(i % 2 ? new WideNode : new Node);
    void* large = fcSmallHeap::allocate(fcSmallHeap::largest + 9);
    std::ptrdiff_t other = -1;
    std::vector<Node*> theirs;
    std::thread([&other, &theirs] {
        const std::ptrdiff_t start = fcSmallHeap::bytesTakenOnThisThread();
        for (int i = 0; i < 50; ++i) theirs.push_back(new Node);
        other = fcSmallHeap::bytesTakenOnThisThread() - start;
    }).join();
    EXPECT_EQ(other, static_cast<std::ptrdiff_t>(50 * sizeof(Node)));
    const auto expected = static_cast<std::ptrdiff_t>(50 * sizeof(Node) + 50 * sizeof(WideNode) +
                                                      fcSmallHeap::largest + 9);
    EXPECT_EQ(fcSmallHeap::bytesTakenOnThisThread() - before, expected);
    fcSmallHeap::release(large, fcSmallHeap::largest + 9);
    for (Node* n : nodes) delete n;
    EXPECT_EQ(fcSmallHeap::bytesTakenOnThisThread(), before);
    std::thread([&theirs] {
        for (Node* n : theirs) delete n;
    }).join();
    EXPECT_EQ(fcSmallHeap::bytesTakenOnThisThread(), before);
}

}  // namespace
