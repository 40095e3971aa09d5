#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "policyrun/BatchQueue.h"
#include "policyrun/DirWalk.h"
#include "policyrun/Fatal.h"
#include "policyrun/MutexThing.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/ThreadSafety.h"
#include "policyrun/Threads.h"
#include "policyrun/WalkerScan.h"
#include "runtime/nls.h"

namespace {

// One entry of the name list, with what is read and kept for it.
struct ScanItem {
    uint32_t inode = 0, generation = 0, dirInode = 0, dirGeneration = 0;
    uint16_t type = 0;
    // Private strings: each record is copied into the same storage.
    fcString name{1};
    fcString dirPath{1};
    PrefetchedInode ahead{};
    bool read = false;  // ahead holds what a reader read for it
    // Handed to the visitor by an evaluator: its output lies between these
    // positions of the batch's kept output.
    bool handed = false;
    size_t keptFrom = 0, keptTo = 0;
};
constexpr int kScanBatch = 256;

// Entries of the list in its order, numbered as filled.
struct ScanBatch {
    ScanBatch* next = nullptr;
    uint64_t number = 0;
    int count = 0;
    bool done = false;  // read and evaluated: the calling thread's to write out
    KeptOutput kept;
    ScanItem items[kScanBatch];
};

// The inode scan with threads: the calling thread fills free batches from
// the name list in its order and puts them on the queue to be read;
// readers read their entries' attribute records, each through its own
// inode scan, and put them on the queue to be evaluated; evaluators (for a
// visitor that lets them: putsOnHelpers) hand every entry whose record is
// the entry's to the visitor and keep what it writes. The calling thread
// writes each batch out in number order: what was kept for an entry
// handed over, and every other entry it hands to the visitor itself in
// its place, with what was read for it. So everything the visitor writes
// comes out in the list's order, as from one thread, while -m reads are
// in flight and no more threads evaluate at once than there are
// processors.
class Scan {
  public:
    // scanDirs: the directories each thread's inode scan keeps open.
    Scan(Inode2NameDBReader* reader, MTDR* visitor, int readers, int evaluators, unsigned scanDirs)
        : reader_(reader),
          visitor_(visitor),
          readers_(readers),
          evaluators_(evaluators),
          scanDirs_(scanDirs),
          readersLeft_(readers) {}
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
    ~Scan() {
        delete[] batches_;
        delete[] outstanding_;
        free(threads_);
    }

    // The batches and the threads' contexts, allocated before the scan
    // starts. false without memory.
    bool prepare();
    // The whole list, on the calling thread; 0, else the reader's status
    // at the list's end (NAMELIST_END at its end).
    int run(WalkerContext* ctx);

  private:
    struct alignas(64) Thread {
        Scan* scan;
        bool evaluates;
        WalkerContext ctx;
    };

    static void* threadMain(void* arg);
    void read(WalkerContext* ctx);
    void evaluate(WalkerContext* ctx);
    void finish(ScanBatch* b, Wakeups& wake) REQUIRES(lock_);
    int fill(ScanBatch& b);
    void writeOut(ScanBatch& b, WalkerContext* ctx);

    Inode2NameDBReader* reader_;
    MTDR* visitor_;
    const int readers_;
    const int evaluators_;
    const unsigned scanDirs_;
    ScanBatch* batches_ = nullptr;
    int batchCount_ = 0;
    Thread* threads_ = nullptr;  // the readers, then the evaluators
    // The calling thread's own: the batches put, oldest first, as a ring.
    ScanBatch** outstanding_ = nullptr;
    MutexThing lock_;
    BatchQueue<ScanBatch> toRead_ GUARDED_BY(lock_);
    BatchQueue<ScanBatch> toEvaluate_ GUARDED_BY(lock_);
    // The calling thread waits here for the oldest batch to be done.
    pthread_cond_t doneCond_ = PTHREAD_COND_INITIALIZER;
    bool callerWaiting_ GUARDED_BY(lock_) = false;
    int readersLeft_ GUARDED_BY(lock_);
};

bool Scan::prepare() {
    // A batch for every reader and two for every evaluator, and two more
    // that the calling thread fills or writes out meanwhile.
    batchCount_ = readers_ + 2 * evaluators_ + 2;
    batches_ = new (std::nothrow) ScanBatch[static_cast<size_t>(batchCount_)];
    outstanding_ = new (std::nothrow) ScanBatch*[static_cast<size_t>(batchCount_)];
    const int n = readers_ + evaluators_;
    threads_ = static_cast<Thread*>(
        aligned_alloc(alignof(Thread), static_cast<size_t>(n) * sizeof(Thread)));
    if (batches_ == nullptr || outstanding_ == nullptr || threads_ == nullptr) return false;
    memset(static_cast<void*>(threads_), 0, static_cast<size_t>(n) * sizeof(Thread));
    for (int i = 0; i < n; i++) {
        Thread& t = threads_[i];
        t.scan = this;
        t.evaluates = i >= readers_;
        // The calling thread is 0 and hands entries over too: the
        // evaluators come next, the visitor keeping its state by number.
        t.ctx.number = t.evaluates ? 1 + i - readers_ : 1 + evaluators_ + i;
        t.ctx.visitor = visitor_;
    }
    MutexHold hold(lock_);
    for (int i = 0; i < batchCount_; i++) toRead_.addFree(lock_, &batches_[i]);
    return true;
}

void* Scan::threadMain(void* arg) {
    Thread* t = static_cast<Thread*>(arg);
    WalkerContext* ctx = &t->ctx;
    {
        // A thread that cannot have its own scan passes its batches on
        // untouched: the calling thread then hands their entries over.
        WalkerScan scan(ctx, t->scan->scanDirs_);
        WalkerContext* with = scan.open() == 0 ? ctx : nullptr;
        if (t->evaluates)
            t->scan->evaluate(with);
        else
            t->scan->read(with);
        releaseOutput(ctx);
    }
    return nullptr;
}

// Reads the attribute records of every batch to be read (with no
// context: reads nothing), then leaves; the last reader to leave closes
// the queue to the evaluators.
void Scan::read(WalkerContext* ctx) {
    Wakeups wake;
    lock_.lock();
    for (;;) {
        ScanBatch* b = toRead_.takeReady(lock_, wake);
        if (b == nullptr) break;
        lock_.unlock();
        wake.wake();
        for (int i = 0; i < b->count; i++) {
            ScanItem& it = b->items[i];
            it.handed = false;
            it.read = ctx != nullptr;
            if (ctx != nullptr) readInodeAhead(ctx->iscan, it.inode, it.ahead);
        }
        lock_.lock();
        if (evaluators_ > 0)
            toEvaluate_.put(lock_, b, wake);
        else
            finish(b, wake);
    }
    if (--readersLeft_ == 0) toEvaluate_.close(lock_, wake);
    lock_.unlock();
}

// Hands over the entries of every batch read whose record is the entry's
// (with no context: none), keeping what the visitor writes.
void Scan::evaluate(WalkerContext* ctx) {
    Wakeups wake;
    lock_.lock();
    for (;;) {
        ScanBatch* b = toEvaluate_.takeReady(lock_, wake);
        if (b == nullptr) break;
        lock_.unlock();
        wake.wake();
        b->kept.clear();
        for (int i = 0; ctx != nullptr && i < b->count; i++) {
            ScanItem& it = b->items[i];
            const PrefetchedInode& p = it.ahead;
            it.handed =
                it.read && p.found && p.rec.ia_inode == it.inode && p.rec.ia_gen == it.generation;
            if (!it.handed) continue;
            it.keptFrom = b->kept.position();
            ctx->kept = &b->kept;
            ctx->ahead = &it.ahead;
            visitor_->put(it.inode, it.generation, it.type, it.name.text(), it.dirInode,
                          it.dirGeneration, it.dirPath.text(), ctx);
            ctx->ahead = nullptr;
            ctx->kept = nullptr;
            it.keptTo = b->kept.position();
        }
        lock_.lock();
        finish(b, wake);
    }
    lock_.unlock();
}

// A batch is ready to be written out: the calling thread, when it waits
// for one, looks whether it is the oldest.
void Scan::finish(ScanBatch* b, Wakeups& wake) {
    b->done = true;
    if (callerWaiting_) wake.signal(&doneCond_);
}

// Reads the next entries of the list into b: 0 when full, else the
// reader's status after the batch's last entry (NAMELIST_END at the
// list's end).
int Scan::fill(ScanBatch& b) {
    b.count = 0;
    while (b.count < kScanBatch) {
        ScanItem& it = b.items[b.count];
        int rc = reader_->nextWithPath(it.inode, it.generation, it.dirInode, it.dirGeneration,
                                       &it.name, &it.dirPath, &it.type);
        if (rc != 0) return rc;
        b.count++;
    }
    return 0;
}

// Writes out what the evaluators kept for b's entries and hands every
// other entry over, in the batch's order.
void Scan::writeOut(ScanBatch& b, WalkerContext* ctx) {
    for (int i = 0; i < b.count; i++) {
        ScanItem& it = b.items[i];
        if (it.handed) {
            visitor_->writeKept(b.kept, it.keptFrom, it.keptTo, ctx);
            continue;
        }
        ctx->ahead = it.read ? &it.ahead : nullptr;
        visitor_->put(it.inode, it.generation, it.type, it.name.text(), it.dirInode,
                      it.dirGeneration, it.dirPath.text(), ctx);
        ctx->ahead = nullptr;
    }
}

int Scan::run(WalkerContext* ctx) {
    const int n = readers_ + evaluators_;
    for (int i = 0; i < n; i++) {
        int rc = createThread(&threads_[i].ctx.thread, nullptr, threadMain, &threads_[i]);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), i + 1,
                    strerror(rc));
            fatalExit(rc);
        }
    }
    int rc = reader_->start(0, 0);
    uint64_t number = 0;
    int oldest = 0;
    int outstanding = 0;
    for (;;) {
        // Every free batch filled from the list while it lasts.
        while (rc == 0) {
            ScanBatch* b = nullptr;
            Wakeups wake;
            {
                MutexHold hold(lock_);
                if (toRead_.hasFree(lock_)) b = toRead_.takeFree(lock_, wake);
            }
            if (b == nullptr) break;
            rc = fill(*b);
            MutexHold hold(lock_);
            if (b->count == 0) {
                toRead_.giveBack(lock_, b, wake);
                break;
            }
            b->number = number++;
            b->done = false;
            outstanding_[(oldest + outstanding++) % batchCount_] = b;
            toRead_.put(lock_, b, wake);
        }
        if (outstanding == 0) break;
        ScanBatch* b = outstanding_[oldest];
        oldest = (oldest + 1) % batchCount_;
        outstanding--;
        lock_.lock();
        while (!b->done) {
            callerWaiting_ = true;
            int wrc = pthread_cond_wait(&doneCond_, lock_.mutex());
            callerWaiting_ = false;
            if (wrc != 0) reportWaitError(wrc);
        }
        lock_.unlock();
        writeOut(*b, ctx);
        Wakeups wake;
        MutexHold hold(lock_);
        toRead_.giveBack(lock_, b, wake);
    }
    {
        Wakeups wake;
        MutexHold hold(lock_);
        toRead_.close(lock_, wake);
    }
    for (int i = 0; i < n; i++) {
        int jrc = pthread_join(threads_[i].ctx.thread, nullptr);
        if (jrc != 0) {
            fprintf(stderr, nlsGetMsg(27, 190, "Error on pthread_join #%d: %s\n"), i + 1,
                    strerror(jrc));
            fatalExit(jrc);
        }
    }
    return rc;
}

}  // namespace

int inodeScan(const char* fsPath, Inode2NameDBReader* reader, MTDR* visitor) {
    (void)fsPath;
    WalkerContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.visitor = visitor;
    ctx.thread = pthread_self();
    int rc = 0;
    // Every thread reads records through an inode scan of its own, the
    // calling thread's among them; no more readers start than the process
    // may hold open.
    int readers = prShared.threadCount > 1 && visitor->readsInodes() ? prShared.threadCount : 0;
    const bool evaluate = readers > 0 && visitor->putsOnHelpers();
    const DescriptorShare share = shareDescriptors(descriptorsForWalk(), readers, 0, true,
                                                   1 + (evaluate ? computingThreads(readers) : 0));
    readers = share.readers;
    {
        WalkerScan scan(&ctx, share.scanDirs);
        rc = scan.open();
        if (rc == 0) {
            if (readers > 0) {
                const int evaluators = evaluate ? computingThreads(readers) : 0;
                auto* scan =
                    new (std::nothrow) Scan(reader, visitor, readers, evaluators, share.scanDirs);
                if (scan != nullptr && scan->prepare()) {
                    // The calling thread (0) and the evaluators hand
                    // entries over.
                    visitor->prepareEvaluators(1 + evaluators);
                    rc = scan->run(&ctx);
                } else {
                    readers = 0;
                }
                delete scan;
            }
            if (readers == 0) {
                // Private strings: each record is copied into the same storage.
                fcString name(1);
                fcString dirPath(1);
                uint32_t inode = 0, generation = 0, dirInode = 0, dirGeneration = 0;
                uint16_t type = 0;
                visitor->prepareEvaluators(1);
                rc = reader->start(0, 0);
                while (rc == 0) {
                    rc = reader->nextWithPath(inode, generation, dirInode, dirGeneration, &name,
                                              &dirPath, &type);
                    if (rc == 0)
                        visitor->put(inode, generation, type, name.text(), dirInode, dirGeneration,
                                     dirPath.text(), &ctx);
                }
            }
            if (rc == NAMELIST_END) {
                rc = 0;
            } else {
                fprintf(stderr, nlsGetMsg(27, 166, "Error during inode scan: %s (%d)\n"),
                        reader->errorText(), rc);
            }
        }
        releaseOutput(&ctx);
    }
    if (rc != 0) chk_fatal(rc);
    return rc;
}
