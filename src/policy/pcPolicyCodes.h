// SQL codes of the policy language's own errors. They share the status
// area and the code space of the SQL engine (sql/sqlCode.h).
#pragma once

#include <cstdint>

enum pcPolicyCode : int32_t {
    pcCodeBadVersion = -800,       // VERSION followed by a number other than 1
    pcCodeInvalidName = -801,      // a pool name longer than a decision record carries
    pcCodeDuplicateClause = -803,  // a second clause of one kind in one rule
    pcCodeMissingToPool = -804,    // MIGRATE or RESTORE without TO POOL
    pcCodeUnknownRule = -805,      // RULE whose verb is no policy word
};

// The longest TO POOL or FROM POOL name a policy may give.
constexpr int32_t pcMaxPoolName = 255;

// Type codes of the rule classes (pcRuleB::ruleType).
enum pcRuleTypeCode : int32_t {
    pcRuleTypeStgPool = 2,
    pcRuleTypeMigrate = 3,
    pcRuleTypeDelete = 4,
    pcRuleTypeExclude = 5,
    pcRuleTypeRestore = 6,
    pcRuleTypeExternalPool = 7,
};
