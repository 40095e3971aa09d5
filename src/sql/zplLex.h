// The token source interface of the generated parsers: the parser pulls
// tokens one by one; each call gives the next token's code and its index in
// the lexer's token list, and 0 at the end of the input.
#pragma once

class zplLex {
  public:
    virtual ~zplLex() = default;
    // Back to before the first token; 0.
    virtual int reset() = 0;
    // The next token's code (stored index in *tokenIndex), or 0 at the end.
    virtual int nextToken(int* tokenIndex) = 0;
};
