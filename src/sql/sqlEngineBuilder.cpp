#include "sql/sqlEngineBuilder.h"

#include "sql/sqlCode.h"
#include "sql/sqlFunctionBuilder.h"
#include "sql/sqlQueryRep.h"

namespace {

// Not available: -348 at the construct's token with its text.
template <class T>
T* notAvailable(sqlQueryRep* statement, int32_t token) {
    statement->setCodeAtToken(sqlCodeUnknownFunction, token);
    return nullptr;
}

}  // namespace

sqlFunction* sqlEngineBuilder::makeNode(sqlQueryRep* statement, const sqlNodeRequest& request) {
    bool handled = false;
    sqlFunction* node = sqlBuildFunctionNode(statement, request, &handled);
    if (handled) return node;
    return notAvailable<sqlFunction>(statement, request.token);
}

sqlIterator* sqlEngineBuilder::makeIterator(sqlQueryRep* statement,
                                            const sqlIteratorRequest& request) {
    return notAvailable<sqlIterator>(
        statement, request.clauseToken >= 0 ? request.clauseToken : request.token);
}

bool sqlEngineBuilder::takesResultInterval(sqlFunction* node) {
    return sqlFunctionTakesResultInterval(node);
}

void sqlEngineBuilder::setResultInterval(sqlFunction* node, sqlValue* interval) {
    sqlFunctionSetResultInterval(node, interval);
}
