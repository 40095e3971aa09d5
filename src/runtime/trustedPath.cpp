#include "runtime/trustedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

namespace {
// Most symbolic links followed, as the kernel's limit.
constexpr int kMaxLinks = 40;

void splitComponents(const char* path, std::deque<std::string>& out, bool front) {
    std::deque<std::string> parts;
    std::string text(path);
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('/', i);
        if (j == std::string::npos) j = text.size();
        if (j > i) parts.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    if (front)
        out.insert(out.begin(), parts.begin(), parts.end());
    else
        out.insert(out.end(), parts.begin(), parts.end());
}

std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string childOf(const std::string& dir, const std::string& name) {
    std::string child = dir;
    if (child.back() != '/') child.push_back('/');
    child.append(name);
    return child;
}

bool trustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

PathCheck faultAt(PathFault fault, int error, const std::string& at, uid_t owner = 0) {
    PathCheck found;
    found.fault = fault;
    found.error = error;
    found.at = at;
    found.owner = owner;
    return found;
}

PathCheck unexamined(int error, const std::string& at) {
    return faultAt(PathFault::kUnexamined, error, at);
}

// The fault of a directory with these attributes, if any.
PathCheck checkDirectory(const std::string& dir, const struct stat& st) {
    if ((st.st_mode & S_ISVTX) == 0) {
        if ((st.st_mode & S_IWOTH) != 0) return faultAt(PathFault::kOthersMayWrite, EACCES, dir);
        if ((st.st_mode & S_IWGRP) != 0) return faultAt(PathFault::kGroupMayWrite, EACCES, dir);
    }
    if (!trustedOwner(st.st_uid))
        return faultAt(PathFault::kForeignDirectory, EACCES, dir, st.st_uid);
    return PathCheck();
}
}  // namespace

PathCheck checkTrustedPath(const std::string& path, bool lastMayBeMissing) {
    std::deque<std::string> pending;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
            // A name that does not fit the buffer is one deeper than PATH_MAX.
            int error = errno == ERANGE ? ENAMETOOLONG : errno;
            return faultAt(PathFault::kNoWorkingDirectory, error, std::string());
        }
        splitComponents(cwd, pending, false);
    }
    splitComponents(path.c_str(), pending, false);
    std::string reached = "/";
    struct stat st;
    if (lstat("/", &st) != 0) return unexamined(errno, reached);
    PathCheck found = checkDirectory(reached, st);
    if (found.fault != PathFault::kNone) return found;
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            reached = parentOf(reached);
            continue;
        }
        std::string next = childOf(reached, name);
        if (lstat(next.c_str(), &st) != 0) {
            int error = errno;
            if (error == ENOENT && lastMayBeMissing && pending.empty()) break;
            return unexamined(error, next);
        }
        if (S_ISLNK(st.st_mode)) {
            if (!trustedOwner(st.st_uid))
                return faultAt(PathFault::kForeignLink, EACCES, next, st.st_uid);
            if (++links > kMaxLinks) return unexamined(ELOOP, next);
            char target[PATH_MAX];
            ssize_t n = readlink(next.c_str(), target, sizeof target);
            if (n < 0) return unexamined(errno, next);
            // A target that fills the buffer may have been cut.
            if (n == 0 || static_cast<size_t>(n) >= sizeof target)
                return unexamined(n == 0 ? ENOENT : ENAMETOOLONG, next);
            target[n] = '\0';
            if (target[0] == '/') reached.assign(1, '/');
            splitComponents(target, pending, true);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return unexamined(ENOTDIR, next);
        found = checkDirectory(next, st);
        if (found.fault != PathFault::kNone) return found;
        reached = std::move(next);
    }
    return PathCheck();
}
