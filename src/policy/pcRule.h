// The rule classes: one object per rule of a policy, built by the policy
// grammar and read by the evaluation and the run driver.
//
//   pcRuleB               name, pool                      (abstract)
//     pcExternalPoolRule  + LIB text                      type 7
//     pcRuleC             + error count, REPLICATE, FOR FILESET, WHERE, LIMIT
//       pcStgPoolRule     SET POOL placement rule         type 2
//       pcRestoreRule                                     type 6
//       pcMigrateRule     + WHEN, FROM POOL, THRESHOLD, WEIGHT   type 3
//         pcDeleteRule                                    type 4
//         pcExcludeRule                                   type 5
//
// DELETE and EXCLUDE rules are MIGRATE rules by class; tell the kinds apart
// by ruleType() only. An absent number is -1. Texts are copied into the
// rule (null gives ""); the name object, the fileset list and the compiled
// statements are only referred to: they belong to the rule set's
// owned-object list. A rule's destructor deletes none of them.
#pragma once

#include <cstdint>

#include "foundation/DoublyLinked.h"
#include "foundation/fcSmallHeap.h"
#include "foundation/fcString.h"
#include "policy/pcPolicyCodes.h"

class pcObjIdList;
class pcRuleName;
class sqlQuery;

class pcRuleB : public DoublyLinked {
  public:
    FC_SMALL_HEAP_OBJECT

    pcRuleB(pcRuleName* name, const char* pool);
    ~pcRuleB() override;
    pcRuleB(const pcRuleB&) = delete;
    pcRuleB& operator=(const pcRuleB&) = delete;

    virtual int32_t ruleType() const = 0;

    pcRuleName* ruleName() const { return name_; }
    // The rule's name, "" when unnamed.
    const char* name() const;
    // TO POOL of MIGRATE and RESTORE, the pool of SET POOL and EXTERNAL POOL;
    // "" for DELETE and EXCLUDE.
    const char* poolName() const { return pool_.text(); }

  private:
    pcRuleName* name_;
    fcString pool_;
};

class pcExternalPoolRule : public pcRuleB {
  public:
    pcExternalPoolRule(pcRuleName* name, const char* pool, const char* lib);
    ~pcExternalPoolRule() override;

    int32_t ruleType() const override { return pcRuleTypeExternalPool; }
    const char* libText() const { return lib_.text(); }

  private:
    fcString lib_;
};

class pcRuleC : public pcRuleB {
  public:
    pcRuleC(pcRuleName* name, const char* pool, pcObjIdList* filesets, sqlQuery* where,
            int32_t replicate1, int32_t replicate2, int32_t limit);
    ~pcRuleC() override;

    // Failed evaluations of the rule.
    int32_t errorCount() const { return errorCount_; }
    void countError() { ++errorCount_; }
    int32_t replicate1() const { return replicate1_; }
    int32_t replicate2() const { return replicate2_; }
    pcObjIdList* filesets() const { return filesets_; }  // null: no FOR FILESET
    sqlQuery* whereStatement() const { return where_; }  // null: no WHERE
    int32_t limit() const { return limit_; }
    // The rule set gives a rule its statements once they are compiled.
    void setWhereStatement(sqlQuery* where) { where_ = where; }

  private:
    int32_t errorCount_ = 0;
    int32_t replicate1_;
    int32_t replicate2_;
    pcObjIdList* filesets_;
    sqlQuery* where_;
    int32_t limit_;
};

class pcStgPoolRule : public pcRuleC {
  public:
    pcStgPoolRule(pcRuleName* name, const char* pool, pcObjIdList* filesets, sqlQuery* where,
                  int32_t replicate1, int32_t replicate2, int32_t limit);
    ~pcStgPoolRule() override;
    int32_t ruleType() const override { return pcRuleTypeStgPool; }
};

class pcRestoreRule : public pcRuleC {
  public:
    pcRestoreRule(pcRuleName* name, const char* pool, pcObjIdList* filesets, sqlQuery* where,
                  int32_t replicate1, int32_t replicate2, int32_t limit);
    ~pcRestoreRule() override;
    int32_t ruleType() const override { return pcRuleTypeRestore; }
};

class pcMigrateRule : public pcRuleC {
  public:
    pcMigrateRule(pcRuleName* name, const char* toPool, int32_t limit, pcObjIdList* filesets,
                  sqlQuery* where, int32_t replicate1, int32_t replicate2, sqlQuery* when,
                  const char* fromPool, int32_t thresholdHigh, int32_t thresholdLow,
                  sqlQuery* weight);
    ~pcMigrateRule() override;

    int32_t ruleType() const override { return pcRuleTypeMigrate; }
    sqlQuery* whenStatement() const { return when_; }          // null: no WHEN
    const char* fromPool() const { return fromPool_.text(); }  // "": no FROM POOL
    int32_t thresholdHigh() const { return thresholdHigh_; }
    int32_t thresholdLow() const { return thresholdLow_; }
    sqlQuery* weightStatement() const { return weight_; }  // null: no WEIGHT
    void setWhenStatement(sqlQuery* when) { when_ = when; }
    void setWeightStatement(sqlQuery* weight) { weight_ = weight; }

  private:
    sqlQuery* when_;
    fcString fromPool_;
    int32_t thresholdHigh_;
    int32_t thresholdLow_;
    sqlQuery* weight_;
};

// No pool, LIMIT 0, REPLICATE 0 and 0.
class pcDeleteRule : public pcMigrateRule {
  public:
    pcDeleteRule(pcRuleName* name, pcObjIdList* filesets, sqlQuery* where, sqlQuery* when,
                 const char* fromPool, int32_t thresholdHigh, int32_t thresholdLow,
                 sqlQuery* weight);
    ~pcDeleteRule() override;
    int32_t ruleType() const override { return pcRuleTypeDelete; }
};

// As a DELETE rule, and THRESHOLD 0 and 0 and no WEIGHT.
class pcExcludeRule : public pcMigrateRule {
  public:
    pcExcludeRule(pcRuleName* name, pcObjIdList* filesets, sqlQuery* where, sqlQuery* when,
                  const char* fromPool);
    ~pcExcludeRule() override;
    int32_t ruleType() const override { return pcRuleTypeExclude; }
};
