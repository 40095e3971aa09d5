#include "sql/sqlLexStd.h"

#include "sql/sqlTokenCodes.h"

// Stored by word length, then the long words; lexers search a sorted copy.
const sqlKeywordEntry sqlStdKeywords[sqlLexStd::keywordRows] = {
    {"AS", sqlTok_AS},
    {"BY", sqlTok_BY},
    {"IN", sqlTok_IN},
    {"IS", sqlTok_IS},
    {"OR", sqlTok_OR},
    {"TO", sqlTok_TO},
    {"ALL", sqlTok_ALL},
    {"AND", sqlTok_AND},
    {"ANY", sqlTok_ANY},
    {"ASC", sqlTok_ASC},
    {"AVG", sqlTok_AVG},
    {"DAY", sqlTok_DAY},
    {"DEC", sqlTok_DEC},
    {"END", sqlTok_END},
    {"FOR", sqlTok_FOR},
    {"INT", sqlTok_INT},
    {"MAX", sqlTok_MAX},
    {"MIN", sqlTok_MIN},
    {"NOT", sqlTok_NOT},
    {"OPT", sqlTok_OPT},
    {"SUM", sqlTok_SUM},
    {"VAR", sqlTok_VAR},
    {"BOTH", sqlTok_BOTH},
    {"CASE", sqlTok_CASE},
    {"CAST", sqlTok_CAST},
    {"CHAR", sqlTok_CHAR},
    {"DATE", sqlTok_DATE},
    {"DAYS", sqlTok_DAYS},
    {"DESC", sqlTok_DESC},
    {"ELSE", sqlTok_ELSE},
    {"FROM", sqlTok_FROM},
    {"HOUR", sqlTok_HOUR},
    {"LIKE", sqlTok_LIKE},
    {"MEAN", sqlTok_MEAN},
    {"NULL", sqlTok_NULL},
    {"REAL", sqlTok_REAL},
    {"SOME", sqlTok_SOME},
    {"THEN", sqlTok_THEN},
    {"TIME", sqlTok_TIME},
    {"TRIM", sqlTok_TRIM},
    {"TRUE", sqlTok_TRUE},
    {"USER", sqlTok_USER},
    {"WHEN", sqlTok_WHEN},
    {"YEAR", sqlTok_YEAR},
    {"COUNT", sqlTok_COUNT},
    {"FALSE", sqlTok_FALSE},
    {"FLOAT", sqlTok_FLOAT},
    {"GROUP", sqlTok_GROUP},
    {"HOURS", sqlTok_HOURS},
    {"MONTH", sqlTok_MONTH},
    {"NOOPT", sqlTok_NOOPT},
    {"ORDER", sqlTok_ORDER},
    {"WHERE", sqlTok_WHERE},
    {"YEARS", sqlTok_YEARS},
    {"CONCAT", sqlTok_CONCAT},
    {"DOUBLE", sqlTok_DOUBLE},
    {"ESCAPE", sqlTok_ESCAPE},
    {"EXISTS", sqlTok_EXISTS},
    {"HAVING", sqlTok_HAVING},
    {"MINUTE", sqlTok_MINUTE},
    {"MONTHS", sqlTok_MONTHS},
    {"SECOND", sqlTok_SECOND},
    {"SELECT", sqlTok_SELECT},
    {"STDDEV", sqlTok_STDDEV},
    {"SUBSTR", sqlTok_SUBSTR},
    {"BETWEEN", sqlTok_BETWEEN},
    {"BOOLEAN", sqlTok_BOOLEAN},
    {"COUNTER", sqlTok_COUNTER},
    {"CURRENT", sqlTok_CURRENT},
    {"DECIMAL", sqlTok_DECIMAL},
    {"EXTRACT", sqlTok_EXTRACT},
    {"INTEGER", sqlTok_INTEGER},
    {"LEADING", sqlTok_LEADING},
    {"MINUTES", sqlTok_MINUTES},
    {"NUMERIC", sqlTok_NUMERIC},
    {"SECONDS", sqlTok_SECONDS},
    {"VARCHAR", sqlTok_VARCHAR},
    {"DISTINCT", sqlTok_DISTINCT},
    {"INTERVAL", sqlTok_INTERVAL},
    {"LARGEINT", sqlTok_LARGEINT},
    {"OPTIMIZE", sqlTok_OPTIMIZE},
    {"POSITION", sqlTok_POSITION},
    {"SMALLINT", sqlTok_SMALLINT},
    {"TIMEZONE", sqlTok_TIMEZONE},
    {"TRAILING", sqlTok_TRAILING},
    {"VARIANCE", sqlTok_VARIANCE},
    {"CHARACTER", sqlTok_CHARACTER},
    {"PRECISION", sqlTok_PRECISION},
    {"SUBSTRING", sqlTok_SUBSTRING},
    {"TIMESTAMP", sqlTok_TIMESTAMP},
    {"CURRENT_DATE", sqlTok_CURRENT_DATE},
    {"CURRENT_TIME", sqlTok_CURRENT_TIME},
    {"CURRENT_TIMESTAMP", sqlTok_CURRENT_TIMESTAMP},
    {"CURRENT_TIMEZONE", sqlTok_CURRENT_TIMEZONE},
    {"CURRENT_USER", sqlTok_CURRENT_USER},
    {"DOUBLE_PRECISION", sqlTok_DOUBLE_PRECISION},
    {"NOOPTIMIZE", sqlTok_NOOPTIMIZE},
};

// Index i has code 355 + i for the identifiers, literals, operators and
// punctuation; OR, AND and NOT have their keyword codes.
constexpr sqlSpecialTokenRow sqlStdSpecialTokens[sqlLexStd::specialRows] = {
    {0, sqlTok_identifier},
    {1, sqlTok_qualified_name},
    {2, sqlTok_qualified_name3},
    {3, sqlTok_name_star},
    {4, sqlTok_qualified_name_star},
    {5, sqlTok_enum_type_name},
    {6, sqlTok_integer_literal},
    {7, sqlTok_decimal_literal},
    {8, sqlTok_float_literal},
    {9, sqlTok_string_literal},
    {10, sqlTok_national_string},
    {11, sqlTok_hex_string},
    {12, sqlTok_enum_value_name},
    {13, sqlTok_enum_literal},
    {14, sqlTok_CONCAT_OP},
    {15, sqlTok_EQ},
    {16, sqlTok_GE},
    {17, sqlTok_GT},
    {18, sqlTok_LE},
    {19, sqlTok_LT},
    {20, sqlTok_NE},
    {21, sqlTok_PLUS},
    {22, sqlTok_MINUS},
    {23, sqlTok_STAR},
    {24, sqlTok_SLASH},
    {25, sqlTok_PERCENT},
    {26, sqlTok_POWER},
    {27, sqlTok_LPAREN},
    {28, sqlTok_RPAREN},
    {29, sqlTok_COMMA},
    {30, sqlTok_OR},
    {31, sqlTok_AND},
    {32, sqlTok_NOT},
};
static_assert(sqlSpecialRowsSorted(sqlStdSpecialTokens, sqlLexStd::specialRows),
              "the special-token map is searched by bisection");

const sqlKeywordEntry* sqlLexStd::keywordsBegin() const { return sqlStdKeywords; }

const sqlKeywordEntry* sqlLexStd::keywordsEnd() const { return sqlStdKeywords + keywordRows; }

const sqlKeywordEntry* sqlLexStd::nextKeyword(const sqlKeywordEntry* entry) const {
    return entry + 1;
}

int32_t sqlLexStd::keywordCount() const { return keywordRows; }

int32_t sqlLexStd::specialToken(int32_t index) const {
    return sqlFindSpecialToken(sqlStdSpecialTokens, specialRows, index);
}

const char* sqlLexStd::skipBlanks(const char* text, int32_t* unterminatedComment,
                                  int32_t* lineCount) const {
    return sqlSkipBlanksAndComments(text, unterminatedComment, lineCount);
}

sqlLexStd& sqlLexStd::defaultAdapter() {
    static sqlLexStd adapter;
    return adapter;
}
