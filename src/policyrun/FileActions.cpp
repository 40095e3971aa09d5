#include "policyrun/FileActions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "policyrun/ActionsInFlight.h"
#include "policyrun/FormatReplicate.h"
#include "policyrun/PrintText.h"
#include "policyrun/SharedSettings.h"
#include "runtime/nls.h"
#include "tarq.h"

namespace {

void put32(char* buf, size_t off, int32_t v) { std::memcpy(buf + off, &v, 4); }
int32_t get32(const char* buf, size_t off) {
    int32_t v;
    std::memcpy(&v, buf + off, 4);
    return v;
}

// Offsets of the hints a request holds (0 when absent).
struct HintOffsets {
    size_t repl = 0, pool = 0, restripe = 0;
};

HintOffsets hintOffsets(const char* buf) {
    HintOffsets h;
    int32_t total = get32(buf, 0);
    for (int32_t off = 16; off + 8 <= total;) {
        int32_t len = get32(buf, static_cast<size_t>(off));
        int32_t code = get32(buf, static_cast<size_t>(off) + 4);
        if (len < 8) break;
        if (code == TARQ_HINT_SET_REPLICATION) h.repl = static_cast<size_t>(off);
        if (code == TARQ_HINT_SET_STORAGE_POOL) h.pool = static_cast<size_t>(off);
        if (code == TARQ_HINT_RESTRIPE) h.restripe = static_cast<size_t>(off);
        off += len;
    }
    return h;
}

void closeFd(int fd) {
    if (fd >= 0) ::close(fd);
}

bool isVanished(int err) { return err == ENOENT && !prReport(REPORT_VANISHED); }

// Why a file is not acted on, besides error numbers: another file is under
// its name (found by the check: reported from verbosity 2, as a vanished
// file; found after it, while the action went on: always reported), or its
// file system gives it no generation.
constexpr int kReplaced = -100;
constexpr int kSwapped = -101;
constexpr int kNoGeneration = -102;
// No private directory can be had in the file's directory: one made there
// is not one that only this process's user may enter.
constexpr int kNoPrivateDir = -103;

// A directory just made under a private name that is not the one made (a
// directory put there at once), one of another owner, and one removed
// as soon as it was made (nothing is left under the name).
constexpr int kTaken = -104;
constexpr int kOtherOwner = -105;
constexpr int kGone = -106;

// Set-aside refusals that name no room for the new directory entry.
bool noRoom(int err) { return err == ENOSPC || err == EDQUOT; }

// The counts of private names: each actor takes one, and another when its
// own is taken by a leftover.
std::atomic<unsigned> asideCounts{0};
unsigned nextAsideCount() { return asideCounts.fetch_add(1, std::memory_order_relaxed) + 1; }

// The private name's path: the directory part of path, then aside.
void asidePathOf(const char* path, const char* aside, char* buf, size_t size) {
    const char* slash = std::strrchr(path, '/');
    int dirLen = slash != nullptr ? static_cast<int>(slash - path) + 1 : 0;
    snprintf(buf, size, "%.*s%s", dirLen, path, aside);
}

// Where the directory held open in fd is now, into buf: false when that is
// not known (no /proc, or removed).
bool whereNow(int fd, char* buf, size_t size) {
    char proc[40];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(proc, buf, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1 || buf[0] != '/') return false;
    buf[n] = '\0';
    return std::strstr(buf, " (deleted)") == nullptr;
}

// Whether entry `name` of dirfd (not followed) is the object of `held`.
bool nameLeadsTo(int dirfd, const char* name, const struct stat& held) {
    struct stat named;
    return ::fstatat(dirfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_ino == held.st_ino && named.st_dev == held.st_dev;
}

// Whether the directory open in fd holds nothing but "." and "..": 1, 0
// when it holds more, or the error number negated (-ENOENT: it was
// removed).
int isEmptyDir(int fd) {
    alignas(8) char buf[1024];
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n < 0) return -errno;
        if (n == 0) return 1;
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) return 0;
            at += e->d_reclen;
        }
    }
}

}  // namespace

int replicaCount(int code) {
    if (code <= 0) return 0;
    return code < 4 ? code : (code & 3);
}

int formatChange(char* buf, size_t size, const char* toPool, int dataCode, int metaCode) {
    if (size < 1) return 0;
    buf[0] = '\0';
    int used = 0;
    if (toPool != nullptr && toPool[0] != '\0') {
        used = snprintf(buf, size, " TO POOL %s", toPool);
        if (used < 0) return 0;
        if (static_cast<size_t>(used) >= size) return static_cast<int>(size - 1);
    }
    if (dataCode > 0 || metaCode > 0)
        used += formatReplicate(buf + used, size - static_cast<size_t>(used), " REPLICATE",
                                replicaCount(dataCode), replicaCount(metaCode), 0);
    return static_cast<size_t>(used) < size ? used : static_cast<int>(size - 1);
}

int buildFcntlRequest(char* buf, const char* toPool, int dataCode, int metaCode, bool restripe) {
    std::memset(buf, 0, kFcntlRequestBytes);
    size_t poolLen = toPool != nullptr ? std::strlen(toPool) : 0;
    if (poolLen > kFcntlMaxPoolName) return -1;
    size_t off = 16;
    bool repl = dataCode > 0 || metaCode > 0;
    if (repl) {
        int meta = replicaCount(metaCode);
        int data = replicaCount(dataCode);
        put32(buf, off, 40);
        put32(buf, off + 4, TARQ_HINT_SET_REPLICATION);
        put32(buf, off + 8, meta);
        put32(buf, off + 12, meta == 2 ? 2 : 0);
        put32(buf, off + 16, data);
        put32(buf, off + 20, data == 2 ? 2 : 0);
        off += 40;
    }
    bool pool = poolLen > 0;
    if (pool) {
        size_t len = 24 + ((poolLen + 8) & ~size_t(7));
        put32(buf, off, static_cast<int32_t>(len));
        put32(buf, off + 4, TARQ_HINT_SET_STORAGE_POOL);
        std::memcpy(buf + off + 24, toPool, poolLen);
        off += len;
    }
    if (restripe) {
        put32(buf, off, 32);
        put32(buf, off + 4, TARQ_HINT_RESTRIPE);
        put32(buf, off + 8,
              (repl ? TARQ_RESTRIPE_REPLICATION : 0) | (pool ? TARQ_RESTRIPE_POOL : 0));
        off += 32;
    }
    put32(buf, 0, static_cast<int32_t>(off));
    put32(buf, 4, TARQ_FCNTL_VERSION);
    return static_cast<int>(off);
}

int fcntlErrReasonMsg(char* buf, size_t size, const char* poolName, int reason, int value1,
                      int value2) {
    if (size == 0) return 0;
    int n;
    const char* pool = poolName != nullptr ? poolName : "";
    switch (reason) {
        case 1:
        case 2:
        case 3:
        case 4:
            n = snprintf(buf, size,
                         nlsGetMsg(27, 200, "Replication parameter range error (%d,%d)\n"), value1,
                         value2);
            break;
        case 5:
            n = snprintf(
                buf, size, "%s",
                nlsGetMsg(27, 199, "Cannot make this change to a non-zero length file.\n"));
            break;
        case 6:
            n = snprintf(buf, size, "%s",
                         nlsGetMsg(27, 150,
                                   "File replication exceeds number of failure groups in "
                                   "destination storage pool.\n"));
            break;
        case 7:
            n = snprintf(buf, size, nlsGetMsg(27, 140, "Incorrect storage pool name '%s'.\n"),
                         pool);
            break;
        case 8:
            n = snprintf(buf, size,
                         nlsGetMsg(27, 141, "File cannot be assigned to storage pool '%s'.\n"),
                         pool);
            break;
        case 9:
            n = snprintf(buf, size,
                         nlsGetMsg(27, 142, "Directory cannot be assigned to storage pool '%s'.\n"),
                         pool);
            break;
        case 10:
            n = snprintf(
                buf, size,
                nlsGetMsg(27, 143, "Symbolic link cannot be assigned to storage pool '%s'.\n"),
                pool);
            break;
        case 11:
            n = snprintf(
                buf, size,
                nlsGetMsg(27, 144, "System file cannot be assigned to storage pool '%s'.\n"), pool);
            break;
        case 12:
            n = snprintf(
                buf, size, "%s",
                nlsGetMsg(27, 147, "Storage pools have not been enabled for this file system.\n"));
            break;
        case 13:
            n = snprintf(buf, size, "%s",
                         nlsGetMsg(27, 148, "Change storage pool is not permitted.\n"));
            break;
        case 14:
            n = snprintf(
                buf, size, "%s",
                nlsGetMsg(27, 194, "Desired replication exceeds number of failure groups.\n"));
            break;
        case 15:
            n = snprintf(
                buf, size, "%s",
                nlsGetMsg(27, 195, "Insufficient space in one of the replica failure groups.\n"));
            break;
        case 16:
            n = snprintf(buf, size, "%s",
                         nlsGetMsg(27, 196, "Insufficient space to properly balance file.\n"));
            break;
        case 17:
            n = snprintf(
                buf, size, "%s",
                nlsGetMsg(27, 197, "Too many disks unavailable to properly balance file.\n"));
            break;
        case 18:
            n = snprintf(
                buf, size, "%s",
                nlsGetMsg(27, 198, "All replicas of a data block were previously deleted.\n"));
            break;
        default:
            n = snprintf(buf, size, "(errReason=%d)\n", reason);
            break;
    }
    if (n < 0) return 0;
    return static_cast<size_t>(n) >= size ? static_cast<int>(size) : n;
}

void primeInodeLookup(const char* fsPath) {
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path(fsPath);
    if (h == nullptr) return;
    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    if (scan != nullptr) {
        const tarq_iattr_t* ia = nullptr;
        if (tarq_seek_inode(scan, 0) == 0) tarq_next_inode(scan, 1, &ia);
        tarq_close_inodescan(scan);
    }
    tarq_free_fssnaphandle(h);
}

FileActor::FileActor(const char* fsPath, unsigned scanDirs)
    : fsPath_(fsPath),
      scanDirs_(scanDirs),
      asideCount_(nextAsideCount()),
      euid_(::geteuid()),
      pid_(::getpid()) {}

FileActor::~FileActor() {
    leaveDirectory();
    closeFd(root_);
    if (scan_ != nullptr) tarq_close_inodescan(scan_);
    if (handle_ != nullptr) tarq_free_fssnaphandle(handle_);
}

int FileActor::openDir(const char* dirPath, int* dirfd) {
    *dirfd = -1;
    const char* rel = dirPath != nullptr ? dirPath : "";
    // A path headed by "?" is the rest of a broken chain of directories.
    if (rel[0] == '?') return EINVAL;
    if (rel[0] == '/') {
        // An absolute path must lie under the file system's path.
        size_t n = std::strlen(fsPath_);
        while (n > 1 && fsPath_[n - 1] == '/') --n;
        if (n == 1 && fsPath_[0] == '/') n = 0;
        if (std::strncmp(rel, fsPath_, n) != 0 || (rel[n] != '/' && rel[n] != '\0')) return EINVAL;
        rel += n;
    }
    // The file system's path, opened once for the actor's life: the walk
    // of each record starts at the directory it named then.
    if (root_ < 0) {
        root_ = ::open(fsPath_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root_ < 0) return errno;
    }
    int fd = root_;
    char comp[kPDRMaxName + 1];
    for (const char* p = rel; *p != '\0';) {
        while (*p == '/') ++p;
        if (*p == '\0') break;
        const char* e = std::strchr(p, '/');
        size_t len = e != nullptr ? static_cast<size_t>(e - p) : std::strlen(p);
        p += len;
        if (len > kPDRMaxName) {
            if (fd != root_) closeFd(fd);
            return EINVAL;
        }
        std::memcpy(comp, p - len, len);
        comp[len] = '\0';
        if (std::strcmp(comp, ".") == 0) continue;
        if (std::strcmp(comp, "..") == 0) {
            if (fd != root_) closeFd(fd);
            return EINVAL;
        }
        int next = ::openat(fd, comp, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int err = errno;
        if (fd != root_) closeFd(fd);
        if (next < 0) {
            // A component replaced by a symbolic link or a file, or gone.
            return (err == ELOOP || err == ENOTDIR) ? ENOENT : err;
        }
        fd = next;
    }
    if (fd == root_) {
        // The caller's own descriptor of the file system's directory.
        fd = ::openat(root_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
    }
    size_t relLen = std::strlen(rel);
    dirRelFits_ = relLen < sizeof dirRel_;
    if (dirRelFits_) std::memcpy(dirRel_, rel, relLen + 1);
    *dirfd = fd;
    return 0;
}

int FileActor::lookupGeneration(uint32_t inode, uint32_t* generation) {
    if (handle_ == nullptr) {
        handle_ = tarq_get_fssnaphandle_by_path(fsPath_);
        if (handle_ == nullptr) return errno != 0 ? errno : EIO;
    }
    if (scan_ == nullptr) {
        scan_ = tarq_open_inodescan(handle_, nullptr, nullptr);
        if (scan_ == nullptr) return errno != 0 ? errno : EIO;
        // Only a count out of range is refused, and the default then stays.
        (void)tarq_set_inodescan_dirs(scan_, scanDirs_);
    }
    if (tarq_seek_inode(scan_, inode) != 0) return errno != 0 ? errno : EIO;
    const tarq_iattr_t* ia = nullptr;
    tarq_ino_t term = inode == UINT32_MAX ? 0 : inode + 1;
    if (tarq_next_inode(scan_, term, &ia) != 0) return errno != 0 ? errno : EIO;
    if (ia == nullptr || ia->ia_inode != inode) return ENOENT;
    if ((ia->ia_flags & TARQ_IAFLAG_NO_GEN) != 0) return kNoGeneration;
    *generation = ia->ia_gen;
    return 0;
}

bool FileActor::relearn(const char* name) {
    if (!dirRelFits_) return false;
    char full[PATH_MAX + kPDRMaxDirPath + kPDRMaxName + 3];
    size_t n = std::strlen(fsPath_);
    while (n > 1 && fsPath_[n - 1] == '/') --n;
    int len = snprintf(full, sizeof full, "%.*s%s%s/%s", static_cast<int>(n), fsPath_,
                       dirRel_[0] != '\0' && dirRel_[0] != '/' ? "/" : "", dirRel_, name);
    if (len < 0 || static_cast<size_t>(len) >= sizeof full) return false;
    // A handle made from a path makes the library meet every directory
    // down to it, and the entry itself, where they are now.
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path(full);
    if (h == nullptr) return false;
    tarq_free_fssnaphandle(h);
    return true;
}

int FileActor::generationOf(uint32_t inode, const char* name, uint32_t* generation) {
    int rc = lookupGeneration(inode, generation);
    if (rc != ENOENT) return rc;
    // A library that knows inodes by where it met them misses a file
    // created or moved since it last read the tree: it learns where the
    // entry is now and is asked once more. What it still cannot find is
    // not acted on.
    if (!relearn(name)) return rc;
    return lookupGeneration(inode, generation);
}

bool FileActor::isHeldFile(int held, const struct stat& heldSt, int dirfd, const char* name,
                           const struct stat& named) {
    // A held file keeps its inode: its number cannot pass to another file.
    if (named.st_ino != heldSt.st_ino || named.st_dev != heldSt.st_dev) return false;
    if (userSpace_ < 0) {
        struct statfs sf;
        userSpace_ = ::fstatfs(held, &sf) == 0 && sf.f_type == 0x65735546 ? 1 : 0;
    }
    if (userSpace_ == 0) return true;
    // Except on a user-space file system, where the number is the server's
    // to give: there the handle tells, as the node id of a file the kernel
    // holds cannot pass to another. No handle, no proof.
    struct Handle {
        struct file_handle h;
        unsigned char bytes[MAX_HANDLE_SZ];
    } a, b;
    a.h.handle_bytes = b.h.handle_bytes = MAX_HANDLE_SZ;
    int mountA, mountB;
    return ::name_to_handle_at(held, "", &a.h, &mountA, AT_EMPTY_PATH) == 0 &&
           ::name_to_handle_at(dirfd, name, &b.h, &mountB, *name ? 0 : AT_EMPTY_PATH) == 0 &&
           a.h.handle_type == b.h.handle_type && a.h.handle_bytes == b.h.handle_bytes &&
           std::memcmp(a.h.f_handle, b.h.f_handle, a.h.handle_bytes) == 0;
}

int FileActor::isScanned(int dirfd, const char* name, const PDR& r, struct stat* st, int* pinned) {
    // Held open, the file keeps its inode: the number cannot pass to a
    // new file while it is checked and acted on.
    int fd = ::openat(dirfd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, st) != 0) {
        int err = errno;
        closeFd(fd);
        return err;
    }
    int rc = 0;
    uint32_t gen = 0;
    if (static_cast<uint32_t>(st->st_ino) != r.inode || st->st_ino > UINT32_MAX)
        rc = kReplaced;
    else
        rc = generationOf(r.inode, name, &gen);
    if (rc == ENOENT) {
        // The library knows the pinned inode nowhere: the file left its
        // name after it was pinned. Another file now under the name took
        // it while the action was under way; no entry at all is a file
        // that vanished.
        struct stat now;
        if (::fstatat(dirfd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            !isHeldFile(fd, *st, dirfd, name, now))
            rc = kSwapped;
    }
    if (rc == 0 && gen != r.generation) rc = kReplaced;
    if (rc != 0)
        closeFd(fd);
    else
        *pinned = fd;
    return rc;
}

int FileActor::reach(const PDR& r, int* dirfd, struct stat* st, int* pinned) {
    *dirfd = -1;
    const char* name = r.name != nullptr ? r.name : "";
    if (name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return EINVAL;
    int fd = -1;
    int rc = openDir(r.dirPath, &fd);
    if (rc != 0) return rc;
    rc = isScanned(fd, name, r, st, pinned);
    if (rc != 0) {
        closeFd(fd);
        return rc;
    }
    *dirfd = fd;
    return 0;
}

int FileActor::failed(int rc, const char* path, bool deleting) {
    switch (rc) {
        case kDeleteNoRoomYet:
            return rc;
        case kReplaced:
            if (!prReport(REPORT_VANISHED)) return ENOENT;
            [[fallthrough]];
        case kSwapped:
            if (deleting)
                fprintf(stderr,
                        nlsGetMsg(27, 253,
                                  "Error deleting %s: another file has taken its name since the "
                                  "scan; not deleted\n"),
                        path);
            else
                fprintf(stderr,
                        nlsGetMsg(27, 252,
                                  "Error migrating %s: another file has taken its name since the "
                                  "scan; not migrated\n"),
                        path);
            return ENOENT;
        case kNoGeneration:
            if (deleting)
                fprintf(stderr,
                        nlsGetMsg(27, 251,
                                  "Error deleting %s: the file system gives no inode generation, "
                                  "so a new file that reused its inode number could not be told "
                                  "from it; not deleted\n"),
                        path);
            else
                fprintf(stderr,
                        nlsGetMsg(27, 250,
                                  "Error migrating %s: the file system gives no inode generation, "
                                  "so a new file that reused its inode number could not be told "
                                  "from it; not migrated\n"),
                        path);
            return ENODATA;
        default:
            if (isVanished(rc)) return rc;
            if (deleting)
                fprintf(stderr, nlsGetMsg(27, 160, "Error deleting %s: %s\n"), path, strerror(rc));
            else
                fprintf(stderr, nlsGetMsg(27, 158, "Error opening %s: %s\n"), path, strerror(rc));
            return rc;
    }
}

int FileActor::migrate(const PDR& r, const char* path, bool restripe) {
    int dirfd = -1;
    int pinned = -1;
    int fd = -1;
    struct stat st;
    int rc = reach(r, &dirfd, &st, &pinned);
    if (rc == 0) {
        // The scan chooses regular files only. The file is opened by name
        // and must be the one held: whatever took the name after the check
        // is not touched.
        if (!S_ISREG(st.st_mode)) {
            rc = kReplaced;
        } else {
            fd = ::openat(dirfd, r.name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
            struct stat now;
            if (fd < 0)
                rc = errno == ELOOP ? kSwapped : errno;
            else if (::fstat(fd, &now) != 0)
                rc = errno;
            else if (!isHeldFile(pinned, st, fd, "", now))
                rc = kSwapped;
        }
        closeFd(pinned);
        closeFd(dirfd);
    }
    if (rc != 0) {
        closeFd(fd);
        return failed(rc, path, false);
    }
    char req[kFcntlRequestBytes];
    const char* toPool = r.toPool != nullptr ? r.toPool : "";
    if (buildFcntlRequest(req, toPool, r.dataCode, r.metaCode, restripe) < 0) {
        // The name does not fit the request: refused without a call.
        closeFd(fd);
        fprintf(stderr, nlsGetMsg(27, 159, "Error on tarq_fcntl(%s): %s (offset=%d)\n"), path,
                strerror(ENAMETOOLONG), 0);
        return ENAMETOOLONG;
    }
    HintOffsets h = hintOffsets(req);
    if (!prDebug(DEBUG_SKIP_FCNTL) && tarq_fcntl(fd, req) != 0) {
        rc = errno != 0 ? errno : EIO;
        flockfile(stderr);
        fprintf(stderr, nlsGetMsg(27, 159, "Error on tarq_fcntl(%s): %s (offset=%d)\n"), path,
                strerror(rc), get32(req, 8));
        // The change text once, then one line per hint that failed.
        char change[kChangeTextMax];
        formatChange(change, sizeof change, toPool, r.dataCode, r.metaCode);
        struct {
            size_t off;
            size_t reasonAt;
            bool restripe;
        } hints[] = {{h.repl, 24, false}, {h.pool, 8, false}, {h.restripe, 12, true}};
        for (const auto& hint : hints) {
            if (hint.off == 0) continue;
            int reason = get32(req, hint.off + hint.reasonAt);
            if (reason == 0) continue;
            char text[512];
            int n = fcntlErrReasonMsg(text, sizeof text, toPool, reason,
                                      get32(req, hint.off + hint.reasonAt + 4),
                                      get32(req, hint.off + hint.reasonAt + 8));
            if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
            if (hint.restripe)
                fprintf(stderr, nlsGetMsg(27, 193, "Error on restriping of %s. %s\n"), path, text);
            else
                fprintf(stderr, nlsGetMsg(27, 192, "Error on%s change for %s. %s\n"), change, path,
                        text);
        }
        funlockfile(stderr);
    }
    closeFd(fd);
    if (rc == 0 && prReport(REPORT_ACTIONS)) {
        char tail[kChangeTextMax + 1];
        int n = formatChange(tail, sizeof tail - 1, toPool, r.dataCode, r.metaCode);
        tail[n] = '\n';
        tail[n + 1] = '\0';
        printLine(stdout, nlsGetMsg(27, 116, "MIGRATED %1$s"), path, 0, tail);
    }
    return rc;
}

void FileActor::privateName(char* buf) const {
    snprintf(buf, kAsideNameMax, "%s%ld.%u", kDeleteAsidePrefix, pid_, asideCount_);
}

namespace {
// privateDirMoved, for the directory's status held.
bool movedFrom(int dirfd, const char* name, int privfd, const struct stat& held, char* where,
               size_t size) {
    if (nameLeadsTo(dirfd, name, held)) return false;
    if (whereNow(privfd, where, size)) return true;
    // Not moved but removed, since its name was looked at.
    struct stat now;
    if (::fstat(privfd, &now) == 0 && now.st_nlink == 0) return false;
    snprintf(where, size, "?");
    return true;
}
}  // namespace

bool privateDirMoved(int dirfd, const char* name, int privfd, char* where, size_t size) {
    struct stat held;
    return ::fstat(privfd, &held) == 0 && movedFrom(dirfd, name, privfd, held, where, size);
}

void removePrivateDir(int dirfd, const char* name, int privfd, const char* shown) {
    // Removed only while its name still leads to it (and rmdir removes
    // nothing but an empty directory).
    struct stat held;
    if (::fstat(privfd, &held) != 0 || held.st_nlink == 0) return;  // removed already
    char where[PATH_MAX];
    bool moved = movedFrom(dirfd, name, privfd, held, where, sizeof where);
    int err = 0;
    if (!moved) {
        if (::unlinkat(dirfd, name, AT_REMOVEDIR) == 0) return;
        err = errno;
        // Removed, or moved from the name, by whoever may write its
        // directory since the name was looked at.
        if (err == ENOENT) {
            if (::fstat(privfd, &held) != 0 || held.st_nlink == 0) return;
            moved = privateDirMoved(dirfd, name, privfd, where, sizeof where);
        }
    }
    if (moved)
        fprintf(stderr,
                nlsGetMsg(27, 259,
                          "Error removing %1$s, a private directory made to delete files in its "
                          "directory: it was moved from that name; it is left as %2$s\n"),
                shown, where);
    else
        fprintf(stderr,
                nlsGetMsg(27, 258,
                          "Error removing %1$s, a private directory made to delete files in its "
                          "directory: %2$s; it is left there\n"),
                shown, strerror(err));
}

bool FileActor::noPrivateDirIn(const struct stat& st) const {
    for (const DirId& d : noPrivateDirs_)
        if (d.ino == st.st_ino && d.dev == st.st_dev && d.ino != 0) return true;
    return false;
}

int FileActor::openPrivateDir(int dirfd, const char* priv, const char* shown, const char* path,
                              int* privfd) {
    // Opened for use at once where the umask left the owner that; else
    // held without any permission on it, and made usable below.
    int held = -1;
    // One that cannot be opened at all (no descriptor left) is removed by
    // its name, which is this run's: rmdir removes nothing but an empty
    // directory.
    auto unopened = [&](int err) {
        if (err == ENOENT) return kGone;
        if (err == ENOTDIR || err == ELOOP) return kTaken;  // something else is under the name
        if (::unlinkat(dirfd, priv, AT_REMOVEDIR) != 0 && errno != ENOENT)
            fprintf(stderr,
                    nlsGetMsg(27, 258,
                              "Error removing %1$s, a private directory made to delete files in "
                              "its directory: %2$s; it is left there\n"),
                    shown, strerror(errno));
        return err;
    };
    int fd = ::openat(dirfd, priv, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != EACCES) return unopened(errno);
        held = ::openat(dirfd, priv, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        if (held < 0) return unopened(errno);
    }
    int at = fd >= 0 ? fd : held;
    struct stat st;
    int rc = 0;
    if (::fstat(at, &st) != 0) {
        rc = errno;
    } else if (st.st_uid != euid_) {
        // A file system that gives new directories another owner, or
        // another user's directory put under the name at once: removed
        // when empty, and the next name is tried.
        rc = kOtherOwner;
        if (nameLeadsTo(dirfd, priv, st) && ::unlinkat(dirfd, priv, AT_REMOVEDIR) != 0 &&
            errno != ENOENT)
            rc = kTaken;  // not empty: named below
        closeFd(fd);
        fd = -1;
        closeFd(held);
        held = -1;
    } else if ((st.st_mode & 07777) != 0700) {
        // Whatever the umask took (or a set-group-id directory gave):
        // through the directory opened, or, where the umask took the
        // owner's read permission too, through its descriptor's path.
        if (fd >= 0) {
            if (::fchmod(fd, 0700) != 0) rc = errno;
        } else {
            char proc[40];
            snprintf(proc, sizeof proc, "/proc/self/fd/%d", held);
            if (::chmod(proc, 0700) != 0) rc = errno == ENOENT ? EACCES : errno;
        }
        if (rc == 0 && fd < 0) {
            fd = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) rc = errno;
        }
        struct stat now;
        if (rc == 0 && ::fstat(fd, &now) != 0)
            rc = errno;
        else if (rc == 0 && (now.st_ino != st.st_ino || now.st_dev != st.st_dev ||
                             now.st_uid != euid_ || (now.st_mode & 07777) != 0700))
            rc = kTaken;
    }
    // Another directory of this user, renamed onto the name, holds files;
    // the one made may have been removed at once by whoever may write its
    // directory.
    if (rc == 0) {
        int empty = isEmptyDir(fd);
        if (empty == 0) rc = kTaken;
        if (empty < 0) rc = empty == -ENOENT ? kGone : -empty;
    }
    if (rc == 0) {
        closeFd(held);
        *privfd = fd;
        return 0;
    }
    if (rc == kTaken) {
        fprintf(stderr,
                nlsGetMsg(27, 266,
                          "Deleting %1$s: another directory was put under %2$s as the private "
                          "directory was made; that directory is left there and another name is "
                          "used\n"),
                path, shown);
    } else if (rc != kOtherOwner && rc != kGone) {
        // Made by this run, and of no use: removed, or named.
        removePrivateDir(dirfd, priv, fd >= 0 ? fd : held, shown);
    }
    closeFd(fd);
    closeFd(held);
    return rc;
}

int FileActor::makePrivateDir(int* dirfd, const struct stat& dirSt, const char* path, char* priv) {
    int otherOwners = 0, gone = 0;
    for (int tries = 1;; tries++) {
        privateName(priv);
        int err;
        if (::mkdirat(*dirfd, priv, 0700) != 0) {
            err = errno;
        } else {
            asidePathOf(path, priv, kept_.shown, sizeof kept_.shown);
            int privfd = -1;
            err = openPrivateDir(*dirfd, priv, kept_.shown, path, &privfd);
            if (err == 0) {
                std::memcpy(kept_.name, priv, sizeof kept_.name);
                kept_.dir = *dirfd;
                kept_.priv = privfd;
                kept_.dev = dirSt.st_dev;
                kept_.ino = dirSt.st_ino;
                *dirfd = -1;
                actionKeepsPrivateDir(kept_.dir, kept_.priv, kept_.name, kept_.shown);
                return 0;
            }
            if (err == kOtherOwner) otherOwners++;
            if (err == kGone) gone++;
            if (err == kOtherOwner || err == kTaken || err == kGone) err = EEXIST;
        }
        if (err != EEXIST || tries == kDeleteAsideTries) {
            if (gone == kDeleteAsideTries) return kGone;
            if (otherOwners < kDeleteAsideTries) return err;
            // Every directory made here was given another owner: the file
            // system does so (it maps this user to another). Remembered for
            // this directory.
            noPrivateDirs_[noPrivateDirsNext_] = DirId{dirSt.st_dev, dirSt.st_ino};
            noPrivateDirsNext_ = (noPrivateDirsNext_ + 1) % kNoPrivateDirsKept;
            return kNoPrivateDir;
        }
        // A name left by an earlier run of the same process id, or taken.
        asideCount_ = nextAsideCount();
    }
}

void FileActor::leaveDirectory() {
    if (kept_.priv < 0) return;
    actionLeavesPrivateDir(kept_.dir, kept_.priv, kept_.name, kept_.shown);
    closeFd(kept_.priv);
    closeFd(kept_.dir);
    kept_.priv = -1;
    kept_.dir = -1;
}

void FileActor::forgetDirectory() {
    if (kept_.priv < 0) return;
    actionKeepsPrivateDir(-1, -1, nullptr, nullptr);
    closeFd(kept_.priv);
    closeFd(kept_.dir);
    kept_.priv = -1;
    kept_.dir = -1;
}

int FileActor::setAsideInPlace(int dirfd, const char* name, char* aside) {
    for (int tries = 1;; tries++) {
        privateName(aside);
        // From here until the file is gone or back, an ending run that
        // cannot wait for this deletion names the private name.
        actionSetAside(aside);
        if (::renameat2(dirfd, name, dirfd, aside, RENAME_NOREPLACE) == 0) return 0;
        int err = errno;
        actionSetAside(nullptr);
        if ((err != EEXIST && !noRoom(err)) || tries == kDeleteAsideTries) return err;
        // A name left by an earlier run of the same process id, or one
        // whose directory block is full: in a directory of hashed blocks
        // another name may go to a block with room.
        asideCount_ = nextAsideCount();
    }
}

int FileActor::setAsideFailed(int err, const char* path, const char* asidePath, bool mayPutOff,
                              bool* reported) {
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // Without a rename that replaces nothing there is no safe
        // deletion: the file stays.
        fprintf(stderr,
                nlsGetMsg(27, 240,
                          "Error deleting %1$s: the file system cannot set the file aside "
                          "first (%2$s); not deleted\n"),
                path, strerror(err));
        *reported = true;
    } else if (noRoom(err)) {
        // A private name is a new directory entry, which may need a new
        // directory block: the other deletions free room.
        if (mayPutOff) return kDeleteNoRoomYet;
        fprintf(stderr,
                nlsGetMsg(27, 256,
                          "Error deleting %1$s: no room was left on the file system to set "
                          "it aside (%2$s); not deleted\n"),
                path, strerror(err));
        *reported = true;
    } else if (err == EEXIST) {
        fprintf(stderr,
                nlsGetMsg(27, 255,
                          "Error deleting %1$s: every private name tried to set it aside "
                          "under was taken, the last %2$s; not deleted\n"),
                path, asidePath);
        *reported = true;
    }
    return err;
}

int FileActor::removedEachTime(const char* path, const char* asidePath, bool* reported) {
    fprintf(stderr,
            nlsGetMsg(27, 289,
                      "Error deleting %1$s: the private directory made to set it aside was "
                      "removed each time, the last %2$s; not deleted\n"),
            path, asidePath);
    *reported = true;
    return ENOENT;
}

int FileActor::removeAside(int* dirfd, const PDR& r, const struct stat& checked, int pinned,
                           const char* path, bool mayPutOff, bool* reported) {
    char priv[kAsideNameMax];
    char shown[kAsideNameMax + kPDRMaxName + 1];
    char asidePath[PATH_MAX + kPDRMaxDirPath + kAsideNameMax + kPDRMaxName + 2];
    struct stat dirSt;
    if (::fstat(*dirfd, &dirSt) != 0) return errno;
    int err = 0;
    for (int made = 1;; made++) {
        err = 0;
        if (kept_.priv < 0 || dirSt.st_ino != kept_.ino || dirSt.st_dev != kept_.dev) {
            // Another directory: the private directory of the last one goes.
            leaveDirectory();
            err = noPrivateDirIn(dirSt) ? kNoPrivateDir : makePrivateDir(dirfd, dirSt, path, priv);
        }
        if (err != 0) break;
        // The file goes into the private directory under its own name. No
        // one else may put a file there, so the name the unlink uses below
        // leads to the file checked there.
        int dir = *dirfd >= 0 ? *dirfd : kept_.dir;
        snprintf(shown, sizeof shown, "%s/%s", kept_.name, r.name);
        actionSetAside(shown);
        if (::renameat2(dir, r.name, kept_.priv, r.name, RENAME_NOREPLACE) != 0) {
            err = errno;
            actionSetAside(nullptr);
            struct stat privSt;
            if (err == ENOENT && ::fstat(kept_.priv, &privSt) == 0 && privSt.st_nlink == 0) {
                // The private directory was removed (by whoever may write
                // its directory) while kept: another is made.
                if (*dirfd < 0) {
                    *dirfd = kept_.dir;
                    kept_.dir = -1;
                }
                asidePathOf(path, kept_.name, asidePath, sizeof asidePath);
                forgetDirectory();
                if (made < kDeleteAsideTries) continue;
                return removedEachTime(path, asidePath, reported);
            }
            asidePathOf(path, shown, asidePath, sizeof asidePath);
            return setAsideFailed(err, path, asidePath, mayPutOff, reported);
        }
        int rc =
            deleteAside(dir, kept_.priv, kept_.name, r.name, r, checked, pinned, path, reported);
        // A file left in it (named in the message) keeps it.
        struct stat left;
        if (rc != 0 && ::fstatat(kept_.priv, r.name, &left, AT_SYMLINK_NOFOLLOW) == 0)
            forgetDirectory();
        return rc;
    }
    if (err == kGone) {
        asidePathOf(path, priv, asidePath, sizeof asidePath);
        return removedEachTime(path, asidePath, reported);
    }
    if (!noRoom(err) && err != EMLINK && err != kNoPrivateDir) {
        asidePathOf(path, priv, asidePath, sizeof asidePath);
        return setAsideFailed(err, path, asidePath, mayPutOff, reported);
    }
    // No room for a directory (or no more subdirectories here, or none
    // private): the file is set aside under a private name in its own
    // directory.
    err = setAsideInPlace(*dirfd, r.name, priv);
    if (err != 0) {
        asidePathOf(path, priv, asidePath, sizeof asidePath);
        return setAsideFailed(err, path, asidePath, mayPutOff, reported);
    }
    return deleteAside(*dirfd, *dirfd, nullptr, priv, r, checked, pinned, path, reported);
}

int FileActor::deleteAside(int dirfd, int asideDir, const char* priv, const char* asideName,
                           const PDR& r, const struct stat& checked, int pinned, const char* path,
                           bool* reported) {
    char asidePath[PATH_MAX + kPDRMaxDirPath + kAsideNameMax + kPDRMaxName + 2];
    // The checked file is held open: under the private name is the file
    // held, or another swapped in before the rename.
    struct stat st;
    int rc = 0;
    if (::fstatat(asideDir, asideName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        rc = errno;
    else if (!isHeldFile(pinned, checked, asideDir, asideName, st))
        rc = kSwapped;
    if (rc == 0) {
        if (::unlinkat(asideDir, asideName, 0) == 0) {
            actionSetAside(nullptr);
            return 0;
        }
        rc = errno;
    }
    // The file checked lost its last name while it was set aside: another
    // file was renamed onto its private name (possible only where that
    // name lies in the file's own directory).
    struct stat now;
    bool removed = rc == kSwapped && ::fstat(pinned, &now) == 0 && now.st_nlink == 0;
    // Not deleted: back under its name, replacing nothing.
    int back = ::renameat2(asideDir, asideName, dirfd, r.name, RENAME_NOREPLACE) == 0 ? 0 : errno;
    actionSetAside(nullptr);
    asidePathOf(path, asideName, asidePath, sizeof asidePath);
    if (priv != nullptr && back != 0) {
        // Where the file is left: in its private directory, wherever that
        // directory is now.
        struct stat held;
        char where[PATH_MAX];
        if (::fstat(asideDir, &held) == 0 && !nameLeadsTo(dirfd, priv, held) &&
            whereNow(asideDir, where, sizeof where))
            snprintf(asidePath, sizeof asidePath, "%s/%s", where, asideName);
        else {
            char shown[kAsideNameMax + kPDRMaxName + 1];
            snprintf(shown, sizeof shown, "%s/%s", priv, asideName);
            asidePathOf(path, shown, asidePath, sizeof asidePath);
        }
    }
    if (back == 0 && removed) {
        fprintf(stderr,
                nlsGetMsg(27, 257,
                          "Error deleting %1$s: another file was renamed onto %2$s, the private "
                          "name it was set aside under, which removed it; that other file is "
                          "moved to %1$s\n"),
                path, asidePath);
        *reported = true;
        return ENOENT;
    }
    if (back != 0) {
        flockfile(stderr);
        // Why the file set aside was not deleted, then why it stays there.
        if (rc > 0)
            fprintf(stderr, nlsGetMsg(27, 160, "Error deleting %s: %s\n"), path, strerror(rc));
        if (back == EEXIST)
            fprintf(stderr,
                    nlsGetMsg(27, 241,
                              "Error deleting %1$s: its name was taken while the file was set "
                              "aside; the file is left as %2$s\n"),
                    path, asidePath);
        else
            fprintf(stderr,
                    nlsGetMsg(27, 254,
                              "Error deleting %1$s: the file could not be put back under its "
                              "name (%3$s); the file is left as %2$s\n"),
                    path, asidePath, strerror(back));
        funlockfile(stderr);
        *reported = true;
        return back;
    }
    return rc;
}

int FileActor::remove(const PDR& r, const char* path, bool mayPutOff) {
    int dirfd = -1;
    int pinned = -1;
    struct stat st;
    bool reported = false;
    int rc = reach(r, &dirfd, &st, &pinned);
    if (rc == 0) {
        // Directories are not unlinked (what unlinkat would say).
        rc = S_ISDIR(st.st_mode) ? EISDIR
                                 : removeAside(&dirfd, r, st, pinned, path, mayPutOff, &reported);
        closeFd(pinned);
        closeFd(dirfd);
    }
    if (rc != 0) return reported ? rc : failed(rc, path, true);
    if (prReport(REPORT_ACTIONS)) fprintf(stdout, nlsGetMsg(27, 111, "DELETED %s\n"), path);
    return 0;
}
