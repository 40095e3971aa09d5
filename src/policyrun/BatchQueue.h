// The bounded queue between the readers of a walk, which fill batches of a
// directory's entries with their attribute records, and the evaluators,
// which hand the batches to the visitor.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "policyrun/DirStack.h"
#include "policyrun/MTDR.h"
#include "policyrun/MutexThing.h"
#include "policyrun/ThreadSafety.h"

// One entry read with its directory: a regular file's attribute record is
// read with it.
struct WalkItem {
    uint32_t inode;
    uint32_t generation;
    uint16_t type;
    char name[256];
    PrefetchedInode ahead;
};
constexpr int kWalkBatch = 32;

// Entries of one directory, in the order read.
struct WalkBatch {
    WalkBatch* next;
    WalkDir* dir;  // held for the batch while it is on the queue
    int count;
    WalkItem items[kWalkBatch];
};

// Every batch is allocated before the walk; the queue moves them between
// its free list and its ready list, under the walk's mutex.
//
// Invariants, with the mutex held:
//  - each batch is in exactly one place: the free list, the ready list, or
//    the hands of one reader (filling it) or one evaluator (handing it
//    over);
//  - a reader holds at most one batch, so with more batches than readers
//    a ready or evaluated batch exists whenever the free list is empty,
//    and a reader waiting for a free batch is woken by its give-back;
//  - a batch on the ready list holds its directory;
//  - once closed, nothing is put on the ready list any more; an evaluator
//    ends only when the queue is closed and the ready list empty, so every
//    batch put is handed over exactly once;
//  - nothing is allocated, freed or ended fatally with the mutex held.
//
// Who waits where, and who wakes them (one wake-up per change of state):
//   a reader with no batch    takeFree()   giveBack(): one reader
//   an evaluator              takeReady()  put(): one evaluator;
//                                          close(): every evaluator
class BatchQueue {
  public:
    explicit BatchQueue(MutexThing& m);
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;
    ~BatchQueue();

    // Before the walk: `batches` free batches. false without memory.
    bool allocate(int batches);

    // A free batch, emptied, waiting while there is none.
    WalkBatch* takeFree() REQUIRES(m_);
    // Puts a filled batch (its directory held) on the ready list and wakes
    // one evaluator.
    void put(WalkBatch* b) REQUIRES(m_);
    // The oldest ready batch, waiting while there is none; nullptr once
    // the queue is closed and no batch is ready.
    WalkBatch* takeReady() REQUIRES(m_);
    // A batch handed over (its directory let go) or left unfilled: free
    // again; wakes one reader waiting for one.
    void giveBack(WalkBatch* b) REQUIRES(m_);
    // The last reader is done: wakes every evaluator to empty the ready
    // list and end.
    void close() REQUIRES(m_);

  private:
    MutexThing& m_;
    pthread_cond_t freed_ = PTHREAD_COND_INITIALIZER;
    pthread_cond_t ready_ = PTHREAD_COND_INITIALIZER;
    WalkBatch* pool_ = nullptr;
    WalkBatch* free_ GUARDED_BY(m_) = nullptr;
    WalkBatch* head_ GUARDED_BY(m_) = nullptr;
    WalkBatch* tail_ GUARDED_BY(m_) = nullptr;
    int readersWaiting_ GUARDED_BY(m_) = 0;
    int evaluatorsWaiting_ GUARDED_BY(m_) = 0;
    bool closed_ GUARDED_BY(m_) = false;
};
