#include "policyrun/Threads.h"

#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "policyrun/Fatal.h"
#include "runtime/nls.h"

int createThread(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    int rc = pthread_create(id, attr, start, arg);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return rc;
}

int computingThreads(int threads) {
    int processors = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) processors = CPU_COUNT(&mask);
    if (processors < 1) processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if (processors < 1) processors = 1;
    if (threads < 1) return 1;
    return threads < processors ? threads : processors;
}

Threads::Threads(int n) : n_(n > 0 ? n : 0), ids_(new pthread_t[n_ + 1]()) {}

Threads::~Threads() { delete[] ids_; }

void* Threads::threadEntry(void* group) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<Threads*>(group)->run()));
}

void Threads::start() {
    for (int i = 1; i <= n_; i++) {
        int rc = createThread(&ids_[i], nullptr, &Threads::threadEntry, this);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), i,
                    strerror(rc));
            fatalExit(rc);
        }
    }
}

void Threads::join() {
    for (int i = 1; i <= n_; i++) {
        int rc = pthread_join(ids_[i], nullptr);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 190, "Error on pthread_join #%d: %s\n"), i, strerror(rc));
            fatalExit(rc);
        }
    }
}
