#include "policyrun/Timing.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "policyrun/Interrupt.h"
#include "policyrun/SharedSettings.h"

TimingSample startSample;
TimingSample phaseSample;

void timeTrace(const char* label, TimingSample& sample) {
    timeval now;
    gettimeofday(&now, nullptr);
    tms t;
    times(&t);
    if (label != nullptr) {
        char stamp[64];
        time_t secs = now.tv_sec;
        tm parts;
        gmtime_r(&secs, &parts);
        strftime(stamp, sizeof stamp, "%Y-%m-%d@%H:%M:%S", &parts);
        double wall = 0.0;
        if (sample.sec != 0)
            wall = static_cast<double>(now.tv_sec - sample.sec) +
                   static_cast<double>(now.tv_usec - sample.usec) / 1000000.0;
        double ticks = prShared.clockTicks > 0 ? static_cast<double>(prShared.clockTicks) : 100.0;
        double user =
            static_cast<double>(t.tms_utime + t.tms_cutime - sample.user - sample.childUser) /
            ticks;
        double sys =
            static_cast<double>(t.tms_stime + t.tms_cstime - sample.sys - sample.childSys) / ticks;
        fprintf(stderr, "!! %s.%03d (+%1.3f,+%1.3f,+%1.3f): %s\n", stamp,
                static_cast<int>(now.tv_usec / 1000), wall, user, sys, label);
    }
    sample.sec = now.tv_sec;
    sample.usec = now.tv_usec;
    sample.user = t.tms_utime;
    sample.sys = t.tms_stime;
    sample.childUser = t.tms_cutime;
    sample.childSys = t.tms_cstime;
}

void phasePause(const char* label) {
    fprintf(stderr, "?? %s ??\n", label);
    char line[10];
    char* got = fgets(line, sizeof line, stdin);
    // An interrupt during the pause ends the run here, before the phase.
    endIfInterrupted();
    if (got == nullptr) return;
}
