// The policy grammar's actions that attach clauses and build rules.
#pragma once

#include <cstdint>

class pcClause;
class pcClauses;
class pcRuleB;
class pcRuleName;
class pcRules;
class pcTerminals;

enum pcRuleVerb : int32_t {
    pcVerbMigrate,
    pcVerbDelete,
    pcVerbExclude,
    pcVerbSetPool,
    pcVerbRestore,
};

// Attaches clause to set and deletes the clause when its value was copied
// or when it is a second clause of its kind. 0, or -1 when the parse must
// stop (-803 is recorded).
int pcAttachClause(pcRules* rules, pcClauses* set, pcClause* clause);

// Builds the rule of a verb from its parts, in this order: MIGRATE and
// RESTORE without TO POOL record -804 at the verb; a pool name too long for
// a decision record records -805 at it; the rule is built and owned; its
// WHERE span (deleted here) and the WEIGHT span of MIGRATE and DELETE are
// noted for compiling, after the WHEN condition noted for it when hasWhen;
// the clause set is deleted. poolToken is the pool name of SET POOL (-1 for
// the other verbs); where may be null. Null when the parse must stop (the
// error is recorded).
pcRuleB* pcBuildRule(pcRules* rules, pcRuleVerb verb, int32_t verbToken, pcRuleName* name,
                     bool hasWhen, int32_t poolToken, pcClauses* clauses, pcTerminals* where);
