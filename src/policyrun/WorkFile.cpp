#include "policyrun/WorkFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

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
