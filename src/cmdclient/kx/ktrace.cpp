// Free-text kernel traces through the extension device (request 22).
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cmdclient/kxcalls.h"

namespace {
unsigned ktraceSequence = 0;
}

int ktrace(const char* format, ...) {
    ktraceSequence++;
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    KxWord length = static_cast<KxWord>(strlen(text)) + 1;  // the NUL counts
    int rc = 0;
    if (kxDeviceFd >= 0) {
        KxWord block[3] = {length, reinterpret_cast<KxWord>(text),
                           static_cast<KxWord>(ktraceSequence)};
        rc = kxdevRequest(kxDeviceFd, 22, block, 3);
        if (kxDeviceFd >= 0 && rc == 0) return 0;
    }
    printf("dp %X:", static_cast<unsigned>(getpid()));
    fputs(text, stdout);
    return rc;
}
