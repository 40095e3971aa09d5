#include "policyrun/FormatReplicate.h"

#include <cstdio>

int formatReplicate(char* buf, size_t size, const char* prefix, int a, int b, int unset) {
    if (size < 2) return 0;
    int n;
    if (a == unset && b == unset) {
        buf[0] = '\0';
        return 0;
    }
    if (b == unset)
        n = snprintf(buf, size, "%s(%d)", prefix, a);
    else if (a == unset)
        n = snprintf(buf, size, "%s(,%d)", prefix, b);
    else
        n = snprintf(buf, size, "%s(%d,%d)", prefix, a, b);
    if (n < 0) return 0;
    return static_cast<size_t>(n) > size ? static_cast<int>(size) : n;
}
