// pcSQLCompiler: compiles the spans of a policy with the SQL engine. A WHEN
// or WHERE condition becomes a search condition over its table of schema
// KOLM; a WEIGHT expression the statement "SELECT <expression> FROM
// <table>", whose first result column is the weight. Every statement is
// linked into the rule set's owned-object list as soon as it exists, so it
// lives as long as the rule set. A failure leaves the engine's code in the
// status area with its position moved into the policy text.
#pragma once

#include <cstdint>

#include "policy/pcStatementCompiler.h"

class sqlStatusArea;

class pcSQLCompiler : public pcStatementCompiler {
  public:
    sqlQuery* compileCondition(pcRules& rules, pcTextSpan span, const char* table) override;
    sqlQuery* compileSelect(pcRules& rules, pcTextSpan span, const char* table) override;
};

// Moves the error position recorded in status to offset and length, keeping
// its code and message tokens.
void pcMoveErrorPosition(sqlStatusArea* status, int32_t offset, int32_t length);
