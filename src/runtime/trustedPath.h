// Whether a directory path can be trusted to keep leading where it led
// when it was checked: files made in it and opened again by name later
// (by this program or a command it starts) stay the ones it made.
#pragma once

#include <sys/types.h>

#include <string>

// What checkTrustedPath found at fault.
enum class PathFault {
    kNone,
    kOthersMayWrite,      // a directory others may write, not sticky
    kGroupMayWrite,       // a directory its group may write, not sticky
    kForeignDirectory,    // a directory of a user other than the caller and root
    kForeignLink,         // a symbolic link of such a user
    kUnexamined,          // a name that cannot be examined (error: why)
    kNoWorkingDirectory,  // a relative path, and getcwd cannot name the working directory
};

struct PathCheck {
    PathFault fault = PathFault::kNone;
    // 0; EACCES for the four refusals of another user's reach; else the
    // error met: ENOENT for a name that does not exist, ENOTDIR for one
    // that is no directory, ELOOP for a loop or more than 40 links,
    // ENAMETOOLONG for a working directory deeper than PATH_MAX, or what
    // lstat, readlink or getcwd gave.
    int error = 0;
    // The directory or link at fault, as reached with the links before it
    // followed (empty for kNoWorkingDirectory).
    std::string at;
    uid_t owner = 0;  // the owner of a foreign directory or link
};

// Resolves `path` one name at a time as the kernel resolves it (a relative
// path from the working directory, whose ancestors count too) and checks
// every directory reached and every symbolic link followed: each belongs to
// the caller or root, and no directory may be written by its group or
// others unless it is sticky. Once a path passes, no other user can change
// where it leads. Whatever cannot be examined is at fault too, never
// passed over. With lastMayBeMissing, the path's last name may be missing
// (the caller is to make it); everything above it must be there.
PathCheck checkTrustedPath(const std::string& path, bool lastMayBeMissing = false);
