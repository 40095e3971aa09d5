// Attaching to the file system daemon: the trace and extension devices, and
// the daemon's shared segment mapped at a fixed user address.
#pragma once

#include <cstddef>
#include <cstdint>

class CommandClient;

// ---- the shared segment as the front end reads it ------------------------

constexpr uint32_t SEGMENT_TAG = 0x62F30B4C;
constexpr uint32_t SEGMENT_VERSION = 7;
constexpr int TRACE_LEVEL_COUNT = 54;
constexpr int SUBSEGMENT_ROWS_MAX = (0x8BC4 - 0xBD4) / 16;

struct SubSegmentRow {
    uint32_t userAddr;  // bytes 0-3
    uint32_t reserved1;
    uint32_t kBytes;  // bytes 8-11
    uint32_t reserved2;
};
static_assert(sizeof(SubSegmentRow) == 16);

struct SharedSegmentHeader {
    uint32_t tag;         // 0x0
    uint32_t version;     // 0x4
    uint32_t ownAddress;  // 0x8
    uint32_t reserved0;   // 0xC
    uint32_t sizeKB;      // 0x10
    uint8_t reserved1[0x128 - 0x14];
    int32_t generation;                     // 0x128
    int8_t traceLevels[TRACE_LEVEL_COUNT];  // 0x12C
    uint8_t reserved2[0x190 - 0x12C - TRACE_LEVEL_COUNT];
    int32_t queueId;  // 0x190
    uint8_t reserved3[0xBD4 - 0x194];
    SubSegmentRow subSegments[SUBSEGMENT_ROWS_MAX];  // 0xBD4
    uint32_t subSegmentCount;                        // 0x8BC4
};
static_assert(offsetof(SharedSegmentHeader, version) == 0x4);
static_assert(offsetof(SharedSegmentHeader, ownAddress) == 0x8);
static_assert(offsetof(SharedSegmentHeader, sizeKB) == 0x10);
static_assert(offsetof(SharedSegmentHeader, generation) == 0x128);
static_assert(offsetof(SharedSegmentHeader, traceLevels) == 0x12C);
static_assert(offsetof(SharedSegmentHeader, queueId) == 0x190);
static_assert(offsetof(SharedSegmentHeader, subSegments) == 0xBD4);
static_assert(offsetof(SharedSegmentHeader, subSegmentCount) == 0x8BC4);
static_assert(sizeof(SharedSegmentHeader) == 0x8BC8);

// Bytes of the header up to and including the queue id: a segment must hold
// at least these.
constexpr size_t SEGMENT_HEADER_MIN = 0x194;

// Descriptor of the map and unmap requests (the extension fills kvaddr and
// kBytes; userAddr is where the segment then is).
struct SharedSegmentMapping {
    uint32_t userAddr;
    uint32_t kvaddr;
    uint32_t kBytes;
    uint16_t flags;
};
static_assert(sizeof(SharedSegmentMapping) == 16);
static_assert(offsetof(SharedSegmentMapping, kvaddr) == 4);
static_assert(offsetof(SharedSegmentMapping, kBytes) == 8);
static_assert(offsetof(SharedSegmentMapping, flags) == 12);

// ---- process-wide state ----------------------------------------------------

constexpr uint32_t KERNEL_BASE_ADDR = 0xC0000000u;
constexpr uint32_t WINDOW_LENGTH_MAX = 0x10000000u;
constexpr uint32_t WINDOW_PIECE_MAX = 0x4000000u;
// User address at which the kernel window is mapped (0x90000000; the
// AddressSanitizer test build moves it, see platform/kxdev).
constexpr uint32_t SHARED_SEGMENT_USER_BASE = TARQ_KX_USER_BASE;

// The trace levels: the segment's while attached, a private copy otherwise
// (zeros until the first detach).
extern const int8_t* traceLevels;
extern uint32_t SharedSegmentKernelBase;
extern uint32_t SharedSegmentKernelMax;

// The mapped segment header, or null when detached.
const SharedSegmentHeader* sharedSegment();
// 1 while the segment is mapped.
int sharedSegmentMapped();
// The daemon generation and message-queue id from the segment (-1 when
// detached).
int sharedSegmentGeneration();
int sharedSegmentQueueId();

// ---- operations ------------------------------------------------------------

// 0, or 2 (ENOENT) when the daemon cannot be reached.
int attachDaemon();
// attachDaemon, or "Failed to connect to file system daemon: ..." on
// standard error and exit status 50.
int attachOrExit(CommandClient* client);
void detachDaemon();
int mapSharedSegment();
int unmapSharedSegment();
int initKernelWindow();
int kxMapSharedSegment(SharedSegmentMapping* mappingP, int mapFlag);
int kxUnmapSharedSegment(SharedSegmentMapping* mappingP, int unmapFlag);
int kxMapSegmentAt(SharedSegmentMapping* mappingP, int mapFlag, int mmapFlag);
