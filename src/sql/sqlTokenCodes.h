// Token codes of the SQL grammar, as constants sqlTok_NAME: the keyword
// codes of the standard keyword table and the codes of the special tokens
// (identifiers, literals, operators, punctuation) that the SQL lexer's
// standard adapter hands to the parser. The codes are written in
// sqlTokens.def only; the grammar's declarations are made from the same
// list.
#pragma once

enum sqlStdToken : int {
#define TOKEN(name, code, alias) sqlTok_##name = code,
#include "sql/sqlTokens.def"
#undef TOKEN
};
