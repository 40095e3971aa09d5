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

sigset_t waitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, checkSignal());
    return set;
}

bool interruptPending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

void* interruptWaiter(void*) {
    sigset_t set = waitedSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        // Only this thread takes SIGINT, one signal at a time: when a check
        // comes, any interrupt sent before it is either pending now or was
        // taken earlier, and then the process is ending already.
        if (sig == SIGINT || interruptPending()) onInterrupt(SIGINT);
        if (sig == checkSignal()) sem_post(&checked);
    }
    return nullptr;
}
}  // namespace

void onInterrupt(int signalNumber) { fatalExit(signalNumber); }

void endIfInterrupted() {
    if (interruptPending()) onInterrupt(SIGINT);
    if (!waiterRunning || pthread_kill(waiter, checkSignal()) != 0) return;
    // The answer never comes when the waiter ends the process instead.
    while (sem_wait(&checked) != 0 && errno == EINTR) {
    }
}

void startInterruptHandling() {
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
