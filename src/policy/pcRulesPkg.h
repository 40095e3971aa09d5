// The policy package: the one object through which the rest of the system
// uses the policy language. It reads a policy text from a file or from
// standard input, parses it into rules and compiles every condition and
// WEIGHT expression into an SQL statement over the policy database once
// parsed, keeps the rules, and accumulates an error text and an
// information text that its user prints. It prints nothing itself.
//
// pcRulesExp is the interface, pcRulesPkg its implementation.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcString.h"
#include "foundation/fcTime.h"
#include "policy/pcFileAttr.h"
#include "policy/pcMigrateRun.h"
#include "policy/pcRules.h"
#include "policy/pcSQLCompiler.h"
#include "policy/pcSQLDatabase.h"
#include "policy/pcSQLTableFactory.h"
#include "sql/sqlStatusArea.h"

class pcObjIdList;
class sqlQuery;

class pcRulesExp {
  public:
    virtual ~pcRulesExp() = default;

    // Reads the policy at path ("-": standard input, left open) and parses
    // it: 0, an errno value when the text cannot be read, or the parse
    // result.
    virtual int32_t readPolicyFile(const char* path) = 0;
    // Parses a policy text of length bytes; line numbers in the error text
    // are counted less lineOffset. 0 or -1.
    virtual int32_t parsePolicy(const char* text, int32_t length, int32_t lineOffset) = 0;

    // Rule accessors; an index i must lie in 0..count-1. An absent number
    // is -1; an unnamed rule's name is "".
    virtual int32_t placementRuleCount() = 0;
    virtual const char* placementRuleName(int32_t i) = 0;
    virtual const char* placementRulePool(int32_t i) = 0;
    virtual int32_t placementRuleReplicate1(int32_t i) = 0;
    virtual int32_t placementRuleReplicate2(int32_t i) = 0;
    virtual int32_t restoreRuleCount() = 0;
    virtual const char* restoreRuleName(int32_t i) = 0;
    virtual const char* restoreRulePool(int32_t i) = 0;
    virtual int32_t restoreRuleReplicate1(int32_t i) = 0;
    virtual int32_t restoreRuleReplicate2(int32_t i) = 0;
    virtual int32_t restoreRuleLimit(int32_t i) = 0;

    // Placement and restore evaluation: the first rule of the list that
    // applies; SQL code out, *ruleIndex its position or -1.
    virtual int32_t evaluatePlacement(int32_t* ruleIndex, const char* name, const char* unused,
                                      const char* fileset, std::time_t creationTime,
                                      uint32_t userId, uint32_t groupId) = 0;
    virtual int32_t evaluateRestore(int32_t* ruleIndex, std::time_t evaluationTime,
                                    const char* name, const char* path, const char* fileset,
                                    const char* pool, std::time_t creationTime,
                                    std::time_t modificationTime, std::time_t accessTime,
                                    int64_t size, int64_t kbAllocated, uint32_t userId,
                                    uint32_t groupId) = 0;

    // The texts; null when empty.
    virtual const char* errorText() = 0;
    virtual const char* infoText() = 0;
    virtual void appendErrorText(const char* text) = 0;
    virtual void clearTexts() = 0;
};

class pcRulesPkg : public pcRulesExp {
  public:
    // The largest policy text read.
    static constexpr int64_t maxPolicyBytes = 64 * 1024 * 1024;
    // Room of the "Error (%d) reading policy text from:" line, its line
    // feed included.
    static constexpr int readErrorLineMax = 198;

    pcRulesPkg();
    ~pcRulesPkg() override;
    pcRulesPkg(const pcRulesPkg&) = delete;
    pcRulesPkg& operator=(const pcRulesPkg&) = delete;

    int32_t readPolicyFile(const char* path) override;
    int32_t parsePolicy(const char* text, int32_t length, int32_t lineOffset) override;

    int32_t placementRuleCount() override;
    const char* placementRuleName(int32_t i) override;
    const char* placementRulePool(int32_t i) override;
    int32_t placementRuleReplicate1(int32_t i) override;
    int32_t placementRuleReplicate2(int32_t i) override;
    int32_t restoreRuleCount() override;
    const char* restoreRuleName(int32_t i) override;
    const char* restoreRulePool(int32_t i) override;
    int32_t restoreRuleReplicate1(int32_t i) override;
    int32_t restoreRuleReplicate2(int32_t i) override;
    int32_t restoreRuleLimit(int32_t i) override;

    int32_t evaluatePlacement(int32_t* ruleIndex, const char* name, const char* unused,
                              const char* fileset, std::time_t creationTime, uint32_t userId,
                              uint32_t groupId) override;
    int32_t evaluateRestore(int32_t* ruleIndex, std::time_t evaluationTime, const char* name,
                            const char* path, const char* fileset, const char* pool,
                            std::time_t creationTime, std::time_t modificationTime,
                            std::time_t accessTime, int64_t size, int64_t kbAllocated,
                            uint32_t userId, uint32_t groupId) override;
    // Placement or restore evaluation over one list (placement or restore
    // rules): FOR FILESET, then WHERE; a failing WHERE counts against its
    // rule and is reported for the first three failures of that rule only,
    // the third ending in "!!!".
    enum class RuleList { placement, restore };
    int32_t evaluateRuleList(RuleList list, int32_t* ruleIndex, std::time_t evaluationTime,
                             const char* name, const char* path, const char* fileset,
                             const char* pool, std::time_t creationTime,
                             std::time_t modificationTime, std::time_t accessTime, int64_t size,
                             int64_t kbAllocated, uint32_t userId, uint32_t groupId);

    const char* errorText() override;
    const char* infoText() override;
    void appendErrorText(const char* text) override;
    void clearTexts() override;

    // The policy text that readPolicyFile read (empty before), so that
    // further packages can compile the same policy without reading it
    // again (standard input can be read only once).
    const char* policyText() const { return policyText_.data(); }
    int32_t policyTextLength() const { return static_cast<int32_t>(policyText_.size()); }

    // What the evaluation and the run driver read.
    sqlStatusArea& status() { return status_; }
    pcFileAttr& attributes() { return attributes_; }
    pcSQLDatabase& database() { return database_; }
    pcRules& rules() { return rules_; }
    int32_t sqlReportLimit() const { return sqlReportLimit_; }
    // Who is told of the failures of the package's own evaluations (not
    // owned; none by default).
    void setFailureSink(pcFailureSink* sink) { failures_ = sink; }

    // Whether a fileset name is in the rule's FOR FILESET list (true
    // without a list).
    static bool filesetListed(const pcObjIdList* list, const char* fileset);

  protected:
    // Sets the evaluation date and time (converted only when the time
    // changes).
    void setEvaluationTime(std::time_t t);
    // Runs a statement once at the evaluation time: 0 a row, 100 none,
    // else the failure's code (in the status area).
    int32_t runStatement(sqlQuery* statement);
    // Appends "SQLERR: rule '%s' (%d) ", the status area's message, "!!!"
    // when marked, and a line feed to the error text.
    void reportFailure(const char* ruleName, int32_t index, bool mark);
    // The package's own evaluation state: its status area, record, error
    // text and instant.
    pcEvalState evalState();

  private:
    sqlStatusArea status_;
    pcFileAttr attributes_;
    pcSQLFileTableFactory placementFactory_;
    pcSQLFileTableFactory allFactory_;
    pcSQLDatabase database_;
    pcSQLCompiler compiler_;
    pcRules rules_;
    fcString errorText_;
    fcString infoText_;
    int32_t sqlReportLimit_ = 3;
    pcEvalInstant instant_;
    fcString failureText_{1};
    pcFailureSink* failures_ = nullptr;
    std::vector<char> policyText_;
};
