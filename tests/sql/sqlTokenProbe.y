/* A small grammar over the SQL terminals, built the way the SQL grammar is:
 * its %token declarations are written from sqlTokens.def by the build. The
 * token test parses lexer output with it, so the lexer's standard adapter
 * and a grammar made from the list are shown to agree on every code.
 */

%code requires {
class sqlLex;
}

%code {
int sqltplex();
void sqltperror(sqlLex* lex, const char* message);
}

%define api.prefix {sqltp}
%define api.token.prefix {SQLT_}
%define parse.error verbose
%expect 0
%parse-param {sqlLex* lex}

%union {
  int token;
}

@TOKEN_DECLARATIONS@

%%

query:
    SELECT column_list FROM identifier where_option
  ;

column_list:
    identifier
  | column_list "," identifier
  ;

where_option:
    %empty
  | WHERE identifier comparison integer_literal
  | WHERE identifier IS NOT NULL
  ;

comparison:
    "=" | "<>" | "<" | "<=" | ">" | ">="
  ;

%%
