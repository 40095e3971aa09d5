// Attaching to the daemon's shared segment through the file-backed stand-in.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cmdclient/daemonAttach.h"
#include "cmdclient/kxcalls.h"
#include "cmdclient/traceRecord.h"
#include "kxStandIn.h"

namespace {

using Lines = std::vector<std::string>;

std::string hex(unsigned long v) {
    char b[32];
    snprintf(b, sizeof b, "%#lx", v);
    return b;
}

std::vector<std::string> grep(const Lines& lines, const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
}

// True when the page at addr is mapped in this process.
bool mapped(uint64_t addr) {
    unsigned char v;
    return mincore(reinterpret_cast<void*>(addr & ~0xFFFul), 4096, &v) == 0;
}

class Attach : public ::testing::Test {
  protected:
    KxStandIn dev;
    TestSegment seg;
    void SetUp() override {
        dev.createDevice();
        dev.createTrace();
    }
    void TearDown() override { detachDaemon(); }
    uint32_t segUser() const { return dev.userAddress(dev.segmentKvaddr); }
};

TEST_F(Attach, MapsTheSegmentAtItsUserAddress) {
    seg.generation = 42;
    seg.queueId = 77;
    seg.levels[3] = 9;
    dev.writeSegment(seg);
    ASSERT_EQ(attachDaemon(), 0);
    EXPECT_EQ(sharedSegmentMapped(), 1);
    EXPECT_TRUE(kxDeviceAttached());
    ASSERT_NE(sharedSegment(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sharedSegment()), segUser());
    EXPECT_EQ(sharedSegmentGeneration(), 42);
    EXPECT_EQ(sharedSegmentQueueId(), 77);
    EXPECT_EQ(traceLevels, sharedSegment()->traceLevels);
    EXPECT_EQ(traceLevels[3], 9);
    EXPECT_EQ(SharedSegmentKernelBase, dev.windowStart);
    EXPECT_EQ(SharedSegmentKernelMax, dev.windowEnd - 1);
    // The daemon's later changes are seen while attached.
    dev.putWord(0x128, 43);
    EXPECT_EQ(sharedSegmentGeneration(), 43);

    Lines log = dev.log();
    EXPECT_EQ(log.at(0), "open rw");
    EXPECT_EQ(log.at(1).rfind("req 81 0 ", 0), 0u);
    EXPECT_EQ(log.at(2).rfind("req 106 ", 0), 0u);
    EXPECT_EQ(log.at(2).substr(log.at(2).size() - 2), " 1");
    EXPECT_EQ(grep(log, "map "), (Lines{"map " + hex(TARQ_KX_USER_BASE) + " 0x1000000 0"}));
    EXPECT_EQ(fcntl(traceDescriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST_F(Attach, LargeWindowIsLimitedAndMappedInPieces) {
    dev.windowEnd = dev.windowStart + 0x30000000u;  // beyond the 0x10000000 limit
    dev.createDevice();
    dev.writeSegment(seg);
    ASSERT_EQ(attachDaemon(), 0);
    EXPECT_EQ(SharedSegmentKernelMax, dev.windowStart + 0x10000000u - 1);
    Lines maps = grep(dev.log(), "map ");
    ASSERT_EQ(maps.size(), 4u);
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(maps[i], "map " + hex(TARQ_KX_USER_BASE + i * 0x4000000ul) + " 0x4000000 " +
                               (i == 0 ? std::string("0") : hex(i * 0x4000000ul)));
    }
    detachDaemon();
    Lines unmaps = grep(dev.log(), "unmap ");
    // The segment, then every piece of the window.
    ASSERT_EQ(unmaps.size(), 5u);
    EXPECT_EQ(unmaps[0], "unmap " + hex(segUser()) + " 0x10000");
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_FALSE(mapped(TARQ_KX_USER_BASE + i * 0x4000000ul));
    }
}

TEST_F(Attach, UnevenWindowEndsWithAShortPiece) {
    dev.windowEnd = dev.windowStart + 0x5000000u;
    dev.createDevice();
    dev.writeSegment(seg);
    ASSERT_EQ(attachDaemon(), 0);
    EXPECT_EQ(grep(dev.log(), "map "),
              (Lines{"map " + hex(TARQ_KX_USER_BASE) + " 0x4000000 0",
                     "map " + hex(TARQ_KX_USER_BASE + 0x4000000ul) + " 0x1000000 0x4000000"}));
}

TEST_F(Attach, BadHeadersAndMissingPiecesFailTheAttach) {
    struct Case {
        const char* name;
        void (*spoil)(TestSegment&, KxStandIn&);
    };
    const Case cases[] = {
        {"wrong tag", [](TestSegment& s, KxStandIn&) { s.tag = 0x62F30B4D; }},
        {"version 6", [](TestSegment& s, KxStandIn&) { s.version = 6; }},
        {"version 8", [](TestSegment& s, KxStandIn&) { s.version = 8; }},
        {"wrong own address", [](TestSegment& s, KxStandIn&) { s.ownAddressRight = false; }},
        {"bounds request fails", [](TestSegment&, KxStandIn& d) { d.writeControl("fail 81 5\n"); }},
        {"map request fails", [](TestSegment&, KxStandIn& d) { d.writeControl("fail 106 5\n"); }},
        {"segment of zero KB",
         [](TestSegment&, KxStandIn& d) {
             d.segmentKbytes = 0;
             d.writeControl();
         }},
        {"missing device", [](TestSegment&, KxStandIn& d) { unlink(d.path("ss0").c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.segmentKbytes = 64;
        dev.createDevice();
        seg = TestSegment{};
        c.spoil(seg, dev);
        dev.writeSegment(seg);
        dev.clearLog();
        EXPECT_EQ(attachDaemon(), 2);
        EXPECT_EQ(sharedSegmentMapped(), 0);
        EXPECT_EQ(sharedSegment(), nullptr);
        EXPECT_EQ(kxDeviceFd, -1);
        EXPECT_FALSE(mapped(segUser()));
        Lines log = dev.log();
        if (!log.empty()) {
            EXPECT_EQ(log.back(), "close");
        }
    }
    // Nothing was left mapped: a good segment attaches afterwards.
    dev.createDevice();
    dev.writeSegment(TestSegment{});
    EXPECT_EQ(attachDaemon(), 0);
}

TEST_F(Attach, AttachOrExitEndsWithStatus50) {
    unlink(dev.path("ss0").c_str());
    EXPECT_EXIT(attachOrExit(nullptr), testing::ExitedWithCode(50),
                "^Failed to connect to file system daemon: No such file or directory\n$");
    seg.version = 6;
    dev.createDevice();
    dev.writeSegment(seg);
    EXPECT_EXIT(attachOrExit(nullptr), testing::ExitedWithCode(50),
                "Failed to connect to file system daemon: No such file or directory");
}

TEST_F(Attach, DetachUnmapsEverythingSoThatReattachWorks) {
    seg.generation = 5;
    dev.writeSegment(seg);
    ASSERT_EQ(attachDaemon(), 0);
    detachDaemon();
    EXPECT_EQ(sharedSegmentMapped(), 0);
    EXPECT_EQ(kxDeviceFd, -1);
    EXPECT_FALSE(mapped(TARQ_KX_USER_BASE));
    EXPECT_FALSE(mapped(segUser()));
    EXPECT_EQ(sharedSegmentGeneration(), -1);
    dev.putWord(0x128, 6);
    ASSERT_EQ(attachDaemon(), 0);  // as after a poll time-out
    EXPECT_EQ(sharedSegmentGeneration(), 6);
    detachDaemon();
    detachDaemon();  // a second detach does nothing
    EXPECT_EQ(dev.log().back(), "close");
}

TEST_F(Attach, TraceLevelsAreFrozenAtDetach) {
    seg.levels[7] = 3;
    dev.writeSegment(seg);
    EXPECT_EQ(traceLevels[7], 0);  // private zeros before the first attach
    ASSERT_EQ(attachDaemon(), 0);
    detachDaemon();
    EXPECT_EQ(traceLevels[7], 3);
    dev.setLevel(7, 5);  // the daemon changes it later
    EXPECT_EQ(traceLevels[7], 3);
    ASSERT_EQ(attachDaemon(), 0);
    EXPECT_EQ(traceLevels[7], 5);
}

uint32_t word(const std::string& s, size_t off) {
    uint32_t v;
    memcpy(&v, s.data() + off, 4);
    return v;
}

TEST_F(Attach, AttachAndDetachTraceRecordsFollowLevel32) {
    seg.levels[32] = 1;
    dev.writeSegment(seg);
    ASSERT_EQ(attachDaemon(), 0);
    EXPECT_EQ(dev.trace(), "");  // the first attach sees the private zeros
    detachDaemon();
    std::string t = dev.trace();
    ASSERT_EQ(t.size(), 12u);  // unmap record: header and the integer 0
    EXPECT_EQ(word(t, 0), 0x3070CC06u);
    EXPECT_EQ(static_cast<uint8_t>(t[4]), 1);
    EXPECT_EQ(static_cast<uint8_t>(t[5]), 250);
    EXPECT_EQ(word(t, 4) >> 16, 0u);
    EXPECT_EQ(word(t, 8), 0u);

    ASSERT_EQ(attachDaemon(), 0);  // levels of the last detach: a map record
    t = dev.trace();
    ASSERT_EQ(t.size(), 12u + 16u);
    EXPECT_EQ(word(t, 12), 0x3070CC05u);
    EXPECT_EQ(static_cast<uint8_t>(t[16]), 2);
    EXPECT_EQ(static_cast<uint8_t>(t[17]), 250);
    EXPECT_EQ(word(t, 20), 0u);
    EXPECT_EQ(word(t, 24), segUser());

    dev.setLevel(32, 0);  // the daemon turns it off: no record at the next detach
    detachDaemon();
    EXPECT_EQ(dev.trace().size(), 28u);
    ASSERT_EQ(attachDaemon(), 0);
    EXPECT_EQ(dev.trace().size(), 28u);
}

TEST_F(Attach, MissingTraceDeviceIsNoError) {
    unlink(dev.path("trace0").c_str());
    seg.levels[32] = 1;
    dev.writeSegment(seg);
    ASSERT_EQ(attachDaemon(), 0);
    EXPECT_EQ(traceDescriptor, -1);
    detachDaemon();
    dev.createTrace();  // the next attach opens it
    ASSERT_EQ(attachDaemon(), 0);
    EXPECT_GE(traceDescriptor, 0);
    EXPECT_EQ(word(dev.trace(), 0), 0x3070CC05u);
}

TEST_F(Attach, TraceDeviceOnDescriptorZeroIsCloseOnExec) {
    dev.writeSegment(seg);
    EXPECT_EXIT(
        {
            close(0);
            if (attachDaemon() != 0 || traceDescriptor != 0) _exit(1);
            _exit((fcntl(0, F_GETFD) & FD_CLOEXEC) ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Attach, SubSegmentRowsOutsideTheWindowAreNotUnmapped) {
    // A page of our own outside the window, named by a bad row, and a
    // row count far beyond the table.
    void* own = mmap(reinterpret_cast<void*>(0x30000000ul), 4096, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_NE(own, MAP_FAILED);
    uint32_t ownAddr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(own));
    dev.segmentKbytes = 64;  // big enough to hold the row table
    dev.writeControl();
    seg.sizeKB = 64;
    seg.rows = {{ownAddr, 4}, {segUser() + 0x8000, 4}};
    seg.rowCountOverride = true;
    seg.rowCount = 0xFFFFFFFF;
    dev.writeSegment(seg);
    ASSERT_EQ(attachDaemon(), 0);
    detachDaemon();
    EXPECT_TRUE(mapped(ownAddr));
    static_cast<volatile char*>(own)[0] = 1;  // still ours
    Lines unmaps = grep(dev.log(), "unmap ");
    ASSERT_FALSE(unmaps.empty());
    EXPECT_EQ(unmaps[0], "unmap " + hex(segUser() + 0x8000) + " 0x1000");
    munmap(own, 4096);
}

TEST_F(Attach, SegmentSizeFromTheHeaderIsBoundedToTheWindow) {
    seg.sizeKB = 0x100000;  // 1 GB: far beyond the 16 MB window
    dev.writeSegment(seg);
    ASSERT_EQ(attachDaemon(), 0);
    detachDaemon();
    for (const std::string& l : grep(dev.log(), "unmap ")) {
        EXPECT_NE(l, "unmap " + hex(segUser()) + " 0x40000000");
    }
    EXPECT_FALSE(mapped(TARQ_KX_USER_BASE));
}

TEST_F(Attach, KernelWindowBelowTheKernelBaseIsAnAssertion) {
    dev.windowStart = 0xB0000000u;
    dev.windowEnd = 0xB1000000u;
    dev.segmentKvaddr = 0xB0010000u;
    dev.createDevice();
    dev.writeSegment(seg);
    EXPECT_DEATH(attachDaemon(), "vmallocStart");
}

TEST_F(Attach, SegmentOutsideTheWindowIsAnAssertion) {
    struct Case {
        uint32_t kvaddr, kbytes;
    };
    // below the start; ending one byte past the window; 32-bit wrap-around
    const Case cases[] = {{0xC7FFF000u, 4}, {0xC8FFF000u, 8}, {0xC8010000u, 0x3FFFFC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kvaddr);
        dev.segmentKvaddr = c.kvaddr;
        dev.segmentKbytes = c.kbytes;
        dev.writeControl();
        EXPECT_DEATH(attachDaemon(), "SharedSegmentKernelBase");
    }
}

TEST_F(Attach, SegmentEndingAtTheWindowEndIsInside) {
    dev.segmentKvaddr = dev.windowEnd - 64 * 1024;
    dev.segmentKbytes = 64;
    dev.writeControl();
    seg.sizeKB = 64;
    dev.writeSegment(seg);
    EXPECT_EQ(attachDaemon(), 0);
}

TEST_F(Attach, OccupiedWindowFailsWithoutReplacingTheMapping) {
    void* taken =
        mmap(reinterpret_cast<void*>(static_cast<uintptr_t>(TARQ_KX_USER_BASE) + 0x800000), 4096,
             PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_NE(taken, MAP_FAILED);
    static_cast<char*>(taken)[0] = 'x';
    dev.writeSegment(seg);
    EXPECT_EQ(attachDaemon(), 2);
    EXPECT_EQ(static_cast<char*>(taken)[0], 'x');
    munmap(taken, 4096);
    EXPECT_EQ(attachDaemon(), 0);
}

TEST_F(Attach, MapSegmentAtMapsOnlyWhenAsked) {
    dev.writeSegment(seg);
    ASSERT_GE(kxOpenTARQ(), 0);
    ASSERT_EQ(initKernelWindow(), 0);
    dev.clearLog();
    SharedSegmentMapping m{};
    EXPECT_EQ(kxMapSegmentAt(&m, 1, 0), 0);
    EXPECT_EQ(m.userAddr, segUser());
    Lines log = dev.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("req 83 ", 0), 0u);
    EXPECT_EQ(log[0].substr(log[0].size() - 4), " 1 0");
    EXPECT_FALSE(mapped(TARQ_KX_USER_BASE));

    EXPECT_EQ(kxMapSegmentAt(&m, 1, 1), 0);
    EXPECT_TRUE(mapped(segUser()));
    // A piece that cannot be placed is an assertion here.
    EXPECT_DEATH(kxMapSegmentAt(&m, 1, 1), "gotAddr == curAddr");
    EXPECT_EQ(kxUnmapSharedSegment(&m, 1), 0);
    EXPECT_FALSE(mapped(segUser()));
    EXPECT_EQ(dev.log().back(), "unmap " + hex(TARQ_KX_USER_BASE) + " 0x1000000");
}

}  // namespace
