// The phase driver of policyrun: with the settings of the command line it
// reads the pool statistics, starts the helpers of a master run, creates
// the work objects, runs the phases in order (walk, sort of the name list,
// inode scan or one combined walk, sort of the weighted list, decision
// scan, execution) with their pauses and timing lines, prints the reports
// in their order and gives the run's result. A helper run goes to the
// helper side of the protocol instead.
#pragma once

#include "foundation/fcString.h"
#include "policyrun/CommandLine.h"
#include "policyrun/PDRMemory.h"
#include "policyrun/PoolStats.h"

class XService;
class MTDR;
class Inode2NameDBReader;
class pcStashWriterMap;
class MigPolicyMTDR;
class PDRWriter;
class PDRReader;

class PolicyRun {
  public:
    explicit PolicyRun(const RunSettings& settings);
    // Frees the work objects of the run (the service stays: see the
    // destructor).
    ~PolicyRun();
    PolicyRun(const PolicyRun&) = delete;
    PolicyRun& operator=(const PolicyRun&) = delete;

    // Single and master runs. The result is the exit status.
    int run();
    // Helper runs.
    int runHelper();

  private:
    // Each phase step; a non-zero result of a step that ends the run is
    // returned by run() at once.
    int runPhases();
    int readCurrentPools();
    int startService();
    void reportCurrentPools();
    int createMainVisitor();
    void onePassWalk();
    int twoPassWalk();
    int inodeSort();
    void inodeScan();
    int weightedListSort();
    void decisionScan();
    void execute();
    void finish();

    // The pause (-d 0x800) and the timing line (-d 0x2) before a phase.
    void phaseBegins(const char* pauseLabel, const char* timingLabel);
    void timingLine(const char* label);
    // A phase whose result the run keeps: a non-zero code replaces an
    // earlier one, a 0 never does.
    void keepResult(int code);

    bool onePass() const;
    bool listing() const;
    bool inMemory() const;

    const RunSettings& s_;
    fcString fsPath_;
    PoolMap currentPools_;
    PoolMap predictedPools_;
    XService* service_ = nullptr;
    // The visitor of the walk or scan: the listing visitor, or the
    // evaluating visitor with the weighted-list writer it writes to.
    MTDR* mainVisitor_ = nullptr;
    MigPolicyMTDR* policyVisitor_ = nullptr;
    PDRWriter* weightedWriter_ = nullptr;
    // The decision scan's writer of the chosen records (the display writer
    // with -I test) and the readers of the two lists.
    PDRWriter* chosenWriter_ = nullptr;
    PDRReader* weightedReader_ = nullptr;
    PDRReader* chosenReader_ = nullptr;
    // The master's service has been ended (after the execution).
    bool serviceDone_ = false;
    // The in-memory decision lists of -d 0x8.
    PDRList weightedList_;
    PDRList chosenList_;
    // Two-pass: the name collector of the walk (with the stash in memory)
    // and the run's name reader over the sorted names.
    MTDR* collector_ = nullptr;
    pcStashWriterMap* stash_ = nullptr;
    Inode2NameDBReader* nameReader_ = nullptr;
    int result_ = 0;
};
