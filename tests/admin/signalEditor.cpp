// An editor stand-in for acleditor's tests that is a program, not a shell
// script (a shell clears the signal mask it inherits): it sends itself the
// signal numbered by $EDITOR_SIGNAL (with $EDITOR_SIGNAL_PARENT set, to its
// parent first), then appends a line to the file and moves its
// modification time on, as a save would. Started with that signal blocked
// or ignored, it saves; otherwise the signal ends it first.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* sig = getenv("EDITOR_SIGNAL");
    if (sig != nullptr && getenv("EDITOR_SIGNAL_PARENT") != nullptr) kill(getppid(), atoi(sig));
    if (sig != nullptr) kill(getpid(), atoi(sig));
    FILE* f = fopen(argv[1], "a");
    if (f == nullptr || fputs("mask::r-x\n", f) < 0 || fclose(f) != 0) return 3;
    struct stat st;
    if (stat(argv[1], &st) != 0) return 3;
    struct timeval times[2] = {{st.st_mtime + 5, 0}, {st.st_mtime + 5, 0}};
    return utimes(argv[1], times) == 0 ? 0 : 3;
}
