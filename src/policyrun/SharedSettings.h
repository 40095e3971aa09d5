// Process-wide settings of one policyrun run. main writes them while it
// reads the command line, before any other thread starts; afterwards every
// part of the driver only reads them.
#pragma once

#include <cstddef>

// Report flag word, derived from the verbosity level (-L).
enum ReportBits : unsigned {
    REPORT_SUMMARY = 0x1,      // pool tables, scan counts, rule summary, totals
    REPORT_ACTIONS = 0x2,      // one line per migrated or deleted file
    REPORT_DECISIONS = 0x4,    // decision line per MIGRATE or DELETE match
    REPORT_EXCLUDES = 0x8,     // decision lines for EXCLUDE matches too
    REPORT_ATTRIBUTES = 0x10,  // attributes in each decision line
    REPORT_NO_RULE = 0x20,     // "NO RULE APPLIES" lines
    REPORT_VANISHED = 0x40     // errors of files and directories that vanished
};

// Debug mask bits (-d).
enum DebugBits : unsigned {
    DEBUG_DIAGNOSTICS = 0x1,
    DEBUG_TIMING = 0x2,
    DEBUG_THREAD_STATS = 0x4,
    DEBUG_IN_MEMORY = 0x8,
    DEBUG_ONE_PASS = 0x10,
    DEBUG_KEEP_WORK_FILES = 0x20,
    DEBUG_WALK_LISTING = 0x40,
    DEBUG_ATTR_LISTING = 0x80,
    DEBUG_DISPLAY = 0x100,
    DEBUG_SKIP_FCNTL = 0x200,
    DEBUG_MASTER_SERVES_ONLY = 0x400,
    DEBUG_PAUSE = 0x800
};

struct SharedSettings {
    int threadCount = 24;  // -m: walker and executor threads
    int verbosity = 1;     // -L
    unsigned reportFlags = REPORT_SUMMARY;
    unsigned debugMask = 0;   // the last -d value (what the helpers receive)
    unsigned debugFlags = 0;  // every bit any -d set (a later -d clears none)
    long clockTicks = 100;    // sysconf(_SC_CLK_TCK)
};

extern SharedSettings prShared;

inline bool prDebug(unsigned bit) { return (prShared.debugFlags & bit) != 0; }
inline bool prReport(unsigned bit) { return (prShared.reportFlags & bit) != 0; }

// The report flag word for a verbosity level (bits accumulate with it).
unsigned reportFlagsForLevel(int level);
