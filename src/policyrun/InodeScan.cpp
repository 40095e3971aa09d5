#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "policyrun/DirWalk.h"
#include "policyrun/Fatal.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/Threads.h"
#include "policyrun/WalkerScan.h"
#include "runtime/nls.h"

namespace {

// Nanoseconds from `began` to now.
long long nanosSince(const timespec& began) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - began.tv_sec) * 1000000000LL + (now.tv_nsec - began.tv_nsec);
}

}  // namespace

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
