// Inode generations, directory opening below a root, the failure boundary
// and kernel traces.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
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

constexpr unsigned long OVERLAY_MAGIC = 0x794c7630;

// The entry looked at again (type, inode number, device, mount and birth
// time): Gone, None (it cannot be looked at), Split (an overlay whose
// layers lie on different file systems), Other (another inode), or Same.
// `fromEntry`: ino is what the directory entry just read gives.
HandleAnswer lookAgain(const FsInfo& fs, int dirfd, const char* name, uint64_t ino, bool fromEntry,
                       struct statx* st) {
    int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    unsigned mask = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_MNT_ID;
    if (::statx(dirfd, name, flags, mask, st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? HandleAnswer::Gone : HandleAnswer::None;
    if (fs.magic == OVERLAY_MAGIC && (fs.mountId < 0 || !(st->stx_mask & STATX_MNT_ID) ||
                                      st->stx_mnt_id == static_cast<uint64_t>(fs.mountId))) {
        // Without a shared file system (and without xino) a file that is
        // no directory keeps its layer's device, and a directory's number
        // is not the one its entry gives: nothing here can be known by
        // its inode number.
        bool dir = S_ISDIR(st->stx_mode);
        if ((!dir && makedev(st->stx_dev_major, st->stx_dev_minor) != fs.dev) ||
            (dir && fromEntry && st->stx_ino != ino))
            return HandleAnswer::Split;
    }
    return st->stx_ino == ino ? HandleAnswer::Same : HandleAnswer::Other;
}

// Where the file system gives no handle: the generation from the birth
// time of the entry, when it still is inode `ino` and has one.
HandleAnswer birthAnswer(const FsInfo& fs, int dirfd, const char* name, uint64_t ino,
                         bool fromEntry, uint32_t* gen) {
    struct statx st;
    HandleAnswer a = lookAgain(fs, dirfd, name, ino, fromEntry, &st);
    if (a != HandleAnswer::Same) return a;
    if (!(st.stx_mask & STATX_BTIME)) return HandleAnswer::None;
    *gen = birthGeneration(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    return HandleAnswer::Derived;
}

}  // namespace

namespace {

// How the bytes of a handle are read: as a layout known for the file system
// that gave it, or as a whole.
enum class Layout {
    Ino32Gen,  // 32-bit inode, generation
    GenIno64,  // generation, 64-bit inode (low word first)
    Ino64Gen,  // 64-bit inode (low word first), generation
    ObjectId,  // 64-bit object id, 64-bit root id, generation
    Whole,
};

constexpr unsigned long EXT_MAGIC = 0xEF53;  // ext2, ext3, ext4
constexpr unsigned long XFS_MAGIC = 0x58465342;
constexpr unsigned long TMPFS_MAGIC = 0x01021994;
constexpr unsigned long BTRFS_MAGIC = 0x9123683E;
// A user-space file system (fuse and fuseblk alike).
constexpr unsigned long USER_SPACE_MAGIC = 0x65735546;

// The layouts checked for each file system, by handle type. A type means
// different things on different file systems (0x81 is a 64-bit inode on
// XFS, a server's node id on a user-space file system), so every other
// pair is read as a whole.
Layout layoutOf(unsigned long magic, int type) {
    switch (magic) {
        case EXT_MAGIC:
            if (type == 1 || type == 2) return Layout::Ino32Gen;
            break;
        case XFS_MAGIC:
            if (type == 1 || type == 2) return Layout::Ino32Gen;
            if (type == 0x81 || type == 0x82) return Layout::Ino64Gen;
            break;
        case TMPFS_MAGIC:
            if (type == 1) return Layout::GenIno64;
            break;
        case BTRFS_MAGIC:
            if (type >= 0x4d && type <= 0x4f) return Layout::ObjectId;
            break;
        default:
            break;
    }
    return Layout::Whole;
}

// A generation that stands for the whole handle: another file under the
// same inode number has another handle, so (but for a chance of one in
// 2^32) another generation.
uint32_t handleDigest(int type, const unsigned char* bytes, unsigned n) {
    uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(type);
    for (unsigned i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

HandleAnswer generationOf(const FsInfo& fs, int dirfd, const char* name, uint64_t ino,
                          uint32_t* gen, bool fromEntry) {
    *gen = 0;
    // A user-space file system's handle is the server's node id and
    // generation, unique over time only where the server says so, which
    // the kernel does not tell: a server may give a forgotten node id to a
    // new file with the same generation. The birth time is taken instead.
    if (fs.magic == USER_SPACE_MAGIC) return birthAnswer(fs, dirfd, name, ino, fromEntry, gen);
    struct {
        struct file_handle h;
        unsigned char bytes[MAX_HANDLE_SZ];
    } fh;
    fh.h.handle_bytes = MAX_HANDLE_SZ;
    int mountId;
    int flags = *name ? 0 : AT_EMPTY_PATH;
    if (::name_to_handle_at(dirfd, name, &fh.h, &mountId, flags) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return HandleAnswer::Gone;
        return birthAnswer(fs, dirfd, name, ino, fromEntry, gen);
    }
    unsigned n = fh.h.handle_bytes < MAX_HANDLE_SZ ? fh.h.handle_bytes : MAX_HANDLE_SZ;
    // A handle of another mount (a file system mounted below the root) is
    // not read by the root's layouts.
    Layout layout = fs.mountId >= 0 && mountId != fs.mountId ? Layout::Whole
                                                             : layoutOf(fs.magic, fh.h.handle_type);
    uint32_t w[5] = {0, 0, 0, 0, 0};
    std::memcpy(w, fh.h.f_handle, n < sizeof w ? n : sizeof w);
    auto answer = [&](uint64_t handleIno, uint32_t g) {
        if (handleIno != ino) return HandleAnswer::Other;
        *gen = g;
        return HandleAnswer::Same;
    };
    switch (layout) {
        case Layout::Ino32Gen:
            if (n >= 8) return answer(w[0], w[1]);
            break;
        case Layout::GenIno64:
            if (n >= 12) return answer(uint64_t(w[2]) << 32 | w[1], w[0]);
            if (n >= 8) return answer(w[1], w[0]);
            break;
        case Layout::Ino64Gen:
            if (n >= 12) return answer(uint64_t(w[1]) << 32 | w[0], w[2]);
            break;
        case Layout::ObjectId:
            if (n >= 20) return answer(uint64_t(w[1]) << 32 | w[0], w[4]);
            break;
        case Layout::Whole:
            break;
    }
    // The handle as a whole: the name is looked at again to tell whether
    // it still is inode `ino`, and the digest of the handle is the
    // generation.
    struct statx st;
    HandleAnswer a = lookAgain(fs, dirfd, name, ino, fromEntry, &st);
    if (a != HandleAnswer::Same) return a;
    *gen = handleDigest(fh.h.handle_type, fh.h.f_handle, n);
    return HandleAnswer::Same;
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
