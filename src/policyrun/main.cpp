// policyrun: applies a policy to a file system or a directory subtree of it.
#include <cstdlib>

#include "policyrun/CommandLine.h"
#include "policyrun/Fatal.h"
#include "policyrun/Interrupt.h"
#include "policyrun/Laundry.h"
#include "policyrun/OutOfMemory.h"
#include "policyrun/PolicyRun.h"
#include "policyrun/Timing.h"
#include "runtime/inheritedState.h"
#include "runtime/nls.h"

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    defaultChildSignal();
    timeTrace(nullptr, startSample);
    atexit(washLaundry);
    startInterruptHandling();
    nlsInit();
    installOutOfMemoryHandling();

    RunSettings settings;
    int rc = settleRun(argc, argv, settings);
    if (rc != 0) return rc;
    PolicyRun run(settings);
    rc = settings.role == RunRole::Helper ? run.runHelper() : run.run();
    endIfInterrupted();
    // A report that could not be written makes no success.
    checkStdout(true);
    return rc;
}
