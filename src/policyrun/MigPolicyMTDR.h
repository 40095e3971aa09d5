// MigPolicyMTDR: the visitor that turns files into decisions. It loads and
// compiles the policy; for every regular file of the inode scan or the
// one-pass walk it reads the attributes, computes the fullness of the
// file's pool, evaluates the MIGRATE, DELETE and EXCLUDE rules, counts the
// rule's hit, derives the replication codes and the weight, prints the
// decision line at -L 3 and above, and writes a decision record for every
// MIGRATE or DELETE match. It keeps the per-rule statistics that the
// decision scan fills and prints the rule summary after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcString.h"
#include "policy/pcMigrateRun.h"
#include "policy/pcPolicyMig.h"
#include "policyrun/MTDR.h"
#include "policyrun/MutexThing.h"
#include "policyrun/PDRWriter.h"
#include "policyrun/PoolStats.h"

// The program's day-number cache, used by the SQL date functions of the
// evaluation (shared by the walkers: it takes no lock).
extern fcDayOfEpochCache1 prDayOfEpochCache;

struct RuleStats {
    uint32_t hits = 0;
    uint32_t chosen = 0;
    uint64_t kbChosen = 0;
    uint64_t kbIllPlaced = 0;
};

class MigPolicyMTDR : public FindlsMTDR {
  public:
    // Loads the policy (a path, "-" standard input); a failed load prints
    // "Error while loading policy rules from file %s: code %d\n" and the
    // package's error text on standard error. The writer is not owned.
    MigPolicyMTDR(const fcString& startPath, const char* policyFile, std::time_t evaluationTime,
                  PoolMap* currentPools, bool execute, bool restripe, unsigned reportFlags,
                  PDRWriter* writer);
    ~MigPolicyMTDR() override;

    // The load status when within 0..126, else 22.
    int init() override;
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override;
    // Writes the record; a failed write is printed (27/185), a skipped one
    // counted. The writer's result.
    int writeDecision(const PDR& r, WalkerContext* ctx) override;
    // Adds the evaluators' rule hits to the statistics; the writer's close
    // result.
    int finish() override;
    // Makes the evaluation state of each thread that calls put (its
    // context's number), and with several the locks of the rules that
    // cannot run in frames.
    void prepareEvaluators(int threads) override;
    // A policy that draws unseeded RAND numbers is evaluated in the list's
    // order on the inode scan's calling thread (the helpers still read the
    // attributes ahead), so that every file gets the same draw at any
    // thread count and in every run.
    bool putsOnHelpers() const override { return !drawsUnseeded_; }
    // Called once the walk or the inode scan has ended: counts the files
    // whose evaluation failed among the skipped files and prints on
    // standard error one line per rule that failed, with its number of
    // files and the failure of the file with the lowest inode number (of
    // its links, the one whose full path is lowest in byte order).
    void reportFailures();

    // The rule's one-line description into buf (at most size - 1 bytes and
    // a NUL; nothing below size 2); its length.
    int ruleText(char* buf, int size, int ruleIndex, bool longForm);
    // The rule summary and the decision totals with the pool table of pools
    // (nothing before a successful load).
    void printSummary(FILE* stream, const PoolMap& pools);

    int loadStatus() const { return loadStatus_; }
    pcPolicyMig& package() { return *package_; }
    int ruleCount() const { return ruleCount_; }
    RuleStats* ruleStats() { return stats_.get(); }
    PDRWriter* writer() const { return writer_; }
    const char* className() const override { return "MigPolicyMTDR"; }
    // The evaluation states made, one per thread that may call put, and of
    // them those whose thread evaluated a file (and so made its run).
    int statesMade() const { return evaluatorCount_; }
    int runsMade() const;

  private:
    // The locks of the rules that cannot run in frames, one per
    // MIGRATE/DELETE/EXCLUDE rule.
    class RuleLocks : public pcRuleGate {
      public:
        explicit RuleLocks(int count) : locks_(new MutexThing[count > 0 ? count : 1]) {}
        // Held from enter to leave: beyond what the lock analysis follows.
        void enter(int32_t rule) override NO_THREAD_SAFETY_ANALYSIS { locks_[rule].lock(); }
        void leave(int32_t rule) override NO_THREAD_SAFETY_ANALYSIS { locks_[rule].unlock(); }

      private:
        std::unique_ptr<MutexThing[]> locks_;
    };

    // The failures of one rule in one evaluator's evaluations: the files,
    // and the full path and failure text of the first in order of inode
    // number, then of full path in byte order (a file of several links is
    // evaluated at each; which link an evaluator meets first varies).
    struct Failure {
        uint64_t files = 0;
        uint32_t inode = 0;
        std::string path;
        std::string text;

        bool before(uint32_t otherInode, const std::string& otherPath) const {
            return inode != otherInode ? inode < otherInode : path < otherPath;
        }
    };

    // The evaluation state of one thread that calls put: its run over the
    // shared policy, its pool cache, its rule hits, which finish adds to
    // the statistics, and its failures, which reportFailures adds up. Its
    // lock is taken only with several walkers; each thread takes its own,
    // so it is never contended while every thread has a distinct number.
    struct alignas(64) Evaluator : pcFailureSink {
        std::unique_ptr<pcMigrateRun> run;
        std::unique_ptr<uint32_t[]> hits;
        MutexThing lock;
        char lastPool[256] = "";
        bool havePool = false;
        int lastOccupancy = 0;
        // The file being evaluated and its full path, files whose
        // evaluation failed, and each rule's place in failures (-1 before
        // its first failure).
        uint32_t inode = 0;
        const char* path = "";
        uint64_t failedFiles = 0;
        int32_t ruleCount = 0;
        std::unique_ptr<int32_t[]> failureSlot;
        std::vector<Failure> failures;

        // Told by the evaluation of each failure it reports.
        void failed(int32_t rule, const char* message) override;
    };

    // The evaluator's run, and its rule hits, made at its first file.
    void startEvaluator(Evaluator& w);
    // The evaluator's cached fullness of pool (whole percent, INT_MIN when
    // unknown); the pool map itself is shared and read under mutex_.
    int occupancyOf(Evaluator& w, const char* pool);

    int loadStatus_ = 0;
    unsigned reportFlags_;
    PDRWriter* writer_;
    std::time_t evaluationTime_;
    MutexThing mutex_;
    std::unique_ptr<pcPolicyMig> package_;
    std::unique_ptr<RuleStats[]> stats_;
    int ruleCount_ = 0;
    PoolMap* pools_;
    std::unique_ptr<RuleLocks> locks_;
    std::unique_ptr<Evaluator[]> evaluators_;
    int evaluatorCount_ = 0;
    bool drawsUnseeded_ = false;
};
