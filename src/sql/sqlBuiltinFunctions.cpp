#include "sql/sqlBuiltinFunctions.h"

#include <cstring>

#include "sql/sqlFunction.h"
#include "sql/sqlParseActions.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

namespace {

sqlFunction* make(sqlParseState* state, int32_t kind, int32_t token, int32_t code,
                  sqlFunction** args, int32_t from = 0) {
    sqlNodeRequest r;
    r.kind = kind;
    r.token = token;
    r.code[0] = code;
    for (int32_t i = 0; i < 3 && from + i < sqlMaxFunctionArguments; ++i)
        r.operand[i] = args[from + i];
    return state->builder->makeNode(state->context->statement, r);
}

template <int32_t Kind>
sqlFunction* plain(sqlParseState* state, int32_t token, sqlFunction** args, int32_t) {
    return make(state, Kind, token, 0, args);
}

template <int32_t Kind, int32_t Code>
sqlFunction* withCode(sqlParseState* state, int32_t token, sqlFunction** args, int32_t) {
    return make(state, Kind, token, Code, args);
}

// The first argument converted to a new value of a type.
template <int32_t Type>
sqlFunction* castTo(sqlParseState* state, int32_t token, sqlFunction** args, int32_t) {
    sqlValue* target = sqlTypeValue(state, Type, 0, 0);
    if (target == nullptr) return nullptr;
    sqlNodeRequest r;
    r.kind = sqlFnCast;
    r.token = token;
    r.operand[0] = args[0];
    r.value = target;
    return state->builder->makeNode(state->context->statement, r);
}

// POSSTR(source, searched): the string searched for comes first in the node.
sqlFunction* posstr(sqlParseState* state, int32_t token, sqlFunction** args, int32_t) {
    sqlFunction* swapped[3] = {args[1], args[0], nullptr};
    return make(state, sqlFnPosition, token, 0, swapped);
}

sqlFunction* coalesce(sqlParseState* state, int32_t token, sqlFunction** args, int32_t count) {
    sqlNodeRequest r;
    r.kind = sqlFnCoalesce;
    r.token = token;
    r.operands = args;
    r.operandCount = count;
    return state->builder->makeNode(state->context->statement, r);
}

// One argument: a CAST to TIMESTAMP; two: a timestamp from a date and a time.
sqlFunction* timestamp(sqlParseState* state, int32_t token, sqlFunction** args, int32_t count) {
    if (count == 1) return castTo<sqlTypeTimestamp>(state, token, args, count);
    return make(state, sqlFnTimestamp, token, 0, args);
}

const sqlBuiltinFunction kLength1[] = {
    {"+", 2, 2, withCode<sqlFnMath, sqlOpAdd>},
    {"-", 2, 2, withCode<sqlFnMath, sqlOpSubtract>},
    {"*", 2, 2, withCode<sqlFnMath, sqlOpMultiply>},
    {"/", 2, 2, withCode<sqlFnMath, sqlOpDivide>},
    {"%", 2, 2, withCode<sqlFnMath, sqlOpRemainder>},
    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLength2[] = {
    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLength3[] = {
    {"ABS", 1, 1, plain<sqlFnAbs>},
    {"DAY", 1, 1, withCode<sqlFnExtract, sqlFieldDay>},
    {"DEC", 1, 3, withCode<sqlFnDecimal, 0>},
    {"EXP", 1, 1, withCode<sqlFnMathUtil1, 1>},
    {"HEX", 1, 1, plain<sqlFnHex>},
    {"INT", 1, 1, castTo<sqlTypeInteger>},
    {"LOG", 1, 1, withCode<sqlFnMathUtil1, 2>},
    {"MOD", 2, 2, withCode<sqlFnMath, sqlOpRemainder>},
    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLength4[] = {
    {"CHAR", 1, 2, withCode<sqlFnChar, 1>},
    {"DATE", 1, 1, castTo<sqlTypeDate>},
    {"DAYS", 1, 1, withCode<sqlFnDateUtil, 1>},
    {"HOUR", 1, 1, withCode<sqlFnExtract, sqlFieldHour>},
    {"LEFT", 2, 3, withCode<sqlFnJustify, 0>},
    {"REAL", 1, 1, castTo<sqlTypeDouble>},
    {"SIGN", 1, 1, plain<sqlFnSign>},
    {"SQRT", 1, 1, withCode<sqlFnMathUtil1, 0>},
    {"TIME", 1, 1, castTo<sqlTypeTime>},
    {"WEEK", 1, 1, withCode<sqlFnDateUtil, 8>},
    {"YEAR", 1, 1, withCode<sqlFnExtract, sqlFieldYear>},
    {"RAND", 0, 1, withCode<sqlFnMathUtil1, 4>},
    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLength5[] = {
    {"FLOAT", 1, 1, castTo<sqlTypeDouble>},
    {"LCASE", 1, 1, withCode<sqlFnFold, 0>},
    {"LOG10", 1, 1, withCode<sqlFnMathUtil1, 3>},
    {"LOWER", 1, 1, withCode<sqlFnFold, 0>},
    {"LTRIM", 1, 1, withCode<sqlFnTrim, 0>},
    {"MONTH", 1, 1, withCode<sqlFnExtract, sqlFieldMonth>},
    {"POWER", 2, 2, plain<sqlFnPower>},
    {"RIGHT", 2, 3, withCode<sqlFnJustify, 1>},
    {"RTRIM", 1, 1, withCode<sqlFnTrim, 1>},
    {"UCASE", 1, 1, withCode<sqlFnFold, 1>},
    {"UPPER", 1, 1, withCode<sqlFnFold, 1>},
    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLength6[] = {
    {"ABSVAL", 1, 1, plain<sqlFnAbs>},
    {"CONCAT", 2, 2, plain<sqlFnConcat>},
    {"DOUBLE", 1, 1, castTo<sqlTypeDouble>},
    {"LENGTH", 1, 1, withCode<sqlFnLength, 0>},
    {"MINUTE", 1, 1, withCode<sqlFnExtract, sqlFieldMinute>},
    {"NULLIF", 2, 2, plain<sqlFnNullIf>},
    {"POSSTR", 2, 2, posstr},
    {"SECOND", 1, 1, withCode<sqlFnExtract, sqlFieldSecond>},
    {"SUBSTR", 2, 3, plain<sqlFnSubstr>},
    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLength7[] = {
    {"BOOLEAN", 1, 1, castTo<sqlTypeBoolean>},    {"DAYNAME", 1, 1, withCode<sqlFnDateUtil, 0>},
    {"DECIMAL", 1, 3, withCode<sqlFnDecimal, 0>}, {"INTEGER", 1, 1, castTo<sqlTypeInteger>},
    {"NUMERIC", 1, 3, withCode<sqlFnDecimal, 1>}, {"QUARTER", 1, 1, withCode<sqlFnDateUtil, 7>},
    {"VARCHAR", 1, 2, withCode<sqlFnChar, 2>},    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLength8[] = {
    {"COALESCE", 1, 50, coalesce},
    {"SMALLINT", 1, 1, castTo<sqlTypeSmallInt>},
    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLength9[] = {
    {"DAYOFWEEK", 1, 1, withCode<sqlFnDateUtil, 2>},
    {"DAYOFYEAR", 1, 1, withCode<sqlFnDateUtil, 3>},
    {"MONTHNAME", 1, 1, withCode<sqlFnDateUtil, 6>},
    {"SUBSTRING", 2, 3, plain<sqlFnSubstr>},
    {"TIMESTAMP", 1, 2, timestamp},
    {nullptr, 0, 0, nullptr},
};

const sqlBuiltinFunction kLong[] = {
    {"BIT_LENGTH", 1, 1, withCode<sqlFnLength, 3>},
    {"CHAR_LENGTH", 1, 1, withCode<sqlFnLength, 1>},
    {"CHARACTER_LENGTH", 1, 1, withCode<sqlFnLength, 1>},
    {"DAYSINMONTH", 1, 1, withCode<sqlFnDateUtil, 4>},
    {"DAYSINYEAR", 1, 1, withCode<sqlFnDateUtil, 5>},
    {"DOUBLE_PRECISION", 1, 1, castTo<sqlTypeDouble>},
    {"FORMATDATETIME", 2, 2, plain<sqlFnFormatDateTime>},
    {"OCTET_LENGTH", 1, 1, withCode<sqlFnLength, 2>},
    {nullptr, 0, 0, nullptr},
};

}  // namespace

const sqlBuiltinFunction* const sqlBuiltinFunctions[sqlBuiltinSubTables] = {
    kLength1, kLength2, kLength3, kLength4, kLength5, kLength6, kLength7, kLength8, kLength9, kLong,
};

const sqlBuiltinFunction* sqlFindBuiltinFunction(const char* name, int32_t length) {
    if (name == nullptr || length <= 0) return nullptr;
    const sqlBuiltinFunction* row =
        sqlBuiltinFunctions[length >= sqlBuiltinSubTables ? sqlBuiltinSubTables - 1 : length - 1];
    for (; row->name != nullptr; ++row) {
        if (static_cast<int32_t>(std::strlen(row->name)) == length &&
            std::memcmp(row->name, name, static_cast<size_t>(length)) == 0) {
            return row;
        }
    }
    return nullptr;
}
