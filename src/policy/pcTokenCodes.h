// Token codes of the policy language: the terminal symbols of the policy
// grammar, as constants pcTok_NAME for the policy lexer adapter
// (pcLexCustom). The codes are written in pcTokens.def only; the grammar's
// declarations are made from the same list.
#pragma once

enum pcPolicyToken : int {
#define TOKEN(name, code, alias) pcTok_##name = code,
#include "policy/pcTokens.def"
#undef TOKEN
};
