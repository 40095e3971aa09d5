#include "policyrun/MutexThing.h"

#include <cstdio>
#include <cstring>

#include "policyrun/Fatal.h"
#include "runtime/nls.h"

MutexThing::MutexThing() {
    int rc = pthread_mutex_init(&mutex_, nullptr);
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 174, "Error on pthread_mutex_init: %s\n"), strerror(rc));
        fatalExit(rc);
    }
}

int MutexThing::lock() { return reportLockError(pthread_mutex_lock(&mutex_)); }

int MutexThing::unlock() { return reportUnlockError(pthread_mutex_unlock(&mutex_)); }

CondyThing::CondyThing() {
    int rc = pthread_cond_init(&cond_, nullptr);
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 177, "Error on pthread_cond_init: %s\n"), strerror(rc));
        fatalExit(rc);
    }
}

int CondyThing::wait() { return reportWaitError(pthread_cond_wait(&cond_, &mutex_)); }

int CondyThing::broadcast() { return reportBroadcastError(pthread_cond_broadcast(&cond_)); }

int CondyThing::signal() { return reportSignalError(pthread_cond_signal(&cond_)); }

int reportLockError(int rc) {
    if (rc != 0)
        fprintf(stderr, nlsGetMsg(27, 175, "Error on pthread_mutex_lock: %s\n"), strerror(rc));
    return rc;
}

int reportUnlockError(int rc) {
    if (rc != 0)
        fprintf(stderr, nlsGetMsg(27, 176, "Error on pthread_mutex_unlock: %s\n"), strerror(rc));
    return rc;
}

int reportWaitError(int rc) {
    if (rc != 0)
        fprintf(stderr, nlsGetMsg(27, 180, "Error on pthread_cond_wait: %s\n"), strerror(rc));
    return rc;
}

int reportBroadcastError(int rc) {
    if (rc != 0)
        fprintf(stderr, nlsGetMsg(27, 179, "Error on pthread_cond_broadcast: %s\n"), strerror(rc));
    return rc;
}

int reportSignalError(int rc) {
    if (rc != 0)
        fprintf(stderr, nlsGetMsg(27, 178, "Error on pthread_cond_signal: %s\n"), strerror(rc));
    return rc;
}
