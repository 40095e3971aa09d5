#include "policyrun/Executors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "policyrun/ActionsInFlight.h"
#include "policyrun/PDRWriter.h"
#include "policyrun/PDRWriterExec.h"
#include "policyrun/PDRWriterXHelper.h"
#include "policyrun/SharedSettings.h"
#include "runtime/nls.h"

namespace {

const char* copyText(char* dst, size_t size, const char* src) {
    if (src == nullptr) return nullptr;
    size_t n = std::strlen(src);
    if (n >= size) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

}  // namespace

int nextChosenRecord(ChosenSource* source, ChosenRecord& out) {
    // An ending run hands out nothing more: every consumer sees the end.
    if (actionsStopped()) return PDR_END;
    source->lock();
    int& status = source->status_;
    int rc = status;
    if (rc == 0) {
        PDR r;
        rc = source->reader()->read(r);
        if (rc != 0) {
            status = rc;
            source->broadcast();
        } else {
            // The reader reuses its buffers at the next read.
            out.pdr = r;
            out.pdr.dirPath = copyText(out.text.dirPath, sizeof out.text.dirPath, r.dirPath);
            out.pdr.name = copyText(out.text.name, sizeof out.text.name, r.name);
            out.pdr.fromPool = copyText(out.text.fromPool, sizeof out.text.fromPool, r.fromPool);
            out.pdr.toPool = copyText(out.text.toPool, sizeof out.text.toPool, r.toPool);
            if (out.pdr.name == nullptr) out.pdr.name = "";
            if (out.pdr.fromPool == nullptr) out.pdr.fromPool = "";
            if (out.pdr.toPool == nullptr) out.pdr.toPool = "";
        }
    }
    source->unlock();
    return rc;
}

void countChosenFailure(ChosenSource* source) {
    source->lock();
    source->reader()->countFailure();
    source->unlock();
}

uint64_t countUntaken(ChosenSource* source) {
    auto rec = std::make_unique<ChosenRecord>();
    uint64_t n = 0;
    while (nextChosenRecord(source, *rec) == 0) {
        countChosenFailure(source);
        n++;
    }
    return n;
}

int pdrExecuteMulti::run() {
    int id = next_.fetch_add(1);
    // What this thread acts on, for an ending run.
    ActionSlot slot;
    std::unique_ptr<PDRWriter> writer;
    if (!execute_ || prDebug(DEBUG_DISPLAY))
        writer.reset(new PDRWriterDisplay(start_, names_, stdout));
    else
        writer.reset(new PDRWriterExec(start_, names_, restripe_, scanDirs_));
    auto rec = std::make_unique<ChosenRecord>();
    int previous = 0;
    int end = 0;
    bool answering = report_ != nullptr;
    for (;;) {
        if (report_ != nullptr) {
            end = report_->report(previous);
            if (end != 0) {
                answering = false;
                if (end == EPIPE) end = 0;
                break;
            }
        }
        end = nextChosenRecord(source_, *rec);
        if (end != 0) {
            if (end == PDR_END) end = 0;
            break;
        }
        previous = 1;
        int rc = writer->write(rec->pdr);
        if (rc == PDR_DEFERRED) {
            previous = 0;  // answered after its retry
        } else if (rc != 0) {
            countChosenFailure(source_);
            previous = -1;
        }
    }
    // Deletions put off for lack of room are tried again once every
    // executor of the group has finished its first pass: no other deletion
    // of this process is in flight then, and those done have freed what
    // room they could. Each is answered then.
    firstPasses_.lock();
    if (++firstPassesDone_ == count()) firstPasses_.broadcast();
    if (writer->hasDeferred())
        while (firstPassesDone_ < count()) firstPasses_.wait();
    firstPasses_.unlock();
    for (;;) {
        // A helper whose master's connection has closed starts nothing
        // more: the deletions still put off are not tried again.
        if (writer->hasDeferred() && report_ != nullptr && report_->connectionClosed()) {
            if (end == 0) end = ECONNRESET;
            break;
        }
        int rc = writer->retryDeferred();
        if (rc == PDR_END) break;
        if (rc != 0) countChosenFailure(source_);
        if (answering) answering = report_->report(rc != 0 ? -1 : 1) == 0;
    }
    if (end != 0) fprintf(stderr, nlsGetMsg(27, 191, "Error during policy execution (%d)\n"), end);
    if (prDebug(DEBUG_THREAD_STATS))
        fprintf(stderr, "Thread %d:\t%llu\n", id,
                static_cast<unsigned long long>(writer->written()));
    lock();
    total_ += writer->written();
    unlock();
    ended_.fetch_add(1);
    return 0;
}
