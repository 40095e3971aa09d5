// The policy grammar: runs the parser over the rule set's lexer, whose
// token list is complete, and builds the rules into the rule set.
#pragma once

#include "sql/sqlGrammarLimits.h"

class pcRules;

enum pcGrammarResult : int {
    pcGrammarAccepted = 0,
    // A syntax error at the lexer's current token, or an action that
    // recorded its error and stopped the parse.
    pcGrammarStopped = 1,
    // The parse stack would have needed more than sqlGrammarStackLimit
    // entries.
    pcGrammarStackExhausted = 2,
};

// 0, 1 or 2 as above. Prints nothing.
int parsePolicyGrammar(pcRules* rules);
