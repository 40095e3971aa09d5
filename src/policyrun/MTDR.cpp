#include "policyrun/MTDR.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "policyrun/Fatal.h"
#include "policyrun/OutOfMemory.h"
#include "policyrun/RecordDigits.h"
#include "policyrun/SharedSettings.h"
#include "runtime/nls.h"

namespace {
// This thread's line of the entry counts, given out in turn.
std::atomic<unsigned> nextCountLine{0};
thread_local unsigned t_countLine = nextCountLine.fetch_add(1, std::memory_order_relaxed);
}  // namespace

void MTDR::countEntry(uint16_t type) {
    Counts& c = counts_[t_countLine % kCountLines];
    if (type == TARQ_DE_REG)
        c.files.fetch_add(1, std::memory_order_relaxed);
    else if (type == TARQ_DE_DIR)
        c.dirs.fetch_add(1, std::memory_order_relaxed);
    else
        c.others.fetch_add(1, std::memory_order_relaxed);
}

uint64_t MTDR::sum(std::atomic<uint64_t> Counts::*which) const {
    uint64_t total = 0;
    for (const Counts& c : counts_) total += (c.*which).load();
    return total;
}

int MTDR::report(FILE* stream, const char* label, bool shortForm) {
    unsigned long long f = files();
    unsigned long long s = skipped();
    if (shortForm)
        return fprintf(
            stream,
            nlsGetMsg(27, 114, "%3$s scan: %1$llu files, %2$llu 'skipped' files and/or errors.\n"),
            f, s, label);
    unsigned long long d = directories() + 1;
    unsigned long long o = others();
    return fprintf(
        stream,
        nlsGetMsg(27, 113,
                  "%5$s scan: %1$llu files, %2$llu directories, %3$llu other objects, %4$llu "
                  "'skipped' files and/or errors.\n"),
        f, d, o, s, label);
}

namespace {
// The blocks in use, which an early ending writes out.
pthread_mutex_t liveBlocksLock = PTHREAD_MUTEX_INITIALIZER;
WalkerContext* liveBlocks = nullptr;

// A failed write of standard output ends the run once the block's lock is
// released.
void checkOutput(WalkerContext* ctx) {
    if (ctx->outError != 0) stdoutFailed(ctx->outError);
}
}  // namespace

KeptOutput::~KeptOutput() { free(buf_); }

char* KeptOutput::reserve(size_t n) {
    const size_t need = len_ + sizeof(Header) + n;
    if (need > cap_) {
        size_t cap = cap_ > 0 ? cap_ : 65536;
        while (cap < need) cap *= 2;
        char* grown = static_cast<char*>(realloc(buf_, cap));
        if (grown == nullptr) outOfMemory();
        buf_ = grown;
        cap_ = cap;
    }
    return buf_ + len_ + sizeof(Header);
}

void KeptOutput::commit(Kind kind, size_t n) {
    const Header h{kind, static_cast<uint32_t>(n)};
    memcpy(buf_ + len_, &h, sizeof h);
    len_ += sizeof h + n;
}

namespace {
char* keepText(char* p, const char* text, size_t n) {
    memcpy(p, text, n);
    p[n] = '\0';
    return p + n + 1;
}
}  // namespace

// A record: the fixed fields, then the name, a byte telling whether a
// directory path follows, the path, the FROM and TO pools, each text with
// its NUL.
void KeptOutput::keepRecord(const PDR& r) {
    const size_t name = strlen(r.name);
    const size_t dir = r.dirPath != nullptr ? strlen(r.dirPath) : 0;
    const size_t from = strlen(r.fromPool);
    const size_t to = strlen(r.toPool);
    const size_t n =
        sizeof r + name + 1 + 1 + (r.dirPath != nullptr ? dir + 1 : 0) + from + 1 + to + 1;
    char* p = reserve(n);
    memcpy(p, &r, sizeof r);
    p += sizeof r;
    p = keepText(p, r.name, name);
    *p++ = r.dirPath != nullptr ? 1 : 0;
    if (r.dirPath != nullptr) p = keepText(p, r.dirPath, dir);
    p = keepText(p, r.fromPool, from);
    keepText(p, r.toPool, to);
    commit(kRecord, n);
}

void KeptOutput::unpackRecord(const char* p, PDR& r) {
    memcpy(&r, p, sizeof r);
    p += sizeof r;
    r.name = p;
    p += strlen(p) + 1;
    const bool hasDir = *p++ != 0;
    r.dirPath = nullptr;
    if (hasDir) {
        r.dirPath = p;
        p += strlen(p) + 1;
    }
    r.fromPool = p;
    p += strlen(p) + 1;
    r.toPool = p;
}

void printError(WalkerContext* ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (ctx == nullptr || ctx->kept == nullptr) {
        vfprintf(stderr, format, args);
        va_end(args);
        return;
    }
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        char* p = ctx->kept->reserve(static_cast<size_t>(n) + 1);
        vsnprintf(p, static_cast<size_t>(n) + 1, format, again);
        ctx->kept->commit(KeptOutput::kErr, static_cast<size_t>(n));
    }
    va_end(again);
}

int MTDR::passDecision(const PDR& r, WalkerContext* ctx) {
    if (ctx->kept == nullptr) return writeDecision(r, ctx);
    ctx->kept->keepRecord(r);
    return 0;
}

void MTDR::writeKept(const KeptOutput& kept, size_t from, size_t to, WalkerContext* ctx) {
    struct Out {
        MTDR* visitor;
        WalkerContext* ctx;
        void text(uint32_t kind, const char* p, size_t n) {
            if (kind == KeptOutput::kErr) {
                if (fwrite(p, 1, n, stderr) != n) {
                    // As a failed fprintf of standard error: nothing to do.
                }
                return;
            }
            char* piece = visitor->outPiece(ctx);
            if (piece == nullptr) {
                if (fwrite(p, 1, n, stdout) != n) checkStdout(false);
                return;
            }
            memcpy(piece, p, n);
            visitor->outCommit(ctx, n);
        }
        void record(const PDR& r) { visitor->writeDecision(r, ctx); }
    };
    kept.replay(from, to, Out{this, ctx});
}

char* MTDR::outPiece(WalkerContext* ctx) {
    if (ctx->kept != nullptr) return ctx->kept->reserve(kOutPieceMax);
    if (ctx->out == nullptr) {
        char* block = static_cast<char*>(malloc(kOutBlockSize));
        if (block == nullptr) return nullptr;
        pthread_mutex_init(&ctx->outLock, nullptr);
        ctx->outOwner = pthread_self();
        ctx->outError = 0;
        ctx->outLen = 0;
        ctx->outPrev = nullptr;
        pthread_mutex_lock(&liveBlocksLock);
        ctx->out = block;
        ctx->outNext = liveBlocks;
        if (liveBlocks != nullptr) liveBlocks->outPrev = ctx;
        liveBlocks = ctx;
        pthread_mutex_unlock(&liveBlocksLock);
    }
    pthread_mutex_lock(&ctx->outLock);
    if (kOutBlockSize - ctx->outLen < kOutPieceMax) flushOutput(ctx);
    return ctx->out + ctx->outLen;
}

void MTDR::outCommit(WalkerContext* ctx, size_t n) {
    if (ctx->kept != nullptr) {
        ctx->kept->commit(KeptOutput::kOut, n);
        return;
    }
    ctx->outLen += n;
    pthread_mutex_unlock(&ctx->outLock);
    checkOutput(ctx);
}

void MTDR::outRelease(WalkerContext* ctx) {
    // A kept piece is simply not committed.
    if (ctx->kept != nullptr) return;
    flushOutput(ctx);
    pthread_mutex_unlock(&ctx->outLock);
    checkOutput(ctx);
}

int MTDR::flushOutput(WalkerContext* ctx) {
    if (ctx->out == nullptr || ctx->outLen == 0) return 0;
    size_t n = ctx->outLen;
    ctx->outLen = 0;
    errno = 0;
    if (fwrite(ctx->out, 1, n, stdout) != n) {
        int err = errno != 0 ? errno : EIO;
        if (ctx->outError == 0) ctx->outError = err;
        return err;
    }
    return 0;
}

void MTDR::writeOutAtEnd(WalkerContext* ctx) {
    if (fwrite(ctx->out, 1, ctx->outLen, stdout) != ctx->outLen) {
        // Ending already; nothing more to do about it.
    }
}

int releaseOutput(WalkerContext* ctx) {
    if (ctx->out == nullptr) return 0;
    int rc = 0;
    pthread_mutex_lock(&ctx->outLock);
    if (ctx->visitor != nullptr) rc = ctx->visitor->flushOutput(ctx);
    pthread_mutex_unlock(&ctx->outLock);
    pthread_mutex_lock(&liveBlocksLock);
    if (ctx->outPrev != nullptr)
        ctx->outPrev->outNext = ctx->outNext;
    else
        liveBlocks = ctx->outNext;
    if (ctx->outNext != nullptr) ctx->outNext->outPrev = ctx->outPrev;
    char* block = ctx->out;
    ctx->out = nullptr;
    ctx->outLen = 0;
    pthread_mutex_unlock(&liveBlocksLock);
    pthread_mutex_destroy(&ctx->outLock);
    free(block);
    checkOutput(ctx);
    return rc;
}

void writeOutWalkerOutput() {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 3;
    if (pthread_mutex_timedlock(&liveBlocksLock, &deadline) != 0) return;
    for (WalkerContext* c = liveBlocks; c != nullptr; c = c->outNext) {
        // The ending thread's own block is never in the middle of a piece
        // here; another walker's may be, and is waited for.
        if (!pthread_equal(c->outOwner, pthread_self()) &&
            pthread_mutex_timedlock(&c->outLock, &deadline) != 0)
            continue;
        if (c->outLen > 0 && c->visitor != nullptr) c->visitor->writeOutAtEnd(c);
        c->outLen = 0;
    }
}

namespace {
using recordDigits::putHex;
using recordDigits::putSigned;
using recordDigits::putUnsigned;

// "%s/%s\t%x.%x %d\n" (no directory: "%s\t%x.%x %d\n") into buf: the
// length, or -1 when it does not fit.
int nameLine(char* buf, size_t size, const char* dirPath, const char* name, uint32_t inode,
             uint32_t generation, uint16_t type) {
    size_t dirLen = dirPath != nullptr ? strlen(dirPath) : 0;
    size_t nameLen = strlen(name);
    if (dirLen + nameLen + 32 > size) return -1;
    char* p = buf;
    if (dirPath != nullptr) {
        memcpy(p, dirPath, dirLen);
        p += dirLen;
        *p++ = '/';
    }
    memcpy(p, name, nameLen);
    p += nameLen;
    *p++ = '\t';
    p = putHex(p, inode);
    *p++ = '.';
    p = putHex(p, generation);
    *p++ = ' ';
    p = putUnsigned(p, type);
    *p++ = '\n';
    *p = '\0';
    return static_cast<int>(p - buf);
}

// "%s/%s\t%s\n" (no directory: "%s\t%s\n") into buf: the length, or -1
// when it does not fit.
int attributeLine(char* buf, size_t size, const char* dirPath, const char* name, const char* text) {
    size_t dirLen = dirPath != nullptr ? strlen(dirPath) : 0;
    size_t nameLen = strlen(name);
    size_t textLen = strlen(text);
    if (dirLen + nameLen + textLen + 4 > size) return -1;
    char* p = buf;
    if (dirPath != nullptr) {
        memcpy(p, dirPath, dirLen);
        p += dirLen;
        *p++ = '/';
    }
    memcpy(p, name, nameLen);
    p += nameLen;
    *p++ = '\t';
    memcpy(p, text, textLen);
    p += textLen;
    *p++ = '\n';
    *p = '\0';
    return static_cast<int>(p - buf);
}
}  // namespace

SimpleMTDR::SimpleMTDR(const fcString& startPath) : path_(strdup(startPath.text())) {}

SimpleMTDR::~SimpleMTDR() { free(path_); }

tarq_fssnap_handle_t* SimpleMTDR::getFsHandle() { return tarq_get_fssnaphandle_by_path(path_); }

void SimpleMTDR::freeFsHandle(tarq_fssnap_handle_t* handle) { tarq_free_fssnaphandle(handle); }

int SimpleMTDR::put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t,
                    uint32_t, const char* dirPath, WalkerContext* ctx) {
    countEntry(type);
    bool top = dirPath == nullptr || *dirPath == '\0';
    char* piece = outPiece(ctx);
    if (piece != nullptr) {
        int n =
            nameLine(piece, kOutPieceMax, top ? nullptr : dirPath, name, inode, generation, type);
        if (n >= 0 && static_cast<size_t>(n) < kOutPieceMax) {
            outCommit(ctx, static_cast<size_t>(n));
            return n;
        }
        outRelease(ctx);
    }
    return top ? printf("%s\t%x.%x %d\n", name, inode, generation, type)
               : printf("%s/%s\t%x.%x %d\n", dirPath, name, inode, generation, type);
}

int FindlsMTDR::put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t,
                    uint32_t, const char* dirPath, WalkerContext* ctx) {
    countEntry(type);
    const tarq_iattr_t* attr = nullptr;
    int rc = fetchInode(this, inode, generation, name, dirPath, ctx, &attr);
    if (rc != 0) return rc;
    char text[512];
    formatAttributes(text, sizeof text, ctx, attr);
    bool top = dirPath == nullptr || *dirPath == '\0';
    char* piece = outPiece(ctx);
    if (piece != nullptr) {
        int n = attributeLine(piece, kOutPieceMax, top ? nullptr : dirPath, name, text);
        if (n >= 0 && static_cast<size_t>(n) < kOutPieceMax) {
            outCommit(ctx, static_cast<size_t>(n));
            return n;
        }
        outRelease(ctx);
    }
    return top ? printf("%s\t%s\n", name, text) : printf("%s/%s\t%s\n", dirPath, name, text);
}

void StowNamesMTDR::setRoot(uint32_t inode, uint32_t generation) {
    SimpleMTDR::setRoot(inode, generation);
    int rc = writer_->putDir(inode, generation, path(), 0, 0);
    if (rc != 0)
        fprintf(stderr, "Error: %s(%d) from putDir(%x.%x,%s,%x.%x)\n", writer_->errorText(), rc,
                inode, generation, path(), 0u, 0u);
}

int StowNamesMTDR::put(uint32_t inode, uint32_t generation, uint16_t type, const char* name,
                       uint32_t dirInode, uint32_t dirGeneration, const char* dirPath,
                       WalkerContext*) {
    countEntry(type);
    int rc = type == TARQ_DE_DIR
                 ? writer_->putDir(inode, generation, name, dirInode, dirGeneration)
                 : writer_->putFile(inode, generation, name, dirInode, dirGeneration, type);
    if (rc != 0)
        fprintf(stderr, "Error: %s(%d) from putDir/putFile(%x.%x,%s,%x.%x)[%s]\n",
                writer_->errorText(), rc, inode, generation, name, dirInode, dirGeneration,
                dirPath != nullptr ? dirPath : "");
    return rc;
}

int fetchInode(MTDR* visitor, uint32_t inode, uint32_t& generation, const char* name,
               const char* dirPath, WalkerContext* ctx, const tarq_iattr_t** attr) {
    *attr = nullptr;
    int error = 0;
    const PrefetchedInode* ahead = ctx->ahead;
    if (ahead != nullptr && ahead->inode != inode) ahead = nullptr;
    ctx->ahead = nullptr;
    bool seekFailed = false;
    const tarq_iattr_t* rec = nullptr;
    bool nextFailed = false;
    if (ahead != nullptr) {
        seekFailed = ahead->seekFailed;
        nextFailed = ahead->nextFailed;
        error = ahead->error;
        if (ahead->found) rec = &ahead->rec;
    } else if (tarq_seek_inode(ctx->iscan, inode) != 0) {
        seekFailed = true;
        error = errno;
    } else if (tarq_next_inode(ctx->iscan, 0, &rec) != 0) {
        nextFailed = true;
        error = errno;
    }
    if (seekFailed) {
        fprintf(stderr, nlsGetMsg(27, 161, "Error on tarq_seek_inode([%s/%s],%d): %s\n"), dirPath,
                name, static_cast<int>(inode), strerror(error));
    } else if (!nextFailed) {
        if (rec == nullptr || rec->ia_inode != inode || rec->ia_gen != generation) {
            error = ENOENT;
        } else {
            generation = rec->ia_gen;
            *attr = rec;
            return 0;
        }
    }
    if (error == 0) error = EIO;
    if (error != ENOENT || prReport(REPORT_VANISHED))
        fprintf(stderr, nlsGetMsg(27, 164, "Error on tarq_next_inode([%s/%s],%x.%x): %s\n"),
                dirPath, name, inode, generation, strerror(error));
    ctx->errors++;
    visitor->countSkipped();
    return chk_fatal_read(error);
}

namespace {
void utcText(char* buf, size_t size, tarq_time_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tmv;
    if (gmtime_r(&tt, &tmv) == nullptr || strftime(buf, size, "%Y-%m-%d@%H:%M:%S", &tmv) == 0)
        snprintf(buf, size, "%lld", static_cast<long long>(t));
}

// The text of the last time this thread wrote, per use: files made
// together share their times, and the conversion is the dearest part of
// an attribute text.
struct TimeText {
    bool valid;
    tarq_time_t t;
    char text[64];
};
thread_local TimeText lastMtime;
thread_local TimeText lastAtime;

const char* timeText(TimeText& last, tarq_time_t t) {
    if (!last.valid || last.t != t) {
        utcText(last.text, sizeof last.text, t);
        last.t = t;
        last.valid = true;
    }
    return last.text;
}

// Copies a text of at most 255 bytes (a time, a pool or fileset name).
char* putText(char* p, const char* text) {
    size_t n = strnlen(text, 255);
    memcpy(p, text, n);
    return p + n;
}

// The name of a pool or fileset through the context's last one of that
// kind, or nullptr (errno set) when the lookup fails.
using NameLookup = int (*)(tarq_iscan_t*, unsigned int, char*, int);

const char* cachedName(WalkerContext* ctx, WalkerContext::NameText& last, NameLookup lookup,
                       uint32_t id) {
    if (last.known && last.id == id) return last.text;
    last.known = lookup(ctx->iscan, id, last.text, sizeof last.text) == 0;
    last.id = id;
    return last.known ? last.text : nullptr;
}

// A failed lookup is printed every time and gives the number.
const char* failedName(WalkerContext* ctx, const char* format, uint32_t id, char* buf,
                       size_t size) {
    int e = errno;
    printError(ctx, format, static_cast<int>(id), strerror(e));
    snprintf(buf, size, "%u", id);
    return buf;
}
}  // namespace

int formatAttributes(char* buf, int size, WalkerContext* ctx, const tarq_iattr_t* attr) {
    if (size < 2) return 0;
    const char* mtime = timeText(lastMtime, attr->ia_mtime);
    const char* atime = timeText(lastAtime, attr->ia_atime);
    char poolNum[16];
    const char* pool = cachedName(ctx, ctx->textPool, tarq_igetstoragepool, attr->ia_poolid);
    if (pool == nullptr)
        pool = failedName(ctx, nlsGetMsg(27, 168, "Error on tarq_igetstoragepool(%d): %s\n"),
                          attr->ia_poolid, poolNum, sizeof poolNum);
    char filesetNum[16];
    const char* fileset =
        cachedName(ctx, ctx->textFileset, tarq_igetfilesetname, attr->ia_filesetid);
    if (fileset == nullptr)
        fileset = failedName(ctx, nlsGetMsg(27, 169, "Error on tarq_igetfilesetname(%d): %s\n"),
                             attr->ia_filesetid, filesetNum, sizeof filesetNum);
    long long kb = kbAllocated(attr);
    // The ids are the file system's unsigned 32-bit numbers.
    const char* format = nlsGetMsg(27, 110, "%1$s %2$u %3$u %4$lld %5$s %6$s %7$lld %8$s");
    // The built-in text is put together directly; a translated one goes
    // through printf.
    if (strcmp(format, "%1$s %2$u %3$u %4$lld %5$s %6$s %7$lld %8$s") == 0) {
        char text[1024];
        char* p = text;
        p = putText(p, mtime);
        *p++ = ' ';
        p = putUnsigned(p, attr->ia_uid);
        *p++ = ' ';
        p = putUnsigned(p, attr->ia_gid);
        *p++ = ' ';
        p = putSigned(p, static_cast<long long>(attr->ia_size));
        *p++ = ' ';
        p = putText(p, pool);
        *p++ = ' ';
        p = putText(p, atime);
        *p++ = ' ';
        p = putSigned(p, kb);
        *p++ = ' ';
        p = putText(p, fileset);
        size_t n = static_cast<size_t>(p - text);
        size_t room = static_cast<size_t>(size) - 1;
        memcpy(buf, text, n < room ? n : room);
        buf[n < room ? n : room] = '\0';
        return n >= static_cast<size_t>(size) ? size : static_cast<int>(n);
    }
    int n = snprintf(buf, static_cast<size_t>(size), format, mtime,
                     static_cast<unsigned>(attr->ia_uid), static_cast<unsigned>(attr->ia_gid),
                     static_cast<long long>(attr->ia_size), pool, atime, kb, fileset);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return n >= size ? size : n;
}
