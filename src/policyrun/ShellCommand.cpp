#include "policyrun/ShellCommand.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

int runShellCommand(const char* text) {
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        errno = ENOMEM;
        return -1;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char shName[] = "sh";
    char dashC[] = "-c";
    char* argv[] = {shName, dashC, const_cast<char*>(text), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

int shellStatusResult(int waitStatus) {
    if (waitStatus == 0) return 0;
    if (waitStatus == -1) return errno != 0 ? errno : ECHILD;
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus) != 0 ? WEXITSTATUS(waitStatus) : EIO;
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return EIO;
}

std::string shellQuote(const char* text) {
    std::string out = "'";
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '\'')
            out += "'\\''";
        else
            out += *p;
    }
    out += "'";
    return out;
}

bool isPlainHostList(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; p++) {
        unsigned char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '.' || c == '-' || c == '_' || c == ':' || c == ',';
        if (!plain) return false;
    }
    return true;
}
