// Preloaded into policyrun: every file handle comes back as a user-space
// file system's server gives it, type 0x81 with the server's node id (high
// word first, never the inode number) and a generation, both following the
// file the real handle names. With TARQ_SHIM_USER_SPACE set, fstatfs calls
// every file system a user-space one as well.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void userSpaceType(int rc, struct statfs* buf) {
    static const bool on = std::getenv("TARQ_SHIM_USER_SPACE") != nullptr;
    if (rc == 0 && on) buf->f_type = 0x65735546;
}
}  // namespace

extern "C" int fstatfs(int fd, struct statfs* buf) noexcept {
    static auto real = reinterpret_cast<int (*)(int, struct statfs*)>(dlsym(RTLD_NEXT, "fstatfs"));
    int rc = real(fd, buf);
    userSpaceType(rc, buf);
    return rc;
}

extern "C" int fstatfs64(int fd, struct statfs64* buf) noexcept {
    static auto real =
        reinterpret_cast<int (*)(int, struct statfs64*)>(dlsym(RTLD_NEXT, "fstatfs64"));
    int rc = real(fd, buf);
    userSpaceType(rc, reinterpret_cast<struct statfs*>(buf));
    return rc;
}

extern "C" int name_to_handle_at(int dirfd, const char* name, struct file_handle* handle,
                                 int* mountId, int flags) noexcept {
    static auto real = reinterpret_cast<int (*)(int, const char*, struct file_handle*, int*, int)>(
        dlsym(RTLD_NEXT, "name_to_handle_at"));
    if (handle->handle_bytes < 12) {
        handle->handle_bytes = 12;
        errno = EOVERFLOW;
        return -1;
    }
    int rc = real(dirfd, name, handle, mountId, flags);
    if (rc != 0) return rc;
    uint64_t h = 1469598103934665603ull;
    for (unsigned i = 0; i < handle->handle_bytes; ++i)
        h = (h ^ handle->f_handle[i]) * 1099511628211ull;
    uint64_t node = (uint64_t(1) << 32) | (h & 0xffffffffu);
    uint32_t w[3] = {static_cast<uint32_t>(node >> 32), static_cast<uint32_t>(node),
                     static_cast<uint32_t>(h >> 32)};
    handle->handle_type = 0x81;
    handle->handle_bytes = sizeof w;
    std::memcpy(handle->f_handle, w, sizeof w);
    return 0;
}
