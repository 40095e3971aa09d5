// File-backed stand-in for the kernel-extension devices (see kxdev.h).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kxdev/kxdev.h"
#include "runtime/trustedPath.h"

#ifndef TARQ_KXDEV_DEFAULT_DIR
#error "TARQ_KXDEV_DEFAULT_DIR must name the stand-in's directory"
#endif

namespace {

constexpr int kMaxSs0Fds = 64;
int ss0Fds[kMaxSs0Fds];
int ss0FdCount = 0;

bool isSs0Fd(int fd) {
    for (int i = 0; i < ss0FdCount; i++) {
        if (ss0Fds[i] == fd) return true;
    }
    return false;
}

void forgetSs0Fd(int fd) {
    for (int i = 0; i < ss0FdCount; i++) {
        if (ss0Fds[i] == fd) {
            ss0Fds[i] = ss0Fds[--ss0FdCount];
            return;
        }
    }
}

// Builds "<dir>/<name>"; false when it does not fit.
bool standInPath(char* out, size_t outLen, const char* name) {
    int n = snprintf(out, outLen, "%s/%s", kxdevDirectory(), name);
    return n > 0 && static_cast<size_t>(n) < outLen;
}

// Appends one line to ss0.log (best effort: the log is for inspection). A
// link in its place is not followed: the line is then not written.
void logLine(const char* line) {
    char path[4096];
    if (!standInPath(path, sizeof path, "ss0.log")) return;
    int saved = errno;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        size_t len = strlen(line);
        ssize_t w = write(fd, line, len);
        (void)w;
        close(fd);
    }
    errno = saved;
}

struct Control {
    unsigned long windowStart = 0, windowEnd = 0;
    unsigned long segmentKvaddr = 0, segmentKbytes = 0;
    unsigned long logTagSeed = 0;
    bool haveWindow = false, haveSegment = false;
    int failErrno = 0;  // for the request being served
};

// Reads ss0.ctl; `request` selects the "fail" line that applies.
Control readControl(int request) {
    Control c;
    char path[4096];
    if (!standInPath(path, sizeof path, "ss0.ctl")) return c;
    FILE* f = fopen(path, "re");
    if (f == nullptr) return c;
    char line[256];
    bool haveStart = false, haveEnd = false, haveKv = false, haveKb = false;
    while (fgets(line, sizeof line, f) != nullptr) {
        char key[64];
        long v1 = 0, v2 = 0;
        int n = sscanf(line, "%63s %li %li", key, &v1, &v2);
        if (n < 2) continue;
        if (strcmp(key, "window_start") == 0) {
            c.windowStart = v1 & 0xFFFFFFFFul;
            haveStart = true;
        } else if (strcmp(key, "window_end") == 0) {
            c.windowEnd = v1 & 0xFFFFFFFFul;
            haveEnd = true;
        } else if (strcmp(key, "segment_kvaddr") == 0) {
            c.segmentKvaddr = v1 & 0xFFFFFFFFul;
            haveKv = true;
        } else if (strcmp(key, "segment_kbytes") == 0) {
            c.segmentKbytes = v1 & 0xFFFFFFFFul;
            haveKb = true;
        } else if (strcmp(key, "log_tag_seed") == 0) {
            c.logTagSeed = v1 & 0xFFFFFFFFul;
        } else if (strcmp(key, "fail") == 0 && n == 3 && v1 == request) {
            c.failErrno = static_cast<int>(v2);
        }
    }
    fclose(f);
    c.haveWindow = haveStart && haveEnd;
    c.haveSegment = haveKv && haveKb;
    return c;
}

int failWith(int e) {
    errno = e;
    return -1;
}

}  // namespace

const char* kxdevDirectory() {
    const char* dir = secure_getenv("TARQ_KXDEV_DIR");
    return (dir != nullptr && dir[0] != '\0') ? dir : TARQ_KXDEV_DEFAULT_DIR;
}

int kxdevOpen(const char* devicePath, int flags) {
    if (devicePath == nullptr || strncmp(devicePath, "/dev/", 5) != 0) return failWith(ENOENT);
    const char* name = devicePath + 5;
    bool ss0 = strcmp(name, "ss0") == 0;
    if (!ss0 && strcmp(name, "trace0") != 0) return failWith(ENOENT);
    // The directory must be one no other user can change, or they could put
    // a window or trace file of their own under the name; what cannot be
    // examined is refused as well.
    PathCheck found = checkTrustedPath(kxdevDirectory());
    if (found.fault != PathFault::kNone) return failWith(found.error);
    char path[4096];
    if (!standInPath(path, sizeof path, name)) return failWith(ENAMETOOLONG);
    // A link planted under the name is never followed.
    int openFlags = (flags & (O_ACCMODE | O_CLOEXEC)) | O_NOFOLLOW;
    if (!ss0) openFlags |= O_APPEND;  // one record after another
    int fd = open(path, openFlags);
    if (fd < 0) return -1;
    if (ss0) {
        if (ss0FdCount < kMaxSs0Fds) ss0Fds[ss0FdCount++] = fd;
        logLine((flags & O_ACCMODE) == O_RDONLY ? "open ro\n" : "open rw\n");
    }
    return fd;
}

int kxdevClose(int fd) {
    if (isSs0Fd(fd)) {
        forgetSs0Fd(fd);
        logLine("close\n");
    }
    return close(fd);
}

int kxdevRequest(int fd, int request, void* arg, int words) {
    if (!isSs0Fd(fd)) return failWith(ENOTTY);
    // Log the request and its words.
    char line[1024];
    int len = snprintf(line, sizeof line, "req %d", request);
    const KxWord* block = static_cast<const KxWord*>(arg);
    if (words > 0 && block != nullptr) {
        for (int i = 0; i < words && len < static_cast<int>(sizeof line) - 32; i++) {
            len += snprintf(line + len, sizeof line - len, " %ld", block[i]);
        }
    } else if (words == KXDEV_ARG_POINTER) {
        len += snprintf(line + len, sizeof line - len, " ptr");
    }
    if (request == 22 && words >= 2 && block != nullptr && block[1] != 0) {
        // The trace text, one line: newlines and backslashes escaped.
        len += snprintf(line + len, sizeof line - len, " text=");
        for (const char* t = reinterpret_cast<const char*>(block[1]);
             *t != '\0' && len < static_cast<int>(sizeof line) - 4; t++) {
            if (*t == '\n' || *t == '\\') {
                line[len++] = '\\';
                line[len++] = *t == '\n' ? 'n' : '\\';
            } else {
                line[len++] = *t;
            }
        }
    }
    if (len > static_cast<int>(sizeof line) - 2) len = static_cast<int>(sizeof line) - 2;
    line[len++] = '\n';
    line[len] = '\0';
    logLine(line);

    Control c = readControl(request);
    if (c.failErrno != 0) return failWith(c.failErrno);
    switch (request) {
        case 81: {  // kernel window bounds: {0, start*, end*}
            if (words < 3 || block == nullptr || !c.haveWindow) return failWith(ENXIO);
            *reinterpret_cast<uint32_t*>(block[1]) = static_cast<uint32_t>(c.windowStart);
            *reinterpret_cast<uint32_t*>(block[2]) = static_cast<uint32_t>(c.windowEnd);
            return 0;
        }
        case 83:
        case 106: {  // make the segment mappable: {mapping*, flag, ...}
            if (words < 2 || block == nullptr || !c.haveSegment) return failWith(ENXIO);
            auto* m = reinterpret_cast<KxdevSegmentMapping*>(block[0]);
            m->kvaddr = static_cast<uint32_t>(c.segmentKvaddr);
            m->kBytes = static_cast<uint32_t>(c.segmentKbytes);
            return 0;
        }
        case 120:  // log tag seed: the caller's word
            if (arg == nullptr) return failWith(EFAULT);
            *static_cast<uint32_t*>(arg) = static_cast<uint32_t>(c.logTagSeed);
            return 0;
        default:
            return 0;
    }
}

int kxdevMapWindow(int fd, void* addr, size_t length, size_t windowOffset) {
    if (!isSs0Fd(fd)) return failWith(ENODEV);
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    // A window file shorter than the mapping would fault on access.
    if (windowOffset > static_cast<size_t>(st.st_size) ||
        length > static_cast<size_t>(st.st_size) - windowOffset) {
        return failWith(ENXIO);
    }
    char line[128];
    snprintf(line, sizeof line, "map %#lx %#lx %#lx\n", reinterpret_cast<unsigned long>(addr),
             static_cast<unsigned long>(length), static_cast<unsigned long>(windowOffset));
    logLine(line);
    void* got = mmap(addr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd,
                     static_cast<off_t>(windowOffset));
    if (got == MAP_FAILED) return -1;
    if (got != addr) {  // a kernel that does not know the flag places it elsewhere
        munmap(got, length);
        return failWith(EEXIST);
    }
    return 0;
}

int kxdevUnmapWindow(void* addr, size_t length) {
    char line[128];
    snprintf(line, sizeof line, "unmap %#lx %#lx\n", reinterpret_cast<unsigned long>(addr),
             static_cast<unsigned long>(length));
    logLine(line);
    return munmap(addr, length);
}
