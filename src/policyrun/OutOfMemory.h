// Running out of memory in policyrun.
//
// The foundation's exhaustion stop and a failed operator new, on any
// thread, end the run through fatalExit instead of an abort: "Error: Out
// of memory, Code: %d\n" (27/186) with the code of the phase the run is
// in, the clean-up registry removes the work files, and the process ends
// with ENOMEM (12). An uncaught std::bad_alloc ends the run the same way.
#pragma once

#include <cstddef>

// The phase codes of the message: the walk's allocation failures have
// always been reported with 301.
enum class RunPhase : int {
    Start = 300,  // settings, pools and the policy load
    Walk = 301,
    InodeSort = 302,
    InodeScan = 303,
    WeightedSort = 304,
    DecisionScan = 305,
    Execute = 306,  // also the whole of a helper run
    Reports = 307,
};

// The phase that an out-of-memory ending names from now on.
void setRunPhase(RunPhase phase);
RunPhase runPhase();

// Installs the handlers (call once, early in main).
void installOutOfMemoryHandling();

// Ends the run as out of memory (27/186 with the phase code, then ENOMEM).
[[noreturn]] void outOfMemory();
