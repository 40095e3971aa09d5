// pcStandInCompiler: a statement compiler that compiles nothing. It records
// every span it is handed (kind, table, offsets and the span's text) and
// answers a stand-in statement for it, owned by the rule set like a
// compiled one. It can be told to fail at a token: the first span that
// holds a token of that text (the span is tokenized again with the policy
// keywords, as the policy's own tokens are gone when it compiles) fails
// with the chosen code recorded at that token, and the compile answers
// null. A test double: the grammar's tests use it in place of the compiler
// over the SQL engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DoublyLinked.h"
#include "policy/pcStatementCompiler.h"

struct pcCompiledSpan {
    enum Kind { condition, select };
    Kind kind;
    std::string table;
    std::string text;  // the policy text of the span
    int32_t startOffset;
    int32_t endOffset;
    bool failed;
    // What the rule set's lexer still held at the call: tokens and the
    // length of its copy of the policy text.
    int32_t lexerTokens;
    int32_t lexerTextLength;
};

// What a rule's statement pointer refers to while the stand-in compiles.
class pcStandInStatement : public DoublyLinked {
  public:
    explicit pcStandInStatement(const pcCompiledSpan& span) : span_(span) {}
    ~pcStandInStatement() override = default;
    const pcCompiledSpan& span() const { return span_; }

  private:
    pcCompiledSpan span_;
};

class pcStandInCompiler : public pcStatementCompiler {
  public:
    sqlQuery* compileCondition(pcRules& rules, pcTextSpan span, const char* table) override;
    sqlQuery* compileSelect(pcRules& rules, pcTextSpan span, const char* table) override;

    // The next span holding a token whose text is tokenText (as the lexer
    // gives it: names upper-cased, strings without quotes) fails with code.
    void failAt(const char* tokenText, int32_t code);

    // Every span handed over so far, failed ones included, in call order.
    const std::vector<pcCompiledSpan>& calls() const { return calls_; }

    // The stand-in statement behind a statement pointer this compiler
    // answered (null for null). Valid while the rule set lives.
    static const pcStandInStatement* statement(const sqlQuery* query);

  private:
    sqlQuery* compile(pcRules& rules, pcTextSpan span, const char* table,
                      pcCompiledSpan::Kind kind);

    std::vector<pcCompiledSpan> calls_;
    std::string failText_;
    int32_t failCode_ = 0;
};
