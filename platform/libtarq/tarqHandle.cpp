// File system handles and stat.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "tarqCore.h"

using namespace tarq;

namespace {

tarq_fssnap_handle_t* newHandle(FsInfo* fs) {
    auto* h = new (std::nothrow) tarq_fssnap_handle;
    if (!h) return failNull<tarq_fssnap_handle_t>(ENOMEM);
    h->fs = fs;
    return h;
}

}  // namespace

extern "C" tarq_fssnap_handle_t* tarq_get_fssnaphandle_by_name(const char* fsName,
                                                               const char* snapName) {
    if (checkConfig()) return nullptr;
    trace("tarq_get_fssnaphandle_by_name %s\n", fsName ? fsName : "(null)");
    if (!fsName) return failNull<tarq_fssnap_handle_t>(EINVAL);
    if (snapName && *snapName) return failNull<tarq_fssnap_handle_t>(ENOENT);  // no snapshots
    if (faultsFor(Op::Handle))
        if (FaultRule* f = fireFault(Op::Handle, fsName))
            return failNull<tarq_fssnap_handle_t>(f->err);
    FsInfo* fs = fsByName(fsName);
    if (!fs) return failNull<tarq_fssnap_handle_t>(ENODEV);
    return newHandle(fs);
}

extern "C" tarq_fssnap_handle_t* tarq_get_fssnaphandle_by_path(const char* pathName) {
    if (checkConfig()) return nullptr;
    trace("tarq_get_fssnaphandle_by_path %s\n", pathName ? pathName : "(null)");
    if (!pathName) return failNull<tarq_fssnap_handle_t>(EINVAL);
    if (faultsFor(Op::Handle))
        if (FaultRule* f = fireFault(Op::Handle, pathName))
            return failNull<tarq_fssnap_handle_t>(f->err);
    int err = 0;
    FsInfo* fs = fsForPath(pathName, &err);
    if (!fs) return failNull<tarq_fssnap_handle_t>(err);
    // The directories down to the path become known, so that a walk can
    // start there by inode number.
    registerChain(*fs, pathName);
    return newHandle(fs);
}

extern "C" const char* tarq_get_pathname_from_fssnaphandle(tarq_fssnap_handle_t* fsHandle) {
    if (!fsHandle) return failNull<const char>(EINVAL);
    return fsHandle->fs->root.c_str();
}

extern "C" void tarq_free_fssnaphandle(tarq_fssnap_handle_t* fsHandle) {
    if (!fsHandle) return;
    delete fsHandle;
}

extern "C" int tarq_stat(const char* pathName, struct stat64* buffer) {
    if (checkConfig()) return -1;
    trace("tarq_stat %s\n", pathName ? pathName : "(null)");
    if (!pathName || !buffer) return fail(EFAULT);
    if (faultsFor(Op::Stat))
        if (FaultRule* f = fireFault(Op::Stat, pathName)) return fail(f->err);
    if (::stat64(pathName, buffer) != 0) return fail(errno);
    if (config().declared) {
        int err = 0;
        if (!fsForPath(pathName, &err)) return fail(err);
    }
    return 0;
}
