#include "policyrun/MTDR.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "policyrun/Fatal.h"
#include "policyrun/SharedSettings.h"
#include "runtime/nls.h"

void MTDR::countEntry(uint16_t type) {
    if (type == TARQ_DE_REG)
        files_.fetch_add(1, std::memory_order_relaxed);
    else if (type == TARQ_DE_DIR)
        dirs_.fetch_add(1, std::memory_order_relaxed);
    else
        others_.fetch_add(1, std::memory_order_relaxed);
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

char* MTDR::outPiece(WalkerContext* ctx) {
    if (ctx->out == nullptr) {
        ctx->out = static_cast<char*>(malloc(kOutBlockSize));
        ctx->outLen = 0;
        if (ctx->out == nullptr) return nullptr;
    }
    if (kOutBlockSize - ctx->outLen < kOutPieceMax) flushOutput(ctx);
    return ctx->out + ctx->outLen;
}

int MTDR::flushOutput(WalkerContext* ctx) {
    if (ctx->out == nullptr || ctx->outLen == 0) return 0;
    size_t n = ctx->outLen;
    ctx->outLen = 0;
    if (fwrite(ctx->out, 1, n, stdout) != n) return errno != 0 ? errno : EIO;
    return 0;
}

int releaseOutput(WalkerContext* ctx) {
    int rc = 0;
    if (ctx->out != nullptr) {
        if (ctx->visitor != nullptr) rc = ctx->visitor->flushOutput(ctx);
        free(ctx->out);
        ctx->out = nullptr;
        ctx->outLen = 0;
    }
    return rc;
}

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
        int n = top ? snprintf(piece, kOutPieceMax, "%s\t%x.%x %d\n", name, inode, generation, type)
                    : snprintf(piece, kOutPieceMax, "%s/%s\t%x.%x %d\n", dirPath, name, inode,
                               generation, type);
        if (n >= 0 && static_cast<size_t>(n) < kOutPieceMax) {
            outCommit(ctx, static_cast<size_t>(n));
            return n;
        }
        flushOutput(ctx);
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
        int n = top ? snprintf(piece, kOutPieceMax, "%s\t%s\n", name, text)
                    : snprintf(piece, kOutPieceMax, "%s/%s\t%s\n", dirPath, name, text);
        if (n >= 0 && static_cast<size_t>(n) < kOutPieceMax) {
            outCommit(ctx, static_cast<size_t>(n));
            return n;
        }
        flushOutput(ctx);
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
    if (tarq_seek_inode(ctx->iscan, inode) != 0) {
        error = errno;
        fprintf(stderr, nlsGetMsg(27, 161, "Error on tarq_seek_inode([%s/%s],%d): %s\n"), dirPath,
                name, static_cast<int>(inode), strerror(error));
    } else {
        const tarq_iattr_t* rec = nullptr;
        if (tarq_next_inode(ctx->iscan, 0, &rec) != 0) {
            error = errno;
        } else if (rec == nullptr || rec->ia_inode != inode || rec->ia_gen != generation) {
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
    return chk_fatal(error);
}

namespace {
void utcText(char* buf, size_t size, tarq_time_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tmv;
    if (gmtime_r(&tt, &tmv) == nullptr || strftime(buf, size, "%Y-%m-%d@%H:%M:%S", &tmv) == 0)
        snprintf(buf, size, "%lld", static_cast<long long>(t));
}
}  // namespace

int formatAttributes(char* buf, int size, WalkerContext* ctx, const tarq_iattr_t* attr) {
    if (size < 2) return 0;
    char mtime[64];
    char atime[64];
    utcText(mtime, sizeof mtime, attr->ia_mtime);
    utcText(atime, sizeof atime, attr->ia_atime);
    char pool[256];
    if (tarq_igetstoragepool(ctx->iscan, attr->ia_poolid, pool, sizeof pool) != 0) {
        int e = errno;
        fprintf(stderr, nlsGetMsg(27, 168, "Error on tarq_igetstoragepool(%d): %s\n"),
                static_cast<int>(attr->ia_poolid), strerror(e));
        snprintf(pool, sizeof pool, "%u", attr->ia_poolid);
    }
    char fileset[256];
    if (tarq_igetfilesetname(ctx->iscan, attr->ia_filesetid, fileset, sizeof fileset) != 0) {
        int e = errno;
        fprintf(stderr, nlsGetMsg(27, 169, "Error on tarq_igetfilesetname(%d): %s\n"),
                static_cast<int>(attr->ia_filesetid), strerror(e));
        snprintf(fileset, sizeof fileset, "%u", attr->ia_filesetid);
    }
    long long kb = (static_cast<long long>(attr->ia_blocks) + 1) / 2;
    const char* format = nlsGetMsg(27, 110, "%1$s %2$d %3$d %4$lld %5$s %6$s %7$lld %8$s");
    // The built-in order needs no argument numbers, and printf is much
    // faster without them: the same text, written the plain way.
    if (strcmp(format, "%1$s %2$d %3$d %4$lld %5$s %6$s %7$lld %8$s") == 0)
        format = "%s %d %d %lld %s %s %lld %s";
    int n = snprintf(buf, static_cast<size_t>(size), format, mtime, static_cast<int>(attr->ia_uid),
                     static_cast<int>(attr->ia_gid), static_cast<long long>(attr->ia_size), pool,
                     atime, kb, fileset);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return n >= size ? size : n;
}
