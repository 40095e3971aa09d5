// Execution benchmark (run by hand): records per second of policyrun's
// execution phase, where the executors reach every chosen file from the
// file system's path and carry the decision out. With -d 0x200 no
// file-control request is made, so the figure is the cost of the phase
// itself: handing the records out, resolving and checking each file, and,
// through a master, the protocol to the helpers.
//
//   execute_bench [FILES [RUNS]]
//
// A tree of FILES files (default 10000) under a fresh directory in /tmp and
// a policy that migrates every one of them; policyrun (beside this program
// in build/bin) runs it RUNS times (default 5) in each setting: alone with 1
// and with 24 executor threads, and as a master (-d 0x400: it executes
// nothing itself) whose two helpers run on this host through qvdsh, with 1
// and with 24 threads each. The phase time is the one policyrun's own
// timing line "pdrExecute done" gives (-d 0x2); the table shows the median
// and the ratio to the single thread. Each run must report every record
// executed and none failed, else the benchmark stops with status 1.
//
//   execute_bench FILES RUNS delete [OTHER_BIN [RAND]]
//
// Deletion instead: a tree of FILES files of 100 bytes (directories of 100;
// 100000 files make 1,000 directories), made again before every run, all
// deleted with -I yes by 1 and by 8 executor threads. The table shows the
// median wall time of the phase and its system time per deleted file. With
// OTHER_BIN (another build's bin directory) the rounds alternate between
// the two builds, and the table shows both and the ratio; with RAND the
// rule has WEIGHT(RAND()), which scatters the directories over the list.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchTiming.h"

namespace {

std::string g_bin;   // build/bin
std::string g_work;  // the benchmark's directory

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// FILES files of `text` in directories of 100.
bool makeTree(const std::string& root, long files, const std::string& text = "x") {
    if (mkdir(root.c_str(), 0755) != 0) return false;
    std::string dir;
    for (long i = 0; i < files; i++) {
        if (i % 100 == 0) {
            dir = root + "/d" + std::to_string(i / 100);
            if (mkdir(dir.c_str(), 0755) != 0) return false;
        }
        if (!writeFile(dir + "/f" + std::to_string(i % 100), text)) return false;
    }
    return true;
}

// The execution phase's wall and system seconds.
struct PhaseTime {
    double wall = -1;
    double sys = -1;
};

// Runs policyrun (of bin) with the arguments; the times of its execution
// phase, or a negative wall time (after a message) when the run failed or
// did not carry out all files.
PhaseTime timedRun(const std::vector<std::string>& args, long files,
                   const std::string& bin = g_bin) {
    const std::string out = g_work + "/out", err = g_work + "/err";
    pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || n < 0) _exit(127);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        const std::string prog = bin + "/policyrun";
        argv.push_back(const_cast<char*>(prog.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "execute_bench: policyrun failed (status %d); its errors:\n%s", status,
                     readFile(err).c_str());
        return {};
    }
    char want[160];
    std::snprintf(
        want, sizeof want,
        "A total of %ld files have been migrated and/or deleted; 0 'skipped' files and/or "
        "errors.\n",
        files);
    const std::string text = readFile(out);
    if (text.find(want) == std::string::npos) {
        std::fprintf(stderr, "execute_bench: not every record was carried out:\n%s", text.c_str());
        return {};
    }
    // "!! 2026-01-01@00:00:00.000 (+WALL,+USER,+SYS): pdrExecute done"
    const std::string log = readFile(err);
    size_t at = log.find("): pdrExecute done\n");
    size_t open = at == std::string::npos ? at : log.rfind("(+", at);
    PhaseTime t;
    double user = 0;
    if (open == std::string::npos ||
        std::sscanf(log.c_str() + open, "(+%lf,+%lf,+%lf)", &t.wall, &user, &t.sys) != 3) {
        std::fprintf(stderr, "execute_bench: no timing line of the execution phase:\n%s",
                     log.c_str());
        return {};
    }
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The deletion settings (see the head of this file).
int deletions(long files, long runs, const std::string& other, bool scatter) {
    const std::string fs = g_work + "/fs";
    if (!writeFile(g_work + "/policy",
                   scatter ? "RULE 'd' DELETE WEIGHT(RAND())\n" : "RULE 'd' DELETE\n"))
        return 2;
    std::vector<std::string> bins = {g_bin};
    if (!other.empty()) bins.push_back(other);
    struct Row {
        const char* executors;
        std::vector<double> wall[2], sys[2];
    } rows[] = {{"1", {}, {}}, {"8", {}, {}}};
    for (long r = 0; r < runs; r++) {
        for (Row& row : rows) {
            for (size_t b = 0; b < bins.size(); b++) {
                // Alternate which build goes first.
                size_t which = (b + static_cast<size_t>(r)) % bins.size();
                std::string cleanup = "rm -rf '" + fs + "'";
                if (std::system(cleanup.c_str()) != 0 ||
                    !makeTree(fs, files, std::string(100, 'x'))) {
                    std::fprintf(stderr, "execute_bench: cannot make %s\n", fs.c_str());
                    return 2;
                }
                PhaseTime t = timedRun({"fs1", "-P", g_work + "/policy", "-L", "1", "-I", "yes",
                                        "-m", row.executors, "-d", "0x2"},
                                       files, bins[which]);
                if (t.wall < 0) return 1;
                row.wall[which].push_back(t.wall);
                row.sys[which].push_back(t.sys);
            }
        }
    }
    std::printf("deletion of %ld files of 100 bytes in directories of 100%s, median of %ld runs\n",
                files, scatter ? ", WEIGHT(RAND())" : "", runs);
    std::printf("%-10s %-10s %10s %14s", "executors", "build", "seconds", "sys us/file");
    if (bins.size() > 1) std::printf(" %10s %12s", "wall x", "sys x");
    std::printf("\n");
    for (const Row& row : rows) {
        for (size_t b = 0; b < bins.size(); b++) {
            double wall = median(row.wall[b]), sys = median(row.sys[b]);
            std::printf("%-10s %-10s %10.3f %14.1f", row.executors, b == 0 ? "this" : "other", wall,
                        sys * 1e6 / static_cast<double>(files));
            if (bins.size() > 1)
                std::printf(" %10.2f %12.2f", wall / std::max(median(row.wall[1]), 0.001),
                            sys / std::max(median(row.sys[1]), 1e-6));
            std::printf("\n");
        }
    }
    return 0;
}

struct Setting {
    const char* label;
    const char* executors;
    std::vector<std::string> extra;
};

}  // namespace

int main(int argc, char** argv) {
    const long files = benchTiming::filesArgument(argc, argv, 10000);
    const long runs = argc > 2 ? std::atol(argv[2]) : 5;
    if (files == 0 || runs < 1) {
        std::fprintf(stderr, "usage: execute_bench [FILES [RUNS [delete [OTHER_BIN [RAND]]]]]\n");
        return 2;
    }
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 2;
    self[n] = '\0';
    g_bin.assign(self, strrchr(self, '/'));

    char tmpl[] = "/tmp/execute-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 2;
    g_work = tmpl;
    const std::string fs = g_work + "/fs", tmp = g_work + "/tmp";
    const bool deleting = argc > 3 && std::strcmp(argv[3], "delete") == 0;
    std::fprintf(stderr, "making a tree of %ld files in %s ...\n", files, fs.c_str());
    if ((!deleting && !makeTree(fs, files)) || mkdir(tmp.c_str(), 0755) != 0 ||
        !writeFile(g_work + "/tarq.conf", "fs fs1 " + fs +
                                              "\nfileset fs1 0 root .\n"
                                              "pool fs1 0 system data total=1000000000 used=1000\n"
                                              "pool fs1 1 data data total=1000000000 used=0\n") ||
        !writeFile(g_work + "/policy", "RULE 'm' MIGRATE FROM POOL 'system' TO POOL 'data'\n")) {
        std::fprintf(stderr, "execute_bench: cannot set up %s: %s\n", g_work.c_str(),
                     strerror(errno));
        return 2;
    }
    setenv("TARQ_CONFIG", (g_work + "/tarq.conf").c_str(), 1);
    unsetenv("TARQ_JOURNAL");
    setenv("QV_TMP_DIR", tmp.c_str(), 1);
    setenv("NLSPATH", (g_bin + "/%N").c_str(), 1);
    setenv("LC_ALL", "C", 1);
    setenv("QV_DSH_CMD", (g_bin + "/qvdsh -N").c_str(), 1);
    setenv("QV_POLICYRUN_CMD", (g_bin + "/policyrun").c_str(), 1);

    if (deleting) {
        int rc = deletions(files, runs, argc > 4 ? argv[4] : "",
                           argc > 5 && std::strcmp(argv[5], "RAND") == 0);
        std::string cleanup = "rm -rf '" + g_work + "'";
        if (std::system(cleanup.c_str()) != 0 && rc == 0) rc = 1;
        return rc;
    }

    const std::vector<std::string> common = {"fs1", "-P", g_work + "/policy", "-L", "1"};
    const std::vector<std::string> helpers = {"-N", "localhost,127.0.0.1", "-X", "localhost"};
    std::vector<Setting> settings = {
        {"local", "1", {"-m", "1", "-d", "0x202"}},
        {"local", "24", {"-m", "24", "-d", "0x202"}},
        {"master, 2 helpers", "2 x 1", {"-m", "1", "-d", "0x602"}},
        {"master, 2 helpers", "2 x 24", {"-m", "24", "-d", "0x602"}},
    };
    for (size_t i = 2; i < settings.size(); i++)
        settings[i].extra.insert(settings[i].extra.end(), helpers.begin(), helpers.end());

    std::vector<double> medians;
    int rc = 0;
    for (const Setting& s : settings) {
        std::vector<std::string> args = common;
        args.insert(args.end(), s.extra.begin(), s.extra.end());
        std::vector<double> times;
        for (long r = 0; r < runs && rc == 0; r++) {
            double t = timedRun(args, files).wall;
            if (t < 0) rc = 1;
            times.push_back(t);
        }
        if (rc != 0) break;
        std::sort(times.begin(), times.end());
        medians.push_back(times[times.size() / 2]);
    }
    if (rc == 0) {
        std::printf("execution phase of %ld records with -d 0x200, median of %ld runs\n", files,
                    runs);
        std::printf("%-20s %10s %10s %12s %12s\n", "setting", "executors", "seconds", "records/s",
                    "vs 1 thread");
        for (size_t i = 0; i < settings.size(); i++) {
            double t = std::max(medians[i], 0.001);  // the timing line's resolution
            std::printf("%-20s %10s %10.3f %12.0f %12.2f\n", settings[i].label,
                        settings[i].executors, medians[i], static_cast<double>(files) / t,
                        std::max(medians[0], 0.001) / t);
        }
    }
    std::string cleanup = "rm -rf '" + g_work + "'";
    if (std::system(cleanup.c_str()) != 0) rc = 1;
    return rc;
}
