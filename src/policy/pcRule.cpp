#include "policy/pcRule.h"

#include "policy/pcRuleName.h"

pcRuleB::pcRuleB(pcRuleName* name, const char* pool) : name_(name), pool_(pool) {}

pcRuleB::~pcRuleB() = default;

const char* pcRuleB::name() const { return name_ != nullptr ? name_->name() : ""; }

pcExternalPoolRule::pcExternalPoolRule(pcRuleName* name, const char* pool, const char* lib)
    : pcRuleB(name, pool), lib_(lib) {}

pcExternalPoolRule::~pcExternalPoolRule() = default;

pcRuleC::pcRuleC(pcRuleName* name, const char* pool, pcObjIdList* filesets, sqlQuery* where,
                 int32_t replicate1, int32_t replicate2, int32_t limit)
    : pcRuleB(name, pool),
      replicate1_(replicate1),
      replicate2_(replicate2),
      filesets_(filesets),
      where_(where),
      limit_(limit) {}

pcRuleC::~pcRuleC() = default;

pcStgPoolRule::pcStgPoolRule(pcRuleName* name, const char* pool, pcObjIdList* filesets,
                             sqlQuery* where, int32_t replicate1, int32_t replicate2, int32_t limit)
    : pcRuleC(name, pool, filesets, where, replicate1, replicate2, limit) {}

pcStgPoolRule::~pcStgPoolRule() = default;

pcRestoreRule::pcRestoreRule(pcRuleName* name, const char* pool, pcObjIdList* filesets,
                             sqlQuery* where, int32_t replicate1, int32_t replicate2, int32_t limit)
    : pcRuleC(name, pool, filesets, where, replicate1, replicate2, limit) {}

pcRestoreRule::~pcRestoreRule() = default;

pcMigrateRule::pcMigrateRule(pcRuleName* name, const char* toPool, int32_t limit,
                             pcObjIdList* filesets, sqlQuery* where, int32_t replicate1,
                             int32_t replicate2, sqlQuery* when, const char* fromPool,
                             int32_t thresholdHigh, int32_t thresholdLow, sqlQuery* weight)
    : pcRuleC(name, toPool, filesets, where, replicate1, replicate2, limit),
      when_(when),
      fromPool_(fromPool),
      thresholdHigh_(thresholdHigh),
      thresholdLow_(thresholdLow),
      weight_(weight) {}

pcMigrateRule::~pcMigrateRule() = default;

pcDeleteRule::pcDeleteRule(pcRuleName* name, pcObjIdList* filesets, sqlQuery* where, sqlQuery* when,
                           const char* fromPool, int32_t thresholdHigh, int32_t thresholdLow,
                           sqlQuery* weight)
    : pcMigrateRule(name, nullptr, 0, filesets, where, 0, 0, when, fromPool, thresholdHigh,
                    thresholdLow, weight) {}

pcDeleteRule::~pcDeleteRule() = default;

pcExcludeRule::pcExcludeRule(pcRuleName* name, pcObjIdList* filesets, sqlQuery* where,
                             sqlQuery* when, const char* fromPool)
    : pcMigrateRule(name, nullptr, 0, filesets, where, 0, 0, when, fromPool, 0, 0, nullptr) {}

pcExcludeRule::~pcExcludeRule() = default;
