// Inode scans: attribute records by inode number, in inode order.
//
// An inode is looked up in the file system's inode index and checked on
// the spot: when its path no longer leads to it (deleted, renamed away,
// replaced), the scan goes on with the next inode. The index holds every
// inode met by directory reads; a scan of a file system of which no
// directory has been read yet first reads the whole tree once.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "tarqCore.h"

using namespace tarq;

struct tarq_iscan {
    // Directories of recently read inodes, kept open (O_PATH) by entry
    // index: files are read relative to them, one name lookup each.
    static constexpr unsigned DIR_SLOTS = 16;
    struct DirSlot {
        uint32_t idx = tarq::InodeIndex::NONE;
        int fd = -1;
    };

    FsInfo* fs = nullptr;
    uint64_t pos = 0;
    bool overflowReported = false;
    tarq_iattr_t rec;
    DirSlot dirs[DIR_SLOTS];
    char name[NAME_MAX + 1];
    char rel[PATH_MAX];
    char path[PATH_MAX + 1];  // fault targets

    ~tarq_iscan() {
        for (DirSlot& d : dirs)
            if (d.fd >= 0) ::close(d.fd);
    }
};

namespace {

constexpr int VANISHED = -2;

struct XattrArgs {  // the kernel's struct xattr_args
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

// "/proc/self/fd", kept open: the attribute of a file open with O_PATH is
// read through its descriptor's entry there (the descriptor itself takes
// no attribute calls). -1 until opened, -2 when it cannot be.
std::atomic<int> g_procFds{-1};
// Whether the kernel has getxattrat (1), lacks it (0), or is untried (-1).
std::atomic<int> g_haveXattrAt{-1};

int procFds() {
    int fd = g_procFds.load(std::memory_order_acquire);
    if (fd != -1) return fd;
    int fresh = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fresh < 0) fresh = -2;
    int expected = -1;
    if (!g_procFds.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
        if (fresh >= 0) ::close(fresh);
        return expected;
    }
    return fresh;
}

// The state attribute of the file open (O_PATH) on fd: its length, or -1.
ssize_t stateOf(int fd, char* buf, size_t size) {
    char num[16];
    std::snprintf(num, sizeof num, "%d", fd);
    int pfd = procFds();
    if (pfd >= 0 && g_haveXattrAt.load(std::memory_order_relaxed) != 0) {
        XattrArgs args{reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(size), 0};
        long n = ::syscall(SYS_getxattrat, pfd, num, 0, STATE_XATTR, &args, sizeof args);
        if (n >= 0 || errno == ENODATA || errno == ERANGE || errno == ENOTSUP) {
            g_haveXattrAt.store(1, std::memory_order_relaxed);
            return n;
        }
        // Any other answer: the path through /proc decides.
        if (errno == ENOSYS) g_haveXattrAt.store(0, std::memory_order_relaxed);
    }
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%s", num);
    return ::getxattr(proc, STATE_XATTR, buf, size);
}

// Descriptor of directory entry `dirIdx` for reading the files in it: the
// one this thread is reading, or one the scan keeps. -1 with *err
// (VANISHED when the directory is gone).
int dirFd(tarq_iscan* s, uint32_t dirIdx, int* err) {
    FsInfo& fs = *s->fs;
    int fd = currentDirFd(&fs, dirIdx);
    if (fd >= 0) return fd;
    tarq_iscan::DirSlot& slot = s->dirs[dirIdx % tarq_iscan::DIR_SLOTS];
    if (slot.idx == dirIdx && slot.fd >= 0) return slot.fd;
    if (slot.fd >= 0) ::close(slot.fd);
    slot.fd = -1;
    slot.idx = InodeIndex::NONE;
    uint64_t ino = fs.index.inodeOf(dirIdx);
    int e = 0;
    if (ino == 0 || fs.index.relPath(dirIdx, s->rel, sizeof s->rel, nullptr, nullptr, &e) < 0) {
        *err = (ino == 0 || e == ENOENT) ? VANISHED : e;
        return -1;
    }
    fd = openDirAt(fs, s->rel, ino, &e, O_PATH);
    if (fd < 0) {
        *err = (e == ENOENT || e == ENOTDIR) ? VANISHED : e;
        return -1;
    }
    slot.idx = dirIdx;
    slot.fd = fd;
    return fd;
}

// Fills the scan's record for inode `ino` at index entry `idx`: 0, VANISHED,
// or an error number. The file is looked up once, by name in its directory,
// and opened with O_PATH (no device or FIFO is ever opened for real); its
// status, generation and state attribute all come from that descriptor, so
// they belong to one and the same inode.
int fill(tarq_iscan* s, uint32_t idx, uint64_t ino) {
    FsInfo& fs = *s->fs;
    uint32_t fileset = 0;
    bool bumpGeneration = false;
    if (faultsFor(Op::Next)) {
        int err = 0;
        if (fs.index.relPath(idx, s->rel, sizeof s->rel, nullptr, nullptr, &err) < 0)
            return err == ENOENT ? VANISHED : err;
        if (!joinPath(fs.root, s->rel, s->path, sizeof s->path)) return ENAMETOOLONG;
        if (FaultRule* f = fireFault(Op::Next, s->path)) {
            if (f->kind != FaultRule::Generation) return f->err;
            bumpGeneration = true;
        }
    }
    struct stat st;
    int fd;
    InodeIndex::Place at;
    if (!fs.index.place(idx, &at, &fileset)) return VANISHED;
    if (at.parent == InodeIndex::NONE) {  // the root
        fd = ::openat(fs.rootFd, ".", O_PATH | O_CLOEXEC);
    } else {
        int err = 0;
        int dfd = dirFd(s, at.parent, &err);
        if (dfd < 0) return err;
        std::memcpy(s->name, at.name, at.nameLen);
        s->name[at.nameLen] = '\0';
        fd = ::openat(dfd, s->name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? VANISHED : errno;
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return e;
    }
    if (static_cast<uint64_t>(st.st_ino) != ino || st.st_dev != fs.dev) {
        ::close(fd);
        return VANISHED;
    }
    FileState state;
    // Only regular files and directories carry user attributes.
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        char text[128];
        ssize_t n = stateOf(fd, text, sizeof text - 1);
        if (n > 0) parseState(text, static_cast<size_t>(n), &state);
    }
    uint32_t gen = generationAt(fd, "", ino);
    ::close(fd);
    tarq_iattr_t& r = s->rec;
    std::memset(&r, 0, sizeof r);
    r.ia_version = 1;
    r.ia_reclen = sizeof r;
    r.ia_mode = st.st_mode;
    r.ia_nlink = static_cast<uint32_t>(st.st_nlink);
    r.ia_blocksize = static_cast<uint32_t>(st.st_blksize);
    r.ia_uid = st.st_uid;
    r.ia_gid = st.st_gid;
    r.ia_inode = static_cast<tarq_ino_t>(ino);
    r.ia_gen = gen + (bumpGeneration ? 1 : 0);
    r.ia_datareplicas = static_cast<uint8_t>(state.dataRepl);
    r.ia_metareplicas = static_cast<uint8_t>(state.metaRepl);
    r.ia_flags = flagWord(state);
    r.ia_rdev = static_cast<uint32_t>(st.st_rdev);
    r.ia_size = static_cast<uint64_t>(st.st_size);
    r.ia_blocks = static_cast<uint64_t>(st.st_blocks);
    r.ia_atime = st.st_atim.tv_sec;
    r.ia_mtime = st.st_mtim.tv_sec;
    r.ia_ctime = st.st_ctim.tv_sec;
    r.ia_atime_nsec = static_cast<uint32_t>(st.st_atim.tv_nsec);
    r.ia_mtime_nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    r.ia_ctime_nsec = static_cast<uint32_t>(st.st_ctim.tv_nsec);
    r.ia_filesetid = fileset;
    r.ia_poolid = state.hasPool ? state.pool : fs.defaultPool()->id;
    return 0;
}

int copyName(const std::string& name, char* buffer, int bufferSize) {
    if (bufferSize < 0 || name.size() + 1 > static_cast<size_t>(bufferSize)) return fail(ERANGE);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
}

}  // namespace

extern "C" tarq_iscan_t* tarq_open_inodescan(tarq_fssnap_handle_t* fsHandle,
                                             const tarq_fssnap_id_t* prevSnapId,
                                             tarq_ino_t* maxIno) {
    if (checkConfig()) return nullptr;
    if (!fsHandle || prevSnapId) return failNull<tarq_iscan_t>(EINVAL);
    if (faultsFor(Op::OpenScan))
        if (FaultRule* f = fireFault(Op::OpenScan, fsHandle->fs->root))
            return failNull<tarq_iscan_t>(f->err);
    auto* s = new (std::nothrow) tarq_iscan;
    if (!s) return failNull<tarq_iscan_t>(ENOMEM);
    s->fs = fsHandle->fs;
    if (maxIno) *maxIno = UINT32_MAX;
    return s;
}

extern "C" void tarq_close_inodescan(tarq_iscan_t* iscan) { delete iscan; }

extern "C" int tarq_seek_inode(tarq_iscan_t* iscan, tarq_ino_t ino) {
    if (!iscan) return fail(EINVAL);
    if (faultsFor(Op::Seek)) {
        char target[16];
        std::snprintf(target, sizeof target, "%u", ino);
        if (FaultRule* f = fireFault(Op::Seek, target)) return fail(f->err);
    }
    iscan->pos = ino;
    return 0;
}

extern "C" int tarq_next_inode(tarq_iscan_t* iscan, tarq_ino_t termIno,
                               const tarq_iattr_t** iattr) {
    if (!iscan || !iattr) return fail(EINVAL);
    *iattr = nullptr;
    FsInfo& fs = *iscan->fs;
    uint64_t from = iscan->pos;
    auto beyond = [&](uint64_t ino) {
        return ino > UINT32_MAX || (termIno != 0 && ino >= termIno);
    };
    if (beyond(from)) return 0;
    // The sought inode itself, the usual case.
    uint32_t idx = fs.index.find(from);
    if (idx != InodeIndex::NONE) {
        int r = fill(iscan, idx, from);
        if (r == 0) {
            iscan->pos = from + 1;
            *iattr = &iscan->rec;
            return 0;
        }
        if (r != VANISHED) return fail(r);
        ++from;
    }
    // Otherwise the next one in inode order.
    if (fs.index.dirsRead.load() == 0)
        if (int e = walkWholeTree(fs)) return fail(e);
    uint64_t ino = 0;
    while (fs.index.firstAtOrAfter(from, &ino, &idx)) {
        if (ino > UINT32_MAX && termIno == 0 && !iscan->overflowReported) {
            // Inodes whose numbers the records cannot carry: said once, not cut.
            iscan->overflowReported = true;
            iscan->pos = uint64_t(UINT32_MAX) + 1;
            return fail(EOVERFLOW);
        }
        if (beyond(ino)) break;
        int r = fill(iscan, idx, ino);
        if (r == 0) {
            iscan->pos = ino + 1;
            *iattr = &iscan->rec;
            return 0;
        }
        if (r != VANISHED) return fail(r);
        from = ino + 1;
    }
    iscan->pos = from;
    return 0;
}

extern "C" int tarq_igetstoragepool(tarq_iscan_t* iscan, unsigned int poolId, char* buffer,
                                    int bufferSize) {
    if (!iscan || !buffer) return fail(EINVAL);
    if (faultsFor(Op::IGetPool)) {
        char target[16];
        std::snprintf(target, sizeof target, "%u", poolId);
        if (FaultRule* f = fireFault(Op::IGetPool, target)) return fail(f->err);
    }
    const PoolInfo* p = iscan->fs->poolById(poolId);
    if (!p) return fail(ENOENT);
    return copyName(p->name, buffer, bufferSize);
}

extern "C" int tarq_igetfilesetname(tarq_iscan_t* iscan, unsigned int filesetId, char* buffer,
                                    int bufferSize) {
    if (!iscan || !buffer) return fail(EINVAL);
    if (faultsFor(Op::IGetFileset)) {
        char target[16];
        std::snprintf(target, sizeof target, "%u", filesetId);
        if (FaultRule* f = fireFault(Op::IGetFileset, target)) return fail(f->err);
    }
    const FilesetInfo* fs = iscan->fs->filesetById(filesetId);
    if (!fs) return fail(ENOENT);
    return copyName(fs->name, buffer, bufferSize);
}
