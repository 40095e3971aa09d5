// Running a command front end against the test daemon: the daemon gets a
// private directory (device stand-in, segment, queue), starts the program,
// checks its request and plays a scripted conversation. The run gives the
// daemon's transcript, the program's output streams and its exit status.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& text, mode_t mode = 0644) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    chmod(path.c_str(), mode);
}

inline std::string program(const char* name) { return std::string(TARQ_BIN_DIR) + "/" + name; }

// A private temporary directory, removed with its contents.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/tarq-cmds.XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d != nullptr ? d : "";
        chmod(path.c_str(), 0755);
    }
    ~TempDir() {
        if (path.empty()) return;
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

struct DaemonRun {
    int daemonStatus = -1;  // 0: every check of the daemon held
    int exitStatus = -1;    // the program's, from the transcript ("exit N")
    std::string transcript;
    std::string out;  // the program's standard output
    std::string err;  // the program's standard error (and the daemon's)
    bool has(const std::string& line) const {
        std::istringstream in(transcript);
        std::string l;
        while (std::getline(in, l)) {
            if (l == line) return true;
        }
        return false;
    }
    // The first transcript line that starts with prefix ("" when none).
    std::string line(const std::string& prefix) const {
        std::istringstream in(transcript);
        std::string l;
        while (std::getline(in, l)) {
            if (l.compare(0, prefix.size(), prefix) == 0) return l;
        }
        return "";
    }
    std::string describe() const {
        return "daemon status " + std::to_string(daemonStatus) + ", exit " +
               std::to_string(exitStatus) + "\n--- transcript\n" + transcript + "--- stdout\n" +
               out + "--- stderr\n" + err;
    }
};

struct RunOptions {
    std::vector<std::string> daemonOptions;                // e.g. {"--command", "1"}
    std::vector<std::string> steps;                        // one -e each
    std::vector<std::string> programArgs;                  // argv, argv[0] included
    std::string stdinText;                                 // the program's standard input
    bool stdinNull = false;                                // /dev/null instead
    std::string stdinPath;                                 // that file instead
    std::vector<std::pair<std::string, std::string>> env;  // set ("" value with unset=true)
    std::vector<std::string> unsetEnv;
    // The program's standard output: a file (read into DaemonRun::out),
    // "full" (/dev/full), "closed", or "broken" (a pipe nobody reads).
    std::string programStdout;
    double waitSeconds = 20;
    double replyTimeout = 10;  // the daemon's wait for each reply
};

// Runs the test daemon with the program.
inline DaemonRun runWithDaemon(const RunOptions& o) {
    DaemonRun r;
    TempDir tmp;
    std::string dir = tmp / "kx";
    std::string transcriptPath = tmp / "transcript";
    std::string outPath = tmp / "out";
    std::string errPath = tmp / "err";
    std::string inPath = tmp / "in";
    spit(inPath, o.stdinText);

    std::vector<std::string> args = {TARQ_BIN_DIR "/testdaemon",
                                     "--dir",
                                     dir,
                                     "--transcript",
                                     transcriptPath,
                                     "--wait",
                                     std::to_string(o.waitSeconds),
                                     "--reply-timeout",
                                     std::to_string(o.replyTimeout),
                                     "--stdin",
                                     o.stdinNull           ? "/dev/null"
                                     : o.stdinPath.empty() ? inPath
                                                           : o.stdinPath};
    args.insert(args.end(), o.daemonOptions.begin(), o.daemonOptions.end());
    for (const std::string& s : o.steps) {
        args.push_back("-e");
        args.push_back(s);
    }
    args.push_back("--");
    if (o.programStdout == "closed") {
        // The same process, its standard output closed.
        args.insert(args.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-"});
    }
    args.insert(args.end(), o.programArgs.begin(), o.programArgs.end());
    int broken[2] = {-1, -1};
    if (o.programStdout == "broken" && pipe(broken) == 0) close(broken[0]);

    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        // The daemon writes its transcript to a file of its own: its
        // standard output is the program's.
        if (o.programStdout == "full") {
            int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, 1) < 0) _exit(126);
        } else if (o.programStdout == "broken") {
            if (broken[1] < 0 || dup2(broken[1], 1) < 0) _exit(126);
        }
        for (auto& kv : o.env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        for (auto& name : o.unsetEnv) unsetenv(name.c_str());
        std::vector<char*> av;
        for (std::string& a : args) av.push_back(a.data());
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }
    if (broken[1] >= 0) close(broken[1]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    r.daemonStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.transcript = slurp(transcriptPath);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    std::string exitLine = r.line("exit ");
    if (!exitLine.empty()) r.exitStatus = atoi(exitLine.c_str() + 5);
    return r;
}

// Runs a program without a daemon (its device directory empty): for checks
// that end a program before or at attaching. The exit status, with the
// output streams in out/err. With asUser >= 0 the program runs as that user.
inline int runAlone(const std::vector<std::string>& programArgs, std::string* out, std::string* err,
                    int asUser = -1) {
    TempDir tmp;
    std::string outPath = tmp / "out";
    std::string errPath = tmp / "err";
    std::vector<std::string> a = programArgs;
    if (asUser >= 0 && !a.empty()) {
        // The build tree may lie in a folder the other user cannot enter:
        // that user runs a copy of the program, under the same name.
        std::string copy = tmp / a[0].substr(a[0].rfind('/') + 1);
        std::string cmd = "cp '" + a[0] + "' '" + copy + "' && chmod 0755 '" + copy + "'";
        if (system(cmd.c_str()) != 0) return 126;
        a[0] = copy;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        setenv("TARQ_KXDEV_DIR", tmp.path.c_str(), 1);
        if (asUser >= 0) {
            if (setgid(static_cast<gid_t>(asUser)) != 0 ||
                setuid(static_cast<uid_t>(asUser)) != 0) {
                _exit(125);
            }
        }
        std::vector<char*> av;
        for (std::string& s : a) av.push_back(s.data());
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (out != nullptr) *out = slurp(outPath);
    if (err != nullptr) *err = slurp(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace e2e
