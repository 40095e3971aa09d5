// acleditor: edits the access control list of one file in the user's editor.
//
//   acleditor [-d] [-k {posix | nfs4 | native}] Filename
//
// The sibling program dxgetacl writes the file's list into a temporary file,
// the editor named by EDITOR (an absolute path) edits it, and after the user
// confirms, the sibling dxputacl applies it. A list that dxputacl refuses
// (status 22) goes back to the editor. The temporary file is removed on
// every exit once it exists. The program carries and exports the
// error-number mapping functions for the file system library.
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
#include <vector>

#include "runtime/inheritedState.h"
#include "runtime/nls.h"

#ifndef TARQ_ACL_SIBLING_DIR
#define TARQ_ACL_SIBLING_DIR "/usr/qpk/trov/bin"
#endif

namespace {

constexpr int kFailed = 22;   // EINVAL: usage and set-up failures
constexpr int kRefused = 22;  // dxputacl's answer to a list it refuses

const char* gProgram = "acleditor";

// The temporary file: its name is fixed before it exists; gTempMade says
// whether it has to be removed.
char gTempName[] = "/tmp/XXXXXX";
volatile sig_atomic_t gTempMade = 0;

void removeTemp() {
    if (gTempMade) {
        unlink(gTempName);
        gTempMade = 0;
    }
}

[[noreturn]] void finish(int status) {
    removeTemp();
    exit(status);
}

// A terminating signal removes the temporary file too, then ends the
// program as the signal would have.
void onSignal(int sig) {
    if (gTempMade) unlink(gTempName);
    signal(sig, SIG_DFL);
    raise(sig);
}

// The signals acleditor handles, and which of them its caller ignored
// (nohup, trap ''): those stay ignored, here and in every child.
constexpr int kHandled[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
bool gIgnored[NSIG] = {};

void noteInheritedDispositions() {
    for (int sig : kHandled) {
        struct sigaction sa {};
        gIgnored[sig] = sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN;
    }
}

const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Runs the program at `path` (no search path) with `args` and returns its
// exit status; a child ended by a signal gives 128 + the signal number.
// While the child runs, the interrupt and quit keys are the child's alone
// (ignored here, as system() does), and a hang-up or termination waits for
// its end: the temporary file is never removed under the child. The child
// starts with the dispositions acleditor inherited.
int runProgram(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {
    }, oldQuit{};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigset_t deferred, oldMask;
    sigemptyset(&deferred);
    sigaddset(&deferred, SIGHUP);
    sigaddset(&deferred, SIGTERM);
    sigprocmask(SIG_BLOCK, &deferred, &oldMask);
    auto restore = [&] {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    };

    pid_t pid = fork();
    if (pid < 0) {
        restore();
        return 2;
    }
    if (pid == 0) {
        for (int sig : kHandled) signal(sig, gIgnored[sig] ? SIG_IGN : SIG_DFL);
        sigprocmask(SIG_SETMASK, &oldMask, nullptr);
        execv(path.c_str(), argv.data());
        fprintf(stderr, nlsGetMsg(27, 211, "%s: Cannot execute %s\n"), baseName(args[0].c_str()),
                path.c_str());
        _exit(2);
    }
    int status = 0;
    int rc = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            rc = -1;
            break;
        }
    }
    // A hang-up or termination that came meanwhile ends the program here.
    restore();
    if (rc < 0) return 2;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// What tells an edited file from one left alone: an editor that saves
// within the same second as the getter changes the time's nanoseconds, the
// size, the inode (a new file in its place) or at least the change time.
struct FileState {
    timespec modified;
    timespec changed;
    off_t size;
    ino_t inode;

    bool operator==(const FileState& o) const {
        return modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec &&
               size == o.size && inode == o.inode;
    }
};

bool fileState(FileState& out) {
    struct stat st;
    if (stat(gTempName, &st) != 0) {
        fprintf(stderr, nlsGetMsg(27, 215, "%s: Cannot access %s\n"), gProgram, gTempName);
        return false;
    }
    out = {st.st_mtim, st.st_ctim, st.st_size, st.st_ino};
    return true;
}

// Reads one answer line (the text up to its first NUL); false at the end
// of input or when it cannot be read.
bool readAnswer(char* buf, int size) {
    return readAnswerLine(stdin, buf, size) != AnswerLine::kNone;
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    defaultChildSignal();
    noteInheritedDispositions();
    nlsInit();
    gProgram = baseName(argv[0]);

    bool dVariant = false;
    const char* kind = nullptr;
    int opt;
    while ((opt = getopt(argc, argv, "k:d")) != -1) {
        if (opt == 'd') {
            dVariant = true;
        } else if (opt == 'k') {
            kind = optarg;
        } else {
            optind = -1;
            break;
        }
    }
    if (optind < 0 || argc - optind != 1) {
        fprintf(stderr, nlsGetMsg(27, 92, "Usage: %s [-d] [-k {posix | nfs4 | native}] Filename\n"),
                gProgram);
        return kFailed;
    }
    std::string filename = argv[optind];
    // A relative name beginning with "-" would read as an option.
    if (filename[0] == '-') filename = "./" + filename;

    const char* editor = getenv("EDITOR");
    if (editor == nullptr || *editor == '\0') {
        fprintf(stderr, nlsGetMsg(27, 212, "%s: EDITOR environment variable not set\n"), gProgram);
        return kFailed;
    }
    if (editor[0] != '/') {
        fprintf(
            stderr,
            nlsGetMsg(27, 213, "%s: EDITOR environment variable must be an absolute path name\n"),
            gProgram);
        return kFailed;
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kHandled) {
        if (!gIgnored[sig]) sigaction(sig, &sa, nullptr);
    }

    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    int tempFd = mkostemp(gTempName, O_CLOEXEC);
    if (tempFd >= 0) gTempMade = 1;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (tempFd < 0) {
        fprintf(stderr, nlsGetMsg(27, 214, "%s: Cannot create temporary file\n"), gProgram);
        return kFailed;
    }

    const std::string dir = TARQ_ACL_SIBLING_DIR;
    std::vector<std::string> getter = {"dxgetacl", dVariant ? "-do" : "-o", gTempName};
    if (kind != nullptr) {
        getter.push_back("-k");
        getter.push_back(kind);
    }
    getter.push_back(filename);
    const std::vector<std::string> edit = {editor, gTempName};
    const std::vector<std::string> setter = {"dxputacl", dVariant ? "-di" : "-i", gTempName,
                                             filename};

    int rc = runProgram(dir + "/dxgetacl", getter);
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 220, "%s: Failure reading ACL (rc=%d)\n"), gProgram, rc);
        finish(kFailed);
    }

    // The locale's words for yes and no; without them, an answer is yes when
    // it begins with y or Y.
    const char* yesWord = nlsGetMsg(27, 124, nullptr);
    const char* noWord = nlsGetMsg(27, 125, nullptr);
    bool simpleTest = false;
    if (yesWord == nullptr) {
        yesWord = "yes";
        simpleTest = true;
    }
    if (noWord == nullptr) {
        noWord = "no";
        simpleTest = true;
    }
    bool inputEnded = false;
    static char answer[8192];

    for (;;) {
        FileState before, after;
        if (!fileState(before)) finish(kFailed);
        rc = runProgram(editor, edit);
        if (rc != 0) finish(rc);
        if (!fileState(after)) finish(kFailed);
        if (after == before) finish(0);

        fprintf(stderr,
                nlsGetMsg(27, 216, "%s: Should the modified ACL be applied? (%s) or (%s)\n"),
                gProgram, yesWord, noWord);
        fflush(stdout);
        bool yes;
        if (inputEnded || !readAnswer(answer, sizeof answer)) {
            inputEnded = true;
            yes = true;
        } else if (simpleTest) {
            yes = answer[0] == 'y' || answer[0] == 'Y';
        } else {
            yes = rpmatch(answer) == 1;
        }
        if (!yes) finish(0);

        rc = runProgram(dir + "/dxputacl", setter);
        if (rc != kRefused) finish(rc);
        fputs(nlsGetMsg(27, 126, "Press return to continue\n"), stderr);
        if (!inputEnded && !readAnswer(answer, sizeof answer)) inputEnded = true;
    }
}
