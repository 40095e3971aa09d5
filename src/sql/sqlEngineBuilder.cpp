#include "sql/sqlEngineBuilder.h"

#include "foundation/traceNew.h"
#include "sql/sqlAndOrFunction.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlCaseFunction.h"
#include "sql/sqlCode.h"
#include "sql/sqlFunctionBuilder.h"
#include "sql/sqlPredicates.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlSelectIterator.h"
#include "sql/sqlValue.h"
#include "sql/sqlValueNodes.h"

#define SQL_NEW new ("sql/sqlEngineBuilder.cpp", __LINE__, 0)

namespace {

// Not available yet: -348 at the construct's token with its text.
template <class T>
T* notAvailable(sqlQueryRep* statement, int32_t token) {
    statement->setCodeAtToken(sqlCodeUnknownFunction, token);
    return nullptr;
}

int32_t itemCount(const sqlSelectItemCell* items) {
    int32_t n = 0;
    for (; items != nullptr; items = items->next) ++n;
    return n;
}

}  // namespace

sqlFunction* sqlEngineBuilder::makeNode(sqlQueryRep* s, const sqlNodeRequest& r) {
    sqlFunction* const* op = r.operand;
    switch (r.kind) {
        case sqlFnAndOr:
            return SQL_NEW sqlAndOrFunction(s, r.token, r.code[0], op[0], op[1]);
        case sqlFnNot:
            return SQL_NEW sqlNotFunction(s, r.token, op[0]);
        case sqlFnCompare:
            return SQL_NEW sqlCompareFunction(s, r.token, r.code[0], op[0], op[1]);
        case sqlFnBetween:
            return SQL_NEW sqlBetweenFunction(s, r.token, op[0], op[1], op[2], r.code[0]);
        case sqlFnLike:
            return SQL_NEW sqlLikeFunction(s, r.token, op[0], op[1], op[2], r.code[0]);
        case sqlFnInList:
            return SQL_NEW sqlInListFunction(s, r.token, op[0], r.list, r.code[0]);
        case sqlFnIsNull:
            return SQL_NEW sqlIsNullFunction(s, r.token, op[0], r.code[0]);
        case sqlFnCase:
            return SQL_NEW sqlCaseFunction(s, r.token, op[0], r.whens, r.elseToken, op[1]);
        case sqlFnNullIf:
            return SQL_NEW sqlNullIfFunction(s, r.token, op[0], op[1]);
        case sqlFnCoalesce:
            return SQL_NEW sqlCoalesceFunction(s, r.token, r.operands, r.operandCount);
        case sqlFnColVal:
            return SQL_NEW sqlColValFunction(s, r.token, r.name[0], r.name[1], r.name[2]);
        case sqlFnLitVal:
            return SQL_NEW sqlLitValFunction(s, r.token, static_cast<sqlValueBase*>(r.value));
        case sqlFnCurrentUser:
            return SQL_NEW sqlCurrentUserFunction(s, r.token);
        default: {
            // Arithmetic, CAST and the other functions; aggregates and
            // subqueries are not available yet.
            bool handled = false;
            sqlFunction* node = sqlBuildFunctionNode(s, r, &handled);
            if (handled) return node;
            return notAvailable<sqlFunction>(s, r.token);
        }
    }
}

sqlIterator* sqlEngineBuilder::makeIterator(sqlQueryRep* s, const sqlIteratorRequest& r) {
    switch (r.kind) {
        case sqlIterBaseTable:
            return SQL_NEW sqlBaseTableIterator(s, r.token, r.schema, r.table, r.correlation);
        case sqlIterSelect:
            return SQL_NEW sqlSelectIterator(s, r.token, r.input[0], r.where, r.items,
                                             itemCount(r.items));
        default:
            // Joins, grouping, duplicate removal and sorting.
            return notAvailable<sqlIterator>(s, r.clauseToken >= 0 ? r.clauseToken : r.token);
    }
}

bool sqlEngineBuilder::takesResultInterval(sqlFunction* node) {
    return sqlFunctionTakesResultInterval(node);
}

void sqlEngineBuilder::setResultInterval(sqlFunction* node, sqlValue* interval) {
    sqlFunctionSetResultInterval(node, interval);
}
