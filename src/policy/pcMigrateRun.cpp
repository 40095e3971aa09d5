#include "policy/pcMigrateRun.h"

#include "policy/pcFileIterator.h"
#include "policy/pcPolicyMig.h"
#include "policy/pcRule.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlQueryRep.h"

pcRuleBindings::pcRuleBindings(pcRules& rules) {
    const int32_t count = rules.migrateRuleCount();
    turn_.assign(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; i++) {
        pcMigrateRule* rule = rules.migrateRule(i);
        sqlQuery* own[kStatementsPerRule] = {rule->whenStatement(), rule->whereStatement(),
                                             rule->weightStatement()};
        bool framed = true;
        for (sqlQuery* statement : own)
            if (statement != nullptr && !layout_.add(statement)) framed = false;
        if (framed) {
            framedRules_++;
            continue;
        }
        turn_[static_cast<size_t>(i)] = 1;
        Turn& turn = turns_[i];
        for (sqlQuery* statement : own) {
            auto* rep = dynamic_cast<sqlQueryRep*>(statement);
            if (rep == nullptr) continue;
            turn.statements.push_back(rep);
            // Every scan of the statement, those of its subqueries too.
            for (int32_t slot = 0; slot < rep->iteratorSlots(); slot++) {
                auto* scan = dynamic_cast<sqlBaseTableIterator*>(rep->iteratorAt(slot));
                if (scan == nullptr) continue;
                if (auto* table = dynamic_cast<pcFileIterator*>(scan->table()))
                    turn.tables.push_back(table);
            }
        }
    }
}

void pcRuleBindings::bind(int32_t rule, const pcEvalState& state) const {
    const auto found = turns_.find(rule);
    if (found == turns_.end()) return;
    for (sqlQueryRep* statement : found->second.statements) statement->setStatusArea(state.status);
    for (pcFileIterator* table : found->second.tables) table->setRecord(state.record);
}

void pcPolicyMig::shareStatements() {
    if (bindings_ == nullptr) bindings_ = std::make_unique<pcRuleBindings>(rules());
}

bool pcPolicyMig::drawsUnseededRandom() {
    pcRules& list = rules();
    for (int32_t i = 0; i < list.migrateRuleCount(); i++) {
        pcMigrateRule* rule = list.migrateRule(i);
        for (sqlQuery* statement :
             {rule->whenStatement(), rule->whereStatement(), rule->weightStatement()}) {
            auto* rep = dynamic_cast<sqlQueryRep*>(statement);
            if (rep != nullptr && rep->drawsUnseededRandom()) return true;
        }
    }
    return false;
}

pcMigrateRun::pcMigrateRun(pcPolicyMig& package, pcRuleGate* gate)
    : package_(package), gate_(gate) {}

int32_t pcMigrateRun::evaluate(int32_t* ruleIndex, std::time_t evaluationTime, const char* name,
                               const char* path, const char* fileset, const char* pool,
                               std::time_t creationTime, std::time_t modificationTime,
                               std::time_t accessTime, int64_t size, int64_t kbAllocated,
                               uint32_t userId, uint32_t groupId, bool* hasWeight, double* weight,
                               int32_t occupancy) {
    // The frame is made by the thread that evaluates, at its first file.
    if (frame_ == nullptr && package_.bindings() != nullptr)
        frame_ = package_.bindings()->makeFrame(&status_, &record_);
    const pcEvalState state{&status_,  &record_,  &errorText_, &failureText_,
                            &instant_, failures_, frame_.get()};
    double number = 0;
    sqlValue* value = nullptr;
    const int32_t rc = pcEvaluateMigrateList(
        package_.rules(), state, package_.bindings(), gate_, ruleIndex, evaluationTime, name, path,
        fileset, pool, creationTime, modificationTime, accessTime, size, kbAllocated, userId,
        groupId, &value, &number, occupancy);
    *hasWeight = value != nullptr;
    if (value != nullptr) *weight = number;
    return rc;
}
