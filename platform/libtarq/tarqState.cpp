// Inode generations, directory opening below a root, the failure boundary
// and kernel traces.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/errnomap.h"
#include "tarqCore.h"

// The kernel-extension trace entry point, defined by the programs that carry
// the kernel-extension calls; absent elsewhere.
int ktrace(const char* format, ...) __attribute__((weak));

namespace tarq {

uint32_t birthGeneration(int64_t seconds, uint32_t nanoseconds) {
    uint64_t v = static_cast<uint64_t>(seconds) * 1000000000u + nanoseconds;
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ull;
    v ^= v >> 33;
    return static_cast<uint32_t>(v);
}

namespace {

// Where the file system gives no handle: the generation from the birth
// time of the entry, when it still is inode `ino` and has one.
HandleAnswer birthAnswer(int dirfd, const char* name, uint64_t ino, uint32_t* gen) {
    struct statx st;
    int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirfd, name, flags, STATX_INO | STATX_BTIME, &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? HandleAnswer::Gone : HandleAnswer::None;
    if (st.stx_ino != ino) return HandleAnswer::Other;
    if (!(st.stx_mask & STATX_BTIME)) return HandleAnswer::None;
    *gen = birthGeneration(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    return HandleAnswer::Derived;
}

}  // namespace

HandleAnswer generationOf(int dirfd, const char* name, uint64_t ino, uint32_t* gen) {
    *gen = 0;
    struct {
        struct file_handle h;
        unsigned char bytes[MAX_HANDLE_SZ];
    } fh;
    fh.h.handle_bytes = MAX_HANDLE_SZ;
    int mountId;
    int flags = *name ? 0 : AT_EMPTY_PATH;
    if (::name_to_handle_at(dirfd, name, &fh.h, &mountId, flags) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return HandleAnswer::Gone;
        return birthAnswer(dirfd, name, ino, gen);
    }
    uint32_t w[5] = {0, 0, 0, 0, 0};
    std::memcpy(w, fh.h.f_handle, fh.h.handle_bytes < sizeof w ? fh.h.handle_bytes : sizeof w);
    uint32_t ino32 = static_cast<uint32_t>(ino);
    auto answer = [&](uint64_t handleIno, uint32_t g) {
        if (handleIno != ino) return HandleAnswer::Other;
        *gen = g;
        return HandleAnswer::Same;
    };
    switch (fh.h.handle_type) {
        case 1:  // 32-bit inode and generation
        case 2:  // the same with the parent's
            if (fh.h.handle_bytes >= 8 && w[0] == ino32 && ino <= UINT32_MAX)
                return answer(ino, w[1]);
            if (fh.h.handle_bytes >= 12 && w[1] == ino32 && ino <= UINT32_MAX)
                return answer(ino, w[0]);  // generation first
            if (fh.h.handle_bytes >= 8) return HandleAnswer::Other;
            break;
        case 0x81:  // 64-bit inode and generation
        case 0x82:
            if (fh.h.handle_bytes >= 12) return answer(uint64_t(w[1]) << 32 | w[0], w[2]);
            break;
        case 0x4d:  // object id, root id, generation
        case 0x4e:
        case 0x4f:
            if (fh.h.handle_bytes >= 20) return answer(uint64_t(w[1]) << 32 | w[0], w[4]);
            break;
        default:
            break;
    }
    // A handle of a kind that carries no generation we can read.
    return birthAnswer(dirfd, name, ino, gen);
}

uint32_t generationAt(int dirfd, const char* name, uint64_t ino) {
    uint32_t gen = 0;
    generationOf(dirfd, name, ino, &gen);
    return gen;
}

int openDirAt(FsInfo& fs, const char* rel, uint64_t ino, int* err, int mode) {
    const char* path = *rel ? rel : ".";
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<uint64_t>(mode | O_DIRECTORY | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, fs.rootFd, path, &how, sizeof how));
    if (fd < 0 && errno == ENOSYS)
        fd = ::openat(fs.rootFd, path, mode | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        // A symbolic link where the directory was, or a path that left the
        // tree: the directory is not there any more.
        *err = (e == ELOOP) ? ENOTDIR : (e == EXDEV || e == EAGAIN) ? ENOENT : e;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_ino) != ino || st.st_dev != fs.dev) {
        ::close(fd);
        *err = ENOENT;
        return -1;
    }
    return fd;
}

int fail(int linuxErr) {
    errno = TARQToSystemErrno(static_cast<Errno>(TARQErrno(linuxErr)));
    return -1;
}

void trace(const char* fmt, ...) {
    if (!config().trace || !ktrace) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    int saved = errno;
    ktrace("%s", text);
    errno = saved;
}

bool joinPath(const std::string& root, const char* rel, char* buf, size_t size) {
    int n;
    if (!*rel)
        n = std::snprintf(buf, size, "%s", root.c_str());
    else
        n = std::snprintf(buf, size, "%s/%s", root == "/" ? "" : root.c_str(), rel);
    return n >= 0 && static_cast<size_t>(n) < size;
}

}  // namespace tarq
