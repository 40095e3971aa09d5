// A program linked like policyrun and acleditor: it exports the five
// error-number mapping functions for the file system library.
#include <cstdio>

#include "runtime/nls.h"

int main() {
    nlsInit();
    std::puts(nlsGetMsg(27, 9999, "probe"));
    return 0;
}
