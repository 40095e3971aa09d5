// Wake-ups decided while a lock is held and made once it is released.
#pragma once

#include <pthread.h>

#include "policyrun/MutexThing.h"
#include "policyrun/ThreadSafety.h"

// A thread that changes state under a lock notes here whom to wake, and
// wakes them after it has released the lock: the thread woken then finds
// the lock free, rather than waking only to wait for it, and a waker
// preempted by the thread it woke does not hold up every other thread that
// wants the lock. Declared before the lock's hold, it wakes when it goes out
// of scope, after the hold has released the lock.
//
// Waking late loses nothing: every waiter tests its condition again under
// the lock before it waits, and the change it waits for was made before the
// lock was released.
class Wakeups {
  public:
    Wakeups() = default;
    Wakeups(const Wakeups&) = delete;
    Wakeups& operator=(const Wakeups&) = delete;
    ~Wakeups() { wake(); }

    // One more thread waiting on c to wake.
    void signal(pthread_cond_t* c) { note(c, false); }
    // Every thread waiting on c.
    void broadcast(pthread_cond_t* c) { note(c, true); }

    // A thread about to wait under `held` first makes the wake-ups it has
    // noted, releasing the lock to make them (the thread it wakes may be
    // the one it is about to wait for): true when it did, and the caller
    // tests its condition again.
    bool wakeBeforeWaiting(MutexThing& held) REQUIRES(held) {
        if (count_ == 0) return false;
        held.unlock();
        wake();
        held.lock();
        return true;
    }

    // Makes the wake-ups noted; called with the lock released.
    void wake() {
        for (int i = 0; i < count_; i++) {
            Note& n = notes_[i];
            if (n.all) {
                int rc = pthread_cond_broadcast(n.cond);
                if (rc != 0) reportBroadcastError(rc);
                continue;
            }
            for (int k = 0; k < n.signals; k++) {
                int rc = pthread_cond_signal(n.cond);
                if (rc != 0) reportSignalError(rc);
            }
        }
        count_ = 0;
    }

  private:
    struct Note {
        pthread_cond_t* cond;
        int signals;
        bool all;
    };
    void note(pthread_cond_t* c, bool all) {
        for (int i = 0; i < count_; i++) {
            if (notes_[i].cond != c) continue;
            notes_[i].signals++;
            notes_[i].all = notes_[i].all || all;
            return;
        }
        // More conditions than any caller changes at once: wake now, under the
        // lock, which is correct too.
        if (count_ == kNotes) wake();
        notes_[count_++] = Note{c, 1, all};
    }
    static constexpr int kNotes = 4;
    Note notes_[kNotes] = {};
    int count_ = 0;
};
