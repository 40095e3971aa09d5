#include "policyrun/Walk.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "policyrun/BatchQueue.h"
#include "policyrun/DirStack.h"
#include "policyrun/Fatal.h"
#include "policyrun/MutexThing.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/ThreadSafety.h"
#include "policyrun/Threads.h"
#include "policyrun/WalkerScan.h"
#include "runtime/nls.h"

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

void printWalkOutOfMemory() {
    fprintf(stderr, nlsGetMsg(27, 186, "Error: Out of memory, Code: %d\n"), 301);
}

namespace {

bool dotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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

// Hands a batch's entries to the visitor in their order, then lets their
// directories go; the batch is left empty.
void handOver(WalkBatch* b, WalkerContext* ctx) {
    for (int i = 0; i < b->count; i++) {
        const WalkItem& it = b->items[i];
        const WalkDir* dir = it.dir;
        ctx->ahead = it.type == TARQ_DE_REG ? &it.ahead : nullptr;
        ctx->visitor->put(it.inode, it.generation, it.type, it.name, dir->inode, dir->generation,
                          dir->path, ctx);
        ctx->ahead = nullptr;
    }
    for (int i = 0; i < b->dirCount; i++) releaseDir(b->dirs[i]);
    b->count = 0;
    b->dirCount = 0;
}

}  // namespace

int Walk::prepare(uint32_t rootInode) {
    const int n = readers_ + evaluators_;
    threads_ = static_cast<Thread*>(
        aligned_alloc(alignof(Thread), static_cast<size_t>(n) * sizeof(Thread)));
    if (threads_ == nullptr) return ENOMEM;
    memset(static_cast<void*>(threads_), 0, static_cast<size_t>(n) * sizeof(Thread));
    for (int i = 0; i < n; i++) {
        Thread& t = threads_[i];
        t.walk = this;
        t.evaluates = i >= readers_;
        // Readers and evaluators are numbered each from 0: the visitor
        // keeps its evaluation state by the number of the thread that
        // hands entries over.
        t.ctx.number = t.evaluates ? i - readers_ : i;
        t.ctx.visitor = visitor_;
    }
    // Batches: one for a reader that hands over its own; else one per
    // reader and two per evaluator, so that every evaluator has one ready
    // while it hands another over.
    const int batches = !batched_ ? 0 : evaluators_ > 0 ? readers_ + 2 * evaluators_ : 1;
    if (batches > 0) {
        batches_ =
            static_cast<WalkBatch*>(malloc(static_cast<size_t>(batches) * sizeof(WalkBatch)));
        if (batches_ == nullptr) return ENOMEM;
    }
    WalkDir* root = makeWalkDir("", 0, "", 0, rootInode, 0);
    if (root == nullptr) return ENOMEM;
    Wakeups wake;
    MutexHold hold(lock_);
    for (int i = 0; i < batches; i++) queue_.addFree(lock_, &batches_[i]);
    stack_.pushChain(lock_, root, root, 1, wake);
    return 0;
}

void Walk::startThread(Thread& t, int number) {
    int rc = createThread(&t.ctx.thread, nullptr, threadMain, &t);
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), number,
                strerror(rc));
        fatalExit(rc);
    }
}

void Walk::run() {
    const int n = readers_ + evaluators_;
    if (n == 1) {
        // One reader that hands over its own entries: the calling thread.
        threads_[0].ctx.thread = pthread_self();
        threadMain(&threads_[0]);
        return;
    }
    // Every reader has a thread of its own too: what a thread writes for
    // every entry then lies in memory of its own, none of it beside the
    // compiled policy that the calling thread made and every thread reads.
    // A failed creation names the thread from 1: 0 is the thread that
    // waits for interrupts.
    for (int i = 0; i < n; i++) startThread(threads_[i], i + 1);
    for (int i = 0; i < n; i++) {
        int rc = pthread_join(threads_[i].ctx.thread, nullptr);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 190, "Error on pthread_join #%d: %s\n"), i + 1,
                    strerror(rc));
            fatalExit(rc);
        }
    }
}

void* Walk::threadMain(void* arg) {
    Thread* t = static_cast<Thread*>(arg);
    WalkerContext* ctx = &t->ctx;
    int result = 0;
    {
        WalkerScan scan(ctx, t->walk->scanDirs_);
        result = scan.open();
        if (result == 0) {
            if (t->evaluates)
                t->walk->evaluate(ctx);
            else
                t->walk->read(ctx);
        } else if (!t->evaluates) {
            // The other readers walk on; the walk ends with the fatal
            // status below.
            t->walk->read(nullptr);
        }
        releaseOutput(ctx);
    }
    if (result != 0) chk_fatal(result);
    return nullptr;
}

// Reads directories until the walk is over (with no context: only leaves
// the walk), then leaves it; the last reader to leave closes the queue.
void Walk::read(WalkerContext* ctx) {
    WalkBatch* batch = nullptr;
    FoundDirs found;
    bool busy = false;
    Wakeups wake;
    while (ctx != nullptr) {
        lock_.lock();
        // What the reader found goes on the stack before it asks for its
        // next directory: a busy reader's subdirectories are pushed before
        // it may see the walk's end.
        pushFound(found, wake);
        WalkDir* dir = stack_.next(lock_, busy, wake);
        lock_.unlock();
        wake.wake();
        if (dir == nullptr) break;
        busy = true;
        walkDir(dir, ctx, batch, found);
        releaseDir(dir);
    }
    // What is left in the reader's batch goes on the queue before the
    // reader leaves.
    MutexHold hold(lock_);
    if (batch != nullptr) {
        if (batch->count > 0)
            queue_.put(lock_, batch, wake);
        else
            queue_.giveBack(lock_, batch, wake);
    }
    if (--readersLeft_ == 0) queue_.close(lock_, wake);
}

void Walk::pushFound(FoundDirs& found, Wakeups& wake) {
    if (found.count == 0) return;
    stack_.pushChain(lock_, found.first, found.last, found.count, wake);
    found = FoundDirs();
}

// Takes ready batches and hands them to the visitor until the queue is
// closed and empty.
void Walk::evaluate(WalkerContext* ctx) {
    Wakeups wake;
    lock_.lock();
    for (;;) {
        WalkBatch* b = queue_.takeReady(lock_, wake);
        if (b == nullptr) break;
        lock_.unlock();
        wake.wake();
        handOver(b, ctx);
        lock_.lock();
        queue_.giveBack(lock_, b, wake);
    }
    lock_.unlock();
}

// The reader's batch is full, or its directory ends or fails: with
// evaluators a full batch goes on the queue (holding its directories) and
// the reader takes a free one when it next reads an entry, while one that
// is not full stays with the reader for the next directory; without
// evaluators, the reader hands it over.
void Walk::flush(WalkBatch*& batch, WalkerContext* ctx, FoundDirs& found) {
    if (batch == nullptr || batch->count == 0) return;
    if (evaluators_ == 0) {
        handOver(batch, ctx);
        return;
    }
    if (batch->count < kWalkBatch) return;
    Wakeups wake;
    MutexHold hold(lock_);
    queue_.put(lock_, batch, wake);
    batch = nullptr;
    pushFound(found, wake);
}

// Adds a subdirectory of dir to those found; one whose path below the starting
// directory would be longer than a name record carries is reported and
// counted instead. Without memory it is counted and the run ends.
void Walk::queueSubdir(const WalkDir* dir, uint32_t inode, uint32_t generation, const char* name,
                       size_t nameLen, WalkerContext* ctx, FoundDirs& found) {
    const size_t len = dir->pathLen > 0 ? dir->pathLen + 1 + nameLen : nameLen;
    if (len > static_cast<size_t>(kNameRecordMaxDirPath)) {
        fprintf(
            stderr,
            nlsGetMsg(27, 260,
                      "Error: directory %s/%s/%s not scanned: its path is longer than %d bytes\n"),
            ctx->visitor->path(), dir->path, name, kNameRecordMaxDirPath);
        countDirError(ctx);
        return;
    }
    WalkDir* d = makeWalkDir(dir->path, dir->pathLen, name, nameLen, inode, generation);
    if (d == nullptr) {
        printWalkOutOfMemory();
        // The subdirectory is not walked; the rest of this one is.
        countDirError(ctx);
        chk_fatal(ENOMEM);
        return;
    }
    d->next = found.first;
    found.first = d;
    if (found.last == nullptr) found.last = d;
    if (++found.count < kPushFound) return;
    Wakeups wake;
    MutexHold hold(lock_);
    pushFound(found, wake);
}

// Reads one directory and hands its entries to the visitor (in batches
// read with their records when the walk is batched). 0 when read to its
// end; otherwise the error, reported and counted (a fatal one ends the
// run).
int Walk::walkDir(WalkDir* dir, WalkerContext* ctx, WalkBatch*& batch, FoundDirs& found) {
    tarq_ifile_t* idir = tarq_iopen(ctx->fsHandle, dir->inode, 0, nullptr, nullptr);
    if (idir == nullptr) {
        int err = errno;
        if (reportDirError(err))
            fprintf(stderr, nlsGetMsg(27, 162, "Error on tarq_iopen([%s/%s],%d): %s\n"),
                    visitor_->path(), dir->path, static_cast<int>(dir->inode), strerror(err));
        countDirError(ctx);
        return chk_fatal_read(err);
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
                        visitor_->path());
                set_fatal(err);
            }
            // On an overlay mounted with xino the numbers of a lower
            // layer's files carry the layer above 32 bits: none of them
            // fits a record, so the run ends as for the overlay above.
            bool overlayOverflow = err == EOVERFLOW && overlayBeyond32Bits(visitor_->path());
            if (overlayOverflow) set_fatal(err);
            flush(batch, ctx, found);
            if (err != EXDEV && !overlayOverflow && reportDirError(err))
                fprintf(stderr, nlsGetMsg(27, 163, "Error on tarq_ireaddir(%s/%s): %s\n"),
                        visitor_->path(), dir->path, strerror(err));
            countDirError(ctx);
            tarq_iclose(idir);
            return chk_fatal_read(err);
        }
        if (de == nullptr) break;
        if (de->d_type == TARQ_DE_DIR && dotOrDotDot(de->d_name)) continue;
        ctx->visits++;
        if (!batched_) {
            visitor_->put(de->d_ino, de->d_gen, de->d_type, de->d_name, dir->inode, dir->generation,
                          dir->path, ctx);
            if (de->d_type == TARQ_DE_DIR)
                queueSubdir(dir, de->d_ino, de->d_gen, de->d_name, de->d_namelen, ctx, found);
            continue;
        }
        if (batch == nullptr) {
            {
                Wakeups wake;
                MutexHold hold(lock_);
                batch = queue_.takeFree(lock_, wake);
            }
            batch->count = 0;
            batch->dirCount = 0;
        }
        // The entry waits in the batch, a regular file with its record,
        // read while the directory is open; the batch holds its directory.
        if (batch->dirCount == 0 || batch->dirs[batch->dirCount - 1] != dir) {
            holdDir(dir);
            batch->dirs[batch->dirCount++] = dir;
        }
        WalkItem& it = batch->items[batch->count++];
        it.dir = dir;
        it.inode = de->d_ino;
        it.generation = de->d_gen;
        it.type = de->d_type;
        const size_t n = de->d_namelen < sizeof it.name ? de->d_namelen : sizeof it.name - 1;
        memcpy(it.name, de->d_name, n);
        it.name[n] = '\0';
        if (it.type == TARQ_DE_REG) readInodeAhead(ctx->iscan, it.inode, it.ahead);
        // A subdirectory is pushed with those found before it (at the
        // latest when the directory ends), not when its batch is handed
        // over: the other readers have its entries to read meanwhile.
        if (it.type == TARQ_DE_DIR)
            queueSubdir(dir, it.inode, it.generation, de->d_name, de->d_namelen, ctx, found);
        if (batch->count == kWalkBatch) flush(batch, ctx, found);
    }
    flush(batch, ctx, found);
    tarq_iclose(idir);
    return 0;
}

void Walk::printStats() const {
    unsigned dirs = 0;
    unsigned visits = 0;
    unsigned errors = 0;
    for (int i = 0; i < readers_; i++) {
        const WalkerContext& c = threads_[i].ctx;
        fprintf(stderr, "Thread %d:\t%d\t%d\n", i, static_cast<int>(c.dirsOpened),
                static_cast<int>(c.visits));
        dirs += c.dirsOpened;
        visits += c.visits;
        errors += c.errors;
    }
    fprintf(stderr, "%u Threads:\t%u Directories\t%u Visits\t%u Errors\n",
            static_cast<unsigned>(readers_), dirs, visits, errors);
}
