// Standard descriptors and the child signal as the caller left them.
#include "runtime/inheritedState.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void holdClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is this one, unless a lower one was
        // closed too and is held already; either way it ends up here. Held
        // for the other direction, it fails every read or write as the
        // closed descriptor did. Where there is no /dev/null (an empty /dev)
        // the root directory, opened as a path only, does the same.
        int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held < 0) held = open("/", O_PATH | O_DIRECTORY);
        if (held < 0) {
            int err = errno;
            fprintf(stderr, "%s: cannot hold closed descriptor %d: %s\n",
                    program_invocation_short_name, fd, strerror(err));
            _exit(EBADF);
        }
        if (held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

void defaultChildSignal() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, nullptr);
}

AnswerLine readAnswerLine(FILE* in, char* buf, int size) {
    constexpr long kDropMax = 64 * 1024;
    int n = 0;
    int c = 0;
    errno = 0;
    while (n < size - 1) {
        c = getc(in);
        if (c == EOF) break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (size > 0) buf[n] = '\0';
    if (c == '\n') return AnswerLine::kLine;
    if (c == EOF) return n > 0 ? AnswerLine::kLine : AnswerLine::kNone;
    // The buffer is full: drop the rest of the line.
    for (long dropped = 0; dropped < kDropMax; ++dropped) {
        c = getc(in);
        if (c == '\n') return AnswerLine::kLine;
        if (c == EOF) return n > 0 || dropped > 0 ? AnswerLine::kLine : AnswerLine::kNone;
    }
    return AnswerLine::kUnended;
}

int openNamedFile(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) {
        err = EINVAL;
    } else {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
    }
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}
