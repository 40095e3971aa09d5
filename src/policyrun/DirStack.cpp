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

void DirStack::pushChain(MutexThing& /*held*/, WalkDir* first, WalkDir* last, int count,
                         Wakeups& wake) {
    last->next = head_;
    head_ = first;
    if (idle_ == 0) return;
    if (count >= idle_) {
        wake.broadcast(&pushed_);
        return;
    }
    for (int i = 0; i < count; i++) wake.signal(&pushed_);
}

WalkDir* DirStack::next(MutexThing& held, bool wasBusy, Wakeups& wake) {
    if (wasBusy) busy_--;
    for (;;) {
        if (head_ != nullptr) {
            WalkDir* d = head_;
            head_ = d->next;
            busy_++;
            return d;
        }
        if (busy_ == 0 || over_) {
            if (!over_ && idle_ > 0) wake.broadcast(&pushed_);
            over_ = true;
            return nullptr;
        }
        if (wake.wakeBeforeWaiting(held)) continue;
        idle_++;
        int rc = pthread_cond_wait(&pushed_, held.mutex());
        idle_--;
        if (rc != 0) reportWaitError(rc);
    }
}
