// Resolving the target of a run to the path that the run starts from.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "policyrun/CommandLine.h"
#include "runtime/nls.h"
#include "tarq.h"

namespace {
constexpr size_t kMaxPath = 4096;
}

int resolveFsPath(const std::string& target, std::string& path) {
    tarq_fssnap_handle_t* handle = tarq_get_fssnaphandle_by_name(target.c_str(), nullptr);
    if (handle != nullptr) {
        // A device name: the whole file system from its mount path.
        errno = 0;
        const char* mount = tarq_get_pathname_from_fssnaphandle(handle);
        int code = errno != 0 ? errno : ENOENT;
        if (mount == nullptr || *mount == '\0') {
            fprintf(
                stderr,
                nlsGetMsg(
                    27, 152,
                    "Error on tarq_get_pathname_from_fssnaphandle(%1$s): %2$s. Is %1$s a TARQ file "
                    "system device?\n"),
                target.c_str(), strerror(code));
            tarq_free_fssnaphandle(handle);
            return code;
        }
        path = mount;
        tarq_free_fssnaphandle(handle);
        return 0;
    }

    // A directory: made absolute against the working directory ("." and ".."
    // stay as they are); the run covers the subtree below it.
    std::string candidate = target;
    if (target.empty() || target[0] != '/') {
        char cwd[kMaxPath + 1];
        int code = 0;
        if (getcwd(cwd, sizeof cwd) == nullptr)
            code = errno;
        else if (strlen(cwd) + 1 + target.size() > kMaxPath)
            code = ENAMETOOLONG;
        if (code != 0) {
            fprintf(
                stderr,
                nlsGetMsg(27, 151,
                          "Error on getcwd(): %2$s. Try an absolute path instead of just %1$s\n"),
                target.c_str(), strerror(code));
            return code;
        }
        candidate = cwd;
        candidate += "/";
        candidate += target;
    }
    struct stat64 st;
    if (tarq_stat(candidate.c_str(), &st) != 0) {
        int code = errno != 0 ? errno : ENOENT;
        fprintf(
            stderr,
            nlsGetMsg(27, 153,
                      "Error on tarq_stat(%1$s): %2$s. Is %1$s a path into a TARQ filesystem?\n"),
            candidate.c_str(), strerror(code));
        return code;
    }
    path = candidate;
    return 0;
}
