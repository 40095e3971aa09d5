// Limits shared by the SQL grammar and the policy grammar.
#pragma once

#include <cstdint>

// The most entries a parse stack may hold at once. An input that needs one
// more stops the parse with the parser's result 2 (SQL code -300). The
// stack starts with 200 entries and doubles up to this limit.
constexpr int32_t sqlGrammarStackLimit = 10000;

// The longest CHAR or VARCHAR length a type written in a statement may
// give. A longer length is refused (-401) before any value of that length
// is made.
constexpr int32_t sqlCharLengthLimit = 32767;
