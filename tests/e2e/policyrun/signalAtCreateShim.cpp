// Preloaded into policyrun: right after a file whose path holds
// $TARQ_SIGNAL_AT_CREATE is created, the process sends itself SIGTERM and
// gives it a moment to act before the open returns, so the signal falls
// between the file's making and whatever the program does next with it.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
int afterOpen(int fd, const char* path, int flags) {
    const char* marker = getenv("TARQ_SIGNAL_AT_CREATE");
    if (fd >= 0 && (flags & O_CREAT) != 0 && marker != nullptr && *marker != '\0' &&
        strstr(path, marker) != nullptr) {
        kill(getpid(), SIGTERM);
        struct timespec moment = {0, 300 * 1000 * 1000};
        nanosleep(&moment, nullptr);
    }
    return fd;
}
}  // namespace

// open and open64 alike: the real call of that name, then the signal.
#define TARQ_SIGNALLING_OPEN(fn)                                                     \
    extern "C" int fn(const char* path, int flags, ...) {                            \
        static auto real =                                                           \
            reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, #fn)); \
        mode_t mode = 0;                                                             \
        if ((flags & (O_CREAT | O_TMPFILE)) != 0) {                                  \
            va_list ap;                                                              \
            va_start(ap, flags);                                                     \
            mode = static_cast<mode_t>(va_arg(ap, int));                             \
            va_end(ap);                                                              \
        }                                                                            \
        return afterOpen(real(path, flags, mode), path, flags);                      \
    }

TARQ_SIGNALLING_OPEN(open)
TARQ_SIGNALLING_OPEN(open64)
