#include "policyrun/PrintText.h"

int printText(FILE* out, const char* text) {
    int n = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (p[0] == '%' && p[1] == '%') p++;
        if (putc(*p, out) == EOF) return -1;
        n++;
    }
    return n;
}
