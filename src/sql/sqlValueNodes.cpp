#include "sql/sqlValueNodes.h"

#include <cstdio>
#include <cstring>

#include "foundation/fcSmallHeap.h"
#include "foundation/traceNew.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlScope.h"
#include "sql/sqlValue.h"

// ---- Column reference ----

sqlColValFunction::sqlColValFunction(sqlQueryRep* statement, int32_t token, const char* schema,
                                     const char* table, const char* column)
    : sqlFunction(statement, sqlFnColVal, token), columnNumber_(-1) {
    cost_ = 1;
    const char* parts[3] = {schema, table, column};
    size_t lengths[3];
    size_t total = 0;
    for (int i = 0; i < 3; ++i) {
        if (parts[i] == nullptr) parts[i] = "";
        lengths[i] = std::strlen(parts[i]);
        total += lengths[i] + 1;
    }
    names_ = static_cast<char*>(fcSmallHeap::allocate(total));
    char* p = names_;
    for (int i = 0; i < 3; ++i) {
        std::memcpy(p, parts[i], lengths[i] + 1);
        p += lengths[i] + 1;
    }
}

sqlColValFunction::sqlColValFunction(sqlQueryRep* statement, int32_t token, int32_t columnNumber)
    : sqlFunction(statement, sqlFnColVal, token), columnNumber_(columnNumber) {
    cost_ = 1;
}

sqlColValFunction::~sqlColValFunction() {
    if (names_ == nullptr) return;
    const char* column = writtenName();
    fcSmallHeap::release(names_, static_cast<size_t>(column - names_) + std::strlen(column) + 1);
}

const char* sqlColValFunction::writtenName() const {
    const char* table = names_ + std::strlen(names_) + 1;
    return table + std::strlen(table) + 1;
}

const char* sqlColValFunction::getName() const {
    if (names_ != nullptr) return writtenName();
    return column_ != nullptr ? column_ : "";
}

sqlColumnDesc sqlColValFunction::columnDesc() const {
    sqlColumnDesc d;
    d.schema = schema_;
    d.table = table_;
    d.column = column_;
    d.orderPosition = orderPosition_;
    d.direction = direction_;
    d.scan = scan_;
    d.tableColumn = tableColumn_;
    d.indexPosition = indexPosition_;
    d.groupingIndex = groupingIndex_;
    return d;
}

int32_t sqlColValFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    sqlValue* source = nullptr;
    int32_t level = -1;
    sqlColumnDesc desc;
    if (columnNumber_ < 0) {
        const char* schema = names_;
        const char* table = schema + std::strlen(schema) + 1;
        const char* column = writtenName();
        char display[3 * 256 + 3];
        std::snprintf(display, sizeof display, "%s%s%s%s%s", schema, *schema == 0 ? "" : ".", table,
                      *table == 0 ? "" : ".", column);
        int32_t position = -1;
        const int32_t found =
            scope->findColumn(schema, table, column, &desc, &source, &position, &level);
        int32_t code = 0;
        if (found == sqlScopeNotFound)
            code = sqlCodeUnknownColumn;
        else if (found == sqlScopeAmbiguous)
            code = sqlCodeAmbiguousColumn;
        else if (found == sqlScopeBeyondClosed)
            code = sqlCodeOuterColumn;
        if (code != 0) {
            statement_->setCodeWithText(code, token_, display);
            return -1;
        }
    } else {
        scope->columnAt(columnNumber_, &desc, &source, &level);
    }
    schema_ = desc.schema;
    table_ = desc.table;
    column_ = desc.column;
    orderPosition_ = desc.orderPosition;
    direction_ = desc.direction;
    scan_ = desc.scan;
    tableColumn_ = desc.tableColumn;
    indexPosition_ = desc.indexPosition;
    groupingIndex_ = desc.groupingIndex;
    if (grouped && !inAggregate && groupingIndex_ < 0) {
        statement_->setCodeWithText(sqlCodeNotGrouped, token_, getName());
        return -1;
    }
    auto* scan = static_cast<sqlBaseTableIterator*>(scan_);
    if (scan != nullptr) scan->markColumnUsed(tableColumn_);
    source_ = static_cast<sqlValueBase*>(source);
    if (scan != nullptr && scan->isOnDemand() && tableColumn_ >= 0 &&
        tableColumn_ < scan->columnCount() && scan->columnValue(tableColumn_) == source) {
        // The scan's own value, filled when first read in a row: read in
        // place rather than copied.
        result_ = source_;
    } else {
        result_ = source_->clone();
    }
    foundLevel_ = level;
    bindLevel_ = scope->depth();
    scope->lowerReferencedLevel(level);
    return 0;
}

int32_t sqlColValFunction::evaluate() {
    if (result_.plan() == source_.plan())
        return static_cast<sqlBaseTableIterator*>(scan_)->pull(tableColumn_);
    if (source_->isNull())
        result_->setNull();
    else
        result_->assignFrom(*source_);
    return 0;
}

int32_t sqlColValFunction::localKeyPosition() const {
    if (scan_ == nullptr || foundLevel_ != bindLevel_) return -1;
    return indexPosition_;
}

// ---- Literal ----

sqlLitValFunction::sqlLitValFunction(sqlQueryRep* statement, int32_t token, sqlValueBase* value)
    : sqlFunction(statement, sqlFnLitVal, token) {
    constant_ = 1;
    cost_ = 1;
    result_ = value;
}

// ---- CURRENT_USER ----

sqlCurrentUserFunction::sqlCurrentUserFunction(sqlQueryRep* statement, int32_t token)
    : sqlFunction(statement, sqlFnCurrentUser, token) {
    cost_ = 1;
}

int32_t sqlCurrentUserFunction::bind(sqlScope*, int32_t, int32_t) {
    result_ = sqlCreateValue(statement_, sqlTypeVarchar, statement_->database()->fixedLimit(), 0);
    return 0;
}

int32_t sqlCurrentUserFunction::evaluate() {
    const char* user = statement_->userName();
    int32_t length = static_cast<int32_t>(std::strlen(user));
    if (length > result_->precision()) length = result_->precision();
    result_->setChar(user, length);
    holdForRun();
    return 0;
}
