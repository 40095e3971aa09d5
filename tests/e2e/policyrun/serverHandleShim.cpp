// Preloaded into policyrun: every file handle comes back as a user-space
// file system's server gives it, type 0x81 with the server's node id (high
// word first, never the inode number) and a generation, both following the
// file the real handle names.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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
