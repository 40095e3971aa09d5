#include "policyrun/Fatal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "policyrun/ActionsInFlight.h"
#include "policyrun/Laundry.h"
#include "policyrun/MTDR.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/ShellCommand.h"
#include "runtime/nls.h"

namespace {
std::atomic<int> fatalCode{0};
std::atomic<bool> ending{false};
}  // namespace

void fatalExit(int code) {
    if (code == 0) code = EIO;
    bool expected = false;
    if (!ending.compare_exchange_strong(expected, true)) {
        // Another thread is ending the process already; an action of this
        // thread is over.
        actionEnds();
        for (;;) pause();
    }
    // No chosen record is handed out any more; the actions in flight get a
    // few seconds to finish and print their lines, and those that do not
    // are named; the private directories the executors keep are removed.
    stopActions();
    nameActionsLeft();
    // The lines the walkers have listed so far go out before anything else.
    writeOutWalkerOutput();
    // Only the two standard streams: a thread may sit in a read of standard
    // input holding its lock (a phase pause), so no flush of every stream.
    fflush(stdout);
    fflush(stderr);
    // The commands still running go first: a sort must not write a work
    // file again after it was removed.
    endChildCommands();
    washLaundry();
    _exit(code);
}

bool fatalEnding() { return ending.load(); }

void awaitFatalEnding() {
    if (!ending.load()) return;
    for (;;) pause();
}

int set_fatal(int code) {
    int value = code != 0 ? code : EIO;
    int expected = 0;
    fatalCode.compare_exchange_strong(expected, value);
    return code;
}

int fatalStatus() { return fatalCode.load(); }

int chk_fatal_read(int code) {
    if (code == EMFILE || code == ENFILE) set_fatal(code);
    return chk_fatal(code);
}

int chk_fatal(int code) {
    if (code == ESTALE) set_fatal(code);
    int status = fatalCode.load();
    if (status != 0) {
        if (prDebug(DEBUG_DIAGNOSTICS)) fprintf(stderr, "Exiting via chk_fatal(%d)\n", status);
        fatalExit(status);
    }
    return code;
}

void stdoutFailed(int code) {
    if (code == 0) code = EIO;
    if (code != EPIPE)
        fprintf(stderr, nlsGetMsg(27, 263, "Error writing to standard output: %s\n"),
                strerror(code));
    fatalExit(code);
}

namespace {
// The error number of standard output's first failed write, 0 before one.
std::atomic<int> stdoutError{0};

// The write function of standard output's stream: everything to
// descriptor 1, the error of a failed write kept.
ssize_t writeStdout(void*, const char* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(STDOUT_FILENO, buf + done, size - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        int expected = 0;
        stdoutError.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
        break;
    }
    // Fewer bytes than asked marks the stream failed.
    return static_cast<ssize_t>(done);
}
}  // namespace

void keepStdoutWriteError() {
    fflush(stdout);
    cookie_io_functions_t io{nullptr, writeStdout, nullptr, nullptr};
    FILE* stream = fopencookie(nullptr, "w", io);
    if (stream == nullptr) return;
    setvbuf(stream, nullptr, _IOLBF, 0);
    stdout = stream;
}

int stdoutWriteError() {
    int kept = stdoutError.load();
    if (kept != 0) return kept;
    return errno != 0 ? errno : EIO;
}

void checkStdout(bool flush) {
    if (ferror(stdout)) stdoutFailed(stdoutWriteError());
    if (!flush) return;
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) stdoutFailed(stdoutWriteError());
}
