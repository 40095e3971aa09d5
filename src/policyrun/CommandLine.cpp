#include "policyrun/CommandLine.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "policyrun/SharedSettings.h"
#include "policyrun/ShellCommand.h"
#include "policyrun/WorkDirectoryCheck.h"
#include "runtime/clem.h"
#include "runtime/nls.h"

namespace {
constexpr const char* kRevision = "policyrun: driver revision 5.1 2026-12-16 09:30:00";
constexpr size_t kDateTextMax = 51;

// -m: decimal digits, saturating; text without a leading digit is 0.
// Text after the digits is refused (false).
bool threadCountValue(const char* text, int* out) {
    long long v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX) v = INT_MAX;
    }
    *out = static_cast<int>(v);
    return p == text || *p == '\0';
}

// -d: a C number of any base (0x30, 060 and 48 are equal) with nothing
// after it.
bool parseDebugMask(const char* text, unsigned* out) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long v = strtoul(text, &end, 0);
    if (errno != 0 || *end != '\0' || v > UINT_MAX) return false;
    *out = static_cast<unsigned>(v);
    return true;
}

// -x: a whole number 0 to 65535.
bool parsePort(const char* text, int* out) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 65535) return false;
    *out = static_cast<int>(v);
    return true;
}

const char* envOr(const char* name, const char* fallback) {
    const char* v = getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}
}  // namespace

void printUsage(const char* program) {
    fprintf(
        stderr,
        nlsGetMsg(
            27, 86,
            "Usage: %s\n    { Device | Directory } \n    [ -P { - | PolicyFile }] \n    [ -I { "
            "yes | defer | test }] \n    [-L verbosityLevel ] \n    [-D YYYY-MM-DD[@HH:MM[:SS]] ] "
            "\n    [-s WorkDirectory ] \n    [-m multiThreadingLevel ] \n"),
        program);
}

int parseOptions(int argc, char** argv, RunSettings& s) {
    if (argc > 0 && argv[0] != nullptr) s.program = argv[0];
    if (argc < 2) {
        printUsage(s.program.c_str());
        return 22;
    }
    s.target = argv[1];

    // getopt reads from the second argument on; keep the program's name in
    // front for its complaints.
    std::vector<char*> args;
    args.push_back(argv[0]);
    for (int i = 2; i < argc; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    int n = static_cast<int>(args.size()) - 1;

    optind = 0;  // full re-initialisation
    int c;
    bool bad = false;
    while (!bad && (c = getopt(n, args.data(), "d:L:m:s:I:P:D:N:x:X:")) != -1) {
        switch (c) {
            case 'd': {
                unsigned mask = 0;
                if (!parseDebugMask(optarg, &mask)) {
                    bad = true;
                    break;
                }
                prShared.debugMask = mask;
                prShared.debugFlags |= mask;
                fprintf(stderr, "%s\n", kRevision);
                break;
            }
            case 'L': {
                int level = 0;
                if (clemParseInt(nullptr, "-L", optarg, &level, 0, 1, 0, INT_MAX, 1) != 0) {
                    bad = true;
                    break;
                }
                prShared.verbosity = level;
                prShared.reportFlags = reportFlagsForLevel(level);
                break;
            }
            case 'm':
                // Every thread has its own stack and buffers: a count past the
                // ceiling is refused before anything is allocated.
                if (!threadCountValue(optarg, &prShared.threadCount) || prShared.threadCount < 1 ||
                    prShared.threadCount > kMaxThreads)
                    bad = true;
                break;
            case 's':
                // An empty name (an unset shell variable) names no place.
                if (*optarg == '\0') {
                    bad = true;
                    break;
                }
                s.haveWorkDir = true;
                s.workDir = optarg;
                break;
            case 'I': {
                int index = -1;
                if (clemParseChoice(nullptr, "-I", optarg, &index, "defer", "yes", "test",
                                    nullptr) != 0) {
                    bad = true;
                    break;
                }
                if (index == 0) {
                    s.execute = true;
                    s.restripe = false;
                } else if (index == 1) {
                    s.execute = true;
                    s.restripe = true;
                } else {
                    s.execute = false;
                }
                break;
            }
            case 'P':
                s.policyFile = optarg;
                break;
            case 'D':
                s.dateText.assign(optarg, strnlen(optarg, kDateTextMax));
                break;
            case 'N':
                // The node list travels through the distributed shell to remote
                // shells: only plain names are accepted.
                if (!isPlainHostList(optarg)) {
                    bad = true;
                    break;
                }
                s.haveNodes = true;
                s.nodeList = optarg;
                break;
            case 'x':
                if (!parsePort(optarg, &s.port)) bad = true;
                break;
            case 'X':
                if (!isPlainHostList(optarg)) {
                    bad = true;
                    break;
                }
                s.haveHost = true;
                s.masterHost = optarg;
                break;
            default:
                bad = true;
                break;
        }
    }
    // The target is the only operand; an empty one (an unset shell
    // variable) would stand for the working directory.
    if (!bad && (optind < n || s.target.empty())) bad = true;
    if (bad) {
        printUsage(s.program.c_str());
        return 22;
    }
    if (s.haveHost && s.port != 0 && !s.haveNodes)
        s.role = RunRole::Helper;
    else if (s.haveNodes)
        s.role = RunRole::Master;
    else
        s.role = RunRole::Single;
    return 0;
}

std::string cutTrailingSlashes(const std::string& target) {
    size_t len = target.size();
    while (len > 1 && target[len - 1] == '/') len--;
    return target.substr(0, len);
}

std::string workFileName(const std::string& directory, const char* prefix, int pid) {
    std::string name = directory;
    name += "/";
    name += prefix;
    name += std::to_string(pid);
    return name;
}

void settleEnvironment(RunSettings& s, int pid) {
    if (!s.haveWorkDir) s.workDir = envOr("QV_TMP_DIR", "/tmp");
    s.inodeListPath = envOr("QV_INODELIST_FILE", "");
    if (s.inodeListPath.empty())
        s.inodeListPath = workFileName(s.workDir, "policyrun.inodelist.", pid);
    s.weightedListPath = envOr("QV_WGHTDLIST_FILE", "");
    if (s.weightedListPath.empty())
        s.weightedListPath = workFileName(s.workDir, "policyrun.wghtdlist.", pid);
    s.chosenListPath = envOr("QV_CHOSNLIST_FILE", "");
    if (s.chosenListPath.empty())
        s.chosenListPath = workFileName(s.workDir, "policyrun.chosnlist.", pid);
    const char* eor = getenv("QV_SORT_EOR");
    s.recordTerminator = eor != nullptr ? eor[0] : '\0';
    // The default command splits records at NUL with -z, at a newline
    // without it; it can split at no other byte.
    s.sortCmd = envOr("QV_SORT_CMD", "");
    s.defaultSortCmd = s.sortCmd.empty();
    if (s.defaultSortCmd)
        s.sortCmd = s.recordTerminator == '\n' ? "LC_ALL=C /bin/sort" : "LC_ALL=C /bin/sort -z";
    s.dshCmd = envOr("QV_DSH_CMD", "qvdsh -N");
    s.programCmd = envOr("QV_POLICYRUN_CMD", "policyrun");
}

bool runSortsWorkFiles() {
    if (prDebug(DEBUG_IN_MEMORY)) return false;
    return !(prDebug(DEBUG_ONE_PASS) && prDebug(DEBUG_WALK_LISTING | DEBUG_ATTR_LISTING));
}

int checkSortTerminator(const RunSettings& s) {
    char t = s.recordTerminator;
    if (!s.defaultSortCmd || t == '\0' || t == '\n' || !runSortsWorkFiles()) return 0;
    unsigned char c = static_cast<unsigned char>(t);
    char shown[8];
    if (c > ' ' && c < 0x7f)
        snprintf(shown, sizeof shown, "'%c'", c);
    else
        snprintf(shown, sizeof shown, "\\x%02x", c);
    fprintf(stderr,
            nlsGetMsg(27, 264,
                      "Error: the default sort command cannot split work-file records at the "
                      "terminator %s that QV_SORT_EOR sets; set QV_SORT_CMD to a command that "
                      "can, or QV_SORT_EOR to a newline\n"),
            shown);
    return 22;
}

namespace {
// The directory a work-file path lies in.
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The directory of a work-file path the environment names; none when it
// is unset or empty (the path then lies in the work directory).
int checkNamedDirectory(const char* variable) {
    const char* named = getenv(variable);
    if (named == nullptr || *named == '\0') return 0;
    return checkWorkDirectory(directoryOf(named));
}
}  // namespace

int checkWorkDirectories(const RunSettings& s) {
    if (!runSortsWorkFiles()) return 0;
    if (int rc = checkWorkDirectory(s.workDir)) return rc;
    bool twoPass = !prDebug(DEBUG_ONE_PASS);
    bool evaluating = !prDebug(DEBUG_WALK_LISTING | DEBUG_ATTR_LISTING);
    if (twoPass)
        if (int rc = checkNamedDirectory("QV_INODELIST_FILE")) return rc;
    if (evaluating)
        if (int rc = checkNamedDirectory("QV_WGHTDLIST_FILE")) return rc;
    if (evaluating && s.execute)
        if (int rc = checkNamedDirectory("QV_CHOSNLIST_FILE")) return rc;
    return 0;
}

int parseDateTime(const char* text, time_t* out) {
    static const char kSeparators[] = " @\t\n\r";
    const char* p = text + strspn(text, kSeparators);
    size_t dateLen = strcspn(p, kSeparators);
    if (dateLen == 0) return 22;
    std::string composed(p, dateLen);
    const char* q = p + dateLen;
    q += strspn(q, kSeparators);
    size_t timeLen = strcspn(q, kSeparators);
    composed += "@";
    if (timeLen > 0) {
        composed.append(q, timeLen);
        composed += ":00";
    } else {
        composed += "00:00:00";
    }
    if (composed.size() > kDateTextMax) return 22;

    tm parts;
    memset(&parts, 0, sizeof parts);
    if (strptime(composed.c_str(), "%Y-%m-%d@%H:%M:%S", &parts) == nullptr) return 22;
    setenv("TZ", "UTC", 1);
    tzset();
    parts.tm_isdst = 0;
    // strptime takes any day up to 31 and seconds up to 61, which mktime
    // moves to another day or minute: a date or time is valid only when
    // its fields come back unchanged.
    const tm given = parts;
    // -1 is both the error and the last second of 1969: mktime sets the
    // day of the week only when it succeeds.
    parts.tm_wday = -1;
    time_t t = mktime(&parts);
    if (t == static_cast<time_t>(-1) && parts.tm_wday == -1) return 22;
    if (parts.tm_year != given.tm_year || parts.tm_mon != given.tm_mon ||
        parts.tm_mday != given.tm_mday || parts.tm_hour != given.tm_hour ||
        parts.tm_min != given.tm_min || parts.tm_sec != given.tm_sec)
        return 22;
    *out = t;
    return 0;
}

int settleRun(int argc, char** argv, RunSettings& s) {
    time_t now = time(nullptr);
    s.evalTime = now;
    tm parts;
    gmtime_r(&now, &parts);
    char stamp[64];
    strftime(stamp, sizeof stamp, "%Y-%m-%d@%H:%M:%S", &parts);
    s.dateText = stamp;
    prShared.clockTicks = sysconf(_SC_CLK_TCK);

    int rc = parseOptions(argc, argv, s);
    if (rc != 0) return rc;
    if (s.role == RunRole::Helper) {
        settleEnvironment(s, static_cast<int>(getpid()));
        return 0;
    }
    s.target = cutTrailingSlashes(s.target);
    if (resolveFsPath(s.target, s.fsPath) != 0) return 22;
    settleEnvironment(s, static_cast<int>(getpid()));
    if (checkSortTerminator(s) != 0) return 22;
    if (int rc = checkWorkDirectories(s)) return rc;
    if (parseDateTime(s.dateText.c_str(), &s.evalTime) != 0) {
        fprintf(stderr,
                nlsGetMsg(27, 155,
                          "Error: incorrect Date@Time (YYYY-MM-DD@HH:MM:SS) specification: %s\n"),
                s.dateText.c_str());
        return 22;
    }
    return 0;
}
