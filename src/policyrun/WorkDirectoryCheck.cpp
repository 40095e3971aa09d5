#include "policyrun/WorkDirectoryCheck.h"

#include <cstdio>
#include <cstring>

#include "runtime/nls.h"
#include "runtime/trustedPath.h"

int checkWorkDirectory(const std::string& directory) {
    PathCheck found = checkTrustedPath(directory);
    const char* given = directory.c_str();
    const char* at = found.at.c_str();
    unsigned owner = static_cast<unsigned>(found.owner);
    switch (found.fault) {
        case PathFault::kNone:
            return 0;
        case PathFault::kOthersMayWrite:
            fprintf(stderr,
                    nlsGetMsg(27, 330,
                              "Error: work files cannot be made in %1$s: others may write to "
                              "%2$s, which is not sticky\n"),
                    given, at);
            break;
        case PathFault::kGroupMayWrite:
            fprintf(stderr,
                    nlsGetMsg(27, 331,
                              "Error: work files cannot be made in %1$s: the group of %2$s may "
                              "write to it, which is not sticky\n"),
                    given, at);
            break;
        case PathFault::kForeignDirectory:
            fprintf(stderr,
                    nlsGetMsg(27, 332,
                              "Error: work files cannot be made in %1$s: %2$s belongs to user "
                              "%3$u, neither the caller nor root\n"),
                    given, at, owner);
            break;
        case PathFault::kForeignLink:
            fprintf(stderr,
                    nlsGetMsg(27, 333,
                              "Error: work files cannot be made in %1$s: the symbolic link "
                              "%2$s belongs to user %3$u, neither the caller nor root\n"),
                    given, at, owner);
            break;
        case PathFault::kUnexamined:
            fprintf(stderr,
                    nlsGetMsg(27, 334, "Error: work files cannot be made in %1$s: %2$s: %3$s\n"),
                    given, at, strerror(found.error));
            break;
        case PathFault::kNoWorkingDirectory:
            fprintf(stderr,
                    nlsGetMsg(27, 335,
                              "Error: work files cannot be made in %1$s: the name of the working "
                              "directory cannot be found: %2$s\n"),
                    given, strerror(found.error));
            break;
    }
    return found.error;
}
