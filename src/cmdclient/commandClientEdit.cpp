// Message type 10: the user edits a text of the daemon in an editor.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdclient/commandClient.h"
#include "cmdclient/commandClientIO.h"
#include "runtime/errnomap.h"
#include "runtime/nls.h"

namespace {

constexpr const char* kDefaultEditor = "/bin/vi";
constexpr int kEditLineMax = 160;  // lines read back, with the NUL

int failureCode() {
    int code = getErrno();
    return code != 0 ? code : TARQErrno(EIO);
}

// Runs the editor on path as the real user and group. The caller holds the
// hang-up, interrupt, quit and termination signals blocked; the editor
// starts with the caller's mask `old`. One of them that came meanwhile and
// that the caller ignores is taken off; one the caller blocked stays
// pending. An editor that cannot be started leaves the text as it was, and
// says so.
void runEditor(const char* editor, const char* path, const sigset_t& old) {
    pid_t child = fork();
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        // The front end ignores broken pipes; the editor starts with the
        // usual disposition.
        signal(SIGPIPE, SIG_DFL);
        if (setgid(getgid()) != 0) {
            perror("setgid");
            _exit(1);
        }
        if (setuid(getuid()) != 0) {
            perror("setuid");
            _exit(1);
        }
        execl(editor, editor, path, static_cast<char*>(nullptr));
        perror(editor);
        _exit(1);
    }
    if (child > 0) {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        fprintf(stderr, "%s: %s\n", editor, strerror(errno));
    }
    sigset_t pending;
    sigpending(&pending);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        if (sigismember(&pending, sig) != 1 || sigismember(&old, sig) == 1) continue;
        struct sigaction action {};
        sigaction(sig, nullptr, &action);
        if (action.sa_handler == SIG_IGN) {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            struct timespec now {};
            sigtimedwait(&one, nullptr, &now);
        }
    }
}

// Reads the edited file back (at most maxText bytes). 0 or an internal
// code, also when reading fails part of the way.
int readBack(const char* path, int maxText, std::string& text) {
    // Not blocking: a FIFO in the file's place is refused below, not waited
    // on. A plain file reads the same either way.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failureCode();
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int code = failureCode();
        close(fd);
        return code;
    }
    // The editor may have replaced the file: it must still be a plain file
    // of the user's.
    if (!S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        return TARQErrno(EPERM);
    }
    FILE* in = fdopen(fd, "r");
    if (in == nullptr) {
        int code = failureCode();
        close(fd);
        return code;
    }
    char line[kEditLineMax];
    errno = 0;
    while (static_cast<int>(text.size()) < maxText && fgets(line, sizeof line, in) != nullptr) {
        size_t room = maxText > static_cast<int>(text.size())
                          ? static_cast<size_t>(maxText) - text.size()
                          : 0;
        size_t n = strlen(line);
        text.append(line, n < room ? n : room);
    }
    // A read that failed leaves part of the edit: nothing is sent.
    int code = ferror(in) ? failureCode() : 0;
    fclose(in);
    return code;
}

// Writes the daemon's text into a new temporary file, runs the editor on
// it and reads it back (no more than the reply holds) into edited; the file
// is removed. 0 or an internal code.
int editInFile(const char* editor, const DaemonMessageText& msg, const sigset_t& old,
               std::string& edited) {
    char path[] = "/tmp/EdPXXXXXX";
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) return failureCode();
    // Handing the file to the real user fails only where it is the owner
    // already.
    if (fchown(fd, getuid(), getgid()) != 0) {
    }
    FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        int code = failureCode();
        close(fd);
        unlink(path);
        return code;
    }
    const char* text = msg.text.data();
    size_t length = strlen(text);
    errno = 0;
    bool written = fwrite(text, 1, length, out) == length;
    if (fclose(out) != 0) written = false;
    if (!written) {
        int code = failureCode();
        unlink(path);
        return code;
    }

    runEditor(editor, path, old);

    int code = readBack(path, msg.block.maxReply - 1, edited);
    unlink(path);
    return code;
}

}  // namespace

int CommandClient::editString() {
    DaemonMessageText msg;
    int code = readDaemonMessageText(dataSocket, msg, false);
    if (code != 0) return code;

    const char* editor = getenv("EDITOR");
    if (editor == nullptr) editor = kDefaultEditor;
    if (editor[0] != '/') return CC_EDITOR_NOT_FULL;

    // A hang-up, interrupt, quit or termination waits from the file's
    // making until it is read back and removed; then it ends the program
    // as it would have.
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    std::string edited;
    code = editInFile(editor, msg, old, edited);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (code != 0) return code;
    return sendClientReply(dataSocket, CMDMSG_EDIT, 0, edited.c_str(),
                           static_cast<int>(edited.size()) + 1);
}
