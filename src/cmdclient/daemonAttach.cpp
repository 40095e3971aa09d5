// Attaching to the daemon and mapping its shared segment (see daemonAttach.h).
#include "cmdclient/daemonAttach.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdclient/kxcalls.h"
#include "cmdclient/traceRecord.h"
#include "runtime/logging.h"
#include "runtime/nls.h"

namespace {

constexpr const char* kTraceDevice = "/dev/trace0";
constexpr int kDaemonUnreachable = 2;
constexpr uint32_t kHookMap = 0x3070CC05;
constexpr uint32_t kHookUnmap = 0x3070CC06;
constexpr int kLevelAttach = 32;

int8_t privateTraceLevels[TRACE_LEVEL_COUNT];

SharedSegmentHeader* segment = nullptr;
int mappedFlag = 0;
uint64_t segmentBytes = 0;  // the extension's size of the mapped segment

uint32_t windowLength = 0;
uint32_t userOffset = 0;  // user base - kernel base, modulo 2^32
bool windowMapped = false;

SharedSegmentMapping currentMapping;

uint64_t windowUserStart() { return SHARED_SEGMENT_USER_BASE; }
uint64_t windowUserEnd() { return static_cast<uint64_t>(SHARED_SEGMENT_USER_BASE) + windowLength; }

void* userPtr(uint64_t addr) { return reinterpret_cast<void*>(static_cast<uintptr_t>(addr)); }

// Unmaps [addr, addr + bytes) when it lies inside the mapped window.
void unmapInWindow(uint64_t addr, uint64_t bytes) {
    if (!windowMapped || bytes == 0) return;
    if (addr < windowUserStart() || addr > windowUserEnd() || bytes > windowUserEnd() - addr) {
        return;
    }
    kxdevUnmapWindow(userPtr(addr), static_cast<size_t>(bytes));
}

// Maps the window [base, base + length) in pieces of at most 0x4000000
// bytes; on failure unmaps the pieces already mapped.
int mapWindowPieces(bool assertPlacement) {
    for (uint64_t off = 0; off < windowLength; off += WINDOW_PIECE_MAX) {
        uint64_t piece =
            windowLength - off < WINDOW_PIECE_MAX ? windowLength - off : WINDOW_PIECE_MAX;
        if (kxdevMapWindow(kxDeviceFd, userPtr(windowUserStart() + off), static_cast<size_t>(piece),
                           static_cast<size_t>(off)) != 0) {
            if (assertPlacement) {
                logAssertFailed(2, "kxcalls", 1343, 0, 0, 0, nullptr, "gotAddr == curAddr");
            }
            for (uint64_t back = 0; back < off; back += WINDOW_PIECE_MAX) {
                kxdevUnmapWindow(userPtr(windowUserStart() + back), WINDOW_PIECE_MAX);
            }
            return -1;
        }
    }
    windowMapped = true;
    return 0;
}

void unmapWindowPieces() {
    if (!windowMapped) return;
    for (uint64_t off = 0; off < windowLength; off += WINDOW_PIECE_MAX) {
        uint64_t piece =
            windowLength - off < WINDOW_PIECE_MAX ? windowLength - off : WINDOW_PIECE_MAX;
        kxdevUnmapWindow(userPtr(windowUserStart() + off), static_cast<size_t>(piece));
    }
    windowMapped = false;
}

// The segment must lie inside the window (end exclusive, 64-bit).
void assertSegmentInWindow(const SharedSegmentMapping* mappingP, unsigned line) {
    uint64_t start = mappingP->kvaddr;
    uint64_t end = start + static_cast<uint64_t>(mappingP->kBytes) * 1024;
    uint64_t windowEnd = static_cast<uint64_t>(SharedSegmentKernelBase) + windowLength;
    if (!(start >= SharedSegmentKernelBase && end <= windowEnd)) {
        logAssertFailed(2, "kxcalls", line, 0, 0, 0, nullptr,
                        "(mappingP->kvaddr >= SharedSegmentKernelBase) && "
                        "((mappingP->kvaddr + mappingP->kBytes*1024) <= SharedSegmentKernelMax)");
    }
}

}  // namespace

const int8_t* traceLevels = privateTraceLevels;
uint32_t SharedSegmentKernelBase = 0;
uint32_t SharedSegmentKernelMax = 0;

const SharedSegmentHeader* sharedSegment() { return segment; }

int sharedSegmentMapped() { return mappedFlag; }

int sharedSegmentGeneration() { return segment != nullptr ? segment->generation : -1; }

int sharedSegmentQueueId() { return segment != nullptr ? segment->queueId : -1; }

int attachDaemon() {
    if (traceDescriptor == -1) {
        traceDescriptor = kxdevOpen(kTraceDevice, O_WRONLY);
        if (traceDescriptor >= 0) fcntl(traceDescriptor, F_SETFD, FD_CLOEXEC);
    }
    if (kxOpenTARQ() < 0) return kDaemonUnreachable;
    if (mapSharedSegment() != 0) {
        kxCloseTARQ();
        return kDaemonUnreachable;
    }
    traceLevels = segment->traceLevels;
    mappedFlag = 1;
    return 0;
}

int attachOrExit(CommandClient*) {
    int rc = attachDaemon();
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(1, 258, "Failed to connect to file system daemon: %s\n"),
                strerror(rc));
        exit(50);
    }
    return 0;
}

void detachDaemon() {
    if (!mappedFlag) return;
    memcpy(privateTraceLevels, segment->traceLevels, TRACE_LEVEL_COUNT);
    traceLevels = privateTraceLevels;
    unmapSharedSegment();
    kxCloseTARQ();
}

int initKernelWindow() {
    unsigned start = 0, end = 0;
    int rc = kxGetKernelBounds(0, &start, &end);
    if (rc != 0) return rc;
    if (!(start >= KERNEL_BASE_ADDR)) {
        logAssertFailed(2, "mastslav", 194, 0, 0, 0, nullptr,
                        "(UIntPtr)(vmallocStart) >= KERNEL_BASE_ADDR");
    }
    uint32_t span = end > start ? end - start : 0;
    windowLength = span < WINDOW_LENGTH_MAX ? span : WINDOW_LENGTH_MAX;
    SharedSegmentKernelBase = start;
    SharedSegmentKernelMax = start + windowLength - 1;
    userOffset = SHARED_SEGMENT_USER_BASE - start;
    return 0;
}

int kxMapSharedSegment(SharedSegmentMapping* mappingP, int mapFlag) {
    if (kxDeviceFd < 0) return 0;
    KxWord block[2] = {reinterpret_cast<KxWord>(mappingP), mapFlag};
    int rc = kxdevRequest(kxDeviceFd, 106, block, 2);
    if (rc != 0) return rc;
    if (mapFlag == 0) return 0;
    assertSegmentInWindow(mappingP, 1404);
    if (mapWindowPieces(false) != 0) return -1;
    mappingP->userAddr = mappingP->kvaddr + userOffset;
    return 0;
}

int kxMapSegmentAt(SharedSegmentMapping* mappingP, int mapFlag, int mmapFlag) {
    if (kxDeviceFd < 0) return 0;
    KxWord block[3] = {reinterpret_cast<KxWord>(mappingP), mapFlag, mmapFlag};
    int rc = kxdevRequest(kxDeviceFd, 83, block, 3);
    if (rc != 0) return rc;
    if (mapFlag == 0) return 0;
    assertSegmentInWindow(mappingP, 1328);
    if (mmapFlag != 0) mapWindowPieces(true);
    mappingP->userAddr = mappingP->kvaddr + userOffset;
    return 0;
}

int kxUnmapSharedSegment(SharedSegmentMapping* mappingP, int unmapFlag) {
    if (kxDeviceFd < 0) return 0;
    KxWord block[2] = {reinterpret_cast<KxWord>(mappingP), unmapFlag};
    int rc = kxdevRequest(kxDeviceFd, 107, block, 2);
    if (unmapFlag != 0) unmapWindowPieces();
    return rc;
}

int mapSharedSegment() {
    if (initKernelWindow() != 0) return -1;
    memset(&currentMapping, 0, sizeof currentMapping);
    if (kxMapSharedSegment(&currentMapping, 1) != 0) return -1;
    segmentBytes = static_cast<uint64_t>(currentMapping.kBytes) * 1024;
    // Without a mapped window (device closed) or with a segment too small
    // for its header there is nothing to read.
    if (!windowMapped || currentMapping.userAddr == 0 || segmentBytes < SEGMENT_HEADER_MIN) {
        kxUnmapSharedSegment(&currentMapping, 1);
        return -1;
    }
    segment = static_cast<SharedSegmentHeader*>(userPtr(currentMapping.userAddr));
    if (segment->version != SEGMENT_VERSION || segment->tag != SEGMENT_TAG ||
        segment->ownAddress != currentMapping.userAddr) {
        kxUnmapSharedSegment(&currentMapping, 1);
        segment = nullptr;
        return -1;
    }
    mappedFlag = 1;
    if (traceLevels[kLevelAttach] > 0) {
        writeTraceRecord(kHookMap, 2, TRACE_KIND_INTS, 0, currentMapping.userAddr);
    }
    return 0;
}

int unmapSharedSegment() {
    if (mappedFlag) {
        // Read every range first: a listed range may cover the header.
        uint64_t ranges[SUBSEGMENT_ROWS_MAX + 1][2];
        int nRanges = 0;
        uint32_t count = 0;
        if (segmentBytes >= sizeof(SharedSegmentHeader)) count = segment->subSegmentCount;
        for (uint32_t i = 0; i < count && i < SUBSEGMENT_ROWS_MAX; i++) {
            ranges[nRanges][0] = segment->subSegments[i].userAddr;
            ranges[nRanges][1] = static_cast<uint64_t>(segment->subSegments[i].kBytes) * 1024;
            nRanges++;
        }
        ranges[nRanges][0] = segment->ownAddress;
        ranges[nRanges][1] = static_cast<uint64_t>(segment->sizeKB) * 1024;
        nRanges++;
        for (int i = 0; i < nRanges; i++) unmapInWindow(ranges[i][0], ranges[i][1]);
        // Then whatever else of the window is still mapped, so that the
        // next attach can map it again.
        unmapWindowPieces();
        segment = nullptr;
        mappedFlag = 0;
    }
    if (traceLevels[kLevelAttach] > 0) writeTraceRecord(kHookUnmap, 1, TRACE_KIND_INTS, 0);
    return 0;
}
