// The directories of a walk still to be read, and who is reading one.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "policyrun/MutexThing.h"
#include "policyrun/ThreadSafety.h"
#include "policyrun/Wakeups.h"

// One directory to read: its inode, generation and path below the starting
// directory, in one allocation. Once taken from the stack it is held by
// the reader that reads it and by each of its batches on the batch queue;
// the last holder frees it.
struct WalkDir {
    WalkDir* next;
    uint32_t inode;
    uint32_t generation;
    uint32_t pathLen;
    int holders;
    char path[1];
};

// A directory `parent`/`name` (just `name` below the start when parent is
// empty), held once; nullptr without memory.
WalkDir* makeWalkDir(const char* parent, size_t parentLen, const char* name, size_t nameLen,
                     uint32_t inode, uint32_t generation);
void holdDir(WalkDir* d);
// Frees the directory when this was its last holder.
void releaseDir(WalkDir* d);

// The stack of directories, guarded by the walk's mutex: each call names it
// (`held`), and must hold it. A reader is busy
// from taking a directory until it asks for the next one; only busy
// readers push. The walk is over when the stack is empty and no reader is
// busy: nobody can push any more.
//
// Who waits where, and who wakes them (through the caller's Wakeups, once
// the mutex is released):
//   a reader with no directory   in next()   a push (one reader per
//                                             directory), the end of the
//                                             walk (every reader)
class DirStack {
  public:
    DirStack() = default;
    DirStack(const DirStack&) = delete;
    DirStack& operator=(const DirStack&) = delete;
    // Frees the directories left (when every reader stopped early).
    ~DirStack();

    // Pushes the chain `first`..`last` (count directories, linked by next,
    // `last` pushed first) as if one by one, and wakes as many waiting
    // readers as there are directories.
    void pushChain(MutexThing& held, WalkDir* first, WalkDir* last, int count, Wakeups& wake)
        REQUIRES(held);
    // The caller's next directory, waiting while the stack is empty and
    // another reader is busy; nullptr once the walk is over. `wasBusy`: the
    // caller is done with the directory it had.
    WalkDir* next(MutexThing& held, bool wasBusy, Wakeups& wake) REQUIRES(held);

  private:
    pthread_cond_t pushed_ = PTHREAD_COND_INITIALIZER;
    WalkDir* head_ = nullptr;
    int busy_ = 0;
    int idle_ = 0;  // readers waiting in next()
    bool over_ = false;
};
