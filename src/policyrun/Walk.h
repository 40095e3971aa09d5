// The one-pass walk's parts: the entries a reader reads, the batches that
// carry them to the evaluators, and the walk that owns the threads, the
// directory stack and the batch queue.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "policyrun/BatchQueue.h"
#include "policyrun/DirStack.h"
#include "policyrun/MTDR.h"
#include "policyrun/MutexThing.h"
#include "policyrun/ThreadSafety.h"
#include "policyrun/WalkerScan.h"

// One entry read with its directory: a regular file's attribute record is
// read with it.
struct WalkItem {
    const WalkDir* dir;
    uint32_t inode;
    uint32_t generation;
    uint16_t type;
    char name[256];
    PrefetchedInode ahead;
};
// A batch is handed over whole: the larger it is, the less the hand-over
// costs per entry.
constexpr int kWalkBatch = 512;

// Entries in the order read, of one directory or of several read one after
// another by one reader (with evaluators, a reader's batch goes on from one
// directory to the next until it is full).
struct WalkBatch {
    WalkBatch* next;
    int count;
    int dirCount;
    WalkDir* dirs[kWalkBatch];  // the directories of its entries, held for the batch
    WalkItem items[kWalkBatch];
};

// One walk: the readers, the evaluators, and between them the directory
// stack and the batch queue under one mutex.
class Walk {
  public:
    // readers: -m; evaluators: threads that hand batches to the visitor (0:
    // each reader hands over what it reads); batched: the visitor reads
    // attribute records, so its entries are read in batches with them;
    // scanDirs: the directories each thread's inode scan keeps open.
    Walk(MTDR* visitor, int readers, int evaluators, bool batched, unsigned scanDirs)
        : visitor_(visitor),
          readers_(readers),
          evaluators_(evaluators),
          batched_(batched),
          scanDirs_(scanDirs),
          readersLeft_(readers) {}
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() {
        free(threads_);
        free(batches_);
    }

    // Everything the walk needs, allocated before it starts, and the
    // starting directory pushed. 0, or 12 without memory.
    int prepare(uint32_t rootInode);
    // Runs the walk to its end; with one reader and no evaluator on the
    // calling thread.
    void run();
    // The -d 0x4 lines: one per reader.
    void printStats() const;

  private:
    // A thread of the walk and its context, on cache lines of its own: it
    // writes the context for every entry.
    struct alignas(64) Thread {
        Walk* walk;
        bool evaluates;
        WalkerContext ctx;
    };

    // Subdirectories a reader has found and not pushed yet, the last found
    // first: pushed together under the lock the reader takes anyway (for
    // its next directory or to put a full batch), or once kPushFound of
    // them have gathered, so that the lock is taken about once per
    // directory rather than once more per subdirectory.
    struct FoundDirs {
        WalkDir* first = nullptr;
        WalkDir* last = nullptr;
        int count = 0;
    };
    static constexpr int kPushFound = 16;

    static void* threadMain(void* arg);
    void pushFound(FoundDirs& found, Wakeups& wake) REQUIRES(lock_);
    void read(WalkerContext* ctx);
    void evaluate(WalkerContext* ctx);
    int walkDir(WalkDir* dir, WalkerContext* ctx, WalkBatch*& batch, FoundDirs& found);
    void queueSubdir(const WalkDir* dir, uint32_t inode, uint32_t generation, const char* name,
                     size_t nameLen, WalkerContext* ctx, FoundDirs& found);
    void flush(WalkBatch*& batch, WalkerContext* ctx, FoundDirs& found);
    void startThread(Thread& t, int number);

    MTDR* visitor_;
    const int readers_;
    const int evaluators_;
    const bool batched_;
    const unsigned scanDirs_;
    Thread* threads_ = nullptr;  // readers_ readers, then the evaluators
    WalkBatch* batches_ = nullptr;
    MutexThing lock_;
    DirStack stack_ GUARDED_BY(lock_);
    BatchQueue<WalkBatch> queue_ GUARDED_BY(lock_);
    int readersLeft_ GUARDED_BY(lock_);
};

// Whether `path` is on an overlay whose inode numbers do not fit in 32
// bits; if so, says so.
bool overlayBeyond32Bits(const char* path);
// The walk's message for memory it could not have.
void printWalkOutOfMemory();
