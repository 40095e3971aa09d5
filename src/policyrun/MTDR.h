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

#include "foundation/fcString.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/Laundry.h"
#include "tarq.h"

class MTDR;

// The outcome of positioning an inode scan on one inode and reading it,
// got ahead of time by a helper of the inode scan (its own scan, the same
// two calls fetchInode makes).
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

// One per walker thread (or scan loop); the last argument of every put.
struct WalkerContext {
    pthread_t thread;
    int number;  // walker number, 0 for the calling thread
    MTDR* visitor;
    tarq_fssnap_handle_t* fsHandle;
    tarq_iscan_t* iscan;
    uint32_t dirsOpened;
    uint32_t visits;
    uint32_t errors;
    bool busy;  // counted among the busy walkers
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
    // Whether put reads the entry's attribute record (fetchInode): the
    // inode scan then has helpers read the records ahead.
    virtual bool readsInodes() const { return false; }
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
// only at -L 2 and above) and counted as skipped. A stale handle ends the run.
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
