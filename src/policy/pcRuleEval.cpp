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
#include "policy/pcMigrateRun.h"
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

void pcEvalInstant::set(std::time_t t) {
    if (have_ && t == time_) return;
    fcTimestamp ts(t);
    date_ = ts.date();
    clock_ = ts.time();
    time_ = t;
    have_ = true;
}

namespace {
// Runs a statement once at the state's instant: 0 a row, 100 none, else
// the failure's code (in the state's status area).
int32_t runIn(const pcEvalState& state, sqlQuery* statement) {
    if (statement->openFetch(state.instant->date(), state.instant->time(), 0, "") == 0) return 0;
    int32_t code = state.status->code();
    // A statement that stopped without leaving a code found no row.
    return code == 0 ? sqlCodeNoData : code;
}

// Appends "SQLERR: rule '%s' (%d) ", the status area's message, "!!!" when
// marked, and a line feed to the state's error text.
void reportIn(const pcEvalState& state, const char* ruleName, int32_t index, bool mark) {
    char head[99];
    snprintf(head, sizeof head, "SQLERR: rule '%s' (%d) ", orEmpty(ruleName), index);
    state.errorText->append(head);
    formatSQLError(state.status, state.failureText);
    state.errorText->append(*state.failureText);
    if (mark) state.errorText->append("!!!");
    state.errorText->append('\n');
    if (state.failures != nullptr) state.failures->failed(index, state.failureText->text());
}

// A rule's statements, taken and pointed at the state for the scope's
// life when the policy is shared.
class RuleTurn {
  public:
    // Nothing to take for a rule whose statements run in frames.
    RuleTurn(const pcRuleBindings* bindings, pcRuleGate* gate, int32_t rule,
             const pcEvalState& state)
        : gate_(bindings == nullptr || bindings->needsTurn(rule) ? gate : nullptr), rule_(rule) {
        if (gate_ != nullptr) gate_->enter(rule_);
        if (bindings != nullptr && bindings->needsTurn(rule_)) bindings->bind(rule_, state);
    }
    ~RuleTurn() {
        if (gate_ != nullptr) gate_->leave(rule_);
    }
    RuleTurn(const RuleTurn&) = delete;
    RuleTurn& operator=(const RuleTurn&) = delete;

  private:
    pcRuleGate* gate_;
    int32_t rule_;
};
}  // namespace

void pcRulesPkg::setEvaluationTime(std::time_t t) { instant_.set(t); }

int32_t pcRulesPkg::runStatement(sqlQuery* statement) { return runIn(evalState(), statement); }

void pcRulesPkg::reportFailure(const char* ruleName, int32_t index, bool mark) {
    reportIn(evalState(), ruleName, index, mark);
}

pcEvalState pcRulesPkg::evalState() {
    return pcEvalState{&status_, &attributes_, &errorText_, &failureText_, &instant_, failures_};
}

bool pcRulesPkg::filesetListed(const pcObjIdList* list, const char* fileset) {
    if (list == nullptr) return true;
    const char* f = orEmpty(fileset);
    for (const char* n : *list) {
        if (strcmp(n, f) == 0) return true;
    }
    return false;
}

int32_t pcEvaluateMigrateList(pcRules& rules, const pcEvalState& state,
                              const pcRuleBindings* bindings, pcRuleGate* gate, int32_t* ruleIndex,
                              std::time_t evaluationTime, const char* name, const char* path,
                              const char* fileset, const char* pool, std::time_t creationTime,
                              std::time_t modificationTime, std::time_t accessTime, int64_t size,
                              int64_t kbAllocated, uint32_t userId, uint32_t groupId,
                              sqlValue** weightValue, double* weight, int32_t occupancy) {
    *ruleIndex = -1;
    int32_t result = 0;
    state.instant->set(evaluationTime);
    // The statements laid out for frames run in the state's.
    const sqlFrameScope frameScope(state.frame);
    FileFields file{name,       path, fileset,     pool,   creationTime, modificationTime,
                    accessTime, size, kbAllocated, userId, groupId,      false};
    const char* poolName = orEmpty(pool);
    const int32_t count = rules.migrateRuleCount();
    pcMigrateRule* matched = nullptr;
    for (int32_t i = 0; i < count; i++) {
        pcMigrateRule* rule = rules.migrateRule(i);
        const char* from = rule->fromPool();
        if (from[0] != '\0' && strcmp(from, poolName) != 0) continue;
        if (occupancy < rule->thresholdHigh()) continue;
        if (!pcRulesPkg::filesetListed(rule->filesets(), fileset)) continue;
        sqlQuery* when = rule->whenStatement();
        sqlQuery* where = rule->whereStatement();
        if (when == nullptr && where == nullptr) {
            *ruleIndex = i;
            matched = rule;
            result = 0;
            break;
        }
        int32_t rc = 0;
        {
            RuleTurn turn(bindings, gate, i, state);
            if (when != nullptr) rc = runIn(state, when);
            if (rc == 0 && where != nullptr) {
                file.fill(*state.record);
                rc = runIn(state, where);
            }
        }
        if (rc == sqlCodeNoData) continue;
        if (rc != 0) {
            result = rc;
            reportIn(state, rule->name(), i, false);
            if (rc < 0) break;
            continue;
        }
        result = 0;
        *ruleIndex = i;
        matched = rule;
        break;
    }
    if (weightValue == nullptr && weight == nullptr) return result;
    if (weightValue != nullptr) *weightValue = nullptr;
    if (matched == nullptr || matched->weightStatement() == nullptr) return result;
    sqlQuery* ws = matched->weightStatement();
    RuleTurn turn(bindings, gate, *ruleIndex, state);
    file.fill(*state.record);
    int32_t rc = runIn(state, ws);
    if (rc == sqlCodeNoData) return result;
    if (rc != 0) {
        reportIn(state, matched->name(), *ruleIndex, false);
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
        state.status->clear();
        state.status->store(sqlCodeNumericExpected, 0, 0);
        state.status->setToken(1, boundedText(v, false, text, sizeof text));
        state.status->setToken(2, boundedText(v, true, type, sizeof type));
        reportIn(state, matched->name(), *ruleIndex, false);
        return sqlCodeNumericExpected;
    }
    if (weightValue != nullptr) *weightValue = v;
    if (weight != nullptr) *weight = probe;
    return result;
}

int32_t pcPolicyMig::evaluateMigrateRules(int32_t* ruleIndex, std::time_t evaluationTime,
                                          const char* name, const char* path, const char* fileset,
                                          const char* pool, std::time_t creationTime,
                                          std::time_t modificationTime, std::time_t accessTime,
                                          int64_t size, int64_t kbAllocated, uint32_t userId,
                                          uint32_t groupId, sqlValue** weight, int32_t occupancy) {
    // The package evaluates in a frame of its own, as its runs do; rules
    // parsed after the statements were shared run as they are.
    shareStatements();
    pcEvalState state = evalState();
    const pcRuleBindings* shared = bindings_.get();
    if (shared->ruleCount() == rules().migrateRuleCount()) {
        if (frame_ == nullptr) frame_ = shared->makeFrame(state.status, state.record);
        state.frame = frame_.get();
    } else {
        shared = nullptr;
    }
    return pcEvaluateMigrateList(rules(), state, shared, nullptr, ruleIndex, evaluationTime, name,
                                 path, fileset, pool, creationTime, modificationTime, accessTime,
                                 size, kbAllocated, userId, groupId, weight, nullptr, occupancy);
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
