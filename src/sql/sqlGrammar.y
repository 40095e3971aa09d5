/* The SQL grammar: statements (SELECT with ORDER BY and the optimisation
 * clause), query specifications, search conditions introduced by WHERE or
 * WHEN, value expressions, literals, data types and interval qualifiers.
 *
 * Terminals are the token codes of the SQL lexer's standard adapter; both
 * are made from the token list sqlTokens.def, where alone the codes are
 * written. The value of a terminal is its index in the lexer's token list;
 * actions fetch texts and name parts from the lexer by that index and pass
 * it to everything they build, so that errors point at the token.
 *
 * The actions build through the parse state's builder (sqlParseBuilder)
 * and make the values of literals and types themselves (sqlParseActions).
 * Whatever they make is registered in the statement at once, so a parse
 * that stops half way leaves nothing unowned: the statement's reset frees
 * it. An action that fails has recorded its error in the statement's
 * status area and stops the parse (YYABORT); the statement keeps that code.
 * There is no error recovery: the first syntax error ends the parse.
 *
 * Precedence lives in the levels of the productions, from loosest to
 * tightest: OR, AND, NOT (one predicate), the predicates (not associative),
 * + - || CONCAT, * / % ** (one level, left), unary sign (one per factor),
 * an interval qualifier after a primary, primaries.
 *
 * Parse stack: 200 entries at first, doubled when full, up to
 * sqlGrammarStackLimit entries; an input that needs one more stops with
 * result 2. The skeleton gives up as soon as the entry it has just pushed
 * fills the last slot of a stack that may not grow, so its maximum is set
 * one above the limit.
 */

%code top {
#include "sql/sqlGrammarLimits.h"

// The parser's entry and error hook by this grammar's names.
#define sqltparse sqltParse

#define YYINITDEPTH 200
#define YYMAXDEPTH (sqlGrammarStackLimit + 1)
}

%code requires {
#include <cstdint>

#include "sql/sqlParseActions.h"
}

%code {
#include "sql/sqlFunction.h"
#include "sql/sqlIterator.h"
#include "sql/sqlLex.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

namespace {

int sqltlex(SQLTSTYPE* value, sqlParseState* state);
void sqltParseError(sqlParseState* state, const char* message);
#define sqlterror sqltParseError

#define STATEMENT (state->context->statement)
#define LEXER (state->context->lexer)
#define BUILDER (state->builder)

sqlFunction* node(sqlParseState* state, const sqlNodeRequest& request) {
  return BUILDER->makeNode(STATEMENT, request);
}

sqlNodeRequest request(int32_t kind, int32_t token, sqlFunction* a = nullptr,
                       sqlFunction* b = nullptr, sqlFunction* c = nullptr) {
  sqlNodeRequest r;
  r.kind = kind;
  r.token = token;
  r.operand[0] = a;
  r.operand[1] = b;
  r.operand[2] = c;
  return r;
}

sqlNodeRequest coded(int32_t kind, int32_t token, int32_t code0, int32_t code1,
                     sqlFunction* a = nullptr, sqlFunction* b = nullptr,
                     sqlFunction* c = nullptr) {
  sqlNodeRequest r = request(kind, token, a, b, c);
  r.code[0] = code0;
  r.code[1] = code1;
  return r;
}

sqlNodeRequest withQuery(int32_t kind, int32_t token, sqlIterator* query) {
  sqlNodeRequest r = request(kind, token);
  r.query = query;
  return r;
}

sqlNodeRequest withValue(int32_t kind, int32_t token, sqlFunction* operand, sqlValue* value) {
  sqlNodeRequest r = request(kind, token, operand);
  r.value = value;
  return r;
}

sqlSelectItemCell* expressionItem(sqlParseState* state, sqlFunction* expression,
                                  int32_t aliasToken) {
  return STATEMENT->newParseCell(expression, -1, nullptr, nullptr, aliasToken);
}

sqlSelectItemCell* starItem(sqlParseState* state, int32_t token, bool schema, bool table) {
  return STATEMENT->newParseCell(nullptr, token, schema ? LEXER->namePart(token, 1) : nullptr,
                                 table ? LEXER->namePart(token, 2) : nullptr, -1);
}

sqlIterator* baseTable(sqlParseState* state, int32_t nameToken, const char* correlation) {
  sqlIteratorRequest r;
  r.kind = sqlIterBaseTable;
  r.token = nameToken;
  r.clauseToken = nameToken;
  r.schema = LEXER->namePart(nameToken, 2);
  r.table = LEXER->namePart(nameToken, 3);
  r.correlation = correlation != nullptr ? correlation : r.table;
  return BUILDER->makeIterator(STATEMENT, r);
}

int32_t optimisationLevel(sqlParseState* state, int32_t token) {
  const int32_t n = sqlTokenNumber(LEXER, token);
  return n < 2 ? n : 2;
}

}  // namespace

#define NEED(x) do { if ((x) == nullptr) YYABORT; } while (0)
}

%define api.pure full
/* Reduce without looking at the next token only in states that can do
   nothing else: a token that cannot continue the text is refused before
   the actions around it run. */
%define lr.default-reduction consistent
%define api.prefix {sqlt}
%define api.token.prefix {SQLT_}
/* No conflicts: bison fails on any shift/reduce or reduce/reduce conflict
   of this deterministic parser under %expect 0 (%expect-rr is for GLR
   parsers only; bison warns about it, and warnings fail the build). */
%expect 0
%parse-param {sqlParseState* state}
%lex-param {sqlParseState* state}

%union {
  int32_t token;
  int32_t code;
  sqlFunction* node;
  sqlIterator* plan;
  sqlTokenValue typed;
  sqlTokenNode clause;
  sqlTokenCode word;
  sqlSelectItemCell* item;
  sqlSortKeyCell* key;
  sqlWhenCell* when;
  sqlCellList<sqlSelectItemCell> items;
  sqlCellList<sqlGroupingCell> groups;
  sqlCellList<sqlSortKeyCell> keys;
  sqlCellList<sqlValueListCell> values;
  sqlCellList<sqlWhenCell> whens;
}

/* The terminals, from the token list sqlTokens.def (the build writes one
   %token line per row here). */
@TOKEN_DECLARATIONS@

%type <code> opt_optimize optimize_clause opt_direction quantifier
%type <word> comparison_operator
%type <code> opt_not datetime_field trim_spec
%type <word> opt_set_quantifier set_quantifier
%type <plan> query_specification from_clause table_list table_reference
%type <token> table_name column_reference keyword_alias keyword_function_name
%type <token> avg_word variance_word char_word decimal_word integer_word
%type <token> year_word month_word day_word hour_word minute_word second_word
%type <token> concat_operator
%type <node> opt_where where_clause when_clause search_condition boolean_term
%type <node> boolean_factor predicate comparison_predicate between_predicate
%type <node> in_predicate like_predicate null_predicate quantified_predicate
%type <node> exists_predicate opt_escape value_expression additive_expression term factor
%type <node> labeled_primary primary subquery special_function enum_cast case_expression
%type <node> case_result
%type <clause> opt_having
%type <groups> opt_group_by grouping_list
%type <items> select_list
%type <item> select_item
%type <keys> sort_list
%type <key> sort_spec
%type <values> value_list
%type <whens> simple_when_list searched_when_list
%type <when> simple_when searched_when
%type <typed> literal data_type interval_qualifier
%type <code> leading_precision fraction_precision

%start sql_input

%%

/* Start and statement level. */

sql_input:
    statement
  | search_clause
  ;

search_clause:
    opt_where { state->context->root->setExpression($1); }
  | when_clause { state->context->root->setExpression($1); }
  ;

statement:
    query_specification ORDER BY sort_list opt_optimize {
      sqlIteratorRequest r;
      r.kind = sqlIterSort;
      r.token = $2;
      r.clauseToken = $2;
      r.input[0] = $1;
      r.sortKeys = $4.head;
      sqlIterator* sort = BUILDER->makeIterator(STATEMENT, r);
      NEED(sort);
      state->context->root->setQuery(sort, $5);
    }
  | query_specification opt_optimize { state->context->root->setQuery($1, $2); }
  ;

opt_optimize:
    %empty { $$ = 2; }
  | optimize_clause
  ;

optimize_clause:
    optimize_word { $$ = 2; }
  | optimize_word "(" integer_literal ")" { $$ = optimisationLevel(state, $3); }
  | nooptimize_word { $$ = 0; }
  ;

optimize_word: OPT | OPTIMIZE ;

nooptimize_word: NOOPT | NOOPTIMIZE ;

sort_list:
    sort_list "," sort_spec { $$ = sqlListAppend($1, $3); }
  | sort_spec { $$ = sqlListStart($1, -1); }
  ;

sort_spec:
    column_reference opt_direction { $$ = STATEMENT->newSortKeyCell($1, $2); }
  | integer_literal opt_direction { $$ = STATEMENT->newSortKeyCell($1, $2); }
  ;

opt_direction:
    %empty { $$ = 0; }
  | ASC { $$ = 0; }
  | DESC { $$ = 1; }
  ;

/* Query specification. */

query_specification:
    SELECT opt_set_quantifier select_list from_clause opt_where opt_group_by opt_having {
      $$ = sqlBuildQuerySpec(state, $1, $4, $5, $6, $7, $3, $2);
      NEED($$);
    }
  ;

opt_set_quantifier:
    %empty { $$ = sqlTokenCode{-1, 0}; }
  | set_quantifier
  ;

set_quantifier:
    DISTINCT { $$ = sqlTokenCode{$1, 1}; }
  | ALL { $$ = sqlTokenCode{$1, 0}; }
  ;

select_list:
    select_list "," select_item { $$ = sqlListAppend($1, $3); }
  | select_item { $$ = sqlListStart($1, -1); }
  ;

select_item:
    value_expression { $$ = expressionItem(state, $1, -1); }
  | value_expression identifier { $$ = expressionItem(state, $1, $2); }
  | value_expression AS identifier { $$ = expressionItem(state, $1, $3); }
  | value_expression keyword_alias { $$ = expressionItem(state, $1, $2); }
  | value_expression AS keyword_alias { $$ = expressionItem(state, $1, $3); }
  | name_star { $$ = starItem(state, $1, false, true); }
  | qualified_name_star { $$ = starItem(state, $1, true, true); }
  | "*" { $$ = starItem(state, $1, false, false); }
  ;

/* Every keyword but AS, CONCAT, FROM, SUBSTR, TO and the interval words. */
keyword_alias:
    ALL | AND | ANY | ASC | AVG | BETWEEN | BOOLEAN | BOTH | BY | CASE | CAST | CHAR
  | CHARACTER | COUNT | COUNTER | CURRENT | CURRENT_DATE | CURRENT_TIME
  | CURRENT_TIMESTAMP | CURRENT_TIMEZONE | CURRENT_USER | DATE | DEC | DECIMAL | DESC
  | DISTINCT | DOUBLE | DOUBLE_PRECISION | ELSE | END | ESCAPE | EXISTS | EXTRACT | FALSE
  | FLOAT | FOR | GROUP | HAVING | IN | INT | INTEGER | INTERVAL | IS | LARGEINT | LEADING
  | LIKE | MAX | MEAN | MIN | NOOPT | NOOPTIMIZE | NOT | NULL | NUMERIC | OPT | OPTIMIZE
  | OR | ORDER | POSITION | PRECISION | REAL | SELECT | SMALLINT | SOME | SUBSTRING
  | STDDEV | SUM | THEN | TIME | TIMESTAMP | TIMEZONE | TRAILING | TRIM | TRUE | USER
  | VAR | VARCHAR | VARIANCE | WHEN | WHERE
  ;

from_clause:
    FROM table_list { $$ = $2; }
  ;

table_list:
    table_list "," table_reference {
      sqlIteratorRequest r;
      r.kind = sqlIterJoin;
      r.token = $2;
      r.clauseToken = $2;
      r.input[0] = $1;
      r.input[1] = $3;
      $$ = BUILDER->makeIterator(STATEMENT, r);
      NEED($$);
    }
  | table_reference
  ;

table_reference:
    table_name { $$ = baseTable(state, $1, nullptr); NEED($$); }
  | table_name identifier { $$ = baseTable(state, $1, LEXER->tokenText($2)); NEED($$); }
  | table_name AS identifier { $$ = baseTable(state, $1, LEXER->tokenText($3)); NEED($$); }
  ;

table_name: identifier | qualified_name ;

opt_where:
    %empty { $$ = nullptr; }
  | where_clause
  ;

where_clause:
    WHERE search_condition { $$ = $2; }
  ;

when_clause:
    WHEN search_condition { $$ = $2; }
  ;

opt_group_by:
    %empty { $$ = sqlCellList<sqlGroupingCell>{nullptr, nullptr, -1}; }
  | GROUP BY grouping_list { $$ = $3; $$.token = $1; }
  ;

grouping_list:
    grouping_list "," column_reference {
      $$ = sqlListAppend($1, STATEMENT->newGroupingCell($3));
    }
  | column_reference { $$ = sqlListStart(STATEMENT->newGroupingCell($1), -1); }
  ;

opt_having:
    %empty { $$ = sqlTokenNode{-1, nullptr}; }
  | HAVING search_condition { $$ = sqlTokenNode{$1, $2}; }
  ;

/* Search conditions. */

search_condition:
    search_condition OR boolean_term {
      $$ = node(state, coded(sqlFnAndOr, $2, 1, 0, $1, $3)); NEED($$);
    }
  | boolean_term
  ;

boolean_term:
    boolean_term AND boolean_factor {
      $$ = node(state, coded(sqlFnAndOr, $2, 0, 0, $1, $3)); NEED($$);
    }
  | boolean_factor
  ;

boolean_factor:
    NOT predicate { $$ = node(state, request(sqlFnNot, $1, $2)); NEED($$); }
  | predicate
  ;

predicate:
    comparison_predicate
  | between_predicate
  | in_predicate
  | like_predicate
  | null_predicate
  | quantified_predicate
  | exists_predicate
  | value_expression
  ;

comparison_predicate:
    value_expression comparison_operator value_expression {
      $$ = node(state, coded(sqlFnCompare, $2.token, $2.code, 0, $1, $3)); NEED($$);
    }
  ;

comparison_operator:
    "=" { $$ = sqlTokenCode{$1, sqlCmpEqual}; }
  | "<>" { $$ = sqlTokenCode{$1, sqlCmpNotEqual}; }
  | "<" { $$ = sqlTokenCode{$1, sqlCmpLess}; }
  | ">" { $$ = sqlTokenCode{$1, sqlCmpGreater}; }
  | "<=" { $$ = sqlTokenCode{$1, sqlCmpLessEqual}; }
  | ">=" { $$ = sqlTokenCode{$1, sqlCmpGreaterEqual}; }
  ;

between_predicate:
    value_expression opt_not BETWEEN value_expression AND value_expression {
      $$ = node(state, coded(sqlFnBetween, $3, $2, 0, $1, $4, $6)); NEED($$);
    }
  ;

in_predicate:
    value_expression opt_not IN "(" query_specification ")" {
      sqlNodeRequest r = coded(sqlFnQuantComp, $3, $2 ? sqlCmpNotEqual : sqlCmpEqual, $2, $1);
      r.query = $5;
      $$ = node(state, r); NEED($$);
    }
  | value_expression opt_not IN "(" value_list ")" {
      sqlNodeRequest r = coded(sqlFnInList, $3, $2, 0, $1);
      r.list = $5.head;
      $$ = node(state, r); NEED($$);
    }
  ;

like_predicate:
    value_expression opt_not LIKE value_expression opt_escape {
      $$ = node(state, coded(sqlFnLike, $3, $2, 0, $1, $4, $5)); NEED($$);
    }
  ;

opt_escape:
    %empty { $$ = nullptr; }
  | ESCAPE value_expression { $$ = $2; }
  ;

null_predicate:
    value_expression IS opt_not NULL {
      $$ = node(state, coded(sqlFnIsNull, $4, $3, 0, $1)); NEED($$);
    }
  ;

quantified_predicate:
    value_expression comparison_operator quantifier "(" query_specification ")" {
      sqlNodeRequest r = coded(sqlFnQuantComp, $2.token, $2.code, $3, $1);
      r.query = $5;
      $$ = node(state, r); NEED($$);
    }
  ;

quantifier:
    ALL { $$ = 1; }
  | ANY { $$ = 0; }
  | SOME { $$ = 0; }
  ;

exists_predicate:
    EXISTS "(" query_specification ")" {
      $$ = node(state, withQuery(sqlFnExists, $1, $3)); NEED($$);
    }
  ;

opt_not:
    %empty { $$ = 0; }
  | NOT { $$ = 1; }
  ;

value_list:
    value_list "," value_expression {
      $$ = sqlListAppend($1, STATEMENT->newValueListCell($3));
    }
  | value_expression { $$ = sqlListStart(STATEMENT->newValueListCell($1), -1); }
  | %empty { $$ = sqlCellList<sqlValueListCell>{nullptr, nullptr, -1}; }
  ;

/* Value expressions. A subquery may stand as either operand of a binary
   operator, after a unary sign, before an interval qualifier and as a
   whole value expression. */

value_expression:
    additive_expression
  | subquery
  ;

additive_expression:
    additive_expression "+" term { $$ = node(state, coded(sqlFnMath, $2, sqlOpAdd, 0, $1, $3)); NEED($$); }
  | additive_expression "+" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpAdd, 0, $1, $3)); NEED($$); }
  | subquery "+" term { $$ = node(state, coded(sqlFnMath, $2, sqlOpAdd, 0, $1, $3)); NEED($$); }
  | subquery "+" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpAdd, 0, $1, $3)); NEED($$); }
  | additive_expression "-" term { $$ = node(state, coded(sqlFnMath, $2, sqlOpSubtract, 0, $1, $3)); NEED($$); }
  | additive_expression "-" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpSubtract, 0, $1, $3)); NEED($$); }
  | subquery "-" term { $$ = node(state, coded(sqlFnMath, $2, sqlOpSubtract, 0, $1, $3)); NEED($$); }
  | subquery "-" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpSubtract, 0, $1, $3)); NEED($$); }
  | additive_expression concat_operator term { $$ = node(state, request(sqlFnConcat, $2, $1, $3)); NEED($$); }
  | additive_expression concat_operator subquery { $$ = node(state, request(sqlFnConcat, $2, $1, $3)); NEED($$); }
  | subquery concat_operator term { $$ = node(state, request(sqlFnConcat, $2, $1, $3)); NEED($$); }
  | subquery concat_operator subquery { $$ = node(state, request(sqlFnConcat, $2, $1, $3)); NEED($$); }
  | term
  ;

concat_operator: "||" | CONCAT ;

term:
    term "*" factor { $$ = node(state, coded(sqlFnMath, $2, sqlOpMultiply, 0, $1, $3)); NEED($$); }
  | term "*" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpMultiply, 0, $1, $3)); NEED($$); }
  | subquery "*" factor { $$ = node(state, coded(sqlFnMath, $2, sqlOpMultiply, 0, $1, $3)); NEED($$); }
  | subquery "*" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpMultiply, 0, $1, $3)); NEED($$); }
  | term "/" factor { $$ = node(state, coded(sqlFnMath, $2, sqlOpDivide, 0, $1, $3)); NEED($$); }
  | term "/" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpDivide, 0, $1, $3)); NEED($$); }
  | subquery "/" factor { $$ = node(state, coded(sqlFnMath, $2, sqlOpDivide, 0, $1, $3)); NEED($$); }
  | subquery "/" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpDivide, 0, $1, $3)); NEED($$); }
  | term "%" factor { $$ = node(state, coded(sqlFnMath, $2, sqlOpRemainder, 0, $1, $3)); NEED($$); }
  | term "%" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpRemainder, 0, $1, $3)); NEED($$); }
  | subquery "%" factor { $$ = node(state, coded(sqlFnMath, $2, sqlOpRemainder, 0, $1, $3)); NEED($$); }
  | subquery "%" subquery { $$ = node(state, coded(sqlFnMath, $2, sqlOpRemainder, 0, $1, $3)); NEED($$); }
  | term "**" factor { $$ = node(state, request(sqlFnPower, $2, $1, $3)); NEED($$); }
  | term "**" subquery { $$ = node(state, request(sqlFnPower, $2, $1, $3)); NEED($$); }
  | subquery "**" factor { $$ = node(state, request(sqlFnPower, $2, $1, $3)); NEED($$); }
  | subquery "**" subquery { $$ = node(state, request(sqlFnPower, $2, $1, $3)); NEED($$); }
  | factor
  ;

factor:
    "+" labeled_primary { $$ = $2; }
  | "+" subquery { $$ = $2; }
  | "-" labeled_primary { $$ = node(state, request(sqlFnNegate, $1, $2)); NEED($$); }
  | "-" subquery { $$ = node(state, request(sqlFnNegate, $1, $2)); NEED($$); }
  | labeled_primary
  ;

labeled_primary:
    primary interval_qualifier { $$ = sqlBuildQualified(state, $1, true, $2); NEED($$); }
  | subquery interval_qualifier { $$ = sqlBuildQualified(state, $1, false, $2); NEED($$); }
  | primary
  ;

/* Primaries. */

primary:
    literal { $$ = sqlBuildLiteral(state, $1); NEED($$); }
  | column_reference { $$ = sqlBuildColumnReference(state, $1); NEED($$); }
  | identifier "(" value_list ")" { $$ = sqlBuildFunctionCall(state, $1, $3.head); NEED($$); }
  | keyword_function_name "(" value_list ")" {
      $$ = sqlBuildFunctionCall(state, $1, $3.head); NEED($$);
    }
  | special_function
  | enum_cast
  | case_expression
  | "(" search_condition ")" { $$ = $2; }
  ;

column_reference: identifier | qualified_name | qualified_name3 ;

keyword_function_name:
    BOOLEAN | CHAR | CHARACTER | CONCAT | DATE | DAY | DAYS | DEC | DECIMAL | DOUBLE
  | DOUBLE_PRECISION | FLOAT | HOUR | HOURS | INT | INTEGER | INTERVAL | LARGEINT | MINUTE
  | MINUTES | MONTH | MONTHS | NUMERIC | REAL | SECOND | SECONDS | SMALLINT | SUBSTR | TIME
  | TIMESTAMP | VARCHAR | YEAR | YEARS
  ;

subquery:
    "(" query_specification ")" { $$ = node(state, withQuery(sqlFnSubquery, $1, $2)); NEED($$); }
  ;

enum_cast:
    enum_type_name "(" value_expression ")" {
      sqlValue* target = sqlEnumTypeValue(state, $1);
      NEED(target);
      $$ = node(state, withValue(sqlFnCast, $1, $3, target)); NEED($$);
    }
  ;

/* Special functions, each made at its first token. */

special_function:
    CURRENT_DATE { $$ = node(state, coded(sqlFnCurrentDate, $1, 0, 0)); NEED($$); }
  | CURRENT DATE { $$ = node(state, coded(sqlFnCurrentDate, $1, 0, 0)); NEED($$); }
  | CURRENT_TIME { $$ = node(state, coded(sqlFnCurrentDate, $1, 1, 0)); NEED($$); }
  | CURRENT TIME { $$ = node(state, coded(sqlFnCurrentDate, $1, 1, 0)); NEED($$); }
  | CURRENT_TIMESTAMP { $$ = node(state, coded(sqlFnCurrentDate, $1, 2, 0)); NEED($$); }
  | CURRENT TIMESTAMP { $$ = node(state, coded(sqlFnCurrentDate, $1, 2, 0)); NEED($$); }
  | CURRENT_TIMEZONE { $$ = node(state, coded(sqlFnCurrentDate, $1, 3, 0)); NEED($$); }
  | CURRENT TIMEZONE { $$ = node(state, coded(sqlFnCurrentDate, $1, 3, 0)); NEED($$); }
  | CURRENT_USER { $$ = node(state, request(sqlFnCurrentUser, $1)); NEED($$); }
  | CURRENT USER { $$ = node(state, request(sqlFnCurrentUser, $1)); NEED($$); }
  | USER { $$ = node(state, request(sqlFnCurrentUser, $1)); NEED($$); }
  | COUNTER { $$ = node(state, coded(sqlFnCounter, $1, 0, 0)); NEED($$); }
  | COUNTER "(" value_expression opt_direction ")" {
      $$ = node(state, coded(sqlFnCounter, $1, $4, 0, $3)); NEED($$);
    }
  | avg_word "(" opt_set_quantifier value_expression ")" {
      $$ = node(state, coded(sqlFnAvg, $1, $3.code, 0, $4)); NEED($$);
    }
  | MAX "(" opt_set_quantifier value_expression ")" {
      $$ = node(state, coded(sqlFnMinMax, $1, 1, $3.code, $4)); NEED($$);
    }
  | MIN "(" opt_set_quantifier value_expression ")" {
      $$ = node(state, coded(sqlFnMinMax, $1, 0, $3.code, $4)); NEED($$);
    }
  | STDDEV "(" opt_set_quantifier value_expression ")" {
      $$ = node(state, coded(sqlFnVariance, $1, $3.code, 1, $4)); NEED($$);
    }
  | variance_word "(" opt_set_quantifier value_expression ")" {
      $$ = node(state, coded(sqlFnVariance, $1, $3.code, 0, $4)); NEED($$);
    }
  | SUM "(" opt_set_quantifier value_expression ")" {
      $$ = node(state, coded(sqlFnSum, $1, $3.code, 0, $4)); NEED($$);
    }
  | COUNT "(" opt_set_quantifier value_expression ")" {
      $$ = node(state, coded(sqlFnCount, $1, $3.code, 0, $4)); NEED($$);
    }
  | COUNT "(" "*" ")" { $$ = node(state, coded(sqlFnCount, $1, 0, 0)); NEED($$); }
  | EXTRACT "(" datetime_field FROM value_expression ")" {
      $$ = node(state, coded(sqlFnExtract, $1, $3, 0, $5)); NEED($$);
    }
  | POSITION "(" value_expression IN value_expression ")" {
      $$ = node(state, request(sqlFnPosition, $1, $3, $5)); NEED($$);
    }
  | SUBSTRING "(" value_expression FROM value_expression ")" {
      $$ = node(state, request(sqlFnSubstr, $1, $3, $5)); NEED($$);
    }
  | SUBSTRING "(" value_expression FROM value_expression FOR value_expression ")" {
      $$ = node(state, request(sqlFnSubstr, $1, $3, $5, $7)); NEED($$);
    }
  | TRIM "(" value_expression ")" {
      $$ = node(state, coded(sqlFnTrim, $1, 2, 0, $3)); NEED($$);
    }
  | TRIM "(" trim_spec FROM value_expression ")" {
      $$ = node(state, coded(sqlFnTrim, $1, $3, 0, $5)); NEED($$);
    }
  | TRIM "(" value_expression FROM value_expression ")" {
      $$ = node(state, coded(sqlFnTrim, $1, 2, 0, $5, $3)); NEED($$);
    }
  | TRIM "(" trim_spec value_expression FROM value_expression ")" {
      $$ = node(state, coded(sqlFnTrim, $1, $3, 0, $6, $4)); NEED($$);
    }
  | CAST "(" value_expression AS data_type ")" {
      $$ = node(state, withValue(sqlFnCast, $1, $3, $5.value)); NEED($$);
    }
  | CAST "(" NULL AS data_type ")" {
      $$ = node(state, withValue(sqlFnCast, $1, nullptr, $5.value)); NEED($$);
    }
  ;

avg_word: AVG | MEAN ;
variance_word: VAR | VARIANCE ;

datetime_field:
    year_word { $$ = sqlFieldYear; }
  | month_word { $$ = sqlFieldMonth; }
  | day_word { $$ = sqlFieldDay; }
  | hour_word { $$ = sqlFieldHour; }
  | minute_word { $$ = sqlFieldMinute; }
  | second_word { $$ = sqlFieldSecond; }
  ;

trim_spec:
    LEADING { $$ = 0; }
  | TRAILING { $$ = 1; }
  | BOTH { $$ = 2; }
  ;

/* CASE. */

case_expression:
    CASE value_expression simple_when_list END {
      sqlNodeRequest r = request(sqlFnCase, $1, $2);
      r.whens = $3.head;
      $$ = node(state, r); NEED($$);
    }
  | CASE value_expression simple_when_list ELSE case_result END {
      sqlNodeRequest r = request(sqlFnCase, $1, $2, $5);
      r.whens = $3.head;
      r.elseToken = $4;
      $$ = node(state, r); NEED($$);
    }
  | CASE searched_when_list END {
      sqlNodeRequest r = request(sqlFnCase, $1);
      r.whens = $2.head;
      $$ = node(state, r); NEED($$);
    }
  | CASE searched_when_list ELSE case_result END {
      sqlNodeRequest r = request(sqlFnCase, $1, nullptr, $4);
      r.whens = $2.head;
      r.elseToken = $3;
      $$ = node(state, r); NEED($$);
    }
  ;

simple_when_list:
    simple_when_list simple_when { $$ = sqlListAppend($1, $2); }
  | simple_when { $$ = sqlListStart($1, -1); }
  ;

simple_when:
    WHEN value_expression THEN case_result {
      $$ = STATEMENT->newWhenCell($1, $2, $3, $4);
    }
  ;

searched_when_list:
    searched_when_list searched_when { $$ = sqlListAppend($1, $2); }
  | searched_when { $$ = sqlListStart($1, -1); }
  ;

searched_when:
    WHEN search_condition THEN case_result {
      $$ = STATEMENT->newWhenCell($1, $2, $3, $4);
    }
  ;

case_result:
    value_expression
  | NULL { $$ = nullptr; }
  ;

/* Literals: {token, value}. */

literal:
    integer_literal { $$ = sqlTokenValue{$1, sqlLiteralValue(state, $1)}; NEED($$.value); }
  | decimal_literal { $$ = sqlTokenValue{$1, sqlLiteralValue(state, $1)}; NEED($$.value); }
  | float_literal { $$ = sqlTokenValue{$1, sqlLiteralValue(state, $1)}; NEED($$.value); }
  | string_literal { $$ = sqlTokenValue{$1, sqlLiteralValue(state, $1)}; NEED($$.value); }
  | national_string { $$ = sqlTokenValue{$1, sqlLiteralValue(state, $1)}; NEED($$.value); }
  | hex_string { $$ = sqlTokenValue{$1, sqlLiteralValue(state, $1)}; NEED($$.value); }
  | DATE string_literal {
      $$ = sqlTokenValue{$2, sqlDateTimeLiteral(state, sqlTypeDate, $2)}; NEED($$.value);
    }
  | TIME string_literal {
      $$ = sqlTokenValue{$2, sqlDateTimeLiteral(state, sqlTypeTime, $2)}; NEED($$.value);
    }
  | TIMESTAMP string_literal {
      $$ = sqlTokenValue{$2, sqlDateTimeLiteral(state, sqlTypeTimestamp, $2)}; NEED($$.value);
    }
  | INTERVAL string_literal interval_qualifier {
      $$ = sqlTokenValue{$2, sqlIntervalLiteral(state, -1, $2, $3.value)}; NEED($$.value);
    }
  | INTERVAL "+" string_literal interval_qualifier {
      $$ = sqlTokenValue{$3, sqlIntervalLiteral(state, -1, $3, $4.value)}; NEED($$.value);
    }
  | INTERVAL "-" string_literal interval_qualifier {
      $$ = sqlTokenValue{$3, sqlIntervalLiteral(state, $2, $3, $4.value)}; NEED($$.value);
    }
  | TRUE { $$ = sqlTokenValue{$1, sqlBooleanLiteral(state, sqlTruthTrue)}; NEED($$.value); }
  | FALSE { $$ = sqlTokenValue{$1, sqlBooleanLiteral(state, sqlTruthFalse)}; NEED($$.value); }
  | enum_value_name { $$ = sqlTokenValue{$1, sqlLiteralValue(state, $1)}; NEED($$.value); }
  | enum_literal { $$ = sqlTokenValue{$1, sqlLiteralValue(state, $1)}; NEED($$.value); }
  ;

/* Data types of CAST: {first token, a new value of the type}. */

data_type:
    char_word { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeChar, 1, 0)}; NEED($$.value); }
  | char_word "(" integer_literal ")" {
      $$ = sqlTokenValue{$1, sqlCharTypeValue(state, 1, $3)}; NEED($$.value);
    }
  | VARCHAR "(" integer_literal ")" {
      $$ = sqlTokenValue{$1, sqlCharTypeValue(state, 2, $3)}; NEED($$.value);
    }
  | NUMERIC { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeNumeric, 31, 0)}; NEED($$.value); }
  | NUMERIC "(" integer_literal ")" {
      $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeNumeric, sqlTokenNumber(LEXER, $3), 0)};
      NEED($$.value);
    }
  | NUMERIC "(" integer_literal "," integer_literal ")" {
      $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeNumeric, sqlTokenNumber(LEXER, $3),
                                          sqlTokenNumber(LEXER, $5))};
      NEED($$.value);
    }
  | decimal_word { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeDecimal, 31, 0)}; NEED($$.value); }
  | decimal_word "(" integer_literal ")" {
      $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeDecimal, sqlTokenNumber(LEXER, $3), 0)};
      NEED($$.value);
    }
  | decimal_word "(" integer_literal "," integer_literal ")" {
      $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeDecimal, sqlTokenNumber(LEXER, $3),
                                          sqlTokenNumber(LEXER, $5))};
      NEED($$.value);
    }
  | integer_word { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeInteger, 0, 0)}; NEED($$.value); }
  | SMALLINT { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeSmallInt, 0, 0)}; NEED($$.value); }
  | LARGEINT { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeLargeInt, 0, 0)}; NEED($$.value); }
  | REAL { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeReal, 0, 0)}; NEED($$.value); }
  | FLOAT { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeFloat, 0, 0)}; NEED($$.value); }
  | FLOAT "(" integer_literal ")" {
      $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeFloat, 0, 0)}; NEED($$.value);
    }
  | DOUBLE_PRECISION { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeDouble, 0, 0)}; NEED($$.value); }
  | DOUBLE { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeDouble, 0, 0)}; NEED($$.value); }
  | DOUBLE PRECISION { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeDouble, 0, 0)}; NEED($$.value); }
  | DATE { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeDate, 0, 0)}; NEED($$.value); }
  | TIME { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeTime, 0, 0)}; NEED($$.value); }
  | TIMESTAMP { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeTimestamp, 0, 0)}; NEED($$.value); }
  | INTERVAL interval_qualifier { $$ = sqlTokenValue{$1, $2.value}; }
  | BOOLEAN { $$ = sqlTokenValue{$1, sqlTypeValue(state, sqlTypeBoolean, 0, 0)}; NEED($$.value); }
  | enum_type_name { $$ = sqlTokenValue{$1, sqlEnumTypeValue(state, $1)}; NEED($$.value); }
  ;

char_word: CHAR | CHARACTER ;
decimal_word: DEC | DECIMAL ;
integer_word: INT | INTEGER ;

/* Interval qualifiers: {first field word, a new interval value}. */

interval_qualifier:
    year_word leading_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 0, $2, 0)}; NEED($$.value);
    }
  | year_word leading_precision TO month_word {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 1, $2, 0)}; NEED($$.value);
    }
  | month_word leading_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 2, $2, 0)}; NEED($$.value);
    }
  | day_word leading_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 3, $2, 0)}; NEED($$.value);
    }
  | day_word leading_precision TO hour_word {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 4, $2, 0)}; NEED($$.value);
    }
  | day_word leading_precision TO minute_word {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 5, $2, 0)}; NEED($$.value);
    }
  | day_word leading_precision TO second_word fraction_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 6, $2, $5)}; NEED($$.value);
    }
  | hour_word leading_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 7, $2, 0)}; NEED($$.value);
    }
  | hour_word leading_precision TO minute_word {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 8, $2, 0)}; NEED($$.value);
    }
  | hour_word leading_precision TO second_word fraction_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 9, $2, $5)}; NEED($$.value);
    }
  | minute_word leading_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 10, $2, 0)}; NEED($$.value);
    }
  | minute_word leading_precision TO second_word fraction_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 11, $2, $5)}; NEED($$.value);
    }
  | second_word leading_precision {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 12, $2, 0)}; NEED($$.value);
    }
  | second_word "(" integer_literal "," integer_literal ")" {
      $$ = sqlTokenValue{$1, sqlIntervalTypeValue(state, 12, sqlTokenNumber(LEXER, $3),
                                                  sqlTokenNumber(LEXER, $5))};
      NEED($$.value);
    }
  ;

leading_precision:
    %empty { $$ = 9; }
  | "(" integer_literal ")" { $$ = sqlTokenNumber(LEXER, $2); }
  ;

fraction_precision:
    %empty { $$ = 0; }
  | "(" integer_literal ")" { $$ = sqlTokenNumber(LEXER, $2); }
  ;

year_word: YEAR | YEARS ;
month_word: MONTH | MONTHS ;
day_word: DAY | DAYS ;
hour_word: HOUR | HOURS ;
minute_word: MINUTE | MINUTES ;
second_word: SECOND | SECONDS ;

%%

namespace {

int sqltlex(SQLTSTYPE* value, sqlParseState* state) {
  int32_t index = 0;
  const int32_t code = sqlParserNextToken(&index, state->context->lexer);
  value->token = index;
  return code;
}

// The statement reports syntax errors and stack exhaustion from the
// parser's result and the lexer's current token.
void sqltParseError(sqlParseState*, const char*) {}

}  // namespace

int32_t sqlParseWithBuilder(sqlParseContext* context, sqlParseBuilder* builder) {
  sqlParseState state{context, builder};
  context->lexer->reset();
  return sqltParse(&state);
}
