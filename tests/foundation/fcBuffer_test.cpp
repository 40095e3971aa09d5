#include "foundation/fcBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/fcAlloc.h"

namespace {

std::string contents(const fcBuffer& b, int n) {
    return std::string(b.chars(), static_cast<size_t>(n));
}

// Fails every request while installed.
struct FailAllocations {
    FailAllocations() {
        fcAllocSetFailHook([](size_t) { return true; });
    }
    ~FailAllocations() { fcAllocSetFailHook(nullptr); }
};

TEST(fcBuffer, ConstructionGivesOwnedOrEmptyBuffers) {
    fcBuffer empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), 0);

    fcBuffer negative(-5, 0);
    EXPECT_EQ(negative.data(), nullptr);
    EXPECT_EQ(negative.size(), 0);

    fcBuffer owned(16, 0);
    EXPECT_NE(owned.data(), nullptr);
    EXPECT_EQ(owned.size(), 16);
    EXPECT_EQ(owned.isAttached(), 0);

    char external[8] = "abcdefg";
    fcBuffer attached(external, 8, 0);
    EXPECT_EQ(attached.data(), external);
    EXPECT_EQ(attached.isAttached(), 1);
    // Null memory or a size below 1 leaves the buffer empty.
    fcBuffer nullAttach(nullptr, 8, 0);
    EXPECT_EQ(nullAttach.size(), 0);
    fcBuffer zeroAttach(external, 0, 0);
    EXPECT_EQ(zeroAttach.data(), nullptr);
    EXPECT_EQ(zeroAttach.isAttached(), 0);
}

TEST(fcBuffer, ResizeKeepsCommonBytesUnlessDiscarding) {
    fcBuffer b(4, 0);
    std::memcpy(b.data(), "wxyz", 4);
    void* before = b.data();
    b.resize(4, 0);  // same size, owned: nothing happens
    EXPECT_EQ(b.data(), before);

    b.resize(10, 0);
    EXPECT_EQ(b.size(), 10);
    EXPECT_EQ(contents(b, 4), "wxyz");
    b.resize(2, 0);
    EXPECT_EQ(b.size(), 2);
    EXPECT_EQ(contents(b, 2), "wx");
    b.resize(0, 0);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.size(), 0);
    b.resize(-3, 1);
    EXPECT_EQ(b.size(), 0);
}

TEST(fcBuffer, AttachedBufferResizedTakesOwnedCopy) {
    char external[10];
    std::memcpy(external, "0123456789", 10);
    fcBuffer b(external, 10, 0);
    b.resize(10, 0);
    EXPECT_NE(b.data(), static_cast<void*>(external));
    EXPECT_EQ(b.size(), 10);
    EXPECT_EQ(b.isAttached(), 0);
    EXPECT_EQ(contents(b, 10), "0123456789");
    // The caller's memory is untouched and never freed by the buffer.
    b.release();
    EXPECT_EQ(std::string(external, 10), "0123456789");

    fcBuffer shrink(external, 10, 0);
    shrink.resize(3, 0);
    EXPECT_EQ(contents(shrink, 3), "012");
}

TEST(fcBuffer, CopyInGrowsAndReturnsData) {
    fcBuffer b(2, 0);
    void* r = b.copyIn("hello", 5);
    EXPECT_EQ(r, b.data());
    EXPECT_EQ(b.size(), 5);
    EXPECT_EQ(contents(b, 5), "hello");
    // A shorter copy keeps the size and overwrites the start only.
    b.copyIn("HE", 2);
    EXPECT_EQ(b.size(), 5);
    EXPECT_EQ(contents(b, 5), "HEllo");
    // n below 1 changes nothing.
    EXPECT_EQ(b.copyIn("zzz", 0), b.data());
    EXPECT_EQ(contents(b, 5), "HEllo");

    fcBuffer empty;
    EXPECT_EQ(empty.copyIn("abc", -1), nullptr);
}

TEST(fcBuffer, CopyInFromItsOwnMemory) {
    // Source inside the buffer while the buffer has to grow: the source
    // must not be freed before it is read (ASan catches a use after free).
    fcBuffer grow(6, 0);
    std::memcpy(grow.data(), "abcdef", 6);
    grow.copyIn(grow.chars() + 2, 4);  // no growth, overlapping move
    EXPECT_EQ(contents(grow, 4), "cdef");

    fcBuffer b(4, 0);
    std::memcpy(b.data(), "wxyz", 4);
    b.copyIn(b.data(), 8);
    EXPECT_EQ(b.size(), 8);
    EXPECT_EQ(contents(b, 4), "wxyz");

    fcBuffer c(4, 0);
    std::memcpy(c.data(), "wxyz", 4);
    c.copyIn(c.chars() + 1, 6);
    EXPECT_EQ(c.size(), 6);
    EXPECT_EQ(contents(c, 3), "xyz");
}

TEST(fcBuffer, AttachOwnMemoryKeepsIt) {
    fcBuffer b(8, 0);
    std::memcpy(b.data(), "abcdefgh", 8);
    void* block = b.data();
    b.attach(b.data(), 8);
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.size(), 8);
    EXPECT_EQ(b.isAttached(), 0);  // still ours: freed by the destructor
    EXPECT_EQ(contents(b, 8), "abcdefgh");

    b.attach(b.chars() + 5, 10);  // tail of the block, clipped at its end
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.size(), 3);
    EXPECT_EQ(contents(b, 3), "fgh");

    // Attaching other memory releases the owned block.
    char external[4] = {'1', '2', '3', '4'};
    b.attach(external, 4);
    EXPECT_EQ(b.data(), external);
    EXPECT_EQ(b.isAttached(), 1);
    b.attach(nullptr, 4);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.isAttached(), 0);
}

TEST(fcBuffer, TakeOverMovesMemoryAndState) {
    fcBuffer a(4, 0);
    std::memcpy(a.data(), "abcd", 4);
    fcBuffer b(7, 0);
    void* mem = a.data();
    b.takeOver(a);
    EXPECT_EQ(b.data(), mem);
    EXPECT_EQ(b.size(), 4);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0);

    b.takeOver(b);  // self: nothing freed, nothing lost
    EXPECT_EQ(b.data(), mem);
    EXPECT_EQ(contents(b, 4), "abcd");

    char external[3] = {'x', 'y', 'z'};
    fcBuffer att(external, 3, 1);
    fcBuffer c(2, 0);
    c.takeOver(att);
    EXPECT_EQ(c.data(), external);
    EXPECT_EQ(c.isAttached(), 1);
    EXPECT_EQ(att.isAttached(), 0);
    EXPECT_EQ(att.mayFail(), 1);  // the other's flag stays with it
    EXPECT_EQ(c.mayFail(), 0);
}

TEST(fcBuffer, FailedAllocationWithMayFail) {
    fcBuffer b(4, 1);
    std::memcpy(b.data(), "abcd", 4);
    void* mem = b.data();
    {
        FailAllocations fail;
        // Without discard nothing changes.
        EXPECT_EQ(b.resize(100, 0), -1);
        EXPECT_EQ(b.data(), mem);
        EXPECT_EQ(b.size(), 4);
        EXPECT_EQ(contents(b, 4), "abcd");
        // copyIn from its own memory that cannot grow leaves it empty
        // rather than copying past the end.
        EXPECT_EQ(b.copyIn(b.data(), 50), nullptr);
        EXPECT_EQ(b.size(), 0);
    }
    b.resize(4, 0);
    {
        FailAllocations fail;
        // With discard the buffer ends up empty, and copyIn copies nothing.
        EXPECT_EQ(b.copyIn("0123456789", 10), nullptr);
        EXPECT_EQ(b.data(), nullptr);
        EXPECT_EQ(b.size(), 0);
    }
}

}  // namespace
