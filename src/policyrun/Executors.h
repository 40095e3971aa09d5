// The execution phase: the chosen source hands each chosen record out
// once; a pdrExecuteMulti group's threads turn records into actions (or
// display lines) and, in a helper, report each result to the master
// before asking for the next record.
#pragma once

#include <atomic>
#include <cstdint>

#include "policyrun/ChosenSource.h"
#include "policyrun/FileActions.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/PDR.h"
#include "policyrun/Threads.h"
#include "policyrun/WalkerScan.h"

// A record taken from the chosen source, with its own copies of the texts.
struct ChosenRecord {
    PDR pdr;
    PDRTextBuffers text;
};

// 0 with the next record in out; else the source's status (42 at the end,
// or the read error that stopped it), also for every later call. Once the
// run is ending (actionsStopped) 42 without a read.
int nextChosenRecord(ChosenSource* source, ChosenRecord& out);

// Counts a failed execution on the source's reader, under its lock.
void countChosenFailure(ChosenSource* source);

// Reads the records nobody took from the source to its end and counts each
// as a failure: the number read.
uint64_t countUntaken(ChosenSource* source);

// Reports the previous record's result before the next request (helper
// runs): 0 before the first record, 1 after success, -1 after a failure.
class pdrRequestReport {
  public:
    virtual ~pdrRequestReport() = default;
    // 0, or the error number that ends the calling thread (EPIPE: the
    // master has gone, a normal end).
    virtual int report(int previous) = 0;
    // True once the connection the answers go to has closed (a helper's
    // master went away).
    virtual bool connectionClosed() { return false; }
};

// n executors, or fewer when the process may not hold the descriptors of
// n: each holds what its FileActor holds, and its inode scan keeps fewer
// directories open first.
class pdrExecuteMulti : public Threads {
  public:
    pdrExecuteMulti(int n, const char* startPath, ChosenSource* source, Inode2DirPathname* names,
                    bool restripe, pdrRequestReport* report, bool execute)
        : pdrExecuteMulti(
              shareDescriptors(descriptorsForWalk(), n, FileActor::kActorDescriptors, true, 0),
              startPath, source, names, restripe, report, execute) {}

    int run() override;
    // True once every thread has ended (it may still have to be joined).
    bool ended() const { return ended_.load() >= count(); }
    // The records all threads handled, after join.
    uint64_t total() {
        lock();
        uint64_t t = total_;
        unlock();
        return t;
    }

  private:
    pdrExecuteMulti(DescriptorShare share, const char* startPath, ChosenSource* source,
                    Inode2DirPathname* names, bool restripe, pdrRequestReport* report, bool execute)
        : Threads(share.readers),
          scanDirs_(share.scanDirs),
          start_(startPath),
          source_(source),
          names_(names),
          restripe_(restripe),
          report_(report),
          execute_(execute) {}

    const unsigned scanDirs_;
    const char* start_;
    ChosenSource* source_;
    Inode2DirPathname* names_;
    bool restripe_;
    pdrRequestReport* report_;
    bool execute_;
    uint64_t total_ = 0;  // under the group's mutex
    std::atomic<int> next_{1};
    std::atomic<int> ended_{0};
    // The threads that have finished their first pass over the source
    // (under firstPasses_'s mutex; its condition: all have).
    CondyThing firstPasses_;
    int firstPassesDone_ = 0;
};
