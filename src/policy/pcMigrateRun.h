// What one evaluation of the MIGRATE, DELETE and EXCLUDE list changes, kept
// apart from the compiled rules, so that several evaluators (walker
// threads) evaluate with one compiled policy at once.
//
// pcEvalState names the places one evaluator writes: its status area, its
// attribute record, its error text, its evaluation instant and, over a
// shared package, its evaluation frame. The package evaluates with its own
// (pcPolicyMig::evaluateMigrateRules); a pcMigrateRun carries a set of its
// own and evaluates over a package that several runs share. A rule's
// statements that run in frames (sqlEvalFrame.h) keep all they change in
// the run's frame and take no lock; a rule with a statement the layout
// cannot take (past the slots a frame can hold) is taken by one run at a
// time through the gate's lock of that rule.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcString.h"
#include "foundation/fcTime.h"
#include "policy/pcFileAttr.h"
#include "sql/sqlEvalFrame.h"
#include "sql/sqlStatusArea.h"

class pcFileIterator;
class pcPolicyMig;
class pcRules;
class sqlQuery;
class sqlQueryRep;
class sqlValue;

// The evaluation instant: CURRENT_DATE and CURRENT_TIME of the statements,
// converted only when the time changes.
class pcEvalInstant {
  public:
    void set(std::time_t t);
    const fcDate& date() const { return date_; }
    const fcTime& time() const { return clock_; }

  private:
    std::time_t time_ = 0;
    bool have_ = false;
    fcDate date_;
    fcTime clock_;
};

// Told of every failure an evaluation reports, as it is appended to the
// error text: the rule's position in its list and the status area's
// message (without the "SQLERR: rule" head).
class pcFailureSink {
  public:
    virtual ~pcFailureSink() = default;
    virtual void failed(int32_t rule, const char* message) = 0;
};

// The places one evaluator writes (none owned); failures, when given, is
// told of each failure reported.
struct pcEvalState {
    sqlStatusArea* status;
    pcFileAttr* record;
    fcString* errorText;
    fcString* failureText;
    pcEvalInstant* instant;
    pcFailureSink* failures = nullptr;
    // The evaluator's frame over a shared package, else null.
    sqlEvalFrame* frame = nullptr;
};

// The locks of a shared compiled policy, one per MIGRATE/DELETE/EXCLUDE
// rule: between enter and leave of a rule, its statements are the caller's.
class pcRuleGate {
  public:
    virtual ~pcRuleGate() = default;
    virtual void enter(int32_t rule) = 0;
    virtual void leave(int32_t rule) = 0;
};

// How several runs share the statements of the MIGRATE/DELETE/EXCLUDE
// rules: the frames' layout of those that run in frames, and, for a rule
// with one that does not, where its statements report and read their row,
// which a run points at its own status area and record before it runs
// them under the rule's lock.
class pcRuleBindings {
  public:
    // Lays out every statement of the list that can run in frames and finds
    // the statements and file tables of the other rules.
    explicit pcRuleBindings(pcRules& rules);
    // Whether rule i is taken under its lock and bound to the run's state.
    bool needsTurn(int32_t rule) const { return turn_[static_cast<size_t>(rule)] != 0; }
    // Points rule i's statements at the state's status area and record.
    void bind(int32_t rule, const pcEvalState& state) const;
    // A frame for one evaluator, reporting to its status area and reading
    // its record.
    std::unique_ptr<sqlEvalFrame> makeFrame(sqlStatusArea* status, const pcFileAttr* record) const {
        return layout_.makeFrame(status, record);
    }
    // Rules whose statements all run in frames.
    int32_t framedRules() const { return framedRules_; }
    // Rules with a statement the layout refused because a frame would pass
    // its slot limit (they run under their locks).
    int32_t rulesPastSlotLimit() const { return rulesPastSlotLimit_; }
    // The slots of every frame.
    size_t frameSlots() const { return layout_.slotCount(); }
    // The rules of the list when the bindings were made.
    int32_t ruleCount() const { return static_cast<int32_t>(turn_.size()); }

  private:
    static constexpr int kStatementsPerRule = 3;  // WHEN, WHERE, WEIGHT
    // The statements and file tables of a rule taken under its lock.
    struct Turn {
        std::vector<sqlQueryRep*> statements;
        std::vector<pcFileIterator*> tables;
    };
    sqlFrameLayout layout_;
    std::vector<uint8_t> turn_;  // a byte a rule: whether it has a Turn
    int32_t framedRules_ = 0;
    int32_t rulesPastSlotLimit_ = 0;
    std::unordered_map<int32_t, Turn> turns_;
};

// The evaluation of the MIGRATE/DELETE/EXCLUDE list for one file (the
// package's rules for the algorithm): with bindings, the statements laid out
// for frames run in the state's frame, and each other rule is taken under
// its lock (with a gate) and pointed at the state first. *weightValue (when
// given) is the WEIGHT statement's value, valid only while nobody else
// runs that statement; *weight (when given) its number, read under the
// lock; both are left null and untouched without a weight.
int32_t pcEvaluateMigrateList(pcRules& rules, const pcEvalState& state,
                              const pcRuleBindings* bindings, pcRuleGate* gate, int32_t* ruleIndex,
                              std::time_t evaluationTime, const char* name, const char* path,
                              const char* fileset, const char* pool, std::time_t creationTime,
                              std::time_t modificationTime, std::time_t accessTime, int64_t size,
                              int64_t kbAllocated, uint32_t userId, uint32_t groupId,
                              sqlValue** weightValue, double* weight, int32_t occupancy);

// One evaluator over a shared package: the state of its own (its frame
// among it), the package's compiled rules. The package must have been made
// shareable (pcPolicyMig::shareStatements) and outlive the run; runs are
// made on one thread at a time.
class pcMigrateRun {
  public:
    pcMigrateRun(pcPolicyMig& package, pcRuleGate* gate);
    pcMigrateRun(const pcMigrateRun&) = delete;
    pcMigrateRun& operator=(const pcMigrateRun&) = delete;

    // As pcPolicyMig::evaluateMigrateRules, but the weight comes back as
    // its number: *hasWeight says whether there is one.
    int32_t evaluate(int32_t* ruleIndex, std::time_t evaluationTime, const char* name,
                     const char* path, const char* fileset, const char* pool,
                     std::time_t creationTime, std::time_t modificationTime, std::time_t accessTime,
                     int64_t size, int64_t kbAllocated, uint32_t userId, uint32_t groupId,
                     bool* hasWeight, double* weight, int32_t occupancy);

    // The error text of the evaluations since the last clear; null when
    // empty.
    const char* errorText() const { return errorText_.isEmpty() ? nullptr : errorText_.text(); }
    void clearTexts() { errorText_ = ""; }
    // Who is told of the failures of this run's evaluations (none owned).
    void setFailureSink(pcFailureSink* sink) { failures_ = sink; }

  private:
    pcPolicyMig& package_;
    pcRuleGate* gate_;
    pcFailureSink* failures_ = nullptr;
    sqlStatusArea status_;
    pcFileAttr record_;
    fcString errorText_;
    fcString failureText_{1};
    pcEvalInstant instant_;
    std::unique_ptr<sqlEvalFrame> frame_;
};
