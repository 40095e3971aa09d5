// Test stand-in for another user racing the test daemon, preloaded into it:
// right after the daemon removes the name TARQ_PLANT_NAME from a directory,
// a symbolic link to TARQ_PLANT_TARGET is put in its place, before the
// daemon makes its file there.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" int unlinkat(int dirFd, const char* name, int flags) {
    using Real = int (*)(int, const char*, int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "unlinkat"));
    int rc = real(dirFd, name, flags);
    const char* plant = getenv("TARQ_PLANT_NAME");
    const char* target = getenv("TARQ_PLANT_TARGET");
    if (plant != nullptr && target != nullptr && strcmp(name, plant) == 0) {
        int saved = errno;
        symlinkat(target, dirFd, name);
        errno = saved;
    }
    return rc;
}
