#include "policy/pcClause.h"

#include "policy/pcPolicyCodes.h"
#include "policy/pcRules.h"

int pcClause::duplicate(pcRules* rules, const char* clauseWord) const {
    rules->reportTokenError(pcCodeDuplicateClause, keywordToken_, clauseWord);
    return -1;
}

pcClauses::~pcClauses() {
    delete threshold_;
    delete replicate_;
    delete weight_;
}

int toPoolClause::attach(pcClauses* set, pcRules* rules) {
    if (set->toPoolToken() != -1) return duplicate(rules, "TO POOL");
    set->setToPoolToken(nameToken_);
    return 1;
}

int fromPoolClause::attach(pcClauses* set, pcRules* rules) {
    if (set->fromPoolToken() != -1) return duplicate(rules, "FROM POOL");
    set->setFromPoolToken(nameToken_);
    return 1;
}

int limitClause::attach(pcClauses* set, pcRules* rules) {
    // The unset marker is -1: LIMIT(0) counts as written.
    if (set->limit() != -1) return duplicate(rules, "LIMIT");
    set->setLimit(limit_);
    return 1;
}

int replicateClause::attach(pcClauses* set, pcRules* rules) {
    if (set->replicate() != nullptr) return duplicate(rules, "REPLICATE");
    set->setReplicate(this);
    return 0;
}

weightClause::weightClause(int32_t keywordToken, const sqlLex& lex, int32_t firstToken,
                           int32_t lastToken)
    : pcClause(keywordToken), pcTerminals(lex, firstToken) {
    extendTo(lex, lastToken);
}

int weightClause::attach(pcClauses* set, pcRules* rules) {
    if (set->weight() != nullptr) return duplicate(rules, "WEIGHT");
    set->setWeight(this);
    return 0;
}

int thresholdClause::attach(pcClauses* set, pcRules* rules) {
    if (set->threshold() != nullptr) return duplicate(rules, "THRESHOLD");
    set->setThreshold(this);
    return 0;
}

int fileset_listClause::attach(pcClauses* set, pcRules* rules) {
    if (set->filesets() != nullptr) return duplicate(rules, "FOR FILESET");
    set->setFilesets(names_);
    return 1;
}
