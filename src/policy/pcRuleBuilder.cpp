#include "policy/pcRuleBuilder.h"

#include <cstring>

#include "policy/pcClause.h"
#include "policy/pcObjIdList.h"
#include "policy/pcPolicyCodes.h"
#include "policy/pcRule.h"
#include "policy/pcRules.h"
#include "policy/pcTerminals.h"

int pcAttachClause(pcRules* rules, pcClauses* set, pcClause* clause) {
    int result = clause->attach(set, rules);
    if (result != 0) delete clause;
    return result < 0 ? -1 : 0;
}

namespace {

// The text of a token, null for no token (an absent text).
const char* tokenTextOrNull(const pcRules* rules, int32_t token) {
    return token >= 0 ? rules->lexer().tokenText(token) : nullptr;
}

int32_t firstOf(const pcArray* values) { return values != nullptr ? values->first() : -1; }
int32_t secondOf(const pcArray* values) { return values != nullptr ? values->second() : -1; }

}  // namespace

pcRuleB* pcBuildRule(pcRules* rules, pcRuleVerb verb, int32_t verbToken, pcRuleName* name,
                     bool hasWhen, int32_t poolToken, pcClauses* clauses, pcTerminals* where) {
    if ((verb == pcVerbMigrate || verb == pcVerbRestore) && clauses->toPoolToken() == -1) {
        rules->reportTokenError(pcCodeMissingToPool, verbToken, "TO POOL");
        return nullptr;
    }
    // A pool name that no decision record could carry would fail the run
    // only at its decision scan: refuse it here.
    for (int32_t token : {clauses->toPoolToken(), clauses->fromPoolToken()}) {
        if (token >= 0 && strlen(rules->lexer().tokenText(token)) > pcMaxPoolName) {
            rules->reportTokenError(pcCodeInvalidName, token, nullptr);
            return nullptr;
        }
    }

    // The statements are compiled after the parse and given to the rule.
    sqlQuery* const whereStatement = nullptr;
    sqlQuery* const when = nullptr;
    sqlQuery* const weightStatement = nullptr;
    const pcArray* replicate = clauses->replicate();
    const pcArray* threshold = clauses->threshold();
    const char* toPool = tokenTextOrNull(rules, clauses->toPoolToken());
    const char* fromPool = tokenTextOrNull(rules, clauses->fromPoolToken());
    pcObjIdList* filesets = clauses->filesets();

    pcRuleC* rule = nullptr;
    switch (verb) {
        case pcVerbMigrate:
            rule = new pcMigrateRule(name, toPool, clauses->limit(), filesets, whereStatement,
                                     firstOf(replicate), secondOf(replicate), when, fromPool,
                                     firstOf(threshold), secondOf(threshold), weightStatement);
            break;
        case pcVerbDelete:
            rule = new pcDeleteRule(name, filesets, whereStatement, when, fromPool,
                                    firstOf(threshold), secondOf(threshold), weightStatement);
            break;
        case pcVerbExclude:
            rule = new pcExcludeRule(name, filesets, whereStatement, when, fromPool);
            break;
        case pcVerbSetPool:
            rule = new pcStgPoolRule(name, tokenTextOrNull(rules, poolToken), filesets,
                                     whereStatement, firstOf(replicate), secondOf(replicate), -1);
            break;
        case pcVerbRestore:
            rule = new pcRestoreRule(name, toPool, filesets, whereStatement, firstOf(replicate),
                                     secondOf(replicate), clauses->limit());
            break;
    }
    rules->own(rule);
    const pcTerminals* weight =
        verb == pcVerbMigrate || verb == pcVerbDelete ? clauses->weight() : nullptr;
    rules->noteStatements(rule, hasWhen, where, weight);
    delete where;
    delete clauses;
    return rule;
}
