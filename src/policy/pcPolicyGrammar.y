/* The policy grammar.
 *
 * Terminals are the token codes the policy lexer adapter gives (see
 * pcTokenCodes.h; the codes are checked against it at the end of this
 * file). The value of a terminal is its index in the lexer's token list.
 * The grammar checks the syntax of WHEN and WHERE conditions and WEIGHT
 * expressions but builds nothing from them: each one is kept as a span of
 * tokens whose text the rule set compiles while the rule is built. The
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
#define YYMAXDEPTH (pcGrammarStackLimit + 1)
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
class sqlQuery;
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
#include "policy/pcTokenCodes.h"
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
  sqlQuery* query;
  pcRuleB* rule;
}

/* Policy words. */
%token <token> FILESET 258 RULE 259 SET 260 STGPOOL 261 POOL 262 VERSION 263
%token <token> MIGRATE 264 DELETE 265 EXCLUDE 266 REPLICATE 267 THRESHOLD 268
%token <token> WEIGHT 269 LIMIT 270 RESTORE 271 EXTERNAL 272 LIB 273
/* Expression words. CURRENT_TIMESTAMP (285) is reserved: no policy token
   carries it. */
%token <token> AND 274 BETWEEN 275 BOTH 276 CASE 277 CHAR 278
%token <token> CHARACTER_LENGTH 279 CHAR_LENGTH 280 CONCAT 281 CURRENT 282
%token <token> CURRENT_DATE 283 CURRENT_TIME 284 CURRENT_TIMESTAMP 285 DATE 286
%token <token> DAY 287 DAYOFWEEK 288 DAYOFYEAR 289 DAYS 290 DAYSINMONTH 291
%token <token> DAYSINYEAR 292 ELSE 293 END 294 ESCAPE 295 EXTRACT 296 FALSE 297
%token <token> FOR 298 FROM 299 HEX 300 HOUR 301 HOURS 302 IN 303 INT 304
%token <token> INTEGER 305 INTERVAL 306 IS 307 LCASE 308 LEADING 309 LEFT 310
%token <token> LENGTH 311 LIKE 312 LOWER 313 LTRIM 314 MINUTE 315 MINUTES 316
%token <token> MOD 317 MONTH 318 MONTHS 319 NOT 320 NULL 321 OCTET_LENGTH 322
%token <token> OR 323 POSITION 324 POSSTR 325 QUARTER 326 RAND 327 RIGHT 328
%token <token> RTRIM 329 SECOND 330 SECONDS 331 SUBSTR 332 SUBSTRING 333
%token <token> TIME 334 TIMESTAMP 335 TO 336 TRAILING 337 TRIM 338 TRUE 339
%token <token> UCASE 340 UPPER 341 WEEK 342 WHEN 343 THEN 344 WHERE 345
%token <token> YEAR 346 YEARS 347
/* Special tokens. */
%token <token> identifier 348 qualified_name 349 enum_type_name 350
%token <token> string_literal 351 decimal_literal 352 float_literal 353
%token <token> hex_string 354 integer_literal 355 national_string 356
%token <token> enum_literal 357 enum_value_name 358
%token <token> EQ 359 "=" GE 360 ">=" GT 361 ">" LE 362 "<=" LT 363 "<"
%token <token> NE 364 "<>" CONCAT_OP 365 "||" PLUS 366 "+" MINUS 367 "-"
%token <token> STAR 368 "*" SLASH 369 "/" PERCENT 370 "%" POWER 371 "**"
%token <token> LPAREN 372 "(" RPAREN 373 ")" COMMA 374 ","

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
%type <query> when_option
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
      $$ = pcBuildRule(rules, pcVerbMigrate, $4, $2, $3, -1, $5, $6);
      if ($$ == nullptr) YYABORT;
    }
  | RULE rule_name when_option DELETE delete_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbDelete, $4, $2, $3, -1, $5, $6);
      if ($$ == nullptr) YYABORT;
    }
  | RULE rule_name when_option EXCLUDE exclude_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbExclude, $4, $2, $3, -1, $5, $6);
      if ($$ == nullptr) YYABORT;
    }
  ;

placement_rule:
    RULE rule_name SET pool_word quoted_name placement_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbSetPool, $3, $2, nullptr, $5, $6, $7);
      if ($$ == nullptr) YYABORT;
    }
  ;

restore_rule:
    RULE rule_name RESTORE restore_clauses where_option {
      $$ = pcBuildRule(rules, pcVerbRestore, $3, $2, nullptr, -1, $4, $5);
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

/* The WHEN condition is compiled as soon as the verb after it is read. */
when_option:
    when_clause {
      $$ = rules->compileCondition($1, pcTableEmpty);
      delete $1;
      if ($$ == nullptr) YYABORT;
    }
  | %empty { $$ = nullptr; }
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

// The terminal codes above are the lexer adapter's.
static_assert(static_cast<int>(PCT_FILESET) == static_cast<int>(pcTok_FILESET));
static_assert(static_cast<int>(PCT_RULE) == static_cast<int>(pcTok_RULE));
static_assert(static_cast<int>(PCT_SET) == static_cast<int>(pcTok_SET));
static_assert(static_cast<int>(PCT_STGPOOL) == static_cast<int>(pcTok_STGPOOL));
static_assert(static_cast<int>(PCT_POOL) == static_cast<int>(pcTok_POOL));
static_assert(static_cast<int>(PCT_VERSION) == static_cast<int>(pcTok_VERSION));
static_assert(static_cast<int>(PCT_MIGRATE) == static_cast<int>(pcTok_MIGRATE));
static_assert(static_cast<int>(PCT_DELETE) == static_cast<int>(pcTok_DELETE));
static_assert(static_cast<int>(PCT_EXCLUDE) == static_cast<int>(pcTok_EXCLUDE));
static_assert(static_cast<int>(PCT_REPLICATE) == static_cast<int>(pcTok_REPLICATE));
static_assert(static_cast<int>(PCT_THRESHOLD) == static_cast<int>(pcTok_THRESHOLD));
static_assert(static_cast<int>(PCT_WEIGHT) == static_cast<int>(pcTok_WEIGHT));
static_assert(static_cast<int>(PCT_LIMIT) == static_cast<int>(pcTok_LIMIT));
static_assert(static_cast<int>(PCT_RESTORE) == static_cast<int>(pcTok_RESTORE));
static_assert(static_cast<int>(PCT_EXTERNAL) == static_cast<int>(pcTok_EXTERNAL));
static_assert(static_cast<int>(PCT_LIB) == static_cast<int>(pcTok_LIB));
static_assert(static_cast<int>(PCT_AND) == static_cast<int>(pcTok_AND));
static_assert(static_cast<int>(PCT_BETWEEN) == static_cast<int>(pcTok_BETWEEN));
static_assert(static_cast<int>(PCT_BOTH) == static_cast<int>(pcTok_BOTH));
static_assert(static_cast<int>(PCT_CASE) == static_cast<int>(pcTok_CASE));
static_assert(static_cast<int>(PCT_CHAR) == static_cast<int>(pcTok_CHAR));
static_assert(static_cast<int>(PCT_CHARACTER_LENGTH) == static_cast<int>(pcTok_CHARACTER_LENGTH));
static_assert(static_cast<int>(PCT_CHAR_LENGTH) == static_cast<int>(pcTok_CHAR_LENGTH));
static_assert(static_cast<int>(PCT_CONCAT) == static_cast<int>(pcTok_CONCAT));
static_assert(static_cast<int>(PCT_CURRENT) == static_cast<int>(pcTok_CURRENT));
static_assert(static_cast<int>(PCT_CURRENT_DATE) == static_cast<int>(pcTok_CURRENT_DATE));
static_assert(static_cast<int>(PCT_CURRENT_TIME) == static_cast<int>(pcTok_CURRENT_TIME));
static_assert(static_cast<int>(PCT_CURRENT_TIMESTAMP) == static_cast<int>(pcTok_CURRENT_TIMESTAMP));
static_assert(static_cast<int>(PCT_DATE) == static_cast<int>(pcTok_DATE));
static_assert(static_cast<int>(PCT_DAY) == static_cast<int>(pcTok_DAY));
static_assert(static_cast<int>(PCT_DAYOFWEEK) == static_cast<int>(pcTok_DAYOFWEEK));
static_assert(static_cast<int>(PCT_DAYOFYEAR) == static_cast<int>(pcTok_DAYOFYEAR));
static_assert(static_cast<int>(PCT_DAYS) == static_cast<int>(pcTok_DAYS));
static_assert(static_cast<int>(PCT_DAYSINMONTH) == static_cast<int>(pcTok_DAYSINMONTH));
static_assert(static_cast<int>(PCT_DAYSINYEAR) == static_cast<int>(pcTok_DAYSINYEAR));
static_assert(static_cast<int>(PCT_ELSE) == static_cast<int>(pcTok_ELSE));
static_assert(static_cast<int>(PCT_END) == static_cast<int>(pcTok_END));
static_assert(static_cast<int>(PCT_ESCAPE) == static_cast<int>(pcTok_ESCAPE));
static_assert(static_cast<int>(PCT_EXTRACT) == static_cast<int>(pcTok_EXTRACT));
static_assert(static_cast<int>(PCT_FALSE) == static_cast<int>(pcTok_FALSE));
static_assert(static_cast<int>(PCT_FOR) == static_cast<int>(pcTok_FOR));
static_assert(static_cast<int>(PCT_FROM) == static_cast<int>(pcTok_FROM));
static_assert(static_cast<int>(PCT_HEX) == static_cast<int>(pcTok_HEX));
static_assert(static_cast<int>(PCT_HOUR) == static_cast<int>(pcTok_HOUR));
static_assert(static_cast<int>(PCT_HOURS) == static_cast<int>(pcTok_HOURS));
static_assert(static_cast<int>(PCT_IN) == static_cast<int>(pcTok_IN));
static_assert(static_cast<int>(PCT_INT) == static_cast<int>(pcTok_INT));
static_assert(static_cast<int>(PCT_INTEGER) == static_cast<int>(pcTok_INTEGER));
static_assert(static_cast<int>(PCT_INTERVAL) == static_cast<int>(pcTok_INTERVAL));
static_assert(static_cast<int>(PCT_IS) == static_cast<int>(pcTok_IS));
static_assert(static_cast<int>(PCT_LCASE) == static_cast<int>(pcTok_LCASE));
static_assert(static_cast<int>(PCT_LEADING) == static_cast<int>(pcTok_LEADING));
static_assert(static_cast<int>(PCT_LEFT) == static_cast<int>(pcTok_LEFT));
static_assert(static_cast<int>(PCT_LENGTH) == static_cast<int>(pcTok_LENGTH));
static_assert(static_cast<int>(PCT_LIKE) == static_cast<int>(pcTok_LIKE));
static_assert(static_cast<int>(PCT_LOWER) == static_cast<int>(pcTok_LOWER));
static_assert(static_cast<int>(PCT_LTRIM) == static_cast<int>(pcTok_LTRIM));
static_assert(static_cast<int>(PCT_MINUTE) == static_cast<int>(pcTok_MINUTE));
static_assert(static_cast<int>(PCT_MINUTES) == static_cast<int>(pcTok_MINUTES));
static_assert(static_cast<int>(PCT_MOD) == static_cast<int>(pcTok_MOD));
static_assert(static_cast<int>(PCT_MONTH) == static_cast<int>(pcTok_MONTH));
static_assert(static_cast<int>(PCT_MONTHS) == static_cast<int>(pcTok_MONTHS));
static_assert(static_cast<int>(PCT_NOT) == static_cast<int>(pcTok_NOT));
static_assert(static_cast<int>(PCT_NULL) == static_cast<int>(pcTok_NULL));
static_assert(static_cast<int>(PCT_OCTET_LENGTH) == static_cast<int>(pcTok_OCTET_LENGTH));
static_assert(static_cast<int>(PCT_OR) == static_cast<int>(pcTok_OR));
static_assert(static_cast<int>(PCT_POSITION) == static_cast<int>(pcTok_POSITION));
static_assert(static_cast<int>(PCT_POSSTR) == static_cast<int>(pcTok_POSSTR));
static_assert(static_cast<int>(PCT_QUARTER) == static_cast<int>(pcTok_QUARTER));
static_assert(static_cast<int>(PCT_RAND) == static_cast<int>(pcTok_RAND));
static_assert(static_cast<int>(PCT_RIGHT) == static_cast<int>(pcTok_RIGHT));
static_assert(static_cast<int>(PCT_RTRIM) == static_cast<int>(pcTok_RTRIM));
static_assert(static_cast<int>(PCT_SECOND) == static_cast<int>(pcTok_SECOND));
static_assert(static_cast<int>(PCT_SECONDS) == static_cast<int>(pcTok_SECONDS));
static_assert(static_cast<int>(PCT_SUBSTR) == static_cast<int>(pcTok_SUBSTR));
static_assert(static_cast<int>(PCT_SUBSTRING) == static_cast<int>(pcTok_SUBSTRING));
static_assert(static_cast<int>(PCT_TIME) == static_cast<int>(pcTok_TIME));
static_assert(static_cast<int>(PCT_TIMESTAMP) == static_cast<int>(pcTok_TIMESTAMP));
static_assert(static_cast<int>(PCT_TO) == static_cast<int>(pcTok_TO));
static_assert(static_cast<int>(PCT_TRAILING) == static_cast<int>(pcTok_TRAILING));
static_assert(static_cast<int>(PCT_TRIM) == static_cast<int>(pcTok_TRIM));
static_assert(static_cast<int>(PCT_TRUE) == static_cast<int>(pcTok_TRUE));
static_assert(static_cast<int>(PCT_UCASE) == static_cast<int>(pcTok_UCASE));
static_assert(static_cast<int>(PCT_UPPER) == static_cast<int>(pcTok_UPPER));
static_assert(static_cast<int>(PCT_WEEK) == static_cast<int>(pcTok_WEEK));
static_assert(static_cast<int>(PCT_WHEN) == static_cast<int>(pcTok_WHEN));
static_assert(static_cast<int>(PCT_THEN) == static_cast<int>(pcTok_THEN));
static_assert(static_cast<int>(PCT_WHERE) == static_cast<int>(pcTok_WHERE));
static_assert(static_cast<int>(PCT_YEAR) == static_cast<int>(pcTok_YEAR));
static_assert(static_cast<int>(PCT_YEARS) == static_cast<int>(pcTok_YEARS));
static_assert(static_cast<int>(PCT_identifier) == static_cast<int>(pcTok_identifier));
static_assert(static_cast<int>(PCT_qualified_name) == static_cast<int>(pcTok_qualified_name));
static_assert(static_cast<int>(PCT_enum_type_name) == static_cast<int>(pcTok_enum_type_name));
static_assert(static_cast<int>(PCT_string_literal) == static_cast<int>(pcTok_string_literal));
static_assert(static_cast<int>(PCT_decimal_literal) == static_cast<int>(pcTok_decimal_literal));
static_assert(static_cast<int>(PCT_float_literal) == static_cast<int>(pcTok_float_literal));
static_assert(static_cast<int>(PCT_hex_string) == static_cast<int>(pcTok_hex_string));
static_assert(static_cast<int>(PCT_integer_literal) == static_cast<int>(pcTok_integer_literal));
static_assert(static_cast<int>(PCT_national_string) == static_cast<int>(pcTok_national_string));
static_assert(static_cast<int>(PCT_enum_literal) == static_cast<int>(pcTok_enum_literal));
static_assert(static_cast<int>(PCT_enum_value_name) == static_cast<int>(pcTok_enum_value_name));
static_assert(static_cast<int>(PCT_EQ) == static_cast<int>(pcTok_EQ));
static_assert(static_cast<int>(PCT_GE) == static_cast<int>(pcTok_GE));
static_assert(static_cast<int>(PCT_GT) == static_cast<int>(pcTok_GT));
static_assert(static_cast<int>(PCT_LE) == static_cast<int>(pcTok_LE));
static_assert(static_cast<int>(PCT_LT) == static_cast<int>(pcTok_LT));
static_assert(static_cast<int>(PCT_NE) == static_cast<int>(pcTok_NE));
static_assert(static_cast<int>(PCT_CONCAT_OP) == static_cast<int>(pcTok_CONCAT_OP));
static_assert(static_cast<int>(PCT_PLUS) == static_cast<int>(pcTok_PLUS));
static_assert(static_cast<int>(PCT_MINUS) == static_cast<int>(pcTok_MINUS));
static_assert(static_cast<int>(PCT_STAR) == static_cast<int>(pcTok_STAR));
static_assert(static_cast<int>(PCT_SLASH) == static_cast<int>(pcTok_SLASH));
static_assert(static_cast<int>(PCT_PERCENT) == static_cast<int>(pcTok_PERCENT));
static_assert(static_cast<int>(PCT_POWER) == static_cast<int>(pcTok_POWER));
static_assert(static_cast<int>(PCT_LPAREN) == static_cast<int>(pcTok_LPAREN));
static_assert(static_cast<int>(PCT_RPAREN) == static_cast<int>(pcTok_RPAREN));
static_assert(static_cast<int>(PCT_COMMA) == static_cast<int>(pcTok_COMMA));
