// tarq_fcntl: storage pool, replication and restripe requests on an open
// file. The whole request is decoded and checked before anything changes;
// the change itself is one write of the file's state attribute through the
// caller's descriptor. With TARQ_JOURNAL set, every request is appended to
// the journal as one line (decoded fields and the raw bytes).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/escapeText.h"
#include "tarqCore.h"

using namespace tarq;

namespace {

struct Hint {
    bool present = false;
    int32_t off = 0;
    int reason = 0, value1 = 0, value2 = 0;
};

struct Request {
    int32_t total = 0, version = 0;
    bool decoded = false;
    Hint repl, pool, restripe;
    int32_t metaRepl = 0, metaMax = 0, dataRepl = 0, dataMax = 0;
    char poolName[256] = {0};
    int32_t options = 0;
    int32_t errOffset = 0;
};

int32_t rd(const char* b, int32_t off) {
    int32_t v;
    std::memcpy(&v, b + off, 4);
    return v;
}

void wr(char* b, int32_t off, int32_t v) { std::memcpy(b + off, &v, 4); }

// 0, or EINVAL with q.errOffset at the part that is wrong.
int decode(const char* b, Request& q) {
    auto bad = [&](int32_t off) {
        q.errOffset = off;
        return EINVAL;
    };
    q.total = rd(b, 0);
    q.version = rd(b, 4);
    if (q.total < 16 || q.total > TARQ_FCNTL_MAX_LENGTH || q.total % 4) return bad(0);
    if (q.version != TARQ_FCNTL_VERSION) return bad(4);
    if (rd(b, 12) != 0) return bad(12);
    for (int32_t off = 16; off < q.total;) {
        if (q.total - off < 8) return bad(off);
        int32_t len = rd(b, off);
        int32_t code = rd(b, off + 4);
        if (len < 8 || len % 4 || len > q.total - off) return bad(off);
        switch (code) {
            case TARQ_HINT_SET_REPLICATION:
                if (q.repl.present || len != static_cast<int32_t>(sizeof(tarq_set_replication_t)))
                    return bad(off);
                q.repl.present = true;
                q.repl.off = off;
                q.metaRepl = rd(b, off + 8);
                q.metaMax = rd(b, off + 12);
                q.dataRepl = rd(b, off + 16);
                q.dataMax = rd(b, off + 20);
                break;
            case TARQ_HINT_SET_STORAGE_POOL: {
                if (q.pool.present || len < 32) return bad(off);
                const char* name = b + off + 24;
                const void* nul = std::memchr(name, '\0', static_cast<size_t>(len - 24));
                if (!nul) return bad(off + 24);
                size_t n = static_cast<const char*>(nul) - name;
                if (n > 255) return bad(off + 24);
                if (len != static_cast<int32_t>(24 + ((n + 8) & ~size_t(7)))) return bad(off);
                std::memcpy(q.poolName, name, n + 1);
                q.pool.present = true;
                q.pool.off = off;
                break;
            }
            case TARQ_HINT_RESTRIPE:
                if (q.restripe.present || len != static_cast<int32_t>(sizeof(tarq_restripe_t)))
                    return bad(off);
                q.options = rd(b, off + 8);
                if (q.options & ~(TARQ_RESTRIPE_REPLICATION | TARQ_RESTRIPE_POOL))
                    return bad(off + 8);
                q.restripe.present = true;
                q.restripe.off = off;
                break;
            default:
                return bad(off + 4);
        }
        off += len;
    }
    q.decoded = true;
    return 0;
}

void appendEscaped(std::string& out, const char* s) {
    for (; *s; ++s) {
        char o[kEscapedByteMax];
        out.append(o, escapeByte(static_cast<unsigned char>(*s), o));
    }
}

void journal(const Request& q, const char* b, uint64_t ino, const char* path, int result, int err) {
    Config& c = config();
    if (c.journalFd < 0) return;
    std::string line;
    char num[160];
    std::snprintf(num, sizeof num, "fcntl pid=%d ino=%llu path=", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(ino));
    line += num;
    appendEscaped(line, path);
    std::snprintf(num, sizeof num, " total=%d version=%d", q.total, q.version);
    line += num;
    if (q.decoded) {
        if (q.repl.present) {
            std::snprintf(num, sizeof num, " replication=%d/%d,%d/%d", q.metaRepl, q.metaMax,
                          q.dataRepl, q.dataMax);
            line += num;
        }
        if (q.pool.present) {
            line += " pool=";
            appendEscaped(line, q.poolName);
        }
        if (q.restripe.present) {
            std::snprintf(num, sizeof num, " restripe=%d", q.options);
            line += num;
        }
    }
    std::snprintf(num, sizeof num, " result=%d errno=%d offset=%d", result, err, q.errOffset);
    line += num;
    const struct {
        const char* name;
        const Hint& h;
    } hints[] = {{"replication", q.repl}, {"pool", q.pool}, {"restripe", q.restripe}};
    for (const auto& h : hints) {
        if (h.h.present && h.h.reason) {
            std::snprintf(num, sizeof num, " reason.%s=%d,%d,%d", h.name, h.h.reason, h.h.value1,
                          h.h.value2);
            line += num;
        }
    }
    line += " raw=";
    int32_t rawLen = (q.total >= 16 && q.total <= TARQ_FCNTL_MAX_LENGTH) ? q.total : 16;
    static const char hex[] = "0123456789abcdef";
    for (int32_t i = 0; i < rawLen; ++i) {
        unsigned char v = static_cast<unsigned char>(b[i]);
        line += hex[v >> 4];
        line += hex[v & 15];
    }
    line += '\n';
    if (::write(c.journalFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "libtarq: cannot write journal %s: %s\n", c.journal.c_str(),
                     std::strerror(errno));
}

// A file system that stopped answering: the call is noted in the journal
// and never returns; only a signal that ends the process ends the wait.
[[noreturn]] void hang(uint64_t ino, const char* path) {
    Config& c = config();
    if (c.journalFd >= 0) {
        std::string line;
        char num[96];
        std::snprintf(num, sizeof num, "fcntl pid=%d ino=%llu path=", static_cast<int>(::getpid()),
                      static_cast<unsigned long long>(ino));
        line += num;
        appendEscaped(line, path);
        line += " hang\n";
        if (::write(c.journalFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::fprintf(stderr, "libtarq: cannot write journal %s: %s\n", c.journal.c_str(),
                         std::strerror(errno));
    }
    for (;;) ::pause();
}

int reasonErrno(int reason) {
    switch (reason) {
        case TARQ_REASON_REPLICA_SPACE:
        case TARQ_REASON_BALANCE_SPACE:
            return ENOSPC;
        case TARQ_REASON_POOL_CHANGE_DENIED:
            return EPERM;
        case TARQ_REASON_DISKS_DOWN:
        case TARQ_REASON_REPLICAS_DELETED:
            return EIO;
        default:
            return EINVAL;
    }
}

void setReason(Hint& h, int reason, int v1 = 0, int v2 = 0) {
    if (h.reason) return;
    h.reason = reason;
    h.value1 = v1;
    h.value2 = v2;
}

uint64_t freeKB(FsInfo& fs, const PoolInfo& p) {
    tarq_statfspool_t e;
    if (poolEntry(fs, p, &e) != 0 || e.f_bsize <= 0) return 0;
    return e.f_bfree * static_cast<uint64_t>(e.f_bsize) / 1024;
}

// Checks the request against the file; the hints' reasons tell what fails.
void validate(Request& q, FsInfo& fs, const struct stat& st, const FileState& state,
              uint32_t curPool) {
    const PoolInfo* cur = fs.poolById(curPool);
    const PoolInfo* dest = nullptr;
    if (q.pool.present) {
        dest = fs.poolByName(q.poolName);
        if (!dest)
            setReason(q.pool, TARQ_REASON_BAD_POOL_NAME);
        else if (S_ISDIR(st.st_mode))
            setReason(q.pool, TARQ_REASON_DIR_NOT_IN_POOL);
        else if (S_ISLNK(st.st_mode))
            setReason(q.pool, TARQ_REASON_LINK_NOT_IN_POOL);
        else if (!S_ISREG(st.st_mode))
            setReason(q.pool, TARQ_REASON_SYSFILE_NOT_IN_POOL);
        else if (!dest->data)
            setReason(q.pool, TARQ_REASON_FILE_NOT_IN_POOL);
        if (q.pool.reason) dest = nullptr;
    }
    const PoolInfo* target = dest ? dest : cur;
    uint32_t newData = state.dataRepl;
    if (q.repl.present) {
        if (q.metaRepl < 0 || q.metaRepl > 2)
            setReason(q.repl, TARQ_REASON_META_REPLICAS, q.metaRepl, 2);
        else if (q.metaMax < 0 || q.metaMax > 2 || (q.metaMax && q.metaMax < q.metaRepl))
            setReason(q.repl, TARQ_REASON_META_MAX, q.metaMax, 2);
        else if (q.dataRepl < 0 || q.dataRepl > 2)
            setReason(q.repl, TARQ_REASON_DATA_REPLICAS, q.dataRepl, 2);
        else if (q.dataMax < 0 || q.dataMax > 2 || (q.dataMax && q.dataMax < q.dataRepl))
            setReason(q.repl, TARQ_REASON_DATA_MAX, q.dataMax, 2);
        else if (q.dataRepl > 0 && target && q.dataRepl > target->maxRepl)
            setReason(q.repl, TARQ_REASON_FAILURE_GROUPS, q.dataRepl, target->maxRepl);
        if (q.dataRepl > 0 && !q.repl.reason) newData = static_cast<uint32_t>(q.dataRepl);
    }
    if (dest && !(q.repl.present && q.dataRepl > 0) &&
        state.dataRepl > static_cast<uint32_t>(dest->maxRepl))
        setReason(q.pool, TARQ_REASON_POOL_FAILURE_GROUPS, static_cast<int>(state.dataRepl),
                  dest->maxRepl);
    if (q.restripe.present && !q.repl.reason && !q.pool.reason && S_ISREG(st.st_mode)) {
        uint64_t kb = (static_cast<uint64_t>(st.st_blocks) + 1) / 2;
        if ((q.options & TARQ_RESTRIPE_POOL) && dest && dest->id != curPool) {
            uint64_t have = freeKB(fs, *dest);
            if (kb * newData > have)
                setReason(q.restripe, TARQ_REASON_BALANCE_SPACE,
                          static_cast<int>(kb * newData > INT32_MAX ? INT32_MAX : kb * newData),
                          static_cast<int>(have > INT32_MAX ? INT32_MAX : have));
        } else if ((q.options & TARQ_RESTRIPE_REPLICATION) && target && newData > state.dataRepl) {
            uint64_t need = kb * (newData - state.dataRepl);
            uint64_t have = freeKB(fs, *target);
            if (need > have)
                setReason(q.restripe, TARQ_REASON_REPLICA_SPACE,
                          static_cast<int>(need > INT32_MAX ? INT32_MAX : need),
                          static_cast<int>(have > INT32_MAX ? INT32_MAX : have));
        }
    }
}

FileState applied(const Request& q, FsInfo& fs, const FileState& state, uint32_t curPool) {
    FileState ns = state;
    ns.hasPool = true;
    ns.pool = curPool;
    if (q.pool.present) {
        const PoolInfo* dest = fs.poolByName(q.poolName);
        if (dest->id != curPool) ns.ill |= TARQ_IAFLAG_ILLPLACED;
        ns.pool = dest->id;
    }
    if (q.repl.present) {
        if (q.metaRepl > 0) ns.metaRepl = static_cast<uint32_t>(q.metaRepl);
        if (q.dataRepl > 0) ns.dataRepl = static_cast<uint32_t>(q.dataRepl);
        if (ns.metaRepl != state.metaRepl || ns.dataRepl != state.dataRepl)
            ns.ill |= TARQ_IAFLAG_ILLREPLICATED;
    }
    if (q.restripe.present) {
        if (q.options == 0) ns.ill = 0;
        if (q.options & TARQ_RESTRIPE_POOL) ns.ill &= ~TARQ_IAFLAG_ILLPLACED;
        if (q.options & TARQ_RESTRIPE_REPLICATION) ns.ill &= ~TARQ_IAFLAG_ILLREPLICATED;
    }
    return ns;
}

}  // namespace

extern "C" int tarq_fcntl(int fd, void* fcntlArg) {
    if (!fcntlArg) return fail(EFAULT);
    if (checkConfig()) return -1;
    Config& c = config();
    if (!c.journal.empty() && c.journalFd < 0) return fail(c.journalErr);  // never unrecorded
    char* b = static_cast<char*>(fcntlArg);
    Request q;
    uint64_t ino = 0;
    char path[PATH_MAX] = "";
    auto finish = [&](int err) {
        trace("tarq_fcntl %s %d\n", path, err);
        journal(q, b, ino, path, err ? -1 : 0, err);
        return err ? fail(err) : 0;
    };
    {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = ::readlink(link, path, sizeof path - 1);
        path[n > 0 ? n : 0] = '\0';
    }
    if (int e = decode(b, q)) {
        wr(b, 8, q.errOffset);
        return finish(e);
    }
    wr(b, 8, 0);
    for (Hint* h : {&q.repl, &q.pool, &q.restripe}) {
        if (!h->present) continue;
        int32_t at = h->off + (h == &q.repl ? 24 : h == &q.pool ? 8 : 12);
        wr(b, at, 0);
        wr(b, at + 4, 0);
        wr(b, at + 8, 0);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) return finish(errno);
    ino = static_cast<uint64_t>(st.st_ino);
    int err = 0;
    FsInfo* fs = fsForFd(fd, st, &err);
    if (!fs) return finish(err);

    FaultRule* fault = faultsFor(Op::Fcntl) ? fireFault(Op::Fcntl, path) : nullptr;
    if (fault && fault->kind == FaultRule::Hang) hang(ino, path);

    std::unique_lock<std::recursive_mutex> stateGuard(fs->stateLock, std::defer_lock);
    if (fs->anyBase) stateGuard.lock();
    FileState state;
    char text[128];
    // A symbolic link (a descriptor opened with O_PATH) carries no state.
    ssize_t n = S_ISLNK(st.st_mode) ? 0 : ::fgetxattr(fd, STATE_XATTR, text, sizeof text - 1);
    if (n > 0)
        parseState(text, static_cast<size_t>(n), &state);
    else if (n < 0 && errno != ENODATA && errno != ENOTSUP)
        return finish(errno);
    uint32_t curPool = state.hasPool ? state.pool : fs->defaultPool()->id;

    if (FaultRule* f = fault) {
        if (f->kind == FaultRule::Error) return finish(f->err);
        Hint* h = f->hint == TARQ_HINT_SET_REPLICATION    ? &q.repl
                  : f->hint == TARQ_HINT_SET_STORAGE_POOL ? &q.pool
                  : f->hint == TARQ_HINT_RESTRIPE         ? &q.restripe
                  : q.repl.present                        ? &q.repl
                  : q.pool.present                        ? &q.pool
                                                          : &q.restripe;
        if (h->present) setReason(*h, f->reason, f->value1, f->value2);
    }
    validate(q, *fs, st, state, curPool);
    const Hint* failed = nullptr;
    for (const Hint* h : {&q.repl, &q.pool, &q.restripe}) {
        if (!h->present || !h->reason) continue;
        int32_t at = h->off + (h == &q.repl ? 24 : h == &q.pool ? 8 : 12);
        wr(b, at, h->reason);
        wr(b, at + 4, h->value1);
        wr(b, at + 8, h->value2);
        if (!failed || h->off < failed->off) failed = h;
    }
    if (failed) {
        q.errOffset = failed->off;
        wr(b, 8, q.errOffset);
        return finish(reasonErrno(failed->reason));
    }

    FileState ns = applied(q, *fs, state, curPool);
    FileState old = state;
    old.hasPool = true;
    old.pool = curPool;
    char oldText[128], newText[128];
    formatState(old, oldText, sizeof oldText);
    size_t len = formatState(ns, newText, sizeof newText);
    if (std::strcmp(oldText, newText) != 0 || (n > 0 && !state.hasPool)) {
        if (::fsetxattr(fd, STATE_XATTR, newText, len, 0) != 0) return finish(errno);
        if (fs->anyBase && fs->walked.load() && S_ISREG(st.st_mode) && ns.pool != curPool) {
            int64_t kb = (static_cast<int64_t>(st.st_blocks) + 1) / 2;
            for (auto& p : fs->pools) {
                if (p->id == curPool) {
                    p->filesKB.fetch_sub(kb);
                    p->files.fetch_sub(1);
                }
                if (p->id == ns.pool) {
                    p->filesKB.fetch_add(kb);
                    p->files.fetch_add(1);
                }
            }
        }
    }
    return finish(0);
}
