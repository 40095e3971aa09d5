// Test stand-in for a disk that fails, preloaded into a front end: a stream
// opened for reading on one of the editor's temporary files (/tmp/EdP...)
// gives the file's first bytes and then fails with EIO. Every other stream
// is the real one.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

ssize_t readThenFail(void* cookie, char* buf, size_t size) {
    int* fd = static_cast<int*>(cookie);
    if (*fd < 0) {
        errno = EIO;
        return -1;
    }
    ssize_t n = read(*fd, buf, size);
    close(*fd);
    *fd = -1;
    return n;
}

int closeCookie(void* cookie) {
    int* fd = static_cast<int*>(cookie);
    if (*fd >= 0) close(*fd);
    delete fd;
    return 0;
}

bool editorFile(int fd) {
    char link[64], target[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    return strncmp(target, "/tmp/EdP", 8) == 0;
}

}  // namespace

extern "C" FILE* fdopen(int fd, const char* mode) {
    if (mode[0] == 'r' && editorFile(fd))
        return fopencookie(new int(fd), mode, {readThenFail, nullptr, nullptr, closeCookie});
    using Real = FILE* (*)(int, const char*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdopen"));
    if (real == nullptr) {
        errno = ENOSYS;
        return nullptr;
    }
    return real(fd, mode);
}
