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
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "tarqCore.h"

using namespace tarq;

struct tarq_iscan {
    // Directories of recently read inodes, kept open (O_PATH) by entry
    // index: files are read relative to them, one name lookup each. At
    // most `slots` of them (tarq_set_inodescan_dirs) are open at once.
    static constexpr unsigned DIR_SLOTS = TARQ_ISCAN_DIRS_MAX;
    struct DirSlot {
        uint32_t idx = tarq::InodeIndex::NONE;
        int fd = -1;
    };

    FsInfo* fs = nullptr;
    uint64_t pos = 0;
    bool overflowReported = false;
    unsigned slots = DIR_SLOTS;
    tarq_iattr_t rec;
    DirSlot dirs[DIR_SLOTS];
    char name[NAME_MAX + 1];  // of the file being read ("." for the root)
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

// Whether the kernel has getxattrat (1), lacks it (0), or is untried (-1).
std::atomic<int> g_haveXattrAt{-1};

// The state attribute of `name` in directory `dfd`, no symbolic link
// followed: its length, or -1. Reading an attribute opens nothing, so a
// device or FIFO stays shut.
ssize_t stateAt(int dfd, const char* name, char* buf, size_t size) {
    if (g_haveXattrAt.load(std::memory_order_relaxed) != 0) {
        XattrArgs args{reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(size), 0};
        long n = ::syscall(SYS_getxattrat, dfd, name, AT_SYMLINK_NOFOLLOW, STATE_XATTR, &args,
                           sizeof args);
        if (n >= 0 || errno != ENOSYS) {
            g_haveXattrAt.store(1, std::memory_order_relaxed);
            return n;
        }
        g_haveXattrAt.store(0, std::memory_order_relaxed);
    }
    // An older kernel: the same lookup through the directory's descriptor
    // entry in /proc.
    char proc[NAME_MAX + 40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d/%s", dfd, name);
    return ::lgetxattr(proc, STATE_XATTR, buf, size);
}

// Descriptor of directory entry `dirIdx` for reading the files in it: the
// one this thread is reading, or one the scan keeps. -1 with *err
// (VANISHED when the directory is gone).
int dirFd(tarq_iscan* s, uint32_t dirIdx, int* err) {
    FsInfo& fs = *s->fs;
    int fd = currentDirFd(&fs, dirIdx);
    if (fd >= 0) return fd;
    tarq_iscan::DirSlot& slot = s->dirs[dirIdx % s->slots];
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
// or an error number. The file is looked up by name in its directory, which
// the scan keeps open, and nothing is opened for it: its status, its state
// attribute and its handle (for the generation) are each read by that one
// name. The status and the handle both name the inode, and the attribute is
// read between them, so a name that came to lead to another inode meanwhile
// is noticed; the generation is the one the inode has now.
int fill(tarq_iscan* s, uint32_t idx, uint64_t ino) {
    FsInfo& fs = *s->fs;
    uint32_t fileset = 0;
    bool bumpGeneration = false;
    bool noGeneration = false;
    if (faultsFor(Op::Next)) {
        int err = 0;
        if (fs.index.relPath(idx, s->rel, sizeof s->rel, nullptr, nullptr, &err) < 0)
            return err == ENOENT ? VANISHED : err;
        if (!joinPath(fs.root, s->rel, s->path, sizeof s->path)) return ENAMETOOLONG;
        if (FaultRule* f = fireFault(Op::Next, s->path)) {
            if (f->kind == FaultRule::Generation) {
                bumpGeneration = true;
            } else if (f->kind == FaultRule::NoGeneration) {
                noGeneration = true;
            } else if (f->kind == FaultRule::Delay) {
                struct timespec t = {static_cast<time_t>(f->delayUs / 1000000),
                                     static_cast<long>(f->delayUs % 1000000) * 1000};
                while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
                }
            } else {
                return f->err;
            }
        }
    }
    InodeIndex::Place at;
    if (!fs.index.place(idx, &at, &fileset)) return VANISHED;
    int dfd;
    if (at.parent == InodeIndex::NONE) {  // the root, as "." of its own descriptor
        dfd = fs.rootFd;
        s->name[0] = '.';
        s->name[1] = '\0';
    } else {
        int err = 0;
        dfd = dirFd(s, at.parent, &err);
        if (dfd < 0) return err;
        std::memcpy(s->name, at.name, at.nameLen);
        s->name[at.nameLen] = '\0';
    }
    const char* name = s->name;
    struct statx st;
    if (::statx(dfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? VANISHED : errno;
    if (st.stx_ino != ino || makedev(st.stx_dev_major, st.stx_dev_minor) != fs.dev) return VANISHED;
    FileState state;
    // Only regular files and directories carry user attributes.
    if (S_ISREG(st.stx_mode) || S_ISDIR(st.stx_mode)) {
        char text[128];
        ssize_t n = stateAt(dfd, name, text, sizeof text - 1);
        if (n > 0) parseState(text, static_cast<size_t>(n), &state);
    }
    uint32_t gen = 0;
    HandleAnswer h = generationOf(fs, dfd, name, ino, &gen);
    if (h == HandleAnswer::Split) return EXDEV;
    if (h == HandleAnswer::Other || h == HandleAnswer::Gone) return VANISHED;
    if (noGeneration) {
        h = HandleAnswer::None;
        gen = 0;
    }
    tarq_iattr_t& r = s->rec;
    std::memset(&r, 0, sizeof r);
    r.ia_version = 1;
    r.ia_reclen = sizeof r;
    r.ia_mode = st.stx_mode;
    r.ia_nlink = st.stx_nlink;
    r.ia_blocksize = st.stx_blksize;
    r.ia_uid = st.stx_uid;
    r.ia_gid = st.stx_gid;
    r.ia_inode = static_cast<tarq_ino_t>(ino);
    r.ia_gen = gen + (bumpGeneration ? 1 : 0);
    r.ia_datareplicas = static_cast<uint8_t>(state.dataRepl);
    r.ia_metareplicas = static_cast<uint8_t>(state.metaRepl);
    r.ia_flags = flagWord(state);
    if (h == HandleAnswer::Derived) r.ia_flags |= TARQ_IAFLAG_GEN_DERIVED;
    if (h == HandleAnswer::None) r.ia_flags |= TARQ_IAFLAG_NO_GEN;
    r.ia_rdev = static_cast<uint32_t>(makedev(st.stx_rdev_major, st.stx_rdev_minor));
    r.ia_size = st.stx_size;
    r.ia_blocks = st.stx_blocks;
    r.ia_atime = st.stx_atime.tv_sec;
    r.ia_mtime = st.stx_mtime.tv_sec;
    r.ia_ctime = st.stx_ctime.tv_sec;
    r.ia_atime_nsec = st.stx_atime.tv_nsec;
    r.ia_mtime_nsec = st.stx_mtime.tv_nsec;
    r.ia_ctime_nsec = st.stx_ctime.tv_nsec;
    // A file's fileset never depends on the link the walk met last: the
    // one its state names, else its directory's for a file of one link,
    // else the lowest among those of the directories that hold its links
    // (all of them known before the first record of such a file is given).
    if (!S_ISDIR(st.stx_mode)) {
        if (state.hasFileset)
            fileset = state.fileset;
        else if (st.stx_nlink > 1)
            fileset = linkedFileset(fs, ino, fileset);
    }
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

extern "C" int tarq_set_inodescan_dirs(tarq_iscan_t* iscan, unsigned int dirs) {
    if (!iscan || dirs < 1 || dirs > tarq_iscan::DIR_SLOTS) return fail(EINVAL);
    for (tarq_iscan::DirSlot& d : iscan->dirs) {
        if (d.fd >= 0) ::close(d.fd);
        d = tarq_iscan::DirSlot{};
    }
    iscan->slots = dirs;
    return 0;
}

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
