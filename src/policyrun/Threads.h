// Thread creation and the thread-group base of policyrun.
#pragma once

#include <pthread.h>

#include "policyrun/MutexThing.h"

// Creates a thread with every signal blocked (the calling thread's mask is
// blocked for the creation and then restored), so that no thread but the
// interrupt waiter ever takes a signal. Returns pthread_create's result.
int createThread(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*), void* arg);

// How many of threads may compute at once: at most the processors the
// calling thread may run on (its affinity mask, which the threads it
// creates inherit) and no more than the CPU quota of the process's control
// group allows (the smallest quota from its group up to the hierarchy's
// root, in whole processors rounded up), at least 1. root is put before
// every path read (/proc/self and the control group file systems): empty
// on a running system.
int computingThreads(int threads, const char* root = "");

// A group of n threads that all run the group's run(). The group's mutex
// is for the subclasses' shared totals. Entry 0 of the identifier array
// stands for the calling thread and is never filled.
class Threads : public MutexThing {
  public:
    explicit Threads(int n);
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;
    virtual ~Threads();

    // The body of every started thread.
    virtual int run() = 0;
    // Starts threads 1..n; a failed creation prints "Error on
    // pthread_create #%d: %s\n" and ends the process with the error number.
    virtual void start();
    // Joins threads 1..n; a failure prints "Error on pthread_join #%d: %s\n"
    // and ends the process with the error number.
    virtual void join();

    int count() const { return n_; }

    static void* threadEntry(void* group);

  protected:
    int n_;
    pthread_t* ids_;
};
