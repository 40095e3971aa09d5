// MigPolicyMTDR: the visitor that turns files into decisions. It loads and
// compiles the policy; for every regular file of the inode scan or the
// one-pass walk it reads the attributes, computes the fullness of the
// file's pool, evaluates the MIGRATE, DELETE and EXCLUDE rules, counts the
// rule's hit, derives the replication codes and the weight, prints the
// decision line at -L 3 and above, and writes a decision record for every
// MIGRATE or DELETE match. It keeps the per-rule statistics that the
// decision scan fills and prints the rule summary after it.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "foundation/fcDate.h"
#include "foundation/fcString.h"
#include "policy/pcPolicyMig.h"
#include "policyrun/MTDR.h"
#include "policyrun/MutexThing.h"
#include "policyrun/PDRWriter.h"
#include "policyrun/PoolStats.h"

// The program's day-number cache, used by the SQL date functions of the
// evaluation (only under the evaluation's serialisation).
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
    // The writer's close result.
    int finish() override;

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

  private:
    // The cached fullness of pool (whole percent, INT_MIN when unknown);
    // called under the mutex when several threads evaluate.
    int occupancyOf(const char* pool);

    int loadStatus_ = 0;
    unsigned reportFlags_;
    PDRWriter* writer_;
    std::time_t evaluationTime_;
    MutexThing mutex_;
    std::unique_ptr<pcPolicyMig> package_;
    std::unique_ptr<RuleStats[]> stats_;
    int ruleCount_ = 0;
    PoolMap* pools_;
    char lastPool_[256] = "";
    bool havePool_ = false;
    int lastOccupancy_ = 0;
};
