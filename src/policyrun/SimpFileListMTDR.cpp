#include "policyrun/SimpFileListMTDR.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "policyrun/NameRecord.h"
#include "runtime/escapeText.h"
#include "runtime/nls.h"

namespace {
// A text escaped as the library's journal shows names, so that a report
// naming it is one line whatever it holds.
std::string shown(const std::string& text) {
    std::string out(text.size() * kEscapedByteMax + 1, '\0');
    out.resize(escapeText(out.data(), out.size(), text.c_str()));
    return out;
}
}  // namespace

SimpFileListMTDR::SimpFileListMTDR(const fcString& startPath, const fcString& listPath,
                                   char terminator, bool lockFlag)
    : SimpleMTDR(startPath),
      WorkFile(listPath, "w", true, true),
      terminator_(terminator),
      lockFlag_(lockFlag) {}

SimpFileListMTDR::~SimpFileListMTDR() = default;

int SimpFileListMTDR::put(uint32_t inode, uint32_t generation, uint16_t type, const char* name,
                          uint32_t, uint32_t, const char* dirPath, WalkerContext* ctx) {
    countEntry(type);
    if (type != TARQ_DE_REG) return 0;
    if (dirPath == nullptr) dirPath = "";
    size_t nameLen = strlen(name);
    size_t dirLen = strlen(dirPath);
    NameRecordFit fit = nameRecordFits(name, nameLen, dirPath, dirLen, terminator_);
    if (fit != NameRecordFit::Ok) {
        std::string where(dirPath, dirLen);
        if (dirLen > 0) where += '/';
        where += name;
        const std::string start = shown(SimpleMTDR::path());
        where = shown(where);
        if (fit == NameRecordFit::HoldsTerminator)
            fprintf(stderr,
                    nlsGetMsg(27, 262,
                              "Error: file %s/%s skipped: its name or directory path holds the "
                              "work-file record terminator\n"),
                    start.c_str(), where.c_str());
        else
            fprintf(stderr,
                    nlsGetMsg(27, 261,
                              "Error: file %s/%s skipped: its name or directory path is too long "
                              "for a work-file record\n"),
                    start.c_str(), where.c_str());
        ctx->errors++;
        countSkipped();
        return 0;
    }
    char* piece = outPiece(ctx);
    if (piece == nullptr) {
        writeFailed(ENOMEM);
        return ENOMEM;
    }
    outCommit(ctx, formatNameRecord(piece, inode, generation, name, nameLen, dirPath, dirLen,
                                    terminator_));
    return 0;
}

// Locks only when shared: beyond what the lock analysis follows.
NO_THREAD_SAFETY_ANALYSIS int SimpFileListMTDR::flushOutput(WalkerContext* ctx) {
    if (ctx->out == nullptr || ctx->outLen == 0) return 0;
    size_t n = ctx->outLen;
    ctx->outLen = 0;
    if (lockFlag_) mutex_.lock();
    int rc = 0;
    FILE* s = stream();
    errno = 0;
    if (s == nullptr || fwrite(ctx->out, 1, n, s) != n) rc = errno != 0 ? errno : EIO;
    if (lockFlag_) mutex_.unlock();
    if (rc != 0) writeFailed(rc);
    return rc;
}

void SimpFileListMTDR::writeOutAtEnd(WalkerContext* ctx) {
    FILE* s = stream();
    if (s != nullptr && fwrite(ctx->out, 1, ctx->outLen, s) != ctx->outLen) {
        // Ending already; the failure changes nothing.
    }
}

int SimpFileListMTDR::finish() { return WorkFile::close(); }
