// The bounded queue between the stage of a walk or a scan that fills
// batches of entries and the stage that takes them.
#pragma once

#include <pthread.h>

#include "policyrun/MutexThing.h"
#include "policyrun/ThreadSafety.h"
#include "policyrun/Wakeups.h"

// Batches (of any type with a `next` pointer) move between the queue's
// free list and its ready list under the mutex of its walk or scan, which
// guards the queue's every field: each call names it (`held`), and must
// hold it. Every batch is allocated before the walk or scan starts and
// given to the queue with addFree.
//
// Invariants, with the mutex held:
//  - each batch is in exactly one place: the free list, the ready list, or
//    the hands of one thread (filling it or taking it over);
//  - a filling thread holds at most one batch, so with more batches than
//    filling threads a ready or taken batch exists whenever the free list
//    is empty, and its give-back wakes a filler waiting for a free one;
//  - once closed, nothing is put on the ready list any more; a taker ends
//    only when the queue is closed and the ready list is empty, so every
//    batch put is taken exactly once;
//  - nothing is allocated or freed and no run is ended with the mutex held;
//    the wake-ups a change calls for are noted in the caller's Wakeups and
//    made once the mutex is released.
//
// A waiter is counted from when it waits until a change wakes it: the waker
// takes it off the count, so that a second change wakes a second waiter
// rather than the one already woken and not yet running (a waiter that
// wakes without being woken stays counted, which costs only a wake-up of
// nobody later). So whenever a batch is ready and a taker waits, a wake-up
// is on its way to a taker, or a taker is running and will take the batch.
//
// Who waits where, and who wakes them (one wake-up per change of state):
//   a filler with no batch   takeFree()    giveBack(): one filler
//   a taker                  takeReady()   put(): one taker;
//                                          close(): every taker
template <class Batch>
class BatchQueue {
  public:
    BatchQueue() = default;
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    // Before the walk or scan: one more free batch.
    void addFree(MutexThing& held, Batch* b) REQUIRES(held) {
        (void)held;
        b->next = free_;
        free_ = b;
    }
    // A free batch, waiting while there is none.
    Batch* takeFree(MutexThing& held, Wakeups& wake) REQUIRES(held) {
        while (free_ == nullptr) {
            if (wake.wakeBeforeWaiting(held)) continue;
            fillersWaiting_++;
            int rc = pthread_cond_wait(&freed_, held.mutex());
            if (rc != 0) reportWaitError(rc);
        }
        Batch* b = free_;
        free_ = b->next;
        b->next = nullptr;
        return b;
    }
    // Whether a free batch is there to take without waiting.
    bool hasFree(MutexThing& held) const REQUIRES(held) {
        (void)held;
        return free_ != nullptr;
    }
    // Puts a filled batch on the ready list, after those put before it,
    // and wakes one taker.
    void put(MutexThing& held, Batch* b, Wakeups& wake) REQUIRES(held) {
        (void)held;
        b->next = nullptr;
        if (tail_ != nullptr)
            tail_->next = b;
        else
            head_ = b;
        tail_ = b;
        if (takersWaiting_ > 0) {
            takersWaiting_--;
            wake.signal(&ready_);
        }
    }
    // The oldest ready batch, waiting while there is none; nullptr once
    // the queue is closed and no batch is ready.
    Batch* takeReady(MutexThing& held, Wakeups& wake) REQUIRES(held) {
        while (head_ == nullptr) {
            if (closed_) return nullptr;
            if (wake.wakeBeforeWaiting(held)) continue;
            takersWaiting_++;
            int rc = pthread_cond_wait(&ready_, held.mutex());
            if (rc != 0) reportWaitError(rc);
        }
        Batch* b = head_;
        head_ = b->next;
        if (head_ == nullptr) tail_ = nullptr;
        b->next = nullptr;
        return b;
    }
    // A batch taken over and done with: free again; wakes one filler
    // waiting for one.
    void giveBack(MutexThing& held, Batch* b, Wakeups& wake) REQUIRES(held) {
        (void)held;
        b->next = free_;
        free_ = b;
        if (fillersWaiting_ > 0) {
            fillersWaiting_--;
            wake.signal(&freed_);
        }
    }
    // The last filler is done: wakes every taker to empty the ready list
    // and end.
    void close(MutexThing& held, Wakeups& wake) REQUIRES(held) {
        (void)held;
        closed_ = true;
        if (takersWaiting_ > 0) {
            takersWaiting_ = 0;
            wake.broadcast(&ready_);
        }
    }

  private:
    pthread_cond_t freed_ = PTHREAD_COND_INITIALIZER;
    pthread_cond_t ready_ = PTHREAD_COND_INITIALIZER;
    Batch* free_ = nullptr;
    Batch* head_ = nullptr;
    Batch* tail_ = nullptr;
    int fillersWaiting_ = 0;  // fillers waiting and not yet woken
    int takersWaiting_ = 0;   // takers waiting and not yet woken
    bool closed_ = false;
};
