#include "policyrun/PrintText.h"

#include <cstring>
#include <string>

int printText(FILE* out, const char* text) {
    int n = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (p[0] == '%' && p[1] == '%') p++;
        if (putc(*p, out) == EOF) return -1;
        n++;
    }
    return n;
}

int printLine(FILE* out, const char* format, const char* text, double number, const char* tail) {
    thread_local std::string line;
    const size_t tailLength = strlen(tail);
    int n = snprintf(line.data(), line.size(), format, text, number);
    if (n < 0) return -1;
    const size_t length = static_cast<size_t>(n) + tailLength;
    if (line.size() <= length) {
        line.resize(length + 1);
        snprintf(line.data(), line.size(), format, text, number);
    }
    memcpy(line.data() + n, tail, tailLength);
    return fwrite(line.data(), 1, length, out) == length ? static_cast<int>(length) : -1;
}
