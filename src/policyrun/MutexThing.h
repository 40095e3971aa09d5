// Mutex and condition holders with the driver's one rule for lock
// failures: a failed initialisation prints its message and ends the
// process with the error number; a failed lock, unlock, wait, signal or
// broadcast prints its message and the caller goes on as if it had
// succeeded (a waiting loop tests its condition again).
#pragma once

#include <pthread.h>

#include "policyrun/ThreadSafety.h"

class CAPABILITY("mutex") MutexThing {
  public:
    MutexThing();
    MutexThing(const MutexThing&) = delete;
    MutexThing& operator=(const MutexThing&) = delete;
    // The mutex is left as it is.
    ~MutexThing() = default;

    // 0 or the error number (after "Error on pthread_mutex_lock: %s\n").
    int lock() ACQUIRE();
    // 0 or the error number (after "Error on pthread_mutex_unlock: %s\n").
    int unlock() RELEASE();
    pthread_mutex_t* mutex() { return &mutex_; }

  protected:
    pthread_mutex_t mutex_;
};

class CondyThing : public MutexThing {
  public:
    CondyThing();
    // Waits on the condition with the mutex held by the caller.
    int wait();
    int broadcast();
    int signal();
    pthread_cond_t* cond() { return &cond_; }

  protected:
    pthread_cond_t cond_;
};

// Holds a MutexThing's lock for a scope.
class SCOPED_CAPABILITY MutexHold {
  public:
    explicit MutexHold(MutexThing& m) ACQUIRE(m) : m_(m) { m_.lock(); }
    ~MutexHold() RELEASE() { m_.unlock(); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

  private:
    MutexThing& m_;
};

// The same messages for callers that use a bare pthread mutex or
// condition; each returns rc.
int reportLockError(int rc);
int reportUnlockError(int rc);
int reportWaitError(int rc);
int reportBroadcastError(int rc);
int reportSignalError(int rc);
