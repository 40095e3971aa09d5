// Visitors of the directory walk and the inode scan.
//
// The walk and the scan hand every entry they meet to an MTDR. This file
// holds the base with its counters and count report, the per-thread walker
// context, the plain visitors (SimpleMTDR lists names, FindlsMTDR lists
// attributes, StowNamesMTDR feeds a name stash) and the two routines the
// attribute-reading visitors share (fetchInode, formatAttributes).
//
// Output: every walker thread collects the lines (or records) its visitor
// produces in its context's output block and writes whole blocks, so
// threads neither wait on one lock per line nor cut each other's lines.
// The evaluators of the inode scan keep what put produces (lines, error
// texts, decision records) in a KeptOutput instead, which the calling
// thread writes in the list's order.
// Blocks are written when full and when the walker or the scan ends, and
// when the process ends early (a fatal status, an interrupt): the ending
// writes out every walker's block before it cleans up. A block's own lock,
// which only its walker takes while the process runs, keeps the ending and
// the walker apart. A failed write of standard output ends the run.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/fcString.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/Laundry.h"
#include "policyrun/PDR.h"
#include "tarq.h"

class MTDR;
class KeptOutput;

// The outcome of positioning an inode scan on one inode and reading it,
// got ahead of time by a reader of the walk or the inode scan (its own
// scan, the same two calls fetchInode makes).
struct PrefetchedInode {
    uint32_t inode;
    bool seekFailed;  // tarq_seek_inode failed with `error`
    bool nextFailed;  // tarq_next_inode failed with `error`
    int error;
    bool found;  // a record came back (rec)
    tarq_iattr_t rec;
};

// Room a visitor may ask for in one piece of the output block.
constexpr size_t kOutPieceMax = 16384;
constexpr size_t kOutBlockSize = 131072;

// One per walker thread (or scan loop); the last argument of every put. On
// cache lines of its own, as its walker writes it for every entry.
struct alignas(64) WalkerContext {
    pthread_t thread;
    int number;  // walker number, 0 for the calling thread
    MTDR* visitor;
    tarq_fssnap_handle_t* fsHandle;
    tarq_iscan_t* iscan;
    uint32_t dirsOpened;
    uint32_t visits;
    uint32_t errors;
    // The output block, allocated on first use and freed by releaseOutput.
    char* out;
    size_t outLen;
    // Set up with the block: its lock, its walker, its place among the
    // blocks that an early ending writes out, and the error of a failed
    // write to standard output.
    pthread_mutex_t outLock;
    pthread_t outOwner;
    WalkerContext* outPrev;
    WalkerContext* outNext;
    int outError;
    // The names of the last storage pool and fileset this walker looked
    // up, by id (valid when the flag is set; all clear at start).
    bool poolCached;
    bool filesetCached;
    uint32_t poolId;
    uint32_t filesetId;
    char poolName[256];
    char filesetName[256];
    // The inode the scan read ahead for the entry being put, or nullptr;
    // fetchInode takes it instead of reading the inode itself.
    const PrefetchedInode* ahead;
    // The pool and fileset names formatAttributes last looked up, by id
    // (valid when known is set; all clear at start).
    struct NameText {
        bool known;
        uint32_t id;
        char text[256];
    };
    NameText textPool;
    NameText textFileset;
    // Set while an evaluator of the inode scan evaluates an entry: where the
    // visitor's output for it is kept (else null: output goes out at once).
    KeptOutput* kept;
};

// The output of the entries that one evaluator of the inode scan evaluated,
// kept for the calling thread: the standard output and standard error
// texts and the decision records, each entry's in the order its put made
// them, as pieces in one buffer. The buffer grows as needed and is reused
// from batch to batch (cleared, not freed); running out of memory ends the
// run.
class KeptOutput {
  public:
    enum Kind : uint32_t { kOut = 1, kErr = 2, kRecord = 3 };

    KeptOutput() = default;
    KeptOutput(const KeptOutput&) = delete;
    KeptOutput& operator=(const KeptOutput&) = delete;
    ~KeptOutput();

    void clear() { len_ = 0; }
    // Where the next piece begins: an entry's pieces lie between its
    // position before its put and the position after.
    size_t position() const { return len_; }

    // Room for a piece of up to n bytes; commit then keeps the first bytes
    // written there as a piece of the kind.
    char* reserve(size_t n);
    void commit(Kind kind, size_t n);
    // Keeps a copy of the record and its texts.
    void keepRecord(const PDR& r);

    // Calls out for every piece from position from to position to, in
    // order, a record's texts pointing into this buffer.
    template <class Out>
    void replay(size_t from, size_t to, Out&& out) const {
        while (from < to) {
            Header h;
            memcpy(&h, buf_ + from, sizeof h);
            const char* p = buf_ + from + sizeof h;
            if (h.kind == kRecord) {
                PDR r;
                unpackRecord(p, r);
                out.record(r);
            } else {
                out.text(h.kind, p, h.len);
            }
            from += sizeof h + h.len;
        }
    }

  private:
    struct Header {
        uint32_t kind;
        uint32_t len;
    };
    static void unpackRecord(const char* p, PDR& r);

    char* buf_ = nullptr;
    size_t len_ = 0;
    size_t cap_ = 0;
};

class MTDR : public virtual Cleanable {
  public:
    explicit MTDR() = default;
    ~MTDR() override = default;

    virtual int init() { return 0; }
    virtual const char* path() = 0;
    virtual uint32_t rootInode(uint32_t& generation) = 0;
    virtual void setRoot(uint32_t inode, uint32_t generation) = 0;
    virtual tarq_fssnap_handle_t* getFsHandle() = 0;
    virtual void freeFsHandle(tarq_fssnap_handle_t* handle) = 0;
    virtual int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name,
                    uint32_t dirInode, uint32_t dirGeneration, const char* dirPath,
                    WalkerContext* ctx) = 0;
    virtual int finish() { return 0; }
    // Whether put reads the entry's attribute record (fetchInode): the walk
    // and the inode scan then read each entry's record ahead of its put, in
    // batches, and with more than one thread hand the batches to
    // evaluating threads of their own.
    virtual bool readsInodes() const { return false; }
    // Whether put may run on the inode scan's evaluators for entries read
    // ahead, its output kept (the context's KeptOutput) and written by the
    // calling thread in the list's order. Such a put takes any number of
    // walkers at once and sends everything it writes through outPiece,
    // printError and passDecision.
    virtual bool putsOnHelpers() const { return false; }
    // Told by the walk and the scan, on the calling thread before their
    // first put and before they start a thread, how many threads will call
    // put: each passes its own context number, from 0 to threads - 1. A
    // visitor that keeps state for each such thread makes it here.
    virtual void prepareEvaluators(int threads) { (void)threads; }
    // Writes a decision record the visitor made (through passDecision) and
    // handles the writer's result; on the calling thread for a kept one.
    virtual int writeDecision(const PDR& r, WalkerContext* ctx) {
        (void)r;
        (void)ctx;
        return 0;
    }
    // Writes the pieces of kept between the positions from and to as the
    // visitor writes them: texts to the context's output block and to
    // standard error, records through writeDecision.
    void writeKept(const KeptOutput& kept, size_t from, size_t to, WalkerContext* ctx);
    // Long form: "%5$s scan: ... files, ... directories, ..." (the starting
    // directory counted); short form: files and skipped only.
    virtual int report(FILE* stream, const char* label, bool shortForm);

    // Writes the context's output block where this visitor's output goes
    // (standard output here) and empties it; called with the block's lock
    // held. 0, or the error number of a failed write (for standard output
    // kept in the context; the run ends when the lock is released).
    virtual int flushOutput(WalkerContext* ctx);
    // Writes the block as the process ends early; failures are ignored and
    // nothing here ends the process.
    virtual void writeOutAtEnd(WalkerContext* ctx);

    uint64_t files() const { return sum(&Counts::files); }
    uint64_t directories() const { return sum(&Counts::dirs); }
    uint64_t others() const { return sum(&Counts::others); }
    uint64_t skipped() const { return skipped_.load(); }
    // Counts one entry by its type (8 file, 4 directory, else other).
    void countEntry(uint16_t type);
    void countSkipped(uint64_t n = 1) { skipped_.fetch_add(n, std::memory_order_relaxed); }

    const char* className() const override { return "MTDR"; }

  protected:
    // A piece of at least kOutPieceMax bytes at the end of the context's
    // block (the full block written first), with the block's lock taken;
    // nullptr when no memory (no lock taken).
    char* outPiece(WalkerContext* ctx);
    // Adds n bytes of the piece to the block and releases the lock.
    void outCommit(WalkerContext* ctx, size_t n);
    // Writes the block out instead and releases the lock.
    void outRelease(WalkerContext* ctx);
    // Hands a decision record to writeDecision, or keeps it when the
    // context keeps its output; the result of writeDecision, else 0.
    int passDecision(const PDR& r, WalkerContext* ctx);

  private:
    // The entry counts, spread over lines of their own by thread, so that
    // walkers counting at once do not fight over one line.
    static constexpr unsigned kCountLines = 16;
    struct alignas(64) Counts {
        std::atomic<uint64_t> files{0};
        std::atomic<uint64_t> dirs{0};
        std::atomic<uint64_t> others{0};
    };
    uint64_t sum(std::atomic<uint64_t> Counts::*which) const;

    Counts counts_[kCountLines];
    std::atomic<uint64_t> skipped_{0};
};

// Prints a message on standard error, or keeps it when the context keeps
// its output (ctx may be null).
void printError(WalkerContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes what is left in the context's block and frees it.
int releaseOutput(WalkerContext* ctx);

// Writes out every walker's block as the process ends early and keeps the
// blocks' locks, so that no walker adds to its block any more. Waits a few
// seconds at most for a walker in the middle of a piece.
void writeOutWalkerOutput();

class SimpleMTDR : public MTDR {
  public:
    explicit SimpleMTDR(const fcString& startPath);
    ~SimpleMTDR() override;

    const char* path() override { return path_; }
    uint32_t rootInode(uint32_t& generation) override {
        generation = rootGen_;
        return rootInode_;
    }
    void setRoot(uint32_t inode, uint32_t generation) override {
        rootInode_ = inode;
        rootGen_ = generation;
    }
    tarq_fssnap_handle_t* getFsHandle() override;
    void freeFsHandle(tarq_fssnap_handle_t* handle) override;
    // "%s/%s\t%x.%x %d\n" (directory path, name, inode, generation, type),
    // "%s\t%x.%x %d\n" for an entry of the starting directory.
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override;
    const char* className() const override { return "SimpleMTDR"; }

  private:
    char* path_;
    uint32_t rootInode_ = 0;
    uint32_t rootGen_ = 0;
};

class FindlsMTDR : public SimpleMTDR {
  public:
    explicit FindlsMTDR(const fcString& startPath) : SimpleMTDR(startPath) {}
    // Fetches the entry's attributes and lists "%s/%s\t%s\n" (directory
    // path, name, attribute text) or "%s\t%s\n"; every entry, directories
    // included.
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override;
    bool readsInodes() const override { return true; }
    bool putsOnHelpers() const override { return true; }
    const char* className() const override { return "FindlsMTDR"; }
};

class StowNamesMTDR : public SimpleMTDR {
  public:
    StowNamesMTDR(const fcString& startPath, Inode2NameDBWriter* writer)
        : SimpleMTDR(startPath), writer_(writer) {}
    // Also enters the starting directory, named by the starting path, with
    // parent 0.
    void setRoot(uint32_t inode, uint32_t generation) override;
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override;
    int finish() override {
        writer_->finish();
        return 0;
    }
    const char* className() const override { return "StowNamesMTDR"; }

  private:
    Inode2NameDBWriter* writer_;
};

// Positions the context's inode scan on the inode and reads its attribute
// record (or takes the context's record read ahead for it): 0 with *attr set and generation
// updated, or an error number (2 when the inode vanished or was reused), printed (27/164; not-found
// only at -L 2 and above) and counted as skipped. A stale handle, or a
// shortage of descriptors, ends the run.
int fetchInode(MTDR* visitor, uint32_t inode, uint32_t& generation, const char* name,
               const char* dirPath, WalkerContext* ctx, const tarq_iattr_t** attr);

// KB_ALLOCATED of a record: its 512-byte blocks in whole KB, a half KB
// counted as one.
inline int64_t kbAllocated(const tarq_iattr_t* attr) {
    return (static_cast<int64_t>(attr->ia_blocks) + 1) / 2;
}

// The attribute text (27/110) of a record into buf: modification time,
// user, group, size, pool, access time, KB allocated, fileset. Returns the
// length, or size when the text was cut; 0 with a size below 2.
int formatAttributes(char* buf, int size, WalkerContext* ctx, const tarq_iattr_t* attr);
