#include "policyrun/ShellCommand.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "policyrun/Fatal.h"

extern char** environ;

namespace {
// The process groups of the commands that run now (each command's shell
// leads a group of its own), 0 for a free slot. Slots are taken and freed
// without a lock, so the ending can read them from any thread.
constexpr int kGroupSlots = 64;
std::atomic<pid_t> runningGroups[kGroupSlots];

int takeGroupSlot(pid_t group) {
    for (int i = 0; i < kGroupSlots; i++) {
        pid_t none = 0;
        if (runningGroups[i].compare_exchange_strong(none, group)) return i;
    }
    return -1;
}

void freeGroupSlot(int slot) {
    if (slot >= 0) runningGroups[slot].store(0);
}

// True while a process of the group is alive; members that have ended but
// wait for a parent (or an init that never reaps) to collect them do not
// count.
bool groupAlive(pid_t group) {
    if (kill(-group, 0) != 0) return errno != ESRCH;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return true;
    bool alive = false;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        // No allocation here: the ending may be one for lack of memory.
        char path[300];
        snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n <= 0) continue;
        buf[n] = '\0';
        // pid (comm) state ppid pgrp ...; comm may hold anything but ends
        // at the last ')'.
        const char* p = strrchr(buf, ')');
        char state = 0;
        int ppid = 0;
        int pgrp = 0;
        if (p == nullptr || sscanf(p + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp == group && state != 'Z' && state != 'X') {
            alive = true;
            break;
        }
    }
    closedir(proc);
    return alive;
}

bool anyGroupAlive() {
    for (auto& g : runningGroups) {
        pid_t group = g.load();
        if (group != 0 && groupAlive(group)) return true;
    }
    return false;
}

void signalGroups(int sig) {
    for (auto& g : runningGroups) {
        pid_t group = g.load();
        if (group != 0) kill(-group, sig);
    }
}

// Waits until no group is alive or the wait has lasted the given time.
bool waitGroupsGone(double seconds) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (!anyGroupAlive()) return true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double spent = static_cast<double>(now.tv_sec - start.tv_sec) +
                       static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
        if (spent >= seconds) return false;
        timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}
}  // namespace

void endChildCommands() {
    signalGroups(SIGTERM);
    if (waitGroupsGone(5.0)) return;
    signalGroups(SIGKILL);
    waitGroupsGone(1.0);
}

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
    // A group of its own: an ending run stops the command with everything
    // it started, and a terminal's interrupt reaches the run alone.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    // Outside the terminal's foreground group the command must not read
    // it; what the command writes is for its owner alone.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    std::string script = "umask 077\n";
    script += text;
    char shName[] = "sh";
    char dashC[] = "-c";
    char* argv[] = {shName, dashC, script.data(), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, "/bin/sh", &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    int slot = takeGroupSlot(pid);
    // An ending that began before the slot was taken may not have seen it.
    if (fatalEnding()) kill(-pid, SIGTERM);
    int status = 0;
    int waited;
    while ((waited = static_cast<int>(waitpid(pid, &status, 0))) < 0 && errno == EINTR) {
    }
    int saved = errno;
    // A command ended by the run's ending: the ending goes on elsewhere and
    // still waits for what the command started (so the slot stays).
    if (fatalEnding())
        for (;;) pause();
    freeGroupSlot(slot);
    if (waited < 0) {
        errno = saved;
        return -1;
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
