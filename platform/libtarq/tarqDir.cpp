// Directory reads by inode number. Each read of the kernel's directory
// buffer is turned into entries at once and entered into the inode index in
// one step, so an inode is known before its entry is handed out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "tarqCore.h"

using namespace tarq;

namespace {

constexpr size_t RAW_BYTES = 32768;
constexpr size_t MAX_ITEMS = RAW_BYTES / 24 + 1;  // smallest kernel record is 24 bytes

struct RawDirent {  // the kernel's 64-bit directory record
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

}  // namespace

struct tarq_ifile {
    FsInfo* fs = nullptr;
    int fd = -1;
    uint32_t dirIdx = 0;
    bool eof = false;
    size_t nItems = 0;
    size_t itemPos = 0;
    struct Item {
        uint64_t ino;
        uint32_t gen;
        uint16_t nameOff;
        uint16_t nameLen;
        uint8_t type;
    };
    Item items[MAX_ITEMS];
    InodeIndex::NewEntry batch[MAX_ITEMS];
    tarq_direntx_t entry;
    char path[PATH_MAX + 1];  // absolute path of the directory (fault targets)
    alignas(8) char raw[RAW_BYTES];

    int refill();
};

namespace {

// One spare directory handle per thread: a walker opens one directory after
// the other without allocating.
thread_local std::unique_ptr<tarq_ifile> t_spare;

// The directory this thread has open (the last one opened): an inode scan
// on the same thread reads the attributes of its entries through it.
thread_local const tarq_ifile* t_current = nullptr;

}  // namespace

int tarq::currentDirFd(const FsInfo* fs, uint32_t dirIdx) {
    const tarq_ifile* d = t_current;
    return d && d->fs == fs && d->dirIdx == dirIdx && d->fd >= 0 ? d->fd : -1;
}

int tarq_ifile::refill() {
    nItems = itemPos = 0;
    long n = ::syscall(SYS_getdents64, fd, raw, RAW_BYTES);
    if (n < 0) return errno;
    if (n == 0) {
        eof = true;
        return 0;
    }
    size_t nBatch = 0;
    for (long off = 0; off < n;) {
        const RawDirent* d = reinterpret_cast<const RawDirent*>(raw + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        size_t len = std::strlen(name);
        uint8_t type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone already
            type = static_cast<uint8_t>(IFTODT(st.st_mode));
        }
        Item& it = items[nItems++];
        it.ino = d->d_ino;
        it.nameOff = static_cast<uint16_t>(name - raw);
        it.nameLen = static_cast<uint16_t>(len);
        it.type = type;
        bool dot = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        // The walk drops "." and ".." unread: no generation for them.
        it.gen = 0;
        if (!dot && generationOf(*fs, fd, name, d->d_ino, &it.gen, true) == HandleAnswer::Split)
            return EXDEV;
        if (!dot) batch[nBatch++] = {d->d_ino, name, it.nameLen, type};
    }
    fs->index.insert(dirIdx, batch, nBatch);
    return 0;
}

extern "C" tarq_ifile_t* tarq_iopen(tarq_fssnap_handle_t* fsHandle, tarq_ino_t ino, int openFlags,
                                    const tarq_iattr_t*, const char*) {
    if (checkConfig()) return nullptr;
    if (!fsHandle || openFlags != 0) return failNull<tarq_ifile_t>(EINVAL);
    FsInfo* fs = fsHandle->fs;
    uint32_t idx = fs->index.find(ino);
    if (idx == InodeIndex::NONE) return failNull<tarq_ifile_t>(ENOENT);
    std::unique_ptr<tarq_ifile> d = std::move(t_spare);
    if (!d) {
        d.reset(new (std::nothrow) tarq_ifile);
        if (!d) return failNull<tarq_ifile_t>(ENOMEM);
    }
    char rel[PATH_MAX];
    int err = 0;
    if (fs->index.relPath(idx, rel, sizeof rel, nullptr, nullptr, &err) < 0 ||
        !joinPath(fs->root, rel, d->path, sizeof d->path)) {
        t_spare = std::move(d);
        return failNull<tarq_ifile_t>(err ? err : ENAMETOOLONG);
    }
    if (faultsFor(Op::IOpen)) {
        if (FaultRule* f = fireFault(Op::IOpen, d->path)) {
            t_spare = std::move(d);
            return failNull<tarq_ifile_t>(f->err);
        }
    }
    int fd = openDirAt(*fs, rel, ino, &err);
    if (fd < 0) {
        t_spare = std::move(d);
        return failNull<tarq_ifile_t>(err);
    }
    d->fs = fs;
    d->fd = fd;
    d->dirIdx = idx;
    d->eof = false;
    d->nItems = d->itemPos = 0;
    fs->index.dirsRead.fetch_add(1, std::memory_order_relaxed);
    t_current = d.get();
    return d.release();
}

extern "C" int tarq_ireaddir(tarq_ifile_t* idir, const tarq_direntx_t** dirent) {
    if (!idir || !dirent) return fail(EINVAL);
    *dirent = nullptr;
    bool bumpGeneration = false;
    bool noGeneration = false;
    if (faultsFor(Op::IReaddir)) {
        if (FaultRule* f = fireFault(Op::IReaddir, idir->path)) {
            if (f->kind == FaultRule::Generation)
                bumpGeneration = true;
            else if (f->kind == FaultRule::NoGeneration)
                noGeneration = true;
            else
                return fail(f->err);
        }
    }
    while (idir->itemPos == idir->nItems) {
        if (idir->eof) return 0;
        if (int e = idir->refill()) return fail(e);
    }
    const tarq_ifile::Item& it = idir->items[idir->itemPos++];
    if (it.ino > UINT32_MAX) return fail(EOVERFLOW);  // never cut to 32 bits
    tarq_direntx_t& e = idir->entry;
    e.d_version = 1;
    e.d_reclen = sizeof(tarq_direntx_t);
    e.d_namelen = it.nameLen;
    e.d_type = it.type;
    e.d_ino = static_cast<tarq_ino_t>(it.ino);
    e.d_gen = noGeneration ? 0 : it.gen + (bumpGeneration ? 1 : 0);
    std::memcpy(e.d_name, idir->raw + it.nameOff, it.nameLen);
    e.d_name[it.nameLen] = '\0';
    *dirent = &e;
    return 0;
}

extern "C" void tarq_iclose(tarq_ifile_t* ifile) {
    if (!ifile) return;
    if (t_current == ifile) t_current = nullptr;
    if (ifile->fd >= 0) ::close(ifile->fd);
    ifile->fd = -1;
    if (!t_spare)
        t_spare.reset(ifile);
    else
        delete ifile;
}
