// Runs a piece of a test in a forked child, for behaviour that ends the
// process: the child's exit status and what it wrote to standard error.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

struct ChildResult {
    bool exited = false;
    int status = -1;  // exit status, or the signal number when !exited
    std::string err;  // standard error of the child
};

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// body runs in the child; returning from it exits with 0.
inline ChildResult runInChild(const std::function<void()>& body) {
    char errName[] = "/tmp/prtest-err-XXXXXX";
    int errFd = mkstemp(errName);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(errFd, 2);
        setvbuf(stderr, nullptr, _IONBF, 0);
        body();
        fflush(nullptr);
        _exit(0);
    }
    ChildResult r;
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st)) {
        r.exited = true;
        r.status = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        r.status = WTERMSIG(st);
    }
    close(errFd);
    r.err = readWholeFile(errName);
    unlink(errName);
    return r;
}

// A fresh, empty directory under /tmp, removed with its files.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/prtest-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
