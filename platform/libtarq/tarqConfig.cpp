// Configuration of libtarq: the file named by TARQ_CONFIG (read with
// secure_getenv, so a set-user-id program cannot be steered by its caller),
// and the zero-configuration default where every directory belongs to a
// file system rooted at the mount point that holds it.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unordered_set>

#include "tarqCore.h"

namespace tarq {

namespace {

std::mutex g_fsLock;  // guards additions to Config::fss (zero configuration)

bool isPrefix(const std::string& root, const char* path) {
    if (root == "/") return path[0] == '/';
    size_t n = root.size();
    return std::strncmp(root.c_str(), path, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

struct ErrnoName {
    const char* name;
    int value;
};
const ErrnoName kErrnoNames[] = {
    {"EPERM", EPERM},     {"ENOENT", ENOENT},
    {"EIO", EIO},         {"EBADF", EBADF},
    {"EAGAIN", EAGAIN},   {"ENOMEM", ENOMEM},
    {"EACCES", EACCES},   {"EBUSY", EBUSY},
    {"EEXIST", EEXIST},   {"ENODEV", ENODEV},
    {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR},
    {"EINVAL", EINVAL},   {"ENOSPC", ENOSPC},
    {"EROFS", EROFS},     {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOSYS", ENOSYS},   {"EOVERFLOW", EOVERFLOW},
    {"ESTALE", ESTALE},   {"ENOTSUP", ENOTSUP},
    {"EDQUOT", EDQUOT},   {"ELOOP", ELOOP},
    {"EFAULT", EFAULT},   {"ERANGE", ERANGE},
};

struct OpName {
    const char* name;
    Op op;
};
const OpName kOpNames[] = {
    {"handle", Op::Handle},
    {"stat", Op::Stat},
    {"openscan", Op::OpenScan},
    {"seek", Op::Seek},
    {"next", Op::Next},
    {"iopen", Op::IOpen},
    {"ireaddir", Op::IReaddir},
    {"statfspool", Op::StatfsPool},
    {"poolname", Op::PoolName},
    {"igetstoragepool", Op::IGetPool},
    {"igetfilesetname", Op::IGetFileset},
    {"fcntl", Op::Fcntl},
};

bool parseU64(const std::string& s, uint64_t* out) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno || *end) return false;
    *out = v;
    return true;
}

bool parseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// "key=value" -> value when the word starts with key=.
bool keyValue(const std::string& word, const char* key, std::string* value) {
    size_t n = std::strlen(key);
    if (word.size() <= n || word.compare(0, n, key) != 0 || word[n] != '=') return false;
    *value = word.substr(n + 1);
    return true;
}

std::unique_ptr<PoolInfo> statvfsPool() {
    auto p = std::make_unique<PoolInfo>();
    p->id = 0;
    p->name = "system";
    p->data = true;
    p->fromStatvfs = true;
    p->maxRepl = 2;
    return p;
}

// Opens the root and fills the index root; false with *err.
bool openRoot(FsInfo& fs, std::string* problem, int* err) {
    fs.rootFd = ::open(fs.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fs.rootFd < 0 || ::fstat(fs.rootFd, &st) != 0) {
        *err = errno;
        *problem = "cannot open root directory " + fs.root + ": " + std::strerror(*err);
        if (fs.rootFd >= 0) ::close(fs.rootFd);
        fs.rootFd = -1;
        return false;
    }
    fs.dev = st.st_dev;
    fs.rootIno = st.st_ino;
    struct statfs sf;
    fs.magic = ::fstatfs(fs.rootFd, &sf) == 0 ? static_cast<unsigned long>(sf.f_type) : 0;
    struct statx sx;
    if (::statx(fs.rootFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_MNT_ID))
        fs.mountId = static_cast<int>(sx.stx_mnt_id);
    uint32_t rootFileset = 0;
    std::vector<InodeIndex::Junction> junctions;
    for (const FilesetInfo& f : fs.filesets) {
        if (f.relDir.empty()) {
            rootFileset = f.id;
            continue;
        }
        struct stat js;
        if (::fstatat(fs.rootFd, f.relDir.c_str(), &js, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(js.st_mode) || js.st_dev != fs.dev) {
            *err = ENOENT;
            *problem = "junction of fileset " + f.name + " is not a directory of " + fs.root;
            ::close(fs.rootFd);
            fs.rootFd = -1;
            return false;
        }
        junctions.push_back({static_cast<uint64_t>(js.st_ino), f.id});
    }
    if (!fs.index.init(fs.rootIno, rootFileset, std::move(junctions))) {
        *err = ENOMEM;
        *problem = "cannot index root directory " + fs.root + ": " + std::strerror(ENOMEM);
        ::close(fs.rootFd);
        fs.rootFd = -1;
        return false;
    }
    return true;
}

void addDefaults(FsInfo& fs) {
    if (fs.pools.empty()) fs.pools.push_back(statvfsPool());
    bool haveRoot = false;
    bool defaultTaken = false;  // the default's id or name is another fileset's
    for (const FilesetInfo& f : fs.filesets) {
        haveRoot |= f.relDir.empty();
        defaultTaken |= f.id == 0 || f.name == "root";
    }
    // A clash leaves the root without a fileset, which the check refuses:
    // two filesets of one id or name would give the junction's files the
    // root's fileset.
    if (!haveRoot && !defaultTaken)
        fs.filesets.insert(fs.filesets.begin(), FilesetInfo{0, "root", ""});
    for (const auto& p : fs.pools) fs.anyBase |= p->hasBase;
}

class Loader {
  public:
    Loader(Config& c, std::string file) : c_(c), file_(std::move(file)) {}

    void load() {
        std::string text;
        if (readWhole(&text)) parse(text);
    }

    // The declarations of text, then the checks of every file system.
    void parse(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            std::vector<std::string> w;
            std::istringstream ws(line);
            std::string word;
            while (ws >> word) {
                if (word[0] == '#') break;
                w.push_back(word);
            }
            if (w.empty()) continue;
            std::string problem = declaration(w);
            if (!problem.empty()) {
                if (!c_.err) c_.err = EINVAL;
                report(lineNo, problem);
                return;
            }
        }
        for (auto& fs : c_.fss) {
            addDefaults(*fs);
            std::string problem;
            int err = 0;
            if (!filesetCheck(*fs, &problem) || !openRoot(*fs, &problem, &err)) {
                c_.err = err ? err : EINVAL;
                report(0, problem);
                return;
            }
        }
    }

  private:
    static constexpr size_t kMaxConfigBytes = 1 << 20;

    // The whole file into text; false (reported, c_.err set) when it cannot
    // be read to its end, is no regular file's text (a directory, a FIFO),
    // or holds more than a configuration of 1 MiB (a device that never
    // ends).
    bool readWhole(std::string* text) {
        // Opened without waiting: a FIFO nobody writes is refused.
        int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return readFailure(errno);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            int err = errno;
            ::close(fd);
            return readFailure(err);
        }
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            return readFailure(EISDIR);
        }
        if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) {
            ::close(fd);
            return readFailure(EINVAL);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                int err = errno;
                ::close(fd);
                return readFailure(err);
            }
            if (n == 0) break;
            if (text->size() + static_cast<size_t>(n) > kMaxConfigBytes) {
                ::close(fd);
                c_.err = EFBIG;
                report(0, "configuration larger than 1 MiB");
                return false;
            }
            text->append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return true;
    }

    bool readFailure(int err) {
        c_.err = err ? err : EIO;
        report(0, std::string("cannot read: ") + std::strerror(c_.err));
        return false;
    }

    void report(int line, const std::string& what) {
        if (line)
            std::fprintf(stderr, "libtarq: %s:%d: %s\n", file_.c_str(), line, what.c_str());
        else
            std::fprintf(stderr, "libtarq: %s: %s\n", file_.c_str(), what.c_str());
    }

    FsInfo* device(const std::string& name) {
        for (auto& fs : c_.fss)
            if (fs->device == name) return fs.get();
        return nullptr;
    }

    static bool filesetCheck(FsInfo& fs, std::string* problem) {
        int roots = 0;
        for (const FilesetInfo& f : fs.filesets) roots += f.relDir.empty();
        if (roots != 1) {
            *problem = "file system " + fs.device + " needs exactly one fileset at its root";
            return false;
        }
        return true;
    }

    std::string declaration(const std::vector<std::string>& w) {
        const std::string& kw = w[0];
        if (kw == "fs") return fsLine(w);
        if (kw == "pool") return poolLine(w);
        if (kw == "fileset") return filesetLine(w);
        if (kw == "fault") return faultLine(w);
        if (kw == "trace") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return "usage: trace on|off";
            c_.trace = w[1] == "on";
            return "";
        }
        return "unknown declaration '" + kw + "'";
    }

    std::string fsLine(const std::vector<std::string>& w) {
        if (w.size() != 3) return "usage: fs DEVICE ROOTDIR";
        if (device(w[1])) return "file system " + w[1] + " declared twice";
        if (w[2][0] != '/') return "root directory must be an absolute path: " + w[2];
        char real[PATH_MAX];
        if (!::realpath(w[2].c_str(), real))
            return "root directory " + w[2] + ": " + std::strerror(errno);
        struct stat st;
        if (::stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
            return "root " + w[2] + " is not a directory";
        // Every directory belongs to one file system: no root may lie
        // within another's.
        for (const auto& other : c_.fss) {
            if (other->root == real)
                return "root " + w[2] + " is already the root of file system " + other->device;
            if (isPrefix(other->root, real))
                return "root " + w[2] + " lies within the root of file system " + other->device;
            if (isPrefix(real, other->root.c_str()))
                return "root " + w[2] + " holds the root of file system " + other->device;
        }
        auto fs = std::make_unique<FsInfo>();
        fs->device = w[1];
        fs->root = real;
        c_.fss.push_back(std::move(fs));
        c_.declared = true;
        return "";
    }

    std::string poolLine(const std::vector<std::string>& w) {
        const char* usage =
            "usage: pool DEVICE ID NAME data|nodata total=KB [used=KB | base=KB] [bsize=BYTES] "
            "[maxrepl=N]";
        if (w.size() < 6) return usage;
        FsInfo* fs = device(w[1]);
        if (!fs) return "pool of undeclared file system " + w[1];
        auto p = std::make_unique<PoolInfo>();
        uint64_t id;
        if (!parseU64(w[2], &id) || id > INT32_MAX) return "bad pool id " + w[2];
        p->id = static_cast<uint32_t>(id);
        p->name = w[3];
        if (p->name.size() > 255) return "pool name too long";
        if (w[4] != "data" && w[4] != "nodata") return usage;
        p->data = w[4] == "data";
        bool haveTotal = false, haveUsed = false;
        for (size_t i = 5; i < w.size(); ++i) {
            std::string v;
            uint64_t n;
            if (keyValue(w[i], "total", &v) && parseU64(v, &n) && n <= INT64_MAX / 1024) {
                p->totalKB = n;
                haveTotal = true;
            } else if (keyValue(w[i], "used", &v) && parseU64(v, &n) && n <= INT64_MAX / 1024 &&
                       !haveUsed) {
                p->usedKB = static_cast<int64_t>(n);
                haveUsed = true;
            } else if (keyValue(w[i], "base", &v) && parseU64(v, &n) && n <= INT64_MAX / 1024 &&
                       !haveUsed) {
                p->baseKB = static_cast<int64_t>(n);
                p->hasBase = true;
                haveUsed = true;
            } else if (keyValue(w[i], "bsize", &v) && parseU64(v, &n) && n >= 1 &&
                       n <= (1u << 30)) {
                p->bsize = static_cast<int32_t>(n);
            } else if (keyValue(w[i], "maxrepl", &v) && parseU64(v, &n) && n >= 1 && n <= 2) {
                p->maxRepl = static_cast<int32_t>(n);
            } else {
                return "bad pool setting '" + w[i] + "'";
            }
        }
        if (!haveTotal) return "pool " + p->name + " needs total=KB";
        for (const auto& q : fs->pools) {
            if (q->id == p->id) return "pool id " + w[2] + " used twice";
            if (q->name == p->name) return "pool name " + p->name + " used twice";
        }
        fs->pools.push_back(std::move(p));
        return "";
    }

    std::string filesetLine(const std::vector<std::string>& w) {
        if (w.size() != 5) return "usage: fileset DEVICE ID NAME RELDIR";
        FsInfo* fs = device(w[1]);
        if (!fs) return "fileset of undeclared file system " + w[1];
        uint64_t id;
        if (!parseU64(w[2], &id) || id > INT32_MAX) return "bad fileset id " + w[2];
        FilesetInfo f;
        f.id = static_cast<uint32_t>(id);
        f.name = w[3];
        if (f.name.size() > 255) return "fileset name too long";
        std::string rel = w[4];
        if (rel[0] == '/') return "fileset junction must be relative to the root: " + rel;
        while (!rel.empty() && rel.back() == '/') rel.pop_back();
        if (rel == ".") rel.clear();
        f.relDir = rel;
        for (const FilesetInfo& g : fs->filesets) {
            if (g.id == f.id) return "fileset id " + w[2] + " used twice";
            if (g.name == f.name) return "fileset name " + f.name + " used twice";
            if (g.relDir == f.relDir) return "two filesets at junction " + w[4];
        }
        fs->filesets.push_back(f);
        return "";
    }

    std::string faultLine(const std::vector<std::string>& w) {
        const char* usage =
            "usage: fault OPERATION TARGET "
            "ERROR|generation|nogeneration|hang|delay=US|reason=N[,V1,V2] "
            "[hint=replication|pool|"
            "restripe] [after=N] [count=N]";
        if (w.size() < 4) return usage;
        auto f = std::make_unique<FaultRule>();
        bool known = false;
        for (const OpName& o : kOpNames) {
            if (w[1] == o.name) {
                f->op = o.op;
                known = true;
            }
        }
        if (!known) return "unknown fault operation '" + w[1] + "'";
        f->target = w[2];
        std::string v;
        if (w[3] == "generation") {
            if (f->op != Op::Next && f->op != Op::IReaddir)
                return "a changed generation applies to next and ireaddir only";
            f->kind = FaultRule::Generation;
        } else if (w[3] == "nogeneration") {
            if (f->op != Op::Next && f->op != Op::IReaddir)
                return "a missing generation applies to next and ireaddir only";
            f->kind = FaultRule::NoGeneration;
        } else if (w[3] == "hang") {
            if (f->op != Op::Fcntl) return "a hang applies to fcntl only";
            f->kind = FaultRule::Hang;
        } else if (keyValue(w[3], "delay", &v)) {
            if (f->op != Op::Next) return "a delay applies to next only";
            if (!parseU64(v, &f->delayUs) || f->delayUs > 10000000) return "bad delay '" + v + "'";
            f->kind = FaultRule::Delay;
        } else if (keyValue(w[3], "reason", &v)) {
            if (f->op != Op::Fcntl) return "reasons apply to fcntl only";
            f->kind = FaultRule::Reason;
            int vals[3] = {0, 0, 0};
            size_t k = 0, start = 0;
            for (;;) {
                size_t comma = v.find(',', start);
                std::string part =
                    v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (k >= 3 || !parseInt(part, &vals[k])) return "bad reason '" + v + "'";
                ++k;
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (vals[0] <= 0) return "bad reason '" + v + "'";
            f->reason = vals[0];
            f->value1 = vals[1];
            f->value2 = vals[2];
        } else {
            f->kind = FaultRule::Error;
            bool found = false;
            for (const ErrnoName& e : kErrnoNames) {
                if (w[3] == e.name) {
                    f->err = e.value;
                    found = true;
                }
            }
            if (!found && !(parseInt(w[3], &f->err) && f->err > 0))
                return "unknown error '" + w[3] + "'";
        }
        for (size_t i = 4; i < w.size(); ++i) {
            uint64_t n;
            if (keyValue(w[i], "after", &v) && parseU64(v, &n)) {
                f->after = n;
            } else if (keyValue(w[i], "count", &v) && parseU64(v, &n)) {
                f->count = n;
            } else if (keyValue(w[i], "hint", &v) && f->kind == FaultRule::Reason &&
                       (v == "replication" || v == "pool" || v == "restripe")) {
                f->hint = v == "replication" ? TARQ_HINT_SET_REPLICATION
                          : v == "pool"      ? TARQ_HINT_SET_STORAGE_POOL
                                             : TARQ_HINT_RESTRIPE;
            } else {
                return "bad fault setting '" + w[i] + "'";
            }
        }
        c_.faultOps |= 1u << static_cast<unsigned>(f->op);
        c_.faults.push_back(std::move(f));
        return "";
    }

    Config& c_;
    std::string file_;
};

Config* loadConfig() {
    auto* c = new Config;  // lives as long as the process
    const char* file = ::secure_getenv("TARQ_CONFIG");
    if (file && *file) Loader(*c, file).load();
    const char* journal = ::secure_getenv("TARQ_JOURNAL");
    if (journal && *journal) {
        c->journal = journal;
        c->journalFd =
            ::open(journal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (c->journalFd < 0) {
            c->journalErr = errno;
            std::fprintf(stderr, "libtarq: cannot open journal %s: %s\n", journal,
                         std::strerror(c->journalErr));
        }
    }
    return c;
}

// Mount point that holds `real` (an absolute real path) on device `dev`.
std::string mountPointOf(const char* real, dev_t dev) {
    std::string best = "/";
    size_t bestLen = 0;
    bool bestDev = false;
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    if (!f) return best;
    char* line = nullptr;
    size_t cap = 0;
    while (::getline(&line, &cap, f) > 0) {
        unsigned maj, min;
        char mp[PATH_MAX + 1];
        if (std::sscanf(line, "%*d %*d %u:%u %*s %4096s", &maj, &min, mp) != 3) continue;
        std::string decoded;
        for (const char* p = mp; *p; ++p) {
            if (p[0] == '\\' && p[1] >= '0' && p[1] <= '7' && p[2] && p[3]) {
                decoded += static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
                p += 3;
            } else {
                decoded += *p;
            }
        }
        if (!isPrefix(decoded, real)) continue;
        bool sameDev = makedev(maj, min) == dev;
        if ((sameDev && !bestDev) || (sameDev == bestDev && decoded.size() >= bestLen)) {
            best = decoded;
            bestLen = decoded.size();
            bestDev = sameDev;
        }
    }
    std::free(line);
    std::fclose(f);
    return best;
}

FsInfo* zeroConfigFs(const char* real, dev_t dev, int* err) {
    Config& c = config();
    FsInfo* best = nullptr;
    for (auto& fs : c.fss)
        if (fs->dev == dev && isPrefix(fs->root, real) &&
            (!best || fs->root.size() > best->root.size()))
            best = fs.get();
    if (best) return best;
    auto fs = std::make_unique<FsInfo>();
    fs->root = mountPointOf(real, dev);
    addDefaults(*fs);
    std::string problem;
    if (!openRoot(*fs, &problem, err)) return nullptr;
    c.fss.push_back(std::move(fs));
    return c.fss.back().get();
}

}  // namespace

void loadConfigText(Config& c, const std::string& file, const std::string& text) {
    Loader(c, file).parse(text);
}

Config& config() {
    static Config* c = loadConfig();
    return *c;
}

int checkConfig() {
    Config& c = config();
    return c.err ? fail(c.err) : 0;
}

const PoolInfo* FsInfo::defaultPool() const {
    for (const auto& p : pools)
        if (p->data) return p.get();
    return pools.empty() ? nullptr : pools.front().get();
}

const PoolInfo* FsInfo::poolById(uint32_t id) const {
    for (const auto& p : pools)
        if (p->id == id) return p.get();
    return nullptr;
}

const PoolInfo* FsInfo::poolByName(std::string_view name) const {
    for (const auto& p : pools)
        if (p->name == name) return p.get();
    return nullptr;
}

const FilesetInfo* FsInfo::filesetById(uint32_t id) const {
    for (const FilesetInfo& f : filesets)
        if (f.id == id) return &f;
    return nullptr;
}

FsInfo* fsByName(const char* name) {
    Config& c = config();
    if (!name || !*name) return nullptr;
    const char* bare = std::strncmp(name, "/dev/", 5) == 0 ? name + 5 : name;
    std::lock_guard<std::mutex> g(g_fsLock);
    for (auto& fs : c.fss) {
        if (fs->device.empty()) continue;
        const char* dev = fs->device.c_str();
        const char* devBare = std::strncmp(dev, "/dev/", 5) == 0 ? dev + 5 : dev;
        if (std::strcmp(dev, name) == 0 || std::strcmp(devBare, bare) == 0) return fs.get();
    }
    return nullptr;
}

FsInfo* fsForPath(const char* path, int* err) {
    char real[PATH_MAX];
    if (!path || !*path) {
        *err = ENOENT;
        return nullptr;
    }
    if (!::realpath(path, real)) {
        *err = errno;
        return nullptr;
    }
    Config& c = config();
    std::lock_guard<std::mutex> g(g_fsLock);
    if (c.declared) {
        FsInfo* best = nullptr;
        for (auto& fs : c.fss)
            if (isPrefix(fs->root, real) && (!best || fs->root.size() > best->root.size()))
                best = fs.get();
        if (!best) *err = EINVAL;  // not inside a TARQ file system
        return best;
    }
    struct stat st;
    if (::stat(real, &st) != 0) {
        *err = errno;
        return nullptr;
    }
    return zeroConfigFs(real, st.st_dev, err);
}

FsInfo* fsForFd(int fd, const struct stat& st, int* err) {
    Config& c = config();
    char link[64];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, path, sizeof path - 1);
    bool havePath = n > 0 && path[0] == '/';
    if (havePath) path[n] = '\0';
    std::lock_guard<std::mutex> g(g_fsLock);
    FsInfo* best = nullptr;
    for (auto& fs : c.fss) {
        if (fs->dev != st.st_dev) continue;
        if (havePath && !isPrefix(fs->root, path)) continue;
        if (!best || fs->root.size() > best->root.size()) best = fs.get();
    }
    if (best) return best;
    if (c.declared || !havePath) {
        *err = EINVAL;
        return nullptr;
    }
    return zeroConfigFs(path, st.st_dev, err);
}

void registerChain(FsInfo& fs, const char* path) {
    char real[PATH_MAX];
    if (!::realpath(path, real) || !isPrefix(fs.root, real)) return;
    const char* rel = real + (fs.root == "/" ? 1 : fs.root.size());
    while (*rel == '/') ++rel;
    uint32_t parent = 0;
    std::string sofar;
    while (*rel) {
        const char* slash = std::strchr(rel, '/');
        size_t len = slash ? static_cast<size_t>(slash - rel) : std::strlen(rel);
        if (!sofar.empty()) sofar += '/';
        sofar.append(rel, len);
        struct stat st;
        if (::fstatat(fs.rootFd, sofar.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_dev != fs.dev)
            return;
        uint8_t type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        InodeIndex::NewEntry e{static_cast<uint64_t>(st.st_ino), rel, static_cast<uint16_t>(len),
                               type};
        uint32_t idx = InodeIndex::NONE;
        fs.index.insert(parent, &e, 1, &idx);
        if (idx == InodeIndex::NONE) return;
        parent = idx;
        rel += len;
        while (*rel == '/') ++rel;
    }
}

FaultRule* fireFault(Op op, std::string_view target) {
    for (auto& f : config().faults) {
        if (f->op != op) continue;
        if (f->target != "*" && f->target != target) continue;
        uint64_t n = f->seen.fetch_add(1);
        if (n < f->after) continue;
        if (n - f->after >= f->count) continue;
        return f.get();
    }
    return nullptr;
}

int walkWholeTree(FsInfo& fs) {
    if (fs.walked.load()) return 0;
    std::unique_lock<std::recursive_mutex> counting(fs.stateLock, std::defer_lock);
    if (fs.anyBase) counting.lock();
    std::lock_guard<std::mutex> g(fs.walkLock);
    if (fs.walked) return 0;
    struct Pending {
        uint32_t idx;
        uint64_t ino;
    };
    std::vector<Pending> stack{{0, fs.rootIno}};
    std::unordered_set<uint64_t> linked;  // multiply linked files counted once
    std::vector<int64_t> poolKB(fs.pools.size(), 0);
    std::vector<uint64_t> poolFiles(fs.pools.size(), 0);
    std::vector<InodeIndex::NewEntry> batch;
    std::vector<std::string> names;
    std::vector<uint32_t> results;
    char rel[PATH_MAX];
    char full[PATH_MAX + 256];
    while (!stack.empty()) {
        Pending lv = stack.back();
        stack.pop_back();
        int err = 0;
        if (fs.index.relPath(lv.idx, rel, sizeof rel, nullptr, nullptr, &err) < 0) continue;
        int dfd = openDirAt(fs, rel, lv.ino, &err);
        if (dfd < 0) continue;  // vanished or replaced meanwhile
        DIR* dir = ::fdopendir(dfd);
        if (!dir) {
            ::close(dfd);
            continue;
        }
        batch.clear();
        names.clear();
        while (struct dirent* de = ::readdir(dir)) {
            if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
            uint8_t type = de->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(dfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = static_cast<uint8_t>(IFTODT(st.st_mode));
            }
            names.emplace_back(de->d_name);
            batch.push_back({de->d_ino, nullptr, static_cast<uint16_t>(names.back().size()), type});
        }
        for (size_t i = 0; i < batch.size(); ++i) batch[i].name = names[i].data();
        results.assign(batch.size(), InodeIndex::NONE);
        fs.index.insert(lv.idx, batch.data(), batch.size(), results.data());
        fs.index.dirsRead.fetch_add(1);
        for (size_t i = 0; i < batch.size(); ++i) {
            const char* name = names[i].c_str();
            if (batch[i].type == DT_DIR && results[i] != InodeIndex::NONE) {
                stack.push_back({results[i], batch[i].ino});
            } else if (batch[i].type == DT_REG && fs.anyBase) {
                struct stat st;
                if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                    continue;
                if (st.st_nlink > 1 && !linked.insert(st.st_ino).second) continue;
                std::snprintf(full, sizeof full, "%s/%s%s%s", fs.root == "/" ? "" : fs.root.c_str(),
                              rel, *rel ? "/" : "", name);
                char text[128];
                ssize_t n = ::lgetxattr(full, STATE_XATTR, text, sizeof text - 1);
                FileState state;
                if (n > 0) parseState(text, static_cast<size_t>(n), &state);
                uint32_t pool = state.hasPool ? state.pool : fs.defaultPool()->id;
                for (size_t k = 0; k < fs.pools.size(); ++k) {
                    if (fs.pools[k]->id == pool) {
                        poolKB[k] += (static_cast<int64_t>(st.st_blocks) + 1) / 2;
                        poolFiles[k] += 1;
                    }
                }
            }
        }
        ::closedir(dir);
    }
    for (size_t k = 0; k < fs.pools.size(); ++k) {
        fs.pools[k]->filesKB.store(poolKB[k]);
        fs.pools[k]->files.store(poolFiles[k]);
    }
    fs.walked = true;
    return 0;
}

uint32_t linkedFileset(FsInfo& fs, uint64_t ino, uint32_t dirFileset) {
    if (fs.filesets.size() < 2) return dirFileset;
    // The walk meets every link in the tree, and the index notes every
    // place it has met a file at.
    if (!fs.walked.load() && walkWholeTree(fs) != 0) return dirFileset;
    uint32_t low = dirFileset;
    if (fs.index.lowestFileset(ino, &low) && dirFileset < low) low = dirFileset;
    return low;
}

}  // namespace tarq
