#include "sql/sqlFunctionBuilder.h"

#include "foundation/traceNew.h"
#include "sql/sqlCastFunctions.h"
#include "sql/sqlDateFunctions.h"
#include "sql/sqlFunction.h"
#include "sql/sqlMathFunction.h"
#include "sql/sqlNumericFunctions.h"
#include "sql/sqlStringFunctions.h"
#include "sql/sqlValue.h"

#define SQL_NODE new ("sql/sqlFunctionBuilder.cpp", __LINE__, 0)

sqlFunction* sqlBuildFunctionNode(sqlQueryRep* q, const sqlNodeRequest& r, bool* handled) {
    *handled = true;
    sqlFunction* const* o = r.operand;
    const int32_t t = r.token;
    switch (r.kind) {
        case sqlFnMath:
            return SQL_NODE sqlMathFunction(q, t, r.code[0], o[0], o[1]);
        case sqlFnNegate:
            return SQL_NODE sqlNegateFunction(q, t, o[0]);
        case sqlFnPower:
            return SQL_NODE sqlPowerFunction(q, t, o[0], o[1]);
        case sqlFnAbs:
            return SQL_NODE sqlAbsFunction(q, t, o[0]);
        case sqlFnSign:
            return SQL_NODE sqlSignFunction(q, t, o[0]);
        case sqlFnMathUtil1:
            return SQL_NODE sqlMathUtil1Function(q, t, r.code[0], o[0]);
        case sqlFnCounter:
            return SQL_NODE sqlCounterFunction(q, t, o[0], r.code[0]);
        case sqlFnLength:
            return SQL_NODE sqlLengthFunction(q, t, r.code[0], o[0]);
        case sqlFnPosition:
            return SQL_NODE sqlPositionFunction(q, t, o[0], o[1]);
        case sqlFnConcat:
            return SQL_NODE sqlConcatFunction(q, t, o[0], o[1]);
        case sqlFnFold:
            return SQL_NODE sqlFoldFunction(q, t, r.code[0], o[0]);
        case sqlFnSubstr:
            return SQL_NODE sqlSubstrFunction(q, t, o[0], o[1], o[2]);
        case sqlFnTrim:
            return SQL_NODE sqlTrimFunction(q, t, r.code[0], o[0], o[1]);
        case sqlFnHex:
            return SQL_NODE sqlHexFunction(q, t, o[0]);
        case sqlFnJustify:
            return SQL_NODE sqlJustifyFunction(q, t, o[0], o[1], o[2], r.code[0]);
        case sqlFnCast:
            return SQL_NODE sqlCastFunction(q, t, o[0], static_cast<sqlValueBase*>(r.value));
        case sqlFnDecimal:
            return SQL_NODE sqlDecimalFunction(q, t, o[0], o[1], o[2], r.code[0]);
        case sqlFnChar:
            return SQL_NODE sqlCharFunction(q, t, o[0], o[1], r.code[0]);
        case sqlFnTimestamp:
            return SQL_NODE sqlTimestampFunction(q, t, o[0], o[1]);
        case sqlFnCurrentDate:
            return SQL_NODE sqlCurrentDateFunction(q, t, r.code[0]);
        case sqlFnDateUtil:
            return SQL_NODE sqlDateUtilFunction(q, t, r.code[0], o[0]);
        case sqlFnExtract:
            return SQL_NODE sqlExtractFunction(q, t, r.code[0], o[0]);
        case sqlFnFormatDateTime:
            return SQL_NODE sqlFormatDateTimeFunction(q, t, o[0], o[1]);
        default:
            *handled = false;
            return nullptr;
    }
}

// Only an arithmetic node that has no result interval yet takes one; a
// qualifier after a qualified expression converts it (a CAST).
bool sqlFunctionTakesResultInterval(sqlFunction* node) {
    return node != nullptr && node->kind() == sqlFnMath &&
           static_cast<sqlMathFunction*>(node)->explicitResult() == 0;
}

void sqlFunctionSetResultInterval(sqlFunction* node, sqlValue* interval) {
    if (sqlFunctionTakesResultInterval(node))
        static_cast<sqlMathFunction*>(node)->setResultInterval(
            static_cast<sqlValueBase*>(interval));
}
