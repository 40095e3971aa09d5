#include "policyrun/WorkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "policyrun/Fatal.h"
#include "policyrun/SharedSettings.h"
#include "runtime/nls.h"

namespace {
// Longest path the driver opens (PATH_MAX less the terminator).
constexpr int kMaxPath = 4095;
// Read buffer of a work file opened for reading.
constexpr size_t kReadBuffer = 256 * 1024;

bool keepWorkFiles() { return prDebug(DEBUG_KEEP_WORK_FILES); }
}  // namespace

WorkFile::WorkFile(const fcString& name, const char* mode, bool removeFlag, bool exitFlag)
    : name_(name), remove_(removeFlag), exit_(exitFlag) {
    if (mode != nullptr) openPath(mode);
}

WorkFile::WorkFile(int fd, const fcString& name, const char* mode, bool exitFlag)
    : name_(name), remove_(false), exit_(exitFlag) {
    if (mode == nullptr) return;
    writing_ = mode[0] == 'w' || mode[0] == 'a';
    int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        openFailed(errno);
        return;
    }
    stream_ = fdopen(own, mode);
    if (stream_ == nullptr) {
        int code = errno;
        ::close(own);
        openFailed(code);
    }
}

void WorkFile::openPath(const char* mode) {
    int flags;
    if (mode[0] == 'w') {
        flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        writing_ = true;
    } else if (mode[0] == 'r' && mode[1] == '\0') {
        flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
    } else {
        remove_ = false;
        openFailed(EINVAL);
        return;
    }
    if (name_.length() > kMaxPath) {
        remove_ = false;
        openFailed(ENAMETOOLONG);
        return;
    }
    int fd = ::open(name_.text(), flags, 0600);
    if (fd < 0) {
        // Nothing was created: whatever stands at the path is not ours.
        remove_ = false;
        openFailed(errno);
        return;
    }
    stream_ = fdopen(fd, writing_ ? "w" : "r");
    if (stream_ == nullptr) {
        int code = errno;
        ::close(fd);
        if (remove_) ::unlink(name_.text());
        remove_ = false;
        openFailed(code);
        return;
    }
    if (!writing_) {
        readBuffer_.reset(new (std::nothrow) char[kReadBuffer]);
        if (readBuffer_ != nullptr) setvbuf(stream_, readBuffer_.get(), _IOFBF, kReadBuffer);
    }
}

void WorkFile::openFailed(int code) {
    fprintf(stderr, nlsGetMsg(27, 181, "Error opening work file %s: %s\n"), path(), setError(code));
    if (exit_) handle_error(code);
}

WorkFile::~WorkFile() {
    // Off the Laundry first, so that a wash at an interrupt never meets a
    // half-destroyed work file.
    if (isLinked()) theLaundry.remove(this);
    close();
    if (remove_ && !keepWorkFiles()) ::unlink(path());
    remove_ = false;
}

const char* WorkFile::errorText() const { return strerror(error_); }

const char* WorkFile::setError(int code) {
    error_ = code;
    return errorText();
}

void WorkFile::cleanup() {
    if (remove_ && !keepWorkFiles()) ::unlink(path());
    remove_ = false;
}

int WorkFile::close() {
    if (stream_ == nullptr) return 0;
    FILE* s = stream_;
    stream_ = nullptr;
    // A flush made elsewhere (of every stream) may have met the failure
    // already: the stream's error mark counts as well.
    bool failedBefore = ferror(s) != 0;
    errno = 0;
    int rc = fclose(s);
    readBuffer_.reset();
    if (writing_ && (rc != 0 || failedBefore)) {
        writeFailed(rc != 0 && errno != 0 ? errno : EIO);
        if (rc == 0) rc = EOF;
    }
    return rc;
}

void WorkFile::writeFailed(int code) {
    fprintf(stderr, nlsGetMsg(27, 182, "Error writing to work file %s: %s\n"), path(),
            setError(code));
    handle_error(code);
}

void WorkFile::handle_error(int code) {
    error_ = code;
    if (exit_) {
        if (prDebug(DEBUG_DIAGNOSTICS))
            fprintf(stderr, "Exiting via WorkFile::handle_error(%d)\n", code);
        fatalExit(code);
    }
}

namespace {
// Most symbolic links followed, as the kernel's limit.
constexpr int kMaxLinks = 40;

void splitComponents(const std::string& path, std::deque<std::string>& out, bool front) {
    std::deque<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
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

// 0 when a directory with these attributes is safe, else 13 after the
// message.
int checkDirectory(const std::string& given, const std::string& dir, const struct stat& st) {
    if ((st.st_mode & S_ISVTX) == 0) {
        if ((st.st_mode & S_IWOTH) != 0) {
            fprintf(stderr,
                    nlsGetMsg(27, 330,
                              "Error: work files cannot be made in %1$s: others may write to "
                              "%2$s, which is not sticky\n"),
                    given.c_str(), dir.c_str());
            return EACCES;
        }
        if ((st.st_mode & S_IWGRP) != 0) {
            fprintf(stderr,
                    nlsGetMsg(27, 331,
                              "Error: work files cannot be made in %1$s: the group of %2$s may "
                              "write to it, which is not sticky\n"),
                    given.c_str(), dir.c_str());
            return EACCES;
        }
    }
    if (!trustedOwner(st.st_uid)) {
        fprintf(stderr,
                nlsGetMsg(27, 332,
                          "Error: work files cannot be made in %1$s: %2$s belongs to user %3$u, "
                          "neither the caller nor root\n"),
                given.c_str(), dir.c_str(), static_cast<unsigned>(st.st_uid));
        return EACCES;
    }
    return 0;
}
}  // namespace

int checkWorkDirectory(const std::string& directory) {
    // The path is resolved one name at a time as the kernel resolves it,
    // checking each directory reached and each link followed.
    std::deque<std::string> pending;
    if (directory.empty() || directory[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return 0;
        splitComponents(cwd, pending, false);
    }
    splitComponents(directory, pending, false);
    std::string reached = "/";
    struct stat st;
    if (stat("/", &st) == 0 && checkDirectory(directory, "/", st) != 0) return EACCES;
    int links = 0;
    while (!pending.empty()) {
        std::string name = pending.front();
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            reached = parentOf(reached);
            continue;
        }
        std::string next = childOf(reached, name);
        if (lstat(next.c_str(), &st) != 0) return 0;
        if (S_ISLNK(st.st_mode)) {
            if (!trustedOwner(st.st_uid)) {
                fprintf(stderr,
                        nlsGetMsg(27, 333,
                                  "Error: work files cannot be made in %1$s: the symbolic link "
                                  "%2$s belongs to user %3$u, neither the caller nor root\n"),
                        directory.c_str(), next.c_str(), static_cast<unsigned>(st.st_uid));
                return EACCES;
            }
            char target[PATH_MAX];
            ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
            if (n <= 0 || ++links > kMaxLinks) return 0;
            target[n] = '\0';
            if (target[0] == '/') reached.assign(1, '/');
            splitComponents(target, pending, true);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return 0;
        if (checkDirectory(directory, next, st) != 0) return EACCES;
        reached = next;
    }
    return 0;
}
