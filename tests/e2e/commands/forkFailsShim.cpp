// Test stand-in for a process limit, preloaded into a front end: every
// fork fails with EAGAIN, as it does when the user may start no more
// processes.
#include <errno.h>
#include <unistd.h>

extern "C" pid_t fork(void) {
    errno = EAGAIN;
    return -1;
}
