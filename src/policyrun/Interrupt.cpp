#include "policyrun/Interrupt.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "policyrun/Fatal.h"
#include "policyrun/Threads.h"
#include "runtime/nls.h"

namespace {
void* interruptWaiter(void*) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) == 0 && sig == SIGINT) onInterrupt(sig);
  }
  return nullptr;
}
}  // namespace

void onInterrupt(int signalNumber) { fatalExit(signalNumber); }

void startInterruptHandling() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  pthread_t id;
  int rc = createThread(&id, nullptr, interruptWaiter, nullptr);
  if (rc != 0) {
    fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), 0, strerror(rc));
    fatalExit(rc);
  }
  pthread_detach(id);
}
