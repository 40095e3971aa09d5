#include "policyrun/PDRWriter.h"

#include <cerrno>
#include <cstring>

#include "runtime/escapeText.h"
#include "runtime/nls.h"

void reportPDRSkipped(const PDR& r) {
    // On one line whatever the names hold, as the library's journal shows
    // them; a directory path too long to carry is shown in part.
    static constexpr size_t kShownDir = kPDRMaxDirPath * kEscapedByteMax + 1;
    static constexpr size_t kShownName = 1024 * kEscapedByteMax + 1;
    char dir[kShownDir];
    char name[kShownName];
    escapeText(dir, sizeof dir, r.dirPath != nullptr ? r.dirPath : "");
    escapeText(name, sizeof name, r.name);
    fprintf(stderr,
            nlsGetMsg(27, 265,
                      "Error: decision for file %s%s%s skipped: a name or pool name cannot be "
                      "carried by a decision record\n"),
            dir, dir[0] != '\0' ? "/" : "", name);
}

PDRFileListWriter::PDRFileListWriter(const fcString& path, char terminator, bool flushFlag,
                                     bool lockFlag, bool exitFlag)
    : WorkFile(path, "w", true, exitFlag),
      terminator_(terminator),
      flush_(flushFlag),
      lock_(lockFlag) {}

PDRFileListWriter::PDRFileListWriter(int fd, const fcString& peer, char terminator)
    : WorkFile(fd, peer, "w", false),
      terminator_(terminator),
      flush_(true),
      lock_(true),
      carriesTerminator_(true) {}

// Locks only when shared: beyond what the lock analysis follows.
NO_THREAD_SAFETY_ANALYSIS int PDRFileListWriter::write(const PDR& r) {
    if (!pdrFits(r) || (!carriesTerminator_ && pdrHoldsTerminator(r, terminator_))) {
        reportPDRSkipped(r);
        return PDR_SKIPPED;
    }
    char buf[kPDRMaxRecordBytes];
    size_t n = formatPDR(buf, r, terminator_);
    if (lock_) mutex_.lock();
    int rc = 0;
    FILE* s = stream();
    errno = 0;
    if (s == nullptr)
        rc = error() != 0 ? error() : EBADF;
    else if (fwrite(buf, 1, n, s) != n || (flush_ && fflush(s) != 0))
        rc = errno != 0 ? errno : EIO;
    if (rc == 0) countWritten();
    if (lock_) mutex_.unlock();
    if (rc != 0) writeFailed(rc);
    return rc;
}

// Locks only when shared: beyond what the lock analysis follows.
NO_THREAD_SAFETY_ANALYSIS int PDRFileListWriter::close() {
    if (lock_) mutex_.lock();
    int rc = WorkFile::close();
    if (lock_) mutex_.unlock();
    if (rc != 0) rc = error() != 0 ? error() : EIO;
    return rc;
}

PDRFileListReader::PDRFileListReader(const fcString& path, char terminator, bool exitFlag)
    : WorkFile(path, "r", false, exitFlag), terminator_(terminator) {}

PDRFileListReader::PDRFileListReader(int fd, const fcString& peer, char terminator)
    : WorkFile(fd, peer, "r", false), terminator_(terminator) {}

int PDRFileListReader::read(PDR& r) {
    FILE* f = stream();
    if (f == nullptr) return error() != 0 ? error() : EBADF;
    errno = 0;
    int rc = parsePDR(f, terminator_, r, buf_);
    if (rc == 0) {
        countRead();
        return 0;
    }
    if (rc == PDR_END) return PDR_END;
    if (rc < 0) {
        int code = errno != 0 ? errno : EIO;
        setError(code);
        return code;
    }
    fprintf(stderr, nlsGetMsg(27, 183, "Error parsing work file %s: code %d\n"), path(), rc);
    handle_error(PDR_MALFORMED);
    return PDR_MALFORMED;
}
