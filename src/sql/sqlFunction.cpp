#include "sql/sqlFunction.h"

#include "sql/sqlQueryRep.h"

sqlFunction::sqlFunction(sqlQueryRep* statement, int32_t kind, int32_t token)
    : statement_(statement),
      registryIndex_(statement->registerFunction(this)),
      kind_(kind),
      token_(token) {}

sqlFunction::~sqlFunction() { statement_->unregisterFunction(registryIndex_); }

int32_t sqlFunction::bind(sqlScope*, int32_t, int32_t) { return 0; }

int32_t sqlFunction::getSearchArg(int32_t* handled) {
    if (handled != nullptr) *handled = 0;
    return 0;
}

int32_t sqlFunction::accumulate(int32_t) { return 0; }

int32_t sqlFunction::evaluate() { return 0; }
