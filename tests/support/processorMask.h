#pragma once
// Lets the calling thread (and the threads it starts) run on the first
// `count` processors of its mask for the object's life (0: the mask as it
// is).
#include <sched.h>

class ProcessorMask {
  public:
    explicit ProcessorMask(int count) {
        CPU_ZERO(&saved_);
        sched_getaffinity(0, sizeof saved_, &saved_);
        if (count == 0) return;
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; cpu++) {
            if (!CPU_ISSET(cpu, &saved_)) continue;
            CPU_SET(cpu, &fewer);
            taken++;
        }
        set_ = sched_setaffinity(0, sizeof fewer, &fewer) == 0;
    }
    ~ProcessorMask() { sched_setaffinity(0, sizeof saved_, &saved_); }
    ProcessorMask(const ProcessorMask&) = delete;
    ProcessorMask& operator=(const ProcessorMask&) = delete;
    // Whether the mask was narrowed as asked.
    bool set() const { return set_; }

  private:
    cpu_set_t saved_;
    bool set_ = false;
};
