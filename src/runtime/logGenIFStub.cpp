// Stub logGenIF: logs nothing. Programs without an error log (policyrun)
// link this one (library tarq_logstub); the command front ends link the
// full logger instead.
#include <cstdio>

#include "runtime/logging.h"

int logGenIF(unsigned flags, const char*, unsigned, int, int, const char*, const char*, unsigned) {
    if (flags & 1u) {
        fputs("***ERROR*** stub version of logGenIF function was entered.\n", stderr);
        return -1;
    }
    return 0;
}
