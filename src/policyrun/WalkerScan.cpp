#include "policyrun/WalkerScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "policyrun/Fatal.h"
#include "runtime/nls.h"

WalkerScan::~WalkerScan() {
    if (ctx_->iscan != nullptr) tarq_close_inodescan(ctx_->iscan);
    ctx_->iscan = nullptr;
    if (ctx_->fsHandle != nullptr) ctx_->visitor->freeFsHandle(ctx_->fsHandle);
    ctx_->fsHandle = nullptr;
}

int WalkerScan::open() {
    MTDR* visitor = ctx_->visitor;
    ctx_->fsHandle = visitor->getFsHandle();
    if (ctx_->fsHandle == nullptr) {
        int err = set_fatal(errno);
        fprintf(stderr, nlsGetMsg(27, 170, "Error on tarq_get_fssnaphandle(%s): %s\n"),
                visitor->path(), strerror(err));
        return err;
    }
    ctx_->iscan = tarq_open_inodescan(ctx_->fsHandle, nullptr, nullptr);
    if (ctx_->iscan == nullptr) {
        int err = set_fatal(errno);
        fprintf(stderr, nlsGetMsg(27, 171, "Error on tarq_open_inodescan(%s): %s\n"),
                visitor->path(), strerror(err));
        return err;
    }
    // Only a count out of range is refused, and the default then stays.
    (void)tarq_set_inodescan_dirs(ctx_->iscan, dirs_);
    return 0;
}

namespace {
// The descriptors open now, below limit.
int openDescriptors(int limit) {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.' && atoi(e->d_name) != own) n++;
        closedir(d);
        return n;
    }
    // Without /proc: each descriptor asked after, as far as it may matter.
    for (int fd = 0; fd < limit && fd < 65536; fd++)
        if (fcntl(fd, F_GETFD) != -1) n++;
    return n;
}
}  // namespace

int descriptorsForWalk() {
    struct rlimit rl;
    int limit = INT_MAX;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
        rl.rlim_cur < static_cast<rlim_t>(INT_MAX))
        limit = static_cast<int>(rl.rlim_cur);
    const long left = static_cast<long>(limit) - openDescriptors(limit) - kDescriptorsKept;
    return left < 1 ? 1 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

DescriptorShare shareDescriptors(int descriptors, int readers, int readerHolds, bool readersScan,
                                 int others) {
    const unsigned most = TARQ_ISCAN_DIRS_MAX;
    const long scans = (readersScan ? readers : 0) + static_cast<long>(others);
    const long left = descriptors - static_cast<long>(readers) * readerHolds;
    if (scans == 0 ? left >= 0 : left >= scans) {
        const long dirs = scans == 0 ? most : left / scans;
        return {readers, dirs < static_cast<long>(most) ? static_cast<unsigned>(dirs) : most};
    }
    // Not one directory each: fewer readers, each scan keeping one.
    const int each = readerHolds + (readersScan ? 1 : 0);
    int fit = each > 0 ? static_cast<int>((descriptors - others) / each) : readers;
    if (fit > readers) fit = readers;
    return {fit < 1 ? 1 : fit, 1};
}

void readInodeAhead(tarq_iscan_t* iscan, uint32_t inode, PrefetchedInode& p) {
    p.inode = inode;
    p.seekFailed = p.nextFailed = p.found = false;
    p.error = 0;
    if (tarq_seek_inode(iscan, inode) != 0) {
        p.seekFailed = true;
        p.error = errno;
        return;
    }
    const tarq_iattr_t* rec = nullptr;
    if (tarq_next_inode(iscan, 0, &rec) != 0) {
        p.nextFailed = true;
        p.error = errno;
    } else if (rec != nullptr) {
        p.found = true;
        p.rec = *rec;
    }
}
