#include "policyrun/DirWalk.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "policyrun/Fatal.h"
#include "policyrun/MutexThing.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/Threads.h"
#include "runtime/nls.h"

namespace {

// One directory waiting to be read: its inode, generation and path below
// the starting directory, in one allocation.
struct StackEntry {
    StackEntry* next;
    uint32_t inode;
    uint32_t generation;
    uint32_t pathLen;
    // Holders once taken from the stack: the walker that reads it and each
    // of its batches waiting for a place; the last one frees it.
    int holders;
    char path[1];
};

void holdDir(StackEntry* e) { __atomic_add_fetch(&e->holders, 1, __ATOMIC_RELAXED); }

void releaseDir(StackEntry* e) {
    if (__atomic_sub_fetch(&e->holders, 1, __ATOMIC_ACQ_REL) == 0) free(e);
}

// The directory stack and its counters, guarded by its lock. A walker is
// busy from taking a directory until it asks for the next one; only busy
// walkers push.
CondyThing stackLock;
StackEntry* stackHead = nullptr;
int waitingWalkers = 0;
int busyWalkers = 0;
int finishedWalkers = 0;

// One entry of a directory read ahead of its hand-over: a regular file's
// attribute record is read with it.
struct WalkItem {
    uint32_t inode;
    uint32_t generation;
    uint16_t type;
    char name[256];
    PrefetchedInode ahead;
};
constexpr int kWalkBatch = 32;

// Entries of one directory read ahead, waiting to be handed to the visitor.
struct WalkBatch {
    WalkBatch* next;
    StackEntry* dir;
    int count;
    WalkItem items[kWalkBatch];
};

// Nanoseconds from `began` to now.
long long nanosSince(const timespec& began) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - began.tv_sec) * 1000000000LL + (now.tv_nsec - began.tv_nsec);
}

// The walkers that may evaluate at once, as many as there are processors
// to run on: a walker reads a batch of its directory's entries first (with
// the attribute records of its files: as many reads in flight as walkers)
// and hands the batch to the visitor itself only when it gets one of the
// places. Otherwise (more walkers than processors) the batch waits in the
// queue, and the walker reads on into a spare batch. A walker that has a
// place keeps it while batches wait, handing them over one after the
// other, so a place never stands idle while a thread is woken for it.
// When evaluating a batch takes long and walkers wait for work (the other
// directories are done, one large one is left), the walker that reads
// leaves its batch in the queue for an idle walker to take with a free
// place, and reads on: a large directory is then evaluated on every place.
// Only the walkers that read wait for a spare batch, and one that could
// take a place for a waiting batch takes it instead of waiting. Without
// the exchange (the visitor reads no attributes) each entry is handed over
// as it is read. The exchange's state is guarded by the stack's lock, so a
// walker waiting for work wakes for a directory or a batch alike.
class BatchExchange {
  public:
    // places: threads that may evaluate at once; walkers: all of them.
    // false without memory for the batches.
    bool open(int places, int walkers) {
        close();
        const int batches = walkers + 2 * places;
        pool_ = static_cast<WalkBatch*>(malloc(static_cast<size_t>(batches) * sizeof(WalkBatch)));
        if (pool_ == nullptr) return false;
        for (int i = 0; i < batches; i++) {
            pool_[i].count = 0;
            pool_[i].dir = nullptr;
            pool_[i].next = i + 1 < batches ? &pool_[i + 1] : nullptr;
        }
        spare_ = pool_;
        free_ = places_ = places;
        slow_ = false;
        return true;
    }
    void close() {
        free(pool_);
        pool_ = spare_ = head_ = tail_ = nullptr;
        free_ = places_ = queued_ = spareWaiters_ = 0;
    }

    // The rest is called with the stack's lock held (it may be let go and
    // taken again inside).

    // A batch that waits and a free place for it, both now the caller's; or
    // nullptr.
    WalkBatch* takeWaiting() {
        if (!waitingForIdle()) return nullptr;
        free_--;
        return pop();
    }
    // Whether a batch waits for a place that is free: an idle walker can
    // take it.
    bool waitingForIdle() const { return head_ != nullptr && free_ > 0; }
    // true: the caller has a place and hands b over itself; false: b waits
    // in the queue (holding its directory), and is no longer the caller's;
    // an idle walker is woken for it when it is left to one.
    bool enterOrQueue(WalkBatch* b, int idleWalkers) {
        const bool leave = slow_ && idleWalkers > queued_ && free_ > queued_;
        if (free_ > 0 && !leave) {
            free_--;
            return true;
        }
        holdDir(b->dir);
        b->next = nullptr;
        if (tail_ != nullptr)
            tail_->next = b;
        else
            head_ = b;
        tail_ = b;
        queued_++;
        if (leave) stackLock.signal();
        return false;
    }
    // A batch to read into. While all are in use, the caller takes a place
    // and hands a waiting batch over itself if one is free, else waits for
    // a batch to be given back.
    WalkBatch* spare(WalkerContext* ctx);
    // For a walker with a place: the next waiting batch, or nullptr when
    // none waits, and the place is given up.
    WalkBatch* nextOrLeave() {
        WalkBatch* b = pop();
        if (b == nullptr) free_++;
        return b;
    }
    // A batch taken from the queue and handed over (its directory let go)
    // becomes a spare. A walker waiting for a spare is woken only once the
    // queue runs short: while the evaluating walkers have batches enough,
    // the walkers that read are not woken for every batch to read one more
    // (with reads that are quick, one reader then keeps the queue filled;
    // when they are slow, the queue runs short and every batch given back
    // wakes one more reader).
    void giveBack(WalkBatch* b) {
        b->count = 0;
        b->next = spare_;
        spare_ = b;
        wakeReader();
    }
    // Whether handing a batch of `count` entries over took long enough that
    // leaving full batches to idle walkers pays for waking them.
    void noteHandOver(long long ns, int count) { slow_ = ns * kWalkBatch > kSlowBatchNs * count; }

  private:
    static constexpr long long kSlowBatchNs = 500000;
    // Wakes one walker waiting for a spare when there is one and the queue
    // runs short; the walker woken passes the wake-up on the same way, so
    // no spare is left while a walker waits for one.
    void wakeReader() {
        if (spareWaiters_ > 0 && spare_ != nullptr && queued_ <= places_)
            pthread_cond_signal(&returned_);
    }
    WalkBatch* pop() {
        WalkBatch* b = head_;
        if (b != nullptr) {
            head_ = b->next;
            if (head_ == nullptr) tail_ = nullptr;
            queued_--;
        }
        return b;
    }
    pthread_cond_t returned_ = PTHREAD_COND_INITIALIZER;
    WalkBatch* pool_ = nullptr;
    WalkBatch* spare_ = nullptr;
    WalkBatch* head_ = nullptr;
    WalkBatch* tail_ = nullptr;
    int free_ = 0;
    int places_ = 0;
    int queued_ = 0;
    int spareWaiters_ = 0;
    bool slow_ = false;
};
BatchExchange batchExchange;
// For a visitor that reads attributes: each walker reads its entries in
// batches, every file's attributes with it, and hands a batch over as a
// whole, the reads and the rules' evaluation each running through many
// entries at a time rather than taking turns for every file.
bool batchedWalk = false;

// Positions the scan on the inode and reads its record into p, as
// fetchInode would.
void readInodeAhead(tarq_iscan_t* iscan, uint32_t inode, PrefetchedInode& p) {
    p.inode = inode;
    p.seekFailed = p.nextFailed = p.found = false;
    p.error = 0;
    if (tarq_seek_inode(iscan, inode) != 0) {
        p.seekFailed = true;
        p.error = errno;
        return;
    }
    const tarq_iattr_t* rec = nullptr;
    if (tarq_next_inode(iscan, 0, &rec) != 0) {
        p.nextFailed = true;
        p.error = errno;
    } else if (rec != nullptr) {
        p.found = true;
        p.rec = *rec;
    }
}

bool dotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether `path` is on an overlay (one mounted with xino, whose numbers
// do not fit in 32 bits); if so, says so.
bool overlayBeyond32Bits(const char* path) {
    struct statfs sf;
    if (::statfs(path, &sf) != 0 || sf.f_type != 0x794c7630) return false;
    fprintf(stderr,
            nlsGetMsg(27, 341,
                      "Error: %s is an overlay file system whose inode numbers do not fit in 32 "
                      "bits (mounted with xino): its files cannot be carried in the records; "
                      "nothing is chosen\n"),
            path);
    return true;
}

// Not-found and not-a-directory mean the directory vanished or changed
// since it was found: reported only from -L 2 on.
bool reportDirError(int err) {
    return (err != ENOENT && err != ENOTDIR) || prReport(REPORT_VANISHED);
}

void countDirError(WalkerContext* ctx) {
    ctx->errors++;
    ctx->visitor->countSkipped();
}

// Pushes a directory. 0 when pushed (or, for a path too long to be carried,
// reported and counted instead), 12 without memory, or the lock's error.
int queueDir(const char* parent, size_t parentLen, const char* name, size_t nameLen, uint32_t inode,
             uint32_t generation, WalkerContext* ctx) {
    size_t len = parentLen > 0 ? parentLen + 1 + nameLen : nameLen;
    if (len > static_cast<size_t>(kNameRecordMaxDirPath)) {
        fprintf(
            stderr,
            nlsGetMsg(27, 260,
                      "Error: directory %s/%s/%s not scanned: its path is longer than %d bytes\n"),
            ctx->visitor->path(), parent, name, kNameRecordMaxDirPath);
        countDirError(ctx);
        return 0;
    }
    StackEntry* e = static_cast<StackEntry*>(malloc(offsetof(StackEntry, path) + len + 1));
    if (e == nullptr) {
        fprintf(stderr, nlsGetMsg(27, 186, "Error: Out of memory, Code: %d\n"), 301);
        return ENOMEM;
    }
    e->inode = inode;
    e->generation = generation;
    e->holders = 1;
    e->pathLen = static_cast<uint32_t>(len);
    char* p = e->path;
    if (parentLen > 0) {
        memcpy(p, parent, parentLen);
        p += parentLen;
        *p++ = '/';
    }
    memcpy(p, name, nameLen);
    p[nameLen] = '\0';

    int rc = stackLock.lock();
    if (rc != 0) {
        free(e);
        return rc;
    }
    e->next = stackHead;
    stackHead = e;
    if (waitingWalkers > 0) stackLock.signal();
    return stackLock.unlock();
}

// The next directory for this walker; or nullptr, with *waiting set to a
// batch left for an idle walker when the walker took it with a place; or
// nullptr alone when the walk is over (or the stack's lock failed). The
// walker stops being busy with the directory it had.
StackEntry* dequeueDir(WalkerContext* ctx, WalkBatch** waiting) {
    *waiting = nullptr;
    if (stackLock.lock() != 0) return nullptr;
    if (ctx->busy) {
        busyWalkers--;
        ctx->busy = false;
    }
    for (;;) {
        if (stackHead != nullptr) {
            StackEntry* e = stackHead;
            stackHead = e->next;
            busyWalkers++;
            ctx->busy = true;
            // The wake-up may have been for a batch: pass it on.
            if (waitingWalkers > 0 && batchExchange.waitingForIdle()) stackLock.signal();
            stackLock.unlock();
            return e;
        }
        if (WalkBatch* b = batchExchange.takeWaiting()) {
            busyWalkers++;
            ctx->busy = true;
            stackLock.unlock();
            *waiting = b;
            return nullptr;
        }
        if (busyWalkers == 0) {
            // Nobody can push or leave a batch any more: the walk is over
            // for everyone.
            if (waitingWalkers > 0) stackLock.broadcast();
            stackLock.unlock();
            return nullptr;
        }
        waitingWalkers++;
        int rc = pthread_cond_wait(stackLock.cond(), stackLock.mutex());
        waitingWalkers--;
        if (rc != 0) {
            reportWaitError(rc);
            stackLock.unlock();
            return nullptr;
        }
    }
}

// Queues a subdirectory of dir for the walkers.
void queueSubdir(StackEntry* dir, uint32_t inode, uint32_t generation, const char* name,
                 size_t nameLen, WalkerContext* ctx) {
    int rc = queueDir(dir->path, dir->pathLen, name, nameLen, inode, generation, ctx);
    if (rc != 0) {
        // The subdirectory is not walked; the rest of this one is.
        countDirError(ctx);
        chk_fatal(rc);
    }
}

// Hands one entry to the visitor and queues a subdirectory.
void putEntry(StackEntry* dir, uint32_t inode, uint32_t generation, uint16_t type, const char* name,
              size_t nameLen, WalkerContext* ctx) {
    ctx->visitor->put(inode, generation, type, name, dir->inode, dir->generation, dir->path, ctx);
    ctx->visits++;
    if (type == TARQ_DE_DIR) queueSubdir(dir, inode, generation, name, nameLen, ctx);
}

// Hands a batch's entries to the visitor in their order.
void handOver(const WalkBatch* b, WalkerContext* ctx) {
    const StackEntry* dir = b->dir;
    for (int i = 0; i < b->count; i++) {
        const WalkItem& it = b->items[i];
        ctx->ahead = it.type == TARQ_DE_REG ? &it.ahead : nullptr;
        ctx->visitor->put(it.inode, it.generation, it.type, it.name, dir->inode, dir->generation,
                          dir->path, ctx);
        ctx->visits++;
        ctx->ahead = nullptr;
    }
}

// For a walker with a place: hands b over (a batch from the queue when
// queued, else the walker's own), then every batch that waits, and gives
// the place up.
void handOverWithPlace(WalkBatch* b, bool queued, WalkerContext* ctx) {
    for (;;) {
        timespec began{};
        clock_gettime(CLOCK_MONOTONIC, &began);
        handOver(b, ctx);
        const long long ns = nanosSince(began);
        const int count = b->count;
        if (queued) {
            releaseDir(b->dir);
            b->dir = nullptr;
        } else {
            b->count = 0;
        }
        stackLock.lock();
        batchExchange.noteHandOver(ns, count);
        if (queued) batchExchange.giveBack(b);
        b = batchExchange.nextOrLeave();
        stackLock.unlock();
        if (b == nullptr) return;
        queued = true;
    }
}

WalkBatch* BatchExchange::spare(WalkerContext* ctx) {
    while (spare_ == nullptr) {
        if (WalkBatch* w = takeWaiting()) {
            stackLock.unlock();
            handOverWithPlace(w, true, ctx);
            stackLock.lock();
            continue;
        }
        spareWaiters_++;
        pthread_cond_wait(&returned_, stackLock.mutex());
        spareWaiters_--;
    }
    WalkBatch* b = spare_;
    spare_ = b->next;
    wakeReader();
    b->count = 0;
    b->dir = nullptr;
    return b;
}

// The walker's batch is full or its directory ends: with a place, the
// walker hands it over, then every batch that waits, and gives the place
// up; without one, or when the batch is left to an idle walker, the batch
// waits and the walker reads on into a spare.
void flushBatch(WalkBatch*& b, WalkerContext* ctx) {
    if (b->count == 0) return;
    stackLock.lock();
    if (batchExchange.enterOrQueue(b, waitingWalkers)) {
        stackLock.unlock();
        handOverWithPlace(b, false, ctx);
        return;
    }
    b = batchExchange.spare(ctx);
    stackLock.unlock();
}

// Reads one directory and hands its entries to the visitor (in batches
// read ahead when the walk is batched: batch is then the walker's). 0 when
// read to its end; otherwise the error, reported and counted (a fatal one
// ends the run).
int walkDir(StackEntry* dir, WalkerContext* ctx, WalkBatch*& batch) {
    MTDR* visitor = ctx->visitor;
    tarq_ifile_t* idir = tarq_iopen(ctx->fsHandle, dir->inode, 0, nullptr, nullptr);
    if (idir == nullptr) {
        int err = errno;
        if (reportDirError(err))
            fprintf(stderr, nlsGetMsg(27, 162, "Error on tarq_iopen([%s/%s],%d): %s\n"),
                    visitor->path(), dir->path, static_cast<int>(dir->inode), strerror(err));
        countDirError(ctx);
        return chk_fatal(err);
    }
    ctx->dirsOpened++;
    for (;;) {
        const tarq_direntx_t* de = nullptr;
        if (tarq_ireaddir(idir, &de) != 0) {
            int err = errno;
            if (err == EXDEV) {
                // No file of this file system can be known by its inode
                // number: the run ends before anything is chosen.
                fprintf(stderr,
                        nlsGetMsg(27, 340,
                                  "Error: %s is an overlay file system whose layers lie on "
                                  "different file systems (mounted without xino): its files "
                                  "cannot be told apart by their inode numbers; nothing is "
                                  "chosen\n"),
                        visitor->path());
                set_fatal(err);
            }
            // On an overlay mounted with xino the numbers of a lower
            // layer's files carry the layer above 32 bits: none of them
            // fits a record, so the run ends as for the overlay above.
            bool overlayOverflow = err == EOVERFLOW && overlayBeyond32Bits(visitor->path());
            if (overlayOverflow) set_fatal(err);
            if (batch != nullptr) flushBatch(batch, ctx);
            if (err != EXDEV && !overlayOverflow && reportDirError(err))
                fprintf(stderr, nlsGetMsg(27, 163, "Error on tarq_ireaddir(%s/%s): %s\n"),
                        visitor->path(), dir->path, strerror(err));
            countDirError(ctx);
            tarq_iclose(idir);
            return chk_fatal(err);
        }
        if (de == nullptr) break;
        if (de->d_type == TARQ_DE_DIR && dotOrDotDot(de->d_name)) continue;
        if (batch == nullptr) {
            putEntry(dir, de->d_ino, de->d_gen, de->d_type, de->d_name, de->d_namelen, ctx);
            continue;
        }
        // The entry waits in the batch, a regular file with its record,
        // read while the directory is open.
        if (batch->count == 0) batch->dir = dir;
        WalkItem& it = batch->items[batch->count++];
        it.inode = de->d_ino;
        it.generation = de->d_gen;
        it.type = de->d_type;
        const size_t n = de->d_namelen < sizeof it.name ? de->d_namelen : sizeof it.name - 1;
        memcpy(it.name, de->d_name, n);
        it.name[n] = '\0';
        if (it.type == TARQ_DE_REG) readInodeAhead(ctx->iscan, it.inode, it.ahead);
        // A subdirectory is queued as soon as it is read, not when its batch
        // gets a place: the other walkers have its entries to read meanwhile.
        if (it.type == TARQ_DE_DIR)
            queueSubdir(dir, it.inode, it.generation, de->d_name, de->d_namelen, ctx);
        if (batch->count == kWalkBatch) flushBatch(batch, ctx);
    }
    if (batch != nullptr) flushBatch(batch, ctx);
    tarq_iclose(idir);
    return 0;
}

// The file-system handle and the inode scan of one walker or scan loop,
// opened together into the context and released together when the guard
// goes. A failure to open either records its error number as the fatal
// status and is printed; open() then gives that number.
class WalkerScan {
  public:
    explicit WalkerScan(WalkerContext* ctx) : ctx_(ctx) {}
    WalkerScan(const WalkerScan&) = delete;
    WalkerScan& operator=(const WalkerScan&) = delete;
    ~WalkerScan() {
        if (ctx_->iscan != nullptr) tarq_close_inodescan(ctx_->iscan);
        ctx_->iscan = nullptr;
        if (ctx_->fsHandle != nullptr) ctx_->visitor->freeFsHandle(ctx_->fsHandle);
        ctx_->fsHandle = nullptr;
    }

    int open() {
        MTDR* visitor = ctx_->visitor;
        ctx_->fsHandle = visitor->getFsHandle();
        if (ctx_->fsHandle == nullptr) {
            int err = set_fatal(errno);
            fprintf(stderr, nlsGetMsg(27, 170, "Error on tarq_get_fssnaphandle(%s): %s\n"),
                    visitor->path(), strerror(err));
            return err;
        }
        ctx_->iscan = tarq_open_inodescan(ctx_->fsHandle, nullptr, nullptr);
        if (ctx_->iscan == nullptr) {
            int err = set_fatal(errno);
            fprintf(stderr, nlsGetMsg(27, 171, "Error on tarq_open_inodescan(%s): %s\n"),
                    visitor->path(), strerror(err));
            return err;
        }
        return 0;
    }

  private:
    WalkerContext* ctx_;
};

void* walkerThread(void* arg) {
    WalkerContext* ctx = static_cast<WalkerContext*>(arg);
    if (stackLock.lock() != 0) return nullptr;
    busyWalkers++;
    ctx->busy = true;
    stackLock.unlock();

    int result = 0;
    {
        WalkerScan scan(ctx);
        result = scan.open();
        if (result == 0) {
            // The walker's batch, when the walk is batched.
            WalkBatch* batch = nullptr;
            if (batchedWalk) {
                stackLock.lock();
                batch = batchExchange.spare(ctx);
                stackLock.unlock();
            }
            // A directory that fails is counted; the walker goes on with the
            // next one (a fatal failure ends the run inside walkDir).
            for (;;) {
                WalkBatch* waiting = nullptr;
                if (StackEntry* e = dequeueDir(ctx, &waiting)) {
                    walkDir(e, ctx, batch);
                    releaseDir(e);
                } else if (waiting != nullptr) {
                    handOverWithPlace(waiting, true, ctx);
                } else {
                    break;
                }
            }
        }
        releaseOutput(ctx);
    }

    if (stackLock.lock() == 0) {
        if (ctx->busy) {
            busyWalkers--;
            ctx->busy = false;
        }
        finishedWalkers++;
        if (waitingWalkers > 0) stackLock.broadcast();
        stackLock.unlock();
    }
    if (result != 0) chk_fatal(result);
    return nullptr;
}

void freeStack() {
    while (stackHead != nullptr) {
        StackEntry* e = stackHead;
        stackHead = e->next;
        free(e);
    }
}

}  // namespace

int dirInodeWalk(MTDR* visitor) {
    const char* path = visitor->path();
    struct stat64 st;
    if (tarq_stat(path, &st) != 0) {
        int err = errno;
        fprintf(stderr, nlsGetMsg(27, 156, "Error on tarq_stat(%s): %s\n"), path, strerror(err));
        return err;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        fprintf(stderr, nlsGetMsg(27, 157, "Error starting directory scan(%s): %s\n"), path,
                strerror(ENOTDIR));
        return ENOTDIR;
    }
    if (st.st_ino > UINT32_MAX) {
        // The records carry 32-bit numbers: the root's is never cut.
        if (!overlayBeyond32Bits(path))
            fprintf(stderr, nlsGetMsg(27, 156, "Error on tarq_stat(%s): %s\n"), path,
                    strerror(EOVERFLOW));
        return EOVERFLOW;
    }
    uint32_t rootInode = static_cast<uint32_t>(st.st_ino);
    visitor->setRoot(rootInode, 0);

    int n = prShared.threadCount > 0 ? prShared.threadCount : 1;
    // Each context on cache lines of its own: a walker writes its own for
    // every entry.
    WalkerContext* ctx = static_cast<WalkerContext*>(
        aligned_alloc(alignof(WalkerContext), static_cast<size_t>(n) * sizeof(WalkerContext)));
    if (ctx != nullptr)
        memset(static_cast<void*>(ctx), 0, static_cast<size_t>(n) * sizeof(WalkerContext));
    if (ctx == nullptr) {
        fprintf(stderr, nlsGetMsg(27, 186, "Error: Out of memory, Code: %d\n"), 301);
        return ENOMEM;
    }
    for (int i = 0; i < n; i++) {
        ctx[i].number = i;
        ctx[i].visitor = visitor;
    }
    if (stackLock.lock() == 0) {
        freeStack();
        waitingWalkers = 0;
        busyWalkers = 0;
        finishedWalkers = 0;
        stackLock.unlock();
    }
    // The visitor that reads attributes (and computes with them) is handed
    // batches by as many walkers at once as there are processors.
    const int computing = computingThreads(n);
    batchedWalk = visitor->readsInodes();
    if (batchedWalk && !batchExchange.open(computing, n)) {
        fprintf(stderr, nlsGetMsg(27, 186, "Error: Out of memory, Code: %d\n"), 301);
        free(ctx);
        return ENOMEM;
    }
    int rc = queueDir("", 0, "", 0, rootInode, 0, &ctx[0]);
    if (rc != 0) {
        batchExchange.close();
        free(ctx);
        return rc;
    }
    // With several walkers, walker 0 has a thread of its own too: what a
    // walker writes for every entry then lies in memory of its own thread,
    // none of it beside the compiled policy that the calling thread made
    // and every walker reads.
    const int first = n > 1 ? 0 : 1;
    for (int i = first; i < n; i++) {
        rc = createThread(&ctx[i].thread, nullptr, walkerThread, &ctx[i]);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), i,
                    strerror(rc));
            fatalExit(rc);
        }
    }
    if (first == 1) {
        ctx[0].thread = pthread_self();
        walkerThread(&ctx[0]);
    }
    for (int i = first; i < n; i++) {
        rc = pthread_join(ctx[i].thread, nullptr);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 190, "Error on pthread_join #%d: %s\n"), i, strerror(rc));
            fatalExit(rc);
        }
    }
    if (stackLock.lock() == 0) {
        // Left only when every walker stopped early (a failed lock or wait).
        freeStack();
        stackLock.unlock();
    }

    if (prDebug(DEBUG_THREAD_STATS)) {
        unsigned dirs = 0;
        unsigned visits = 0;
        unsigned errors = 0;
        for (int i = 0; i < n; i++) {
            fprintf(stderr, "Thread %d:\t%d\t%d\n", i, static_cast<int>(ctx[i].dirsOpened),
                    static_cast<int>(ctx[i].visits));
            dirs += ctx[i].dirsOpened;
            visits += ctx[i].visits;
            errors += ctx[i].errors;
        }
        fprintf(stderr, "%u Threads:\t%u Directories\t%u Visits\t%u Errors\n",
                static_cast<unsigned>(n), dirs, visits, errors);
    }
    batchExchange.close();
    free(ctx);
    return 0;
}

namespace {

// The inode scan with helpers: the calling thread reads the name list in
// batches; the helpers (and the calling thread, when it waits) read the
// batch's inodes ahead, a chunk at a time, each through its own inode scan
// and with a walker context of its own. For a visitor that lets them, the
// helpers that may compute (with the calling thread, as many as there are
// processors to run on) also hand each entry whose record they read to the
// visitor, which keeps its output in the entry's chunk of the batch; the
// other helpers only read, and leave the chunks they read to the computing
// threads. The calling thread then goes through the batch before in the
// list's order: it writes out what was kept for an entry that was handed
// over, and hands every other entry to the visitor itself, with what was
// read for it. So everything the visitor writes comes out in the list's
// order, as from one thread, and no more threads compute at once than there
// are processors, while all of them read.
class ScanAhead {
  public:
    static constexpr int kBatch = 512;
    static constexpr int kChunk = 16;  // entries claimed at a time
    static constexpr int kChunks = kBatch / kChunk;

    struct Item {
        uint32_t inode = 0, generation = 0, dirInode = 0, dirGeneration = 0;
        uint16_t type = 0;
        fcString name{1};
        fcString dirPath{1};
        PrefetchedInode ahead{};
        // Handed to the visitor by a helper: its output lies between these
        // positions of its chunk's kept output.
        bool handed = false;
        size_t keptFrom = 0, keptTo = 0;
    };

    // threads: -m; computing: how many threads may compute at once. For a
    // visitor that lets the helpers hand entries over, the calling thread
    // hands none over itself (it makes the compiled policy, and what an
    // evaluating thread writes for every entry should lie in memory of its
    // own, away from that): `computing` helpers do, and as many more
    // helpers only read as make up -m. Otherwise -m - 1 helpers read, and
    // the calling thread hands every entry over.
    ScanAhead(Inode2NameDBReader* reader, MTDR* visitor, int threads, int computing)
        : reader_(reader),
          visitor_(visitor),
          handOver_(visitor->putsOnHelpers()),
          helpers_(handOver_ && threads - 1 < computing ? computing : threads - 1),
          computingHelpers_(handOver_ ? computing : 0) {}
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // The whole list; 0, else the reader's error (already printed).
    int run(WalkerContext* ctx);

  private:
    // A chunk is claimed free, by a reading helper (reading) or by a thread
    // that reads and hands over (working); one that a reading helper has
    // read waits (read) for a thread that hands it over.
    enum ChunkState : uint8_t { kFree, kReading, kRead, kWorking, kDone };
    // Each chunk's kept output on lines of its own: its thread writes it
    // for every piece.
    struct alignas(64) Kept {
        KeptOutput out;
    };
    struct Batch {
        Item items[kBatch];
        Kept kept[kChunks];
        ChunkState state[kChunks];
        int count = 0;
        int chunks = 0;
        int nextFree = 0;  // the chunks below it are claimed
        int waiting = 0;   // chunks read, waiting to be handed over
        int done = 0;
        bool live = false;  // open to the helpers
        uint64_t seq = 0;
    };
    struct alignas(64) Helper {
        ScanAhead* self;
        pthread_t thread;
        bool started;
        bool computes;
        WalkerContext ctx;
    };

    // Who works on chunks: a helper that only reads, one that may compute,
    // and the calling thread, which computes only while no computing
    // helper is there to.
    enum Role { kReader, kComputer, kCaller };

    static void* helperThread(void* arg);
    void help(WalkerContext* ctx, Role role, Batch* only);
    Batch* claim(bool computes, Batch* only, int& chunk, bool& read);
    void work(WalkerContext* ctx, Batch& b, int chunk, bool read, bool handOver);
    void open(Batch& b, uint64_t seq);
    int fill(Batch& b);
    static void readAhead(tarq_iscan_t* iscan, Item& item) {
        readInodeAhead(iscan, item.inode, item.ahead);
    }
    // Whether a chunk's reads since `began` took longer than reads served
    // from memory do.
    static bool readTookLong(const timespec& began) { return nanosSince(began) > kSlowChunkNs; }
    static constexpr long long kSlowChunkNs = 500000;  // 16 reads in half a millisecond
    // Whether a live batch has a chunk no one claimed yet. Called with the
    // lock held.
    bool chunksToClaim() const {
        for (const Batch& b : batches_)
            if (b.live && b.nextFree < b.chunks) return true;
        return false;
    }

    Inode2NameDBReader* reader_;
    MTDR* visitor_;
    bool handOver_;
    int helpers_;
    int computingHelpers_;
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work_ = PTHREAD_COND_INITIALIZER;      // computing helpers wait here
    pthread_cond_t readWork_ = PTHREAD_COND_INITIALIZER;  // reading helpers wait here
    pthread_cond_t done_ = PTHREAD_COND_INITIALIZER;      // the calling thread waits here
    bool stop_ = false;
    int computingLive_ = 0;  // computing helpers started that have their scan
    // Batches in turn: while the calling thread waits for the oldest and
    // writes its output, the helpers have the others to work on.
    static constexpr int kDepth = 4;
    Batch batches_[kDepth];
};

// Reads the chunk's entries ahead (unless a reading helper did) and, with
// handOver, hands over those whose record came back as the entry's.
// Entries whose reading failed are left to the calling thread, which
// reports them in their place.
void ScanAhead::work(WalkerContext* ctx, Batch& b, int chunk, bool read, bool handOver) {
    KeptOutput& kept = b.kept[chunk].out;
    const int from = chunk * kChunk;
    const int to = from + kChunk < b.count ? from + kChunk : b.count;
    if (handOver) kept.clear();
    for (int i = from; i < to; i++) {
        Item& it = b.items[i];
        if (read) {
            readAhead(ctx->iscan, it);
            it.handed = false;
        }
        if (!handOver) continue;
        const PrefetchedInode& p = it.ahead;
        it.handed = p.found && p.rec.ia_inode == it.inode && p.rec.ia_gen == it.generation;
        if (!it.handed) continue;
        it.keptFrom = kept.position();
        ctx->kept = &kept;
        ctx->ahead = &it.ahead;
        visitor_->put(it.inode, it.generation, it.type, it.name.text(), it.dirInode,
                      it.dirGeneration, it.dirPath.text(), ctx);
        ctx->ahead = nullptr;
        ctx->kept = nullptr;
        it.keptTo = kept.position();
    }
}

// A chunk to work on (the oldest first, and for a computing thread a chunk
// a reading helper read before a free one), marked as claimed; `read` says
// whether it is still to be read. Null when there is none (in `only`, when
// given). Called with the lock held.
ScanAhead::Batch* ScanAhead::claim(bool computes, Batch* only, int& chunk, bool& read) {
    // The live batches, oldest first: they were opened in turn.
    Batch* order[kDepth];
    int oldest = 0;
    for (int i = 1; i < kDepth; i++)
        if (batches_[i].seq < batches_[oldest].seq) oldest = i;
    for (int i = 0; i < kDepth; i++) order[i] = &batches_[(oldest + i) % kDepth];
    for (int pass = computes && handOver_ ? 0 : 1; pass < 2; pass++) {
        for (Batch* b : order) {
            if (only != nullptr ? b != only : !b->live) continue;
            if (pass == 0) {
                if (b->waiting == 0) continue;
                for (int c = 0; c < b->nextFree; c++) {
                    if (b->state[c] != kRead) continue;
                    b->state[c] = kWorking;
                    b->waiting--;
                    chunk = c;
                    read = false;
                    return b;
                }
            } else if (b->nextFree < b->chunks) {
                chunk = b->nextFree++;
                b->state[chunk] = computes ? kWorking : kReading;
                read = true;
                return b;
            }
        }
    }
    return nullptr;
}

// Works on chunks until there is nothing to claim (or, with `only`, until
// that batch is done by everybody). Called with the lock held; returns
// with it.
void ScanAhead::help(WalkerContext* ctx, Role role, Batch* only) {
    for (;;) {
        const bool computes =
            role == kComputer || (role == kCaller && (!handOver_ || computingLive_ == 0));
        int chunk = 0;
        bool read = false;
        Batch* b = claim(computes, only, chunk, read);
        if (b == nullptr) {
            if (only != nullptr) {
                if (only->done == only->chunks) return;
                pthread_cond_wait(&done_, &lock_);
                continue;
            }
            if (stop_) return;
            pthread_cond_wait(computes ? &work_ : &readWork_, &lock_);
            continue;
        }
        const bool handOver = computes && handOver_;
        pthread_mutex_unlock(&lock_);
        timespec began{};
        if (role == kReader) clock_gettime(CLOCK_MONOTONIC, &began);
        work(ctx, *b, chunk, read, handOver);
        // Reads that kept this helper waiting: another reading helper is
        // woken for what is left to read, and so on, until as many reads
        // are in flight as there are helpers. Quick reads (a local cache)
        // wake nobody: one reader keeps ahead of the computing threads,
        // and the others stay off the processors they compute on.
        const bool slow = role == kReader && readTookLong(began);
        pthread_mutex_lock(&lock_);
        if (slow && chunksToClaim()) pthread_cond_signal(&readWork_);
        if (handOver || !handOver_) {
            // Nothing more to do for it before the calling thread's turn.
            b->state[chunk] = kDone;
            if (++b->done == b->chunks) pthread_cond_broadcast(&done_);
        } else {
            b->state[chunk] = kRead;
            b->waiting++;
            pthread_cond_signal(&work_);
            // The calling thread hands read chunks over only while no
            // computing helper is there to.
            if (computingLive_ == 0) pthread_cond_broadcast(&done_);
        }
    }
}

void* ScanAhead::helperThread(void* arg) {
    Helper* h = static_cast<Helper*>(arg);
    ScanAhead* self = h->self;
    WalkerContext* ctx = &h->ctx;
    // A helper that cannot have its own scan leaves the work to the others.
    ctx->fsHandle = self->visitor_->getFsHandle();
    ctx->iscan =
        ctx->fsHandle != nullptr ? tarq_open_inodescan(ctx->fsHandle, nullptr, nullptr) : nullptr;
    if (ctx->iscan != nullptr) {
        pthread_mutex_lock(&self->lock_);
        self->help(ctx, h->computes ? kComputer : kReader, nullptr);
        pthread_mutex_unlock(&self->lock_);
        tarq_close_inodescan(ctx->iscan);
        ctx->iscan = nullptr;
    } else if (h->computes) {
        // One computing helper less: with none left, the calling thread
        // computes.
        pthread_mutex_lock(&self->lock_);
        self->computingLive_--;
        pthread_cond_broadcast(&self->done_);
        pthread_mutex_unlock(&self->lock_);
    }
    if (ctx->fsHandle != nullptr) self->visitor_->freeFsHandle(ctx->fsHandle);
    ctx->fsHandle = nullptr;
    releaseOutput(ctx);
    return nullptr;
}

// Reads the next batch from the list: 0 when full, else the reader's
// status at the batch's end (NAMELIST_END at the list's end).
int ScanAhead::fill(Batch& b) {
    b.count = 0;
    while (b.count < kBatch) {
        Item& it = b.items[b.count];
        int rc = reader_->nextWithPath(it.inode, it.generation, it.dirInode, it.dirGeneration,
                                       &it.name, &it.dirPath, &it.type);
        if (rc != 0) return rc;
        b.count++;
    }
    return 0;
}

// Opens a filled batch to the helpers.
void ScanAhead::open(Batch& b, uint64_t seq) {
    pthread_mutex_lock(&lock_);
    b.chunks = (b.count + kChunk - 1) / kChunk;
    for (int c = 0; c < b.chunks; c++) b.state[c] = kFree;
    b.nextFree = b.waiting = b.done = 0;
    b.seq = seq;
    b.live = true;
    pthread_cond_broadcast(&work_);
    // One reading helper is woken; it wakes more only when reading is slow.
    pthread_cond_signal(&readWork_);
    pthread_mutex_unlock(&lock_);
}

int ScanAhead::run(WalkerContext* ctx) {
    // Walker numbers after the calling thread's 0: the visitor keeps its
    // per-walker state by them. The computing helpers come first.
    auto* helpers = new (std::nothrow) Helper[static_cast<size_t>(helpers_)]();
    for (int i = 0; helpers != nullptr && i < helpers_; i++) {
        Helper& h = helpers[i];
        h.self = this;
        h.computes = i < computingHelpers_;
        h.ctx.number = i + 1;
        h.ctx.visitor = visitor_;
        if (h.computes) {
            pthread_mutex_lock(&lock_);
            computingLive_++;
            pthread_mutex_unlock(&lock_);
        }
        h.started = createThread(&h.thread, nullptr, helperThread, &h) == 0;
        if (h.started) {
            h.ctx.thread = h.thread;
        } else if (h.computes) {
            pthread_mutex_lock(&lock_);
            computingLive_--;
            pthread_mutex_unlock(&lock_);
        }
    }
    int rc = reader_->start(0, 0);
    uint64_t seq = 0;
    for (int i = 0; i < kDepth && rc == 0; i++) {
        rc = fill(batches_[i]);
        open(batches_[i], seq++);
    }
    for (int k = 0; batches_[k].live; k = (k + 1) % kDepth) {
        Batch& cur = batches_[k];
        pthread_mutex_lock(&lock_);
        help(ctx, kCaller, &cur);
        pthread_mutex_unlock(&lock_);
        for (int i = 0; i < cur.count; i++) {
            Item& it = cur.items[i];
            if (it.handed) {
                visitor_->writeKept(cur.kept[i / kChunk].out, it.keptFrom, it.keptTo, ctx);
                continue;
            }
            ctx->ahead = &it.ahead;
            visitor_->put(it.inode, it.generation, it.type, it.name.text(), it.dirInode,
                          it.dirGeneration, it.dirPath.text(), ctx);
            ctx->ahead = nullptr;
        }
        pthread_mutex_lock(&lock_);
        cur.live = false;
        pthread_mutex_unlock(&lock_);
        // Its place goes to the next batch of the list.
        if (rc == 0) {
            rc = fill(cur);
            open(cur, seq++);
        }
    }
    pthread_mutex_lock(&lock_);
    stop_ = true;
    pthread_cond_broadcast(&work_);
    pthread_cond_broadcast(&readWork_);
    pthread_mutex_unlock(&lock_);
    for (int i = 0; helpers != nullptr && i < helpers_; i++)
        if (helpers[i].started) pthread_join(helpers[i].thread, nullptr);
    delete[] helpers;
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
    {
        WalkerScan scan(&ctx);
        rc = scan.open();
        if (rc == 0) {
            int helpers =
                prShared.threadCount > 1 && visitor->readsInodes() ? prShared.threadCount - 1 : 0;
            if (helpers > 0) {
                auto* ahead = new (std::nothrow) ScanAhead(reader, visitor, prShared.threadCount,
                                                           computingThreads(prShared.threadCount));
                if (ahead != nullptr) {
                    rc = ahead->run(&ctx);
                    delete ahead;
                } else {
                    helpers = 0;
                }
            }
            if (helpers == 0) {
                // Private strings: each record is copied into the same storage.
                fcString name(1);
                fcString dirPath(1);
                uint32_t inode = 0, generation = 0, dirInode = 0, dirGeneration = 0;
                uint16_t type = 0;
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
