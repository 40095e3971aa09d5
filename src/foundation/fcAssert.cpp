#include "foundation/fcAssert.h"

#include <cstdio>
#include <cstdlib>

void fcAssertFailed(const char* file, int line) {
    std::fprintf(stderr, "Assertion failed in file %s line %d\n", file != nullptr ? file : "",
                 line);
    std::fflush(nullptr);
    std::abort();
}
