// The policy package: the one object through which the rest of the system
// uses the policy language. It reads a policy text from a file or from
// standard input, parses it into rules and compiles every condition and
// WEIGHT expression into an SQL statement over the policy database while
// parsing, keeps the rules, and accumulates an error text and an
// information text that its user prints. It prints nothing itself.
//
// pcRulesExp is the interface, pcRulesPkg its implementation.
#pragma once

#include <cstdint>

#include "foundation/fcString.h"
#include "policy/pcFileAttr.h"
#include "policy/pcRules.h"
#include "policy/pcSQLCompiler.h"
#include "policy/pcSQLDatabase.h"
#include "policy/pcSQLTableFactory.h"
#include "sql/sqlStatusArea.h"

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

    const char* errorText() override;
    const char* infoText() override;
    void appendErrorText(const char* text) override;
    void clearTexts() override;

    // What the evaluation and the run driver read.
    sqlStatusArea& status() { return status_; }
    pcFileAttr& attributes() { return attributes_; }
    pcSQLDatabase& database() { return database_; }
    pcRules& rules() { return rules_; }
    int32_t sqlReportLimit() const { return sqlReportLimit_; }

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
};
