#include "policyrun/Threads.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "policyrun/Fatal.h"
#include "runtime/nls.h"

int createThread(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    int rc = pthread_create(id, attr, start, arg);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return rc;
}

namespace {

// The whole processors a quota of quota per period gives, rounded up; 0 when
// there is none (no file, "max", -1, or a text that is no quota).
int quotaProcessors(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long long n = quota / period + (quota % period != 0 ? 1 : 0);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The next word of in as a whole decimal number; false for a word that is
// none (or none beyond 64 bits) and at the end.
bool readNumber(std::istream& in, long long& value) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(word.c_str(), &end, 10);
    return end != word.c_str() && *end == '\0' && errno == 0;
}

int cpuMaxProcessors(const std::string& dir) {
    std::ifstream in(dir + "/cpu.max");
    long long quota = 0;
    long long period = 0;
    if (!readNumber(in, quota) || !readNumber(in, period)) return 0;
    return quotaProcessors(quota, period);
}

int cfsProcessors(const std::string& dir) {
    std::ifstream quotaIn(dir + "/cpu.cfs_quota_us");
    std::ifstream periodIn(dir + "/cpu.cfs_period_us");
    long long quota = 0;
    long long period = 0;
    if (!readNumber(quotaIn, quota) || !readNumber(periodIn, period)) return 0;
    return quotaProcessors(quota, period);
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// A mount point as /proc/self/mountinfo writes it, with \ooo escapes.
std::string unescapeMountPath(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) &&
            isOctal(text[i + 2]) && isOctal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool hasWord(const std::string& list, const char* word) {
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item == word) return true;
    }
    return false;
}

// A hierarchy of control groups: where it is mounted, the directory of its
// root there, and the process's group in it.
struct Hierarchy {
    bool v2;
    std::string mountRoot;
    std::string mountPoint;
    std::string group;
};

// The smallest quota from the process's group up to the mount point, or 0.
int hierarchyProcessors(const std::string& root, const Hierarchy& h) {
    // The group relative to the mounted directory; a group outside it (in
    // another namespace) is read at the mount point only.
    std::string below;
    if (h.mountRoot == "/") {
        below = h.group;
    } else if (h.group.compare(0, h.mountRoot.size(), h.mountRoot) == 0 &&
               (h.group.size() == h.mountRoot.size() || h.group[h.mountRoot.size()] == '/')) {
        below = h.group.substr(h.mountRoot.size());
    }
    while (!below.empty() && below.back() == '/') below.pop_back();
    int smallest = 0;
    for (;;) {
        const std::string dir = root + h.mountPoint + below;
        const int n = h.v2 ? cpuMaxProcessors(dir) : cfsProcessors(dir);
        if (n > 0 && (smallest == 0 || n < smallest)) smallest = n;
        if (below.empty()) break;
        below.erase(below.rfind('/'));
    }
    return smallest;
}

// The processors the CPU quota of the process's control group gives in v2
// and in v1's cpu hierarchy (the smaller), or 0 when there is none.
int groupQuotaProcessors(const std::string& root) {
    std::string v1Group;
    std::string v2Group;
    bool inV1 = false;
    bool inV2 = false;
    std::ifstream groups(root + "/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            inV2 = true;
            v2Group = line.substr(second + 1);
        } else if (hasWord(controllers, "cpu")) {
            inV1 = true;
            v1Group = line.substr(second + 1);
        }
    }
    if (!inV1 && !inV2) return 0;
    int smallest = 0;
    std::ifstream mounts(root + "/proc/self/mountinfo");
    while (std::getline(mounts, line)) {
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS... - TYPE SOURCE SUPER-OPTIONS
        std::istringstream in(line);
        std::string id, parent, device, mountRoot, mountPoint, word, type, source, options;
        if (!(in >> id >> parent >> device >> mountRoot >> mountPoint)) continue;
        while (in >> word && word != "-") {
        }
        if (!(in >> type >> source >> options)) continue;
        Hierarchy h;
        if (type == "cgroup2" && inV2) {
            h = Hierarchy{true, unescapeMountPath(mountRoot), unescapeMountPath(mountPoint),
                          v2Group};
        } else if (type == "cgroup" && inV1 && hasWord(options, "cpu")) {
            h = Hierarchy{false, unescapeMountPath(mountRoot), unescapeMountPath(mountPoint),
                          v1Group};
        } else {
            continue;
        }
        if (h.mountPoint == "/") h.mountPoint.clear();
        const int n = hierarchyProcessors(root, h);
        if (n > 0 && (smallest == 0 || n < smallest)) smallest = n;
    }
    return smallest;
}

}  // namespace

int computingThreads(int threads, const char* root) {
    int processors = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) processors = CPU_COUNT(&mask);
    if (processors < 1) processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    const int quota = groupQuotaProcessors(root);
    if (quota > 0 && (processors < 1 || quota < processors)) processors = quota;
    if (processors < 1) processors = 1;
    if (threads < 1) return 1;
    return threads < processors ? threads : processors;
}

Threads::Threads(int n) : n_(n > 0 ? n : 0), ids_(new pthread_t[n_ + 1]()) {}

Threads::~Threads() { delete[] ids_; }

void* Threads::threadEntry(void* group) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<Threads*>(group)->run()));
}

void Threads::start() {
    for (int i = 1; i <= n_; i++) {
        int rc = createThread(&ids_[i], nullptr, &Threads::threadEntry, this);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), i,
                    strerror(rc));
            fatalExit(rc);
        }
    }
}

void Threads::join() {
    for (int i = 1; i <= n_; i++) {
        int rc = pthread_join(ids_[i], nullptr);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 190, "Error on pthread_join #%d: %s\n"), i, strerror(rc));
            fatalExit(rc);
        }
    }
}
