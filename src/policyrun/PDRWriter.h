// Writers and readers of decision records: the two interfaces, and the
// work-file and socket forms over a WorkFile.
#pragma once

#include <atomic>
#include <cstdint>

#include "policyrun/Laundry.h"
#include "policyrun/MutexThing.h"
#include "policyrun/PDR.h"
#include "policyrun/WorkFile.h"

class PDRWriter : public virtual Cleanable {
  public:
    PDRWriter() = default;
    ~PDRWriter() override = default;

    // 0, or the error number of a failed write.
    virtual int write(const PDR& r) = 0;
    // The result of ending the output (0 when nothing can fail).
    virtual int close() = 0;
    // Once the records to write have run out, carries out the next record
    // whose write gave PDR_DEFERRED: its result as write would give it, or
    // PDR_END when none is left.
    virtual int retryDeferred() { return PDR_END; }
    // True while a record whose write gave PDR_DEFERRED waits for its retry.
    virtual bool hasDeferred() const { return false; }

    uint64_t written() const { return written_.load(std::memory_order_relaxed); }
    const char* className() const override { return "PDRWriter"; }

  protected:
    void countWritten() { written_.fetch_add(1, std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> written_{0};
};

class PDRReader : public virtual Cleanable {
  public:
    PDRReader() = default;
    ~PDRReader() override = default;

    // 0 with r filled (its texts valid until the next read), PDR_END at
    // the end, or an error code.
    virtual int read(PDR& r) = 0;

    uint64_t readCount() const { return read_; }
    uint64_t failures() const { return failures_.load(std::memory_order_relaxed); }
    // Executors and serving threads count failed executions here.
    void countFailure() { failures_.fetch_add(1, std::memory_order_relaxed); }
    const char* className() const override { return "PDRReader"; }

  protected:
    void countRead() { read_++; }

  private:
    uint64_t read_ = 0;
    std::atomic<uint64_t> failures_{0};
};

// A writer that cannot carry the record (a text beyond what a reader takes
// back) prints "Error: decision for file %s skipped: ..." with the file's
// directory path and name, escaped onto one line, and refuses it with this
// code.
constexpr int PDR_SKIPPED = -2;
// A writer that can carry the record out only once the others are done (a
// deletion that found no room yet) keeps it for retryDeferred and gives
// this code: nothing printed, no result yet.
constexpr int PDR_DEFERRED = -3;
// Prints the skip message for r.
void reportPDRSkipped(const PDR& r);

// Writes text records to a work file or a socket. lockFlag: several
// threads write (whole records are serialised); flushFlag: flush after
// every record (sockets).
class PDRFileListWriter : public PDRWriter, public WorkFile {
  public:
    // Over a path, opened "w" (removed at exit unless -d 0x20; with
    // exitFlag a failed open or write ends the run).
    PDRFileListWriter(const fcString& path, char terminator, bool flushFlag, bool lockFlag,
                      bool exitFlag = true);
    // Over a socket (the caller keeps fd); failures are returned. Its
    // reader takes every text back by its length, so a text may hold the
    // terminator byte.
    PDRFileListWriter(int fd, const fcString& peer, char terminator);

    // 0; PDR_SKIPPED for a record a reader could not take back (a text
    // too long, or, in a work file, holding the terminator byte, at which
    // an outside sort would split it: reported, nothing written); or the
    // error number of a failed write (after "Error writing to work file
    // %s: %s\n" and the work file's error handling).
    int write(const PDR& r) override;
    // Closes the stream: 0, or the failure of the final flush (handled as
    // a failed write).
    int close() override;
    void cleanup() override { WorkFile::cleanup(); }
    const char* className() const override { return "PDRFileListWriter"; }

  private:
    char terminator_;
    bool flush_;
    bool lock_;
    bool carriesTerminator_ = false;
    MutexThing mutex_;
};

// Reads text records back from a work file or a socket.
class PDRFileListReader : public PDRReader, public WorkFile {
  public:
    // Over a path, opened "r", kept at exit; with exitFlag a failed open
    // or a malformed record ends the run.
    PDRFileListReader(const fcString& path, char terminator, bool exitFlag = true);
    // Over a socket (the caller keeps fd); peer names it in messages.
    PDRFileListReader(int fd, const fcString& peer, char terminator);

    // 0; PDR_END at the end of the input; PDR_MALFORMED after "Error
    // parsing work file %s: code %d\n" with the step code; or the error
    // number of a failed read.
    int read(PDR& r) override;
    void cleanup() override { WorkFile::cleanup(); }
    const char* className() const override { return "PDRFileListReader"; }

  private:
    char terminator_;
    PDRTextBuffers buf_;
};
