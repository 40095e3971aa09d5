// Evaluation of a policy's rules for one file: the MIGRATE, DELETE and
// EXCLUDE list of the run driver, and the placement and restore lists.
// Every statement was compiled at load time; here it is only opened and
// fetched. The attribute record is filled at most once per call, and only
// when a WHERE or WEIGHT statement is about to run.
#include <climits>
#include <cstdio>
#include <cstring>

#include "foundation/fcOutStream.h"
#include "foundation/fcTimestamp.h"
#include "policy/pcObjIdList.h"
#include "policy/pcPolicyMig.h"
#include "policy/pcRule.h"
#include "policy/pcSQLError.h"
#include "sql/sqlCode.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

namespace {
const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

// The fields of one call, copied into the record on first need.
struct FileFields {
    const char* name;
    const char* path;
    const char* fileset;
    const char* pool;
    std::time_t creation;
    std::time_t modification;
    std::time_t access;
    int64_t size;
    int64_t kb;
    uint32_t user;
    uint32_t group;
    bool filled;

    void fill(pcFileAttr& attr) {
        if (filled) return;
        attr.set(orEmpty(name), user, group, path, creation, modification, access, size, pool,
                 fileset, kb);
        filled = true;
    }
};

// A value's text or type name, cut to the buffer.
const char* boundedText(const sqlValue* v, bool typeName, char* buf, int room) {
    fcBufOutStream out(buf, room);
    if (typeName)
        v->appendTypeName(out);
    else
        v->appendText(out);
    buf[out.position()] = '\0';
    return buf;
}
}  // namespace

void pcRulesPkg::setEvaluationTime(std::time_t t) {
    if (haveEvaluationTime_ && t == evaluationTime_) return;
    fcTimestamp ts(t);
    evaluationDate_ = ts.date();
    evaluationClock_ = ts.time();
    evaluationTime_ = t;
    haveEvaluationTime_ = true;
}

int32_t pcRulesPkg::runStatement(sqlQuery* statement) {
    if (statement->openFetch(evaluationDate_, evaluationClock_, 0, "") == 0) return 0;
    int32_t code = status_.code();
    // A statement that stopped without leaving a code found no row.
    return code == 0 ? sqlCodeNoData : code;
}

void pcRulesPkg::reportFailure(const char* ruleName, int32_t index, bool mark) {
    char head[99];
    snprintf(head, sizeof head, "SQLERR: rule '%s' (%d) ", orEmpty(ruleName), index);
    errorText_.append(head);
    formatSQLError(&status_, &failureText_);
    errorText_.append(failureText_);
    if (mark) errorText_.append("!!!");
    errorText_.append('\n');
}

bool pcRulesPkg::filesetListed(const pcObjIdList* list, const char* fileset) {
    if (list == nullptr) return true;
    const char* f = orEmpty(fileset);
    for (const char* n : *list) {
        if (strcmp(n, f) == 0) return true;
    }
    return false;
}

int32_t pcPolicyMig::evaluateMigrateRules(int32_t* ruleIndex, std::time_t evaluationTime,
                                          const char* name, const char* path, const char* fileset,
                                          const char* pool, std::time_t creationTime,
                                          std::time_t modificationTime, std::time_t accessTime,
                                          int64_t size, int64_t kbAllocated, uint32_t userId,
                                          uint32_t groupId, sqlValue** weight, int32_t occupancy) {
    *ruleIndex = -1;
    int32_t result = 0;
    setEvaluationTime(evaluationTime);
    FileFields file{name,       path, fileset,     pool,   creationTime, modificationTime,
                    accessTime, size, kbAllocated, userId, groupId,      false};
    const char* poolName = orEmpty(pool);
    pcRules& list = rules();
    const int32_t count = list.migrateRuleCount();
    pcMigrateRule* matched = nullptr;
    for (int32_t i = 0; i < count; i++) {
        pcMigrateRule* rule = list.migrateRule(i);
        const char* from = rule->fromPool();
        if (from[0] != '\0' && strcmp(from, poolName) != 0) continue;
        if (occupancy < rule->thresholdHigh()) continue;
        if (!filesetListed(rule->filesets(), fileset)) continue;
        if (sqlQuery* when = rule->whenStatement()) {
            int32_t rc = runStatement(when);
            if (rc == sqlCodeNoData) continue;
            if (rc != 0) {
                result = rc;
                reportFailure(rule->name(), i, false);
                if (rc < 0) break;
                continue;
            }
        }
        if (sqlQuery* where = rule->whereStatement()) {
            file.fill(attributes());
            int32_t rc = runStatement(where);
            if (rc == sqlCodeNoData) continue;
            if (rc != 0) {
                result = rc;
                reportFailure(rule->name(), i, false);
                if (rc < 0) break;
                continue;
            }
        }
        result = 0;
        *ruleIndex = i;
        matched = rule;
        break;
    }
    if (weight == nullptr) return result;
    *weight = nullptr;
    if (matched == nullptr || matched->weightStatement() == nullptr) return result;
    sqlQuery* ws = matched->weightStatement();
    file.fill(attributes());
    int32_t rc = runStatement(ws);
    if (rc == sqlCodeNoData) return result;
    if (rc != 0) {
        reportFailure(matched->name(), *ruleIndex, false);
        return rc;
    }
    sqlValue* v = ws->columnValue(0);
    const sqlValueBase* base = dynamic_cast<const sqlValueBase*>(v);
    // A NULL weight is no weight: the rule's default weight applies.
    if (v == nullptr || (base != nullptr && base->isNull())) return result;
    double probe = 0;
    if (v->getDouble(probe) != 0) {
        // A weight that has no numeric reading fails the file like a failed
        // WEIGHT statement.
        char text[300];
        char type[100];
        status().clear();
        status().store(sqlCodeNumericExpected, 0, 0);
        status().setToken(1, boundedText(v, false, text, sizeof text));
        status().setToken(2, boundedText(v, true, type, sizeof type));
        reportFailure(matched->name(), *ruleIndex, false);
        return sqlCodeNumericExpected;
    }
    *weight = v;
    return result;
}

int32_t pcRulesPkg::evaluateRuleList(RuleList which, int32_t* ruleIndex, std::time_t evaluationTime,
                                     const char* name, const char* path, const char* fileset,
                                     const char* pool, std::time_t creationTime,
                                     std::time_t modificationTime, std::time_t accessTime,
                                     int64_t size, int64_t kbAllocated, uint32_t userId,
                                     uint32_t groupId) {
    *ruleIndex = -1;
    int32_t result = 0;
    FileFields file{name,       path, fileset,     pool,   creationTime, modificationTime,
                    accessTime, size, kbAllocated, userId, groupId,      false};
    const bool placement = which == RuleList::placement;
    const int32_t count = placement ? rules_.placementRuleCount() : rules_.restoreRuleCount();
    for (int32_t i = 0; i < count; i++) {
        pcRuleC* rule = placement ? static_cast<pcRuleC*>(rules_.placementRule(i))
                                  : static_cast<pcRuleC*>(rules_.restoreRule(i));
        if (!filesetListed(rule->filesets(), fileset)) continue;
        if (sqlQuery* where = rule->whereStatement()) {
            if (!file.filled) setEvaluationTime(evaluationTime);
            file.fill(attributes_);
            int32_t rc = runStatement(where);
            if (rc == sqlCodeNoData) continue;
            if (rc != 0) {
                result = rc;
                // The count stops at its largest value rather than wrap
                // into reporting again.
                if (rule->errorCount() < INT32_MAX) rule->countError();
                if (rule->errorCount() <= sqlReportLimit_)
                    reportFailure(rule->name(), i, rule->errorCount() == sqlReportLimit_);
                if (rc < 0) break;
                continue;
            }
        }
        result = 0;
        *ruleIndex = i;
        break;
    }
    return result;
}

int32_t pcRulesPkg::evaluatePlacement(int32_t* ruleIndex, const char* name, const char*,
                                      const char* fileset, std::time_t creationTime,
                                      uint32_t userId, uint32_t groupId) {
    return evaluateRuleList(RuleList::placement, ruleIndex, creationTime, name, nullptr, fileset,
                            nullptr, creationTime, creationTime, creationTime, 0, 0, userId,
                            groupId);
}

int32_t pcRulesPkg::evaluateRestore(int32_t* ruleIndex, std::time_t evaluationTime,
                                    const char* name, const char* path, const char* fileset,
                                    const char* pool, std::time_t creationTime,
                                    std::time_t modificationTime, std::time_t accessTime,
                                    int64_t size, int64_t kbAllocated, uint32_t userId,
                                    uint32_t groupId) {
    return evaluateRuleList(RuleList::restore, ruleIndex, evaluationTime, name, path, fileset, pool,
                            creationTime, modificationTime, accessTime, size, kbAllocated, userId,
                            groupId);
}
