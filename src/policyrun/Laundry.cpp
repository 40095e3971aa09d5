#include "policyrun/Laundry.h"

#include <ctime>

#include <cerrno>
#include <mutex>

Laundry theLaundry;

namespace {
std::once_flag washed;
}

Cleanable::~Cleanable() {
    // A registered object may be destroyed by main while another thread
    // washes at an interrupt: take it off under the lock.
    if (isLinked()) theLaundry.remove(this);
}

void Laundry::add(Cleanable* c) {
    lock();
    append(c);
    unlock();
}

void Laundry::remove(Cleanable* c) {
    lock();
    c->unlink();
    unlock();
}

bool Laundry::contains(const Cleanable* c) {
    bool found = false;
    lock();
    for (Cleanable* e = first(); e != nullptr; e = next(e)) {
        if (e == c) {
            found = true;
            break;
        }
    }
    unlock();
    return found;
}

// Keeps the lock only when it got it: beyond what the lock analysis follows.
NO_THREAD_SAFETY_ANALYSIS void Laundry::wash() {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 3;
    int rc = pthread_mutex_timedlock(&mutex_, &deadline);
    if (rc != 0 && rc != ETIMEDOUT) reportLockError(rc);
    for (Cleanable* c = first(); c != nullptr;) {
        Cleanable* following = next(c);
        c->cleanup();
        c = following;
    }
    if (rc == 0) unlock();
}

void washLaundry() {
    // A second caller (an interrupt during the exit of main, say) waits until
    // the first has finished washing, so no ending cuts a wash short.
    std::call_once(washed, [] { theLaundry.wash(); });
}
