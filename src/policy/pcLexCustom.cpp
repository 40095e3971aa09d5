#include "policy/pcLexCustom.h"

#include "policy/pcTokenCodes.h"

// The lexer searches a sorted copy, so the stored order carries no meaning.
const sqlKeywordEntry pcPolicyKeywords[pcLexCustom::keywordRows] = {
    {"FILESET", pcTok_FILESET},
    {"RULE", pcTok_RULE},
    {"SET", pcTok_SET},
    {"STGPOOL", pcTok_STGPOOL},
    {"POOL", pcTok_POOL},
    {"VERSION", pcTok_VERSION},
    {"MIGRATE", pcTok_MIGRATE},
    {"DELETE", pcTok_DELETE},
    {"EXCLUDE", pcTok_EXCLUDE},
    {"REPLICATE", pcTok_REPLICATE},
    {"THRESHOLD", pcTok_THRESHOLD},
    {"WEIGHT", pcTok_WEIGHT},
    {"LIMIT", pcTok_LIMIT},
    {"RESTORE", pcTok_RESTORE},
    {"EXTERNAL", pcTok_EXTERNAL},
    {"LIB", pcTok_LIB},
    {"AND", pcTok_AND},
    {"BETWEEN", pcTok_BETWEEN},
    {"BOTH", pcTok_BOTH},
    {"CASE", pcTok_CASE},
    {"CHAR", pcTok_CHAR},
    {"CHARACTER_LENGTH", pcTok_CHARACTER_LENGTH},
    {"CHAR_LENGTH", pcTok_CHAR_LENGTH},
    {"CONCAT", pcTok_CONCAT},
    {"CURRENT", pcTok_CURRENT},
    {"CURRENT_DATE", pcTok_CURRENT_DATE},
    {"CURRENT_TIME", pcTok_CURRENT_TIME},
    {"DATE", pcTok_DATE},
    {"DAY", pcTok_DAY},
    {"DAYOFWEEK", pcTok_DAYOFWEEK},
    {"DAYOFYEAR", pcTok_DAYOFYEAR},
    {"DAYS", pcTok_DAYS},
    {"DAYSINMONTH", pcTok_DAYSINMONTH},
    {"DAYSINYEAR", pcTok_DAYSINYEAR},
    {"ELSE", pcTok_ELSE},
    {"END", pcTok_END},
    {"ESCAPE", pcTok_ESCAPE},
    {"EXTRACT", pcTok_EXTRACT},
    {"FALSE", pcTok_FALSE},
    {"FOR", pcTok_FOR},
    {"FROM", pcTok_FROM},
    {"HEX", pcTok_HEX},
    {"HOUR", pcTok_HOUR},
    {"HOURS", pcTok_HOURS},
    {"IN", pcTok_IN},
    {"INT", pcTok_INT},
    {"INTEGER", pcTok_INTEGER},
    {"INTERVAL", pcTok_INTERVAL},
    {"IS", pcTok_IS},
    {"LCASE", pcTok_LCASE},
    {"LEADING", pcTok_LEADING},
    {"LEFT", pcTok_LEFT},
    {"LENGTH", pcTok_LENGTH},
    {"LIKE", pcTok_LIKE},
    {"LOWER", pcTok_LOWER},
    {"LTRIM", pcTok_LTRIM},
    {"MINUTE", pcTok_MINUTE},
    {"MINUTES", pcTok_MINUTES},
    {"MOD", pcTok_MOD},
    {"MONTH", pcTok_MONTH},
    {"MONTHS", pcTok_MONTHS},
    {"NOT", pcTok_NOT},
    {"NULL", pcTok_NULL},
    {"OCTET_LENGTH", pcTok_OCTET_LENGTH},
    {"OR", pcTok_OR},
    {"POSITION", pcTok_POSITION},
    {"POSSTR", pcTok_POSSTR},
    {"QUARTER", pcTok_QUARTER},
    {"RAND", pcTok_RAND},
    {"RIGHT", pcTok_RIGHT},
    {"RTRIM", pcTok_RTRIM},
    {"SECOND", pcTok_SECOND},
    {"SECONDS", pcTok_SECONDS},
    {"SUBSTR", pcTok_SUBSTR},
    {"SUBSTRING", pcTok_SUBSTRING},
    {"TIME", pcTok_TIME},
    {"TIMESTAMP", pcTok_TIMESTAMP},
    {"TO", pcTok_TO},
    {"TRAILING", pcTok_TRAILING},
    {"TRIM", pcTok_TRIM},
    {"TRUE", pcTok_TRUE},
    {"UCASE", pcTok_UCASE},
    {"UPPER", pcTok_UPPER},
    {"WEEK", pcTok_WEEK},
    {"WHEN", pcTok_WHEN},
    {"THEN", pcTok_THEN},
    {"WHERE", pcTok_WHERE},
    {"YEAR", pcTok_YEAR},
    {"YEARS", pcTok_YEARS},
};

constexpr sqlSpecialTokenRow pcPolicyTokenMap[pcLexCustom::tokenMapRows] = {
    {0, pcTok_identifier},
    {1, pcTok_qualified_name},
    // 2 (a.b.c), 3 (a.*) and 4 (a.b.*) have no code.
    {5, pcTok_enum_type_name},
    {6, pcTok_integer_literal},
    {7, pcTok_decimal_literal},
    {8, pcTok_float_literal},
    {9, pcTok_string_literal},
    {10, pcTok_national_string},
    {11, pcTok_hex_string},
    {12, pcTok_enum_value_name},
    {13, pcTok_enum_literal},
    {14, pcTok_CONCAT_OP},
    {15, pcTok_EQ},
    {16, pcTok_GE},
    {17, pcTok_GT},
    {18, pcTok_LE},
    {19, pcTok_LT},
    {20, pcTok_NE},
    {21, pcTok_PLUS},
    {22, pcTok_MINUS},
    {23, pcTok_STAR},
    {24, pcTok_SLASH},
    {25, pcTok_PERCENT},
    {26, pcTok_POWER},
    {27, pcTok_LPAREN},
    {28, pcTok_RPAREN},
    {29, pcTok_COMMA},
    {30, pcTok_OR},
    {31, pcTok_AND},
    {32, pcTok_NOT},
};
static_assert(sqlSpecialRowsSorted(pcPolicyTokenMap, pcLexCustom::tokenMapRows),
              "the token map is searched by bisection");

const sqlKeywordEntry* pcLexCustom::keywordsBegin() const { return pcPolicyKeywords; }

const sqlKeywordEntry* pcLexCustom::keywordsEnd() const { return pcPolicyKeywords + keywordRows; }

const sqlKeywordEntry* pcLexCustom::nextKeyword(const sqlKeywordEntry* entry) const {
    return entry + 1;
}

int32_t pcLexCustom::keywordCount() const { return keywordRows; }

int32_t pcLexCustom::specialToken(int32_t index) const {
    return sqlFindSpecialToken(pcPolicyTokenMap, tokenMapRows, index);
}

// The same routine as the SQL language's: a WHERE span that the policy
// grammar accepted must lex to the same tokens when the SQL engine compiles
// it.
const char* pcLexCustom::skipBlanks(const char* text, int32_t* unterminatedComment,
                                    int32_t* lineCount) const {
    return sqlSkipBlanksAndComments(text, unterminatedComment, lineCount);
}
