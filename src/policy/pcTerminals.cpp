#include "policy/pcTerminals.h"

#include "sql/sqlLex.h"

pcTerminals::pcTerminals(const sqlLex& lex, int32_t token)
    : first_(token),
      last_(token),
      start_(lex.tokenOffset(token)),
      end_(lex.tokenOffset(token) + lex.tokenLength(token)) {}

void pcTerminals::extendTo(const sqlLex& lex, int32_t token) {
    last_ = token;
    end_ = lex.tokenOffset(token) + lex.tokenLength(token);
}
