// pcStatementCompiler: how the rule set turns the token spans of a policy
// into compiled statements: a WHEN or WHERE condition (its text begins with
// its keyword) as a search condition over one table, a WEIGHT expression
// as a one-column selection over one table.
//
// A compiler links every statement it makes into the rule set's
// owned-object list (pcRules::own), so it lives as long as the rule set.
// On failure it records the SQL code, with its position in the policy
// text, in the rule set's status area and answers null.
#pragma once

class pcRules;
class pcTerminals;
class sqlQuery;

class pcStatementCompiler {
  public:
    virtual ~pcStatementCompiler() = default;

    virtual sqlQuery* compileCondition(pcRules& rules, const pcTerminals& span,
                                       const char* table) = 0;
    virtual sqlQuery* compileSelect(pcRules& rules, const pcTerminals& span, const char* table) = 0;
};
