/* The policy grammar.
 *
 * Terminals are the token codes the policy lexer adapter gives: both are
 * made from the token list pcTokens.def, where alone the codes are written.
 * The value of a terminal is its index in the lexer's token list.
 * The grammar checks the syntax of WHEN and WHERE conditions and WEIGHT
 * expressions but builds nothing from them: each one is noted as a span of
 * the policy text, which the rule set compiles after the parse (see
 * pcRules: the errors keep the order in which the parse meets them). The
 * value of every condition and expression symbol is the index of the last
 * token it covers (-1 for an empty one), so that a span ends exactly where
 * its condition does, an interval qualifier included.
 *
 * Every object an action builds is linked into the rule set's owned-object
 * list as soon as it exists, so a parse that stops half way leaks nothing.
 * The parser has no error recovery: the first syntax error ends the parse,
 * and the rule set reports it at the lexer's current token.
 *
 * Parse stack: 200 entries at first, doubled when full. Stack limit, the
 * same for the policy and the SQL grammar: the stack may hold 10,000
 * entries, so the 10,000th entry is allowed; an input that needs a 10,001st
 * stops with result 2 (SQL code -300). The skeleton gives up as soon as the
 * entry it has just pushed fills the last slot of a stack that may not
 * grow, so its maximum is set one above the limit.
 */

%code top {
#include "policy/pcPolicyGrammar.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH (sqlGrammarStackLimit + 1)
}

%code requires {
#include <cstdint>

class pcClause;
class pcClauses;
class pcObjIdList;
class pcRuleB;
class pcRuleName;
class pcRules;
class pcTerminals;
}

%code {
#include <climits>

#include "policy/pcClause.h"
#include "policy/pcObjIdList.h"
#include "policy/pcPolicyCodes.h"
#include "policy/pcPolicyGrammar.h"
#include "policy/pcRule.h"
#include "policy/pcRuleBuilder.h"
#include "policy/pcRuleName.h"
#include "policy/pcRules.h"
#include "policy/pcTerminals.h"
#include "sql/sqlLex.h"

namespace {

int pcpglex(PCPGSTYPE* value, pcRules* rules);
void pcpgerror(pcRules* rules, const char* message);

// The text of a token: a string literal without its quotes, a number as
// written.
const char* tokenText(pcRules* rules, int32_t token) { return rules->lexer().tokenText(token); }

// An integer literal's text as a base-10 number (the lexer keeps them
// within 0..2147483647; larger numbers are decimal literals).
int32_t tokenNumber(pcRules* rules, int32_t token) {
  int64_t n = 0;
  for (const char* p = tokenText(rules, token); *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

// The last token of two symbols of which the second may be empty (-1).
int32_t lastOf(int32_t first, int32_t second) { return second >= 0 ? second : first; }

template <class T>
T* owned(pcRules* rules, T* object) {
  rules->own(object);
  return object;
}

}  // namespace
}

%define api.pure full
/* Reduce without looking at the next token only in states that can do
   nothing else. A token that cannot continue the policy is then refused
   before the actions around it run: WHERE ABS(X) fails at "(" without
   "WHERE ABS" being compiled, and a clause the rule type does not allow
   fails at its keyword before the rule is built. */
%define lr.default-reduction consistent
%define api.prefix {pcpg}
%define api.token.prefix {PCT_}
/* No conflicts: bison fails on any shift/reduce or reduce/reduce conflict
   of this deterministic parser under %expect 0 (%expect-rr is for GLR
   parsers only; bison warns about it, and warnings fail the build). */
%expect 0
%parse-param {pcRules* rules}
%lex-param {pcRules* rules}

%union {
  int32_t token;
  pcRuleName* name;
  pcClauses* clauses;
  pcClause* clause;
  pcObjIdList* list;
  pcTerminals* span;
  pcRuleB* rule;
}

/* The terminals, from the token list pcTokens.def (the build writes one
   %token line per row here). */
@TOKEN_DECLARATIONS@

%type <rule> placement_rule restore_rule migrate_delete_exclude_rule external_pool_rule
%type <name> rule_name
%type <token> quoted_name pool_word
%type <clauses> migrate_clauses delete_clauses exclude_clauses placement_clauses
%type <clauses> restore_clauses
%type <clause> migrate_clause delete_clause exclude_clause placement_clause restore_clause
%type <clause> from_pool_clause to_pool_clause fileset_clause limit_clause
%type <clause> replicate_clause weight_clause threshold_clause
%type <list> fileset_names
%type <span> where_option where_clause when_clause
%type <token> when_option
%type <token> search_condition boolean_term boolean_factor predicate
%type <token> comparison_predicate between_predicate in_predicate like_predicate
%type <token> null_predicate not_option expression_list value_expression
%type <token> concatenation_operator term factor primary column_reference
%type <token> function_name special_function trim_specification case_expression
%type <token> simple_when_list simple_when searched_when_list searched_when
%type <token> case_result literal boolean_literal interval_literal
%type <token> interval_qualifier leading_precision fraction_precision
%type <token> datetime_field year_word month_word day_word hour_word
%type <token> minute_word second_word

%start policy

%%

/* Statements. */

policy:
    version_decl statement_list
  | statement_list
  ;

version_decl:
    VERSION integer_literal {
      if (tokenNumber(rules, $2) != 1) {
        rules->reportTokenError(pcCodeBadVersion, $2, nullptr);
        YYABORT;
      }
    }
  ;

statement_list:
    statement_list statement
  | %empty
  ;

statement:
    placement_rule { rules->addPlacementRule(static_cast<pcStgPoolRule*>($1)); }
  | restore_rule { rules->addRestoreRule(static_cast<pcRestoreRule*>($1)); }
  | migrate_delete_exclude_rule { rules->addMigrateRule(static_cast<pcMigrateRule*>($1)); }
  | external_pool_rule { rules->addExternalPoolRule(static_cast<pcExternalPoolRule*>($1)); }
  | unknown_rule
  ;

external_pool_rule:
    RULE rule_name EXTERNAL pool_word quoted_name LIB quoted_name {
      $$ = owned(rules, new pcExternalPoolRule($2, tokenText(rules, $5), tokenText(rules, $7)));
    }
  ;

unknown_rule:
    RULE rule_name when_option identifier skipped_tokens {
      rules->reportTokenError(pcCodeUnknownRule, $4, nullptr);
      YYABORT;
    }
  ;

migrate_delete_exclude_rule:
    RULE rule_name when_option MIGRATE migrate_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbMigrate, $4, $2, $3 != 0, -1, $5, $6);
      if ($$ == nullptr) YYABORT;
    }
  | RULE rule_name when_option DELETE delete_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbDelete, $4, $2, $3 != 0, -1, $5, $6);
      if ($$ == nullptr) YYABORT;
    }
  | RULE rule_name when_option EXCLUDE exclude_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbExclude, $4, $2, $3 != 0, -1, $5, $6);
      if ($$ == nullptr) YYABORT;
    }
  ;

placement_rule:
    RULE rule_name SET pool_word quoted_name placement_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbSetPool, $3, $2, false, $5, $6, $7);
      if ($$ == nullptr) YYABORT;
    }
  ;

restore_rule:
    RULE rule_name RESTORE restore_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbRestore, $3, $2, false, -1, $4, $5);
      if ($$ == nullptr) YYABORT;
    }
  ;

rule_name:
    quoted_name { $$ = owned(rules, new pcRuleName(tokenText(rules, $1))); }
  | %empty { $$ = owned(rules, new pcRuleName(nullptr)); }
  ;

quoted_name:
    string_literal
  ;

pool_word:
    POOL
  | STGPOOL
  ;

skipped_tokens:
    skipped_tokens any_token_but_rule
  | %empty
  ;

any_token_but_rule:
    FILESET | SET | STGPOOL | POOL | VERSION | MIGRATE | DELETE | EXCLUDE
  | REPLICATE | THRESHOLD | WEIGHT | LIMIT | RESTORE | EXTERNAL | LIB
  | AND | BETWEEN | BOTH | CASE | CHAR | CHARACTER_LENGTH | CHAR_LENGTH | CONCAT
  | CURRENT | CURRENT_DATE | CURRENT_TIME | CURRENT_TIMESTAMP | DATE | DAY
  | DAYOFWEEK | DAYOFYEAR | DAYS | DAYSINMONTH | DAYSINYEAR | ELSE | END | ESCAPE
  | EXTRACT | FALSE | FOR | FROM | HEX | HOUR | HOURS | IN | INT | INTEGER
  | INTERVAL | IS | LCASE | LEADING | LEFT | LENGTH | LIKE | LOWER | LTRIM
  | MINUTE | MINUTES | MOD | MONTH | MONTHS | NOT | NULL | OCTET_LENGTH | OR
  | POSITION | POSSTR | QUARTER | RAND | RIGHT | RTRIM | SECOND | SECONDS
  | SUBSTR | SUBSTRING | TIME | TIMESTAMP | TO | TRAILING | TRIM | TRUE | UCASE
  | UPPER | WEEK | WHEN | THEN | WHERE | YEAR | YEARS
  | identifier | qualified_name | enum_type_name | string_literal
  | decimal_literal | float_literal | hex_string | integer_literal
  | national_string | enum_literal | enum_value_name
  | "=" | ">=" | ">" | "<=" | "<" | "<>" | "||" | "+" | "-" | "*" | "/" | "%"
  | "**" | "(" | ")" | ","
  ;

/* Clause sets: each rule type accepts its own kinds of clause, in any
   order and number; a second clause of a kind stops the parse (-803). */

migrate_clauses:
    migrate_clauses migrate_clause {
      if (pcAttachClause(rules, $1, $2) < 0) YYABORT;
      $$ = $1;
    }
  | %empty { $$ = owned(rules, new pcClauses()); }
  ;

migrate_clause:
    to_pool_clause | limit_clause | replicate_clause | weight_clause
  | threshold_clause | from_pool_clause | fileset_clause
  ;

delete_clauses:
    delete_clauses delete_clause {
      if (pcAttachClause(rules, $1, $2) < 0) YYABORT;
      $$ = $1;
    }
  | %empty { $$ = owned(rules, new pcClauses()); }
  ;

delete_clause:
    weight_clause | threshold_clause | from_pool_clause | fileset_clause
  ;

exclude_clauses:
    exclude_clauses exclude_clause {
      if (pcAttachClause(rules, $1, $2) < 0) YYABORT;
      $$ = $1;
    }
  | %empty { $$ = owned(rules, new pcClauses()); }
  ;

exclude_clause:
    from_pool_clause | fileset_clause
  ;

placement_clauses:
    placement_clauses placement_clause {
      if (pcAttachClause(rules, $1, $2) < 0) YYABORT;
      $$ = $1;
    }
  | %empty { $$ = owned(rules, new pcClauses()); }
  ;

placement_clause:
    replicate_clause | fileset_clause
  ;

restore_clauses:
    restore_clauses restore_clause {
      if (pcAttachClause(rules, $1, $2) < 0) YYABORT;
      $$ = $1;
    }
  | %empty { $$ = owned(rules, new pcClauses()); }
  ;

restore_clause:
    to_pool_clause | limit_clause | replicate_clause | fileset_clause
  ;

/* Clauses. */

from_pool_clause:
    FROM pool_word quoted_name { $$ = owned(rules, new fromPoolClause($1, $3)); }
  ;

to_pool_clause:
    TO pool_word quoted_name { $$ = owned(rules, new toPoolClause($1, $3)); }
  ;

fileset_clause:
    FOR FILESET "(" fileset_names ")" { $$ = owned(rules, new fileset_listClause($1, $4)); }
  ;

fileset_names:
    fileset_names "," quoted_name {
      $1->append(tokenText(rules, $3));
      $$ = $1;
    }
  | quoted_name {
      $$ = owned(rules, new pcObjIdList());
      $$->append(tokenText(rules, $1));
    }
  ;

limit_clause:
    LIMIT "(" integer_literal ")" {
      $$ = owned(rules, new limitClause($1, tokenNumber(rules, $3)));
    }
  ;

replicate_clause:
    REPLICATE "(" integer_literal "," integer_literal ")" {
      $$ = owned(rules, new replicateClause($1, tokenNumber(rules, $3), tokenNumber(rules, $5)));
    }
  | REPLICATE "(" integer_literal ")" {
      $$ = owned(rules, new replicateClause($1, tokenNumber(rules, $3), -1));
    }
  ;

weight_clause:
    WEIGHT "(" value_expression ")" {
      $$ = owned(rules, new weightClause($1, rules->lexer(), $2 + 1, $3));
    }
  ;

threshold_clause:
    THRESHOLD "(" integer_literal "," integer_literal ")" {
      $$ = owned(rules, new thresholdClause($1, tokenNumber(rules, $3), tokenNumber(rules, $5)));
    }
  | THRESHOLD "(" integer_literal ")" {
      $$ = owned(rules, new thresholdClause($1, tokenNumber(rules, $3), -1));
    }
  ;

where_option:
    where_clause
  | %empty { $$ = nullptr; }
  ;

where_clause:
    WHERE search_condition {
      $$ = owned(rules, new pcTerminals(rules->lexer(), $1));
      $$->extendTo(rules->lexer(), $2);
    }
  ;

/* The WHEN condition is noted as soon as the verb after it is read: it
   comes before any error of the clauses and before the WHERE. The value
   tells whether there is one. */
when_option:
    when_clause {
      rules->noteWhen(*$1);
      delete $1;
      $$ = 1;
    }
  | %empty { $$ = 0; }
  ;

when_clause:
    WHEN search_condition {
      $$ = owned(rules, new pcTerminals(rules->lexer(), $1));
      $$->extendTo(rules->lexer(), $2);
    }
  ;

/* Conditions: OR binds least, then AND, then NOT, then the predicates. */

search_condition:
    search_condition OR boolean_term { $$ = $3; }
  | boolean_term
  ;

boolean_term:
    boolean_term AND boolean_factor { $$ = $3; }
  | boolean_factor
  ;

boolean_factor:
    NOT predicate { $$ = $2; }
  | predicate
  ;

predicate:
    comparison_predicate
  | between_predicate
  | in_predicate
  | like_predicate
  | null_predicate
  | value_expression
  ;

comparison_predicate:
    value_expression "=" value_expression { $$ = $3; }
  | value_expression "<>" value_expression { $$ = $3; }
  | value_expression "<" value_expression { $$ = $3; }
  | value_expression ">" value_expression { $$ = $3; }
  | value_expression "<=" value_expression { $$ = $3; }
  | value_expression ">=" value_expression { $$ = $3; }
  ;

between_predicate:
    value_expression not_option BETWEEN value_expression AND value_expression { $$ = $6; }
  ;

in_predicate:
    value_expression not_option IN "(" expression_list ")" { $$ = $6; }
  ;

like_predicate:
    value_expression not_option LIKE value_expression ESCAPE value_expression { $$ = $6; }
  | value_expression not_option LIKE value_expression { $$ = $4; }
  ;

null_predicate:
    value_expression IS not_option NULL { $$ = $4; }
  ;

not_option:
    NOT
  | %empty { $$ = -1; }
  ;

expression_list:
    expression_list "," value_expression { $$ = $3; }
  | value_expression
  | %empty { $$ = -1; }
  ;

/* Value expressions: "+", "-" and concatenation bind less than "*", "/",
   "%" and "**", which bind less than a unary sign; all to the left. */

value_expression:
    value_expression "+" term { $$ = $3; }
  | value_expression "-" term { $$ = $3; }
  | value_expression concatenation_operator term { $$ = $3; }
  | term
  ;

concatenation_operator:
    "||"
  | CONCAT
  ;

term:
    term "*" factor { $$ = $3; }
  | term "/" factor { $$ = $3; }
  | term "%" factor { $$ = $3; }
  | term "**" factor { $$ = $3; }
  | factor
  ;

factor:
    "+" primary { $$ = $2; }
  | "-" primary { $$ = $2; }
  | primary
  ;

primary:
    literal
  | column_reference
  | function_name "(" expression_list ")" { $$ = $4; }
  | special_function
  | case_expression
  | "(" search_condition ")" { $$ = $3; }
  ;

column_reference:
    identifier
  | qualified_name
  ;

function_name:
    CHAR | CHAR_LENGTH | CHARACTER_LENGTH | CONCAT | DATE | DAY | DAYOFWEEK
  | DAYOFYEAR | DAYS | DAYSINMONTH | DAYSINYEAR | HEX | HOUR | INT | INTEGER
  | LCASE | LEFT | LENGTH | LOWER | LTRIM | MINUTE | MOD | MONTH | OCTET_LENGTH
  | POSSTR | QUARTER | RAND | RIGHT | RTRIM | SECOND | SECONDS | SUBSTR | TIME
  | TIMESTAMP | UCASE | UPPER | WEEK | YEAR | YEARS
  ;

special_function:
    CURRENT_DATE
  | CURRENT DATE { $$ = $2; }
  | CURRENT_TIME
  | CURRENT TIME { $$ = $2; }
  | CURRENT TIMESTAMP { $$ = $2; }
  | EXTRACT "(" datetime_field FROM value_expression ")" { $$ = $6; }
  | POSITION "(" value_expression IN value_expression ")" { $$ = $6; }
  | SUBSTRING "(" value_expression FROM value_expression ")" { $$ = $6; }
  | SUBSTRING "(" value_expression FROM value_expression FOR value_expression ")" { $$ = $8; }
  | TRIM "(" value_expression ")" { $$ = $4; }
  | TRIM "(" trim_specification FROM value_expression ")" { $$ = $6; }
  | TRIM "(" value_expression FROM value_expression ")" { $$ = $6; }
  | TRIM "(" trim_specification value_expression FROM value_expression ")" { $$ = $7; }
  ;

trim_specification:
    LEADING
  | TRAILING
  | BOTH
  ;

case_expression:
    CASE value_expression simple_when_list END { $$ = $4; }
  | CASE value_expression simple_when_list ELSE case_result END { $$ = $6; }
  | CASE searched_when_list END { $$ = $3; }
  | CASE searched_when_list ELSE case_result END { $$ = $5; }
  ;

simple_when_list:
    simple_when_list simple_when { $$ = $2; }
  | simple_when
  ;

simple_when:
    WHEN value_expression THEN case_result { $$ = $4; }
  ;

searched_when_list:
    searched_when_list searched_when { $$ = $2; }
  | searched_when
  ;

searched_when:
    WHEN search_condition THEN case_result { $$ = $4; }
  ;

case_result:
    value_expression
  | NULL
  ;

literal:
    integer_literal
  | decimal_literal
  | float_literal
  | string_literal
  | national_string
  | hex_string
  | DATE string_literal { $$ = $2; }
  | TIME string_literal { $$ = $2; }
  | TIMESTAMP string_literal { $$ = $2; }
  | boolean_literal
  | interval_literal
  ;

boolean_literal:
    TRUE
  | FALSE
  ;

/* The value is the last token of the qualifier, so that a span ending in
   an interval literal keeps all of it. */
interval_literal:
    INTERVAL string_literal interval_qualifier { $$ = $3; }
  | INTERVAL "+" string_literal interval_qualifier { $$ = $4; }
  | INTERVAL "-" string_literal interval_qualifier { $$ = $4; }
  ;

interval_qualifier:
    year_word leading_precision { $$ = lastOf($1, $2); }
  | year_word leading_precision TO month_word { $$ = $4; }
  | month_word leading_precision { $$ = lastOf($1, $2); }
  | day_word leading_precision { $$ = lastOf($1, $2); }
  | day_word leading_precision TO hour_word { $$ = $4; }
  | day_word leading_precision TO minute_word { $$ = $4; }
  | day_word leading_precision TO second_word fraction_precision { $$ = lastOf($4, $5); }
  | hour_word leading_precision { $$ = lastOf($1, $2); }
  | hour_word leading_precision TO minute_word { $$ = $4; }
  | hour_word leading_precision TO second_word fraction_precision { $$ = lastOf($4, $5); }
  | minute_word leading_precision { $$ = lastOf($1, $2); }
  | minute_word leading_precision TO second_word fraction_precision { $$ = lastOf($4, $5); }
  | second_word leading_precision { $$ = lastOf($1, $2); }
  | second_word "(" integer_literal "," integer_literal ")" { $$ = $6; }
  ;

leading_precision:
    "(" integer_literal ")" { $$ = $3; }
  | %empty { $$ = -1; }
  ;

fraction_precision:
    "(" integer_literal ")" { $$ = $3; }
  | %empty { $$ = -1; }
  ;

datetime_field:
    year_word
  | month_word
  | day_word
  | hour_word
  | minute_word
  | second_word
  ;

year_word: YEAR | YEARS ;
month_word: MONTH | MONTHS ;
day_word: DAY | DAYS ;
hour_word: HOUR | HOURS ;
minute_word: MINUTE | MINUTES ;
second_word: SECOND | SECONDS ;

%%

namespace {

int pcpglex(PCPGSTYPE* value, pcRules* rules) {
  int index = 0;
  // 0 at the end; a token the policy language has no code for comes as the
  // undefined token (257), a syntax error at that token.
  int code = rules->lexer().nextToken(&index);
  value->token = index;
  return code;
}

// Syntax errors are reported by the rule set from the lexer's position.
void pcpgerror(pcRules*, const char*) {}

}  // namespace

int parsePolicyGrammar(pcRules* rules) {
  rules->lexer().reset();
  return pcpgparse(rules);
}

