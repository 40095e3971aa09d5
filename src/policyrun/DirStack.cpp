#include "policyrun/DirStack.h"

#include <cstdlib>
#include <cstring>

WalkDir* makeWalkDir(const char* parent, size_t parentLen, const char* name, size_t nameLen,
                     uint32_t inode, uint32_t generation) {
    const size_t len = parentLen > 0 ? parentLen + 1 + nameLen : nameLen;
    WalkDir* d = static_cast<WalkDir*>(malloc(offsetof(WalkDir, path) + len + 1));
    if (d == nullptr) return nullptr;
    d->next = nullptr;
    d->inode = inode;
    d->generation = generation;
    d->holders = 1;
    d->pathLen = static_cast<uint32_t>(len);
    char* p = d->path;
    if (parentLen > 0) {
        memcpy(p, parent, parentLen);
        p += parentLen;
        *p++ = '/';
    }
    memcpy(p, name, nameLen);
    p[nameLen] = '\0';
    return d;
}

void holdDir(WalkDir* d) { __atomic_add_fetch(&d->holders, 1, __ATOMIC_RELAXED); }

void releaseDir(WalkDir* d) {
    if (__atomic_sub_fetch(&d->holders, 1, __ATOMIC_ACQ_REL) == 0) free(d);
}

DirStack::~DirStack() {
    while (head_ != nullptr) {
        WalkDir* d = head_;
        head_ = d->next;
        free(d);
    }
}

void DirStack::push(MutexThing& /*held*/, WalkDir* d) {
    d->next = head_;
    head_ = d;
    if (idle_ > 0) {
        int rc = pthread_cond_signal(&pushed_);
        if (rc != 0) reportSignalError(rc);
    }
}

WalkDir* DirStack::next(MutexThing& held, bool wasBusy) {
    if (wasBusy) busy_--;
    for (;;) {
        if (head_ != nullptr) {
            WalkDir* d = head_;
            head_ = d->next;
            busy_++;
            return d;
        }
        if (busy_ == 0 || over_) {
            if (!over_ && idle_ > 0) {
                int rc = pthread_cond_broadcast(&pushed_);
                if (rc != 0) reportBroadcastError(rc);
            }
            over_ = true;
            return nullptr;
        }
        idle_++;
        int rc = pthread_cond_wait(&pushed_, held.mutex());
        idle_--;
        if (rc != 0) reportWaitError(rc);
    }
}
