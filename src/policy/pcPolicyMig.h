// pcPolicyMig: the policy package of the run driver. It adds the
// evaluation of the MIGRATE, DELETE and EXCLUDE rules for one file: the
// rules are tried in policy order and the first that applies wins.
#pragma once

#include <cstdint>
#include <ctime>

#include <memory>

#include "policy/pcMigrateRun.h"
#include "policy/pcRulesPkg.h"

class sqlValue;

class pcPolicyMig : public pcRulesPkg {
  public:
    pcPolicyMig() = default;
    ~pcPolicyMig() override = default;

    // Evaluates the MIGRATE/DELETE/EXCLUDE list for one file. Results: the
    // SQL code (0 after a match unless the matched rule's WEIGHT then
    // fails; else 0 or the last code other than 100 a statement gave, a
    // negative one ending the walk); *ruleIndex the matched rule's position
    // or -1; *weight (when given) the first column of the matched rule's
    // WEIGHT statement, or null for no match, no WEIGHT, no row, a NULL
    // value or a failure. The value belongs to the package and stays
    // valid until the next evaluation. A null name, path, fileset or pool
    // is the empty name. occupancy: the pool's fullness in whole percent.
    // The first call shares the statements (shareStatements) and makes the
    // package's own evaluation frame.
    int32_t evaluateMigrateRules(int32_t* ruleIndex, std::time_t evaluationTime, const char* name,
                                 const char* path, const char* fileset, const char* pool,
                                 std::time_t creationTime, std::time_t modificationTime,
                                 std::time_t accessTime, int64_t size, int64_t kbAllocated,
                                 uint32_t userId, uint32_t groupId, sqlValue** weight,
                                 int32_t occupancy);

    // Makes the compiled rules usable by several pcMigrateRun evaluators,
    // each with its own state (after a successful load; again does
    // nothing). Afterwards the runs evaluate, each in its own frame, and
    // evaluateMigrateRules in the package's own.
    void shareStatements();
    // Whether a statement of the MIGRATE/DELETE/EXCLUDE list holds a RAND
    // without a seed: its numbers then depend on the order in which the
    // files are evaluated.
    bool drawsUnseededRandom();
    // Null until shareStatements.
    const pcRuleBindings* bindings() const { return bindings_.get(); }

  private:
    std::unique_ptr<pcRuleBindings> bindings_;
    std::unique_ptr<sqlEvalFrame> frame_;  // evaluateMigrateRules's
};
