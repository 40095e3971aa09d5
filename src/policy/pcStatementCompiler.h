// pcStatementCompiler: how the rule set turns the spans of a policy text
// into compiled statements: a WHEN or WHERE condition (its text begins with
// its keyword) as a search condition over one table, a WEIGHT expression
// as a one-column selection over one table.
//
// The rule set hands the spans over once the policy is parsed (or when the
// parse meets an error), after its tokens are gone: a compiler reads the
// span's bytes from pcRules::sourceText, which holds the text being parsed.
// A compiler links every statement it makes into the rule set's
// owned-object list (pcRules::own), so it lives as long as the rule set.
// On failure it records the SQL code, with its position in the policy
// text, in the rule set's status area and answers null.
#pragma once

#include <cstdint>

class pcRules;
class sqlQuery;

// A span of the policy text: the byte offsets of its first byte and one
// past its last. Comments and line ends inside it belong to it.
struct pcTextSpan {
    int32_t start;
    int32_t end;
};

class pcStatementCompiler {
  public:
    virtual ~pcStatementCompiler() = default;

    virtual sqlQuery* compileCondition(pcRules& rules, pcTextSpan span, const char* table) = 0;
    virtual sqlQuery* compileSelect(pcRules& rules, pcTextSpan span, const char* table) = 0;
};
