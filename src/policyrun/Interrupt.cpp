#include "policyrun/Interrupt.h"

#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "policyrun/Fatal.h"
#include "policyrun/Threads.h"
#include "runtime/nls.h"

namespace {
// The waiter takes SIGINT, and the check signal with which main asks it
// whether an interrupt has arrived (endIfInterrupted).
pthread_t waiter;
bool waiterRunning = false;
sem_t checked;

int checkSignal() { return SIGRTMIN; }

// The signals that may end a run as an interrupt does. SIGINT always
// does; SIGTERM and SIGHUP only when the caller has not set them to be
// ignored (nohup, trap ''): a blocked signal is queued whatever its
// disposition, so an ignored one is left out of the waited set and stays
// ignored.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Those of them the run waits for; set once, before any thread exists.
sigset_t endingSet;

bool endingSignal(int sig) { return sigismember(&endingSet, sig) == 1; }

bool ignoredByCaller(int sig) {
    struct sigaction old {};
    return sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
           old.sa_handler == SIG_IGN;
}

void settleEndingSignals() {
    sigemptyset(&endingSet);
    for (int s : kEndingSignals)
        if (s == SIGINT || !ignoredByCaller(s)) sigaddset(&endingSet, s);
}

// Held while main makes a work file and registers it for removal; the
// waiter takes it before it ends the process, and never gives it back.
pthread_mutex_t holdLock = PTHREAD_MUTEX_INITIALIZER;

[[noreturn]] void endFromWaiter(int sig) {
    pthread_mutex_lock(&holdLock);
    onInterrupt(sig);
}

sigset_t waitedSignals() {
    sigset_t set = endingSet;
    sigaddset(&set, checkSignal());
    return set;
}

// The ending signal that is pending, 0 for none.
int pendingInterrupt() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return 0;
    for (int s : kEndingSignals)
        if (endingSignal(s) && sigismember(&pending, s) == 1) return s;
    return 0;
}

void* interruptWaiter(void*) {
    sigset_t set = waitedSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        // Only this thread takes the ending signals, one at a time: when a
        // check comes, any of them sent before it is either pending now or
        // was taken earlier, and then the process is ending already.
        if (endingSignal(sig)) endFromWaiter(sig);
        if (int pending = pendingInterrupt()) endFromWaiter(pending);
        if (sig == checkSignal()) sem_post(&checked);
    }
    return nullptr;
}
}  // namespace

void onInterrupt(int signalNumber) {
    fatalExit(signalNumber == SIGINT ? SIGINT : 128 + signalNumber);
}

InterruptHold::InterruptHold() { pthread_mutex_lock(&holdLock); }

InterruptHold::~InterruptHold() { pthread_mutex_unlock(&holdLock); }

void endIfInterrupted() {
    if (int pending = pendingInterrupt()) onInterrupt(pending);
    if (!waiterRunning || pthread_kill(waiter, checkSignal()) != 0) return;
    // The answer never comes when the waiter ends the process instead.
    while (sem_wait(&checked) != 0 && errno == EINTR) {
    }
}

void startInterruptHandling() {
    settleEndingSignals();
    sigset_t set = waitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sem_init(&checked, 0, 0);
    int rc = createThread(&waiter, nullptr, interruptWaiter, nullptr);
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), 0, strerror(rc));
        fatalExit(rc);
    }
    pthread_detach(waiter);
    waiterRunning = true;
}
