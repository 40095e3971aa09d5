// The kernel-extension device seam over the real devices (see kxdev.h).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "kxdev/kxdev.h"

const char* kxdevDirectory() { return "/dev"; }

int kxdevOpen(const char* devicePath, int flags) { return open(devicePath, flags); }

int kxdevClose(int fd) { return close(fd); }

int kxdevRequest(int fd, int request, void* arg, int) {
    return ioctl(fd, static_cast<unsigned long>(request), arg);
}

int kxdevMapWindow(int fd, void* addr, size_t length, size_t) {
    // The extension maps the window by the address asked for.
    void* got = mmap(addr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    if (got == MAP_FAILED) return -1;
    if (got != addr) {
        munmap(got, length);
        errno = EEXIST;
        return -1;
    }
    return 0;
}

int kxdevUnmapWindow(void* addr, size_t length) { return munmap(addr, length); }
