// Phase timing trace (-d 0x2) and phase pause (-d 0x800).
#pragma once

#include <sys/times.h>

// Wall clock and process times at one moment.
struct TimingSample {
    long sec = 0;  // 0: never taken
    long usec = 0;
    clock_t user = 0;
    clock_t sys = 0;
    clock_t childUser = 0;
    clock_t childSys = 0;
};

// Taken at the start of main (the "total" line measures from it).
extern TimingSample startSample;
// Process-wide, zero before main; every phase line measures from the last.
extern TimingSample phaseSample;

// With a label prints "!! %s.%03d (+%1.3f,+%1.3f,+%1.3f): %s\n" on standard
// error: the wall clock in UTC with milliseconds, the wall, user and
// system seconds since the sample, and the label. Then stores the present
// values in the sample.
void timeTrace(const char* label, TimingSample& sample);

// Prints "?? %s ??\n" with the label on standard error and reads one line
// from standard input (at most 9 characters are taken; the rest of a
// longer line is left for the next pause). End of input returns at once.
void phasePause(const char* label);
