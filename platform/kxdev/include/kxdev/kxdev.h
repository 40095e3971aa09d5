// The kernel-extension device seam.
//
// Every open, request and window mapping that the command client makes on
// the file system's devices ("/dev/ss0", "/dev/trace0") goes through these
// few calls. Two implementations exist, chosen when the build is configured
// (TARQ_KXDEV=file|device):
//
//   device  passes the calls through to open, ioctl and mmap on the devices;
//   file    serves them from files in one directory (the stand-in used on
//           machines without the kernel extension, and by the tests).
//
// The stand-in's directory is the build's TARQ_KXDEV_DEFAULT_DIR, or the
// value of TARQ_KXDEV_DIR when the process is not set-user-id or
// set-group-id (read with secure_getenv, so a privileged program cannot be
// redirected by its caller). In that directory:
//
//   ss0        the extension device, and the contents of the kernel window:
//              window offset N is file offset N (its size must cover the
//              window);
//   ss0.ctl    what the "kernel" answers, one "key value" pair a line:
//                window_start 0xC8000000    kernel address of the window
//                window_end   0xC9000000    end of the window (exclusive)
//                segment_kvaddr 0xC8001000  kernel address of the segment
//                segment_kbytes 64          segment size in KB
//                log_tag_seed 1234          word answered by request 120
//                fail 59 5                  request 59 fails with errno 5
//   ss0.log    every open, request and close on ss0, one line each
//              ("open rw", "open ro", "req 59 <words...>", "close"),
//              appended only to a file: a link in its place is not followed;
//   trace0     the trace device: a plain file, records appended.
//
// A missing file is a missing device (open fails with ENOENT). The
// directory must be one no other user can change: it, the directories
// above it and those behind its links each belong to the caller or root
// and are writable by neither their group nor others unless sticky, and
// its links belong to the caller or root. Otherwise both devices fail to
// open, with EACCES, or with the error met where a name on the path cannot
// be examined (ENOENT, ENOTDIR, ELOOP, ...).
#pragma once

#include <cstddef>
#include <cstdint>

// Word of a request argument block. Blocks may carry addresses, so a word is
// pointer-sized; the extension reads the same layout.
using KxWord = long;
static_assert(sizeof(KxWord) == sizeof(void*));

// Request argument kinds for kxdevRequest's word count.
constexpr int KXDEV_ARG_NONE = 0;      // argument 0
constexpr int KXDEV_ARG_POINTER = -1;  // a caller's pointer handed through

// Segment mapping descriptor as the extension reads and fills it
// (requests 106, 107, 83).
struct KxdevSegmentMapping {
    uint32_t userAddr;
    uint32_t kvaddr;
    uint32_t kBytes;
    uint16_t flags;
};
static_assert(sizeof(KxdevSegmentMapping) == 16);
static_assert(offsetof(KxdevSegmentMapping, kvaddr) == 4);
static_assert(offsetof(KxdevSegmentMapping, kBytes) == 8);
static_assert(offsetof(KxdevSegmentMapping, flags) == 12);

// Opens a device ("/dev/ss0" or "/dev/trace0") with open(2) flags. The
// descriptor, or -1 with errno set.
int kxdevOpen(const char* devicePath, int flags);

// Closes a descriptor from kxdevOpen: close(2)'s result.
int kxdevClose(int fd);

// Sends request `request` on the extension device. `arg` is 0, a caller's
// pointer (words == KXDEV_ARG_POINTER) or the address of a block of `words`
// KxWords. The request's result: 0, or -1 with errno set.
int kxdevRequest(int fd, int request, void* arg, int words);

// Maps `length` bytes of the kernel window, starting `windowOffset` bytes
// into it, read-write and shared at exactly `addr` (never replacing an
// existing mapping). 0, or -1 with errno set (EEXIST when the range is
// taken).
int kxdevMapWindow(int fd, void* addr, size_t length, size_t windowOffset);

// Unmaps what kxdevMapWindow mapped (munmap(2)'s result).
int kxdevUnmapWindow(void* addr, size_t length);

// The stand-in's directory (the file implementation), else "/dev".
const char* kxdevDirectory();
