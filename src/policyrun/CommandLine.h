// The command line and environment of policyrun: the settings of one run,
// the role the process plays, the file-system path, the work directory and
// work-file names, the outside commands and the evaluation time.
#pragma once

#include <ctime>
#include <string>

// The most walker or executor threads -m may ask for.
constexpr int kMaxThreads = 1024;

enum class RunRole { Single, Master, Helper };

struct RunSettings {
    std::string program = "policyrun";  // argv[0], for the usage
    std::string target;                 // device name or directory
    std::string fsPath;                 // resolved from the target
    std::string policyFile = "-";       // -P ("-" is standard input)
    bool execute = true;                // -I (false for test)
    bool restripe = true;               // -I (false for defer)
    std::string dateText;               // -D, at most 51 characters
    time_t evalTime = 0;                // -D, UTC
    bool haveWorkDir = false;           // -s given
    std::string workDir;                // -s, QV_TMP_DIR or "/tmp"
    bool haveNodes = false;             // -N given
    std::string nodeList;               // -N
    bool haveHost = false;              // -X given
    std::string masterHost;             // -X
    int port = 0;                       // -x
    RunRole role = RunRole::Single;

    std::string inodeListPath;
    std::string weightedListPath;
    std::string chosenListPath;
    std::string sortCmd;
    bool defaultSortCmd = true;    // QV_SORT_CMD unset or empty
    char recordTerminator = '\0';  // first character of QV_SORT_EOR
    std::string dshCmd;
    std::string programCmd;
};

// Prints the usage (27/86) with the program name on standard error.
void printUsage(const char* program);

// Reads the options from argv[2] on (argv[1] is the target), fills the
// settings and the shared settings (prShared) and settles the role.
// Prints the revision line once per -d. 0, or 22 after the usage.
int parseOptions(int argc, char** argv, RunSettings& s);

// Cuts trailing "/" characters, keeping the first character.
std::string cutTrailingSlashes(const std::string& target);

// The work directory, work-file names, sort command, record terminator,
// distributed-shell command and program name from the settings and the
// environment. Without QV_SORT_CMD the sort command follows the terminator:
// "LC_ALL=C /bin/sort" for a newline, "LC_ALL=C /bin/sort -z" otherwise.
void settleEnvironment(RunSettings& s, int pid);

// Whether the run sorts work files with the sort command (not in memory,
// not a one-pass listing); read from the shared debug flags.
bool runSortsWorkFiles();

// A record terminator that the default sort command cannot split records
// at (anything but NUL and newline), in a run that sorts work files, is
// refused: 22 after the message. 0 otherwise.
int checkSortTerminator(const RunSettings& s);

// Every directory the run makes work files in passes checkWorkDirectory:
// the work directory (the sort's too) and the directory of each work-file
// path the environment names, for the work files this run makes (none in
// memory or in a one-pass listing; the name list in two passes, the
// weighted list when the policy is evaluated, the chosen list when it is
// also executed). 0, or checkWorkDirectory's status after its message.
int checkWorkDirectories(const RunSettings& s);

// The default work-file path: directory, "/", prefix and the process id.
std::string workFileName(const std::string& directory, const char* prefix, int pid);

// Evaluation time of a "YYYY-MM-DD[@HH:MM[:SS]]" text (a blank may stand
// for "@"), in UTC; sets TZ=UTC for the rest of the run. 0 or 22.
int parseDateTime(const char* text, time_t* out);

// The file-system path of a device name or directory. 0, or the error
// number after 27/151, 27/152 or 27/153.
int resolveFsPath(const std::string& target, std::string& path);

// All of the above in order: options, role, path (not for a helper),
// environment, record terminator, work directories, evaluation time. 0 or
// the exit status (22, or 13 for a work directory others could change).
int settleRun(int argc, char** argv, RunSettings& s);
