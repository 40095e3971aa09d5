// The second logging stub and the log sequence number.
#include <atomic>
#include <cstdio>
#include <ctime>

#include "runtime/logging.h"

int LOGSPECIFIC(unsigned flags, ...) {
    if (flags & 1u) {
        fputs("***ERROR*** stub version of LOGSPECIFIC function was entered.\n", stderr);
        return -1;
    }
    return 0;
}

unsigned logNextSeqNo() {
    constexpr unsigned kSeqMask = 0xFFFFFFu;
    // Seeded on the first call with the clock's seconds (low 24 bits).
    static std::atomic<unsigned> seqNo{static_cast<unsigned>(time(nullptr)) & kSeqMask};
    return (seqNo.fetch_add(1, std::memory_order_relaxed) + 1) & kSeqMask;
}
