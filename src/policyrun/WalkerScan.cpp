#include "policyrun/WalkerScan.h"

#include <cerrno>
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
    return 0;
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
