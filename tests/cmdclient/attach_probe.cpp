// Attaches to the daemon as a front end does, prints what the segment holds,
// detaches. Run under the test daemon.
#include <cstdio>

#include "cmdclient/daemonAttach.h"
#include "cmdclient/errorLog.h"
#include "runtime/nls.h"

int main(int, char** argv) {
    programName = argv[0];
    nlsInit();
    attachOrExit(nullptr);
    printf("generation=%d queue=%s level32=%d\n", sharedSegmentGeneration(),
           sharedSegmentQueueId() >= 0 ? "yes" : "no", traceLevels[32]);
    detachDaemon();
    printf("detached level32=%d\n", traceLevels[32]);
    return 0;
}
