// The assertion-failure path: log through logGenIF, then abort.
// The platform routine is declared only for builds with assertions on.
#undef NDEBUG
#include <assert.h>

#include "runtime/logging.h"

void logAssertFailed(unsigned flags, const char* file, unsigned line, int retCode, int reasonCode,
                     unsigned tag, const char* text, const char* expression) {
    logGenIF(flags, file, line, retCode, reasonCode, text, expression, tag);
    __assert_fail(expression != nullptr ? expression : "", file != nullptr ? file : "", line,
                  "void logAssertFailed(unsigned int, char*, unsigned int, int, int, unsigned int, "
                  "char*, char*)");
}
