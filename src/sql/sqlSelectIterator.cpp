#include "sql/sqlSelectIterator.h"

#include "foundation/traceNew.h"
#include "sql/sqlBaseTable.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlCode.h"
#include "sql/sqlFunction.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlScope.h"
#include "sql/sqlValue.h"
#include "sql/sqlValueNodes.h"

static const char kTraceFile[] = "sql/sqlSelectIterator.cpp";

sqlSelectIterator::sqlSelectIterator(sqlQueryRep* statement, int32_t token, sqlIterator* child,
                                     sqlFunction* where, sqlSelectItemCell* items,
                                     int32_t itemCount)
    : sqlIterator(statement, sqlIterSelect, token),
      child_(child),
      where_(where),
      itemCount_(itemCount),
      items_(items) {}

sqlSelectIterator::~sqlSelectIterator() {
    if (nodesMade_) delete[] itemNodes_;
}

int32_t sqlSelectIterator::prepare(sqlScope* scope) {
    // The child binds its own names: a level of no columns, closed, so that
    // nothing it binds reaches this query's enclosing levels.
    if (scope->push(nullptr, nullptr, 0) != 0) {
        statement_->setCodeWithText(sqlCodeSubqueryDepth, token_, "SELECT");
        return -1;
    }
    scope->closeOuter();
    // Without a star no item needs the scan's column list: its columns are
    // described and made as names bind to them.
    auto* scan = dynamic_cast<sqlBaseTableIterator*>(child_);
    bool star = false;
    for (const sqlSelectItemCell* item = items_; item != nullptr; item = item->next)
        if (item->starToken >= 0) star = true;
    if (scan != nullptr && !star) scan->describeOnRequest();
    const int32_t childRc = child_->prepare(scope);
    scope->pop();
    if (childRc != 0) return -1;
    // Only column references read a scan's columns here: they may be
    // filled when first read.
    if (scan != nullptr) scan->allowOnDemand();

    planClass_ = child_->planClass();
    if (expandStar(child_->columnDescs(), child_->columnCount(), &items_, &itemCount_) != 0)
        return -1;
    setColumnCount(itemCount_);
    sqlSelectItemCell* const items = items_;
    if (itemCount_ > 0) {
        // From now on the nodes take the list's place.
        itemNodes_ = new (kTraceFile, __LINE__, 0) sqlFunction*[static_cast<size_t>(itemCount_)]();
        nodesMade_ = 1;
    }

    if (scope->push(child_) != 0) {
        statement_->setCodeWithText(sqlCodeSubqueryDepth, token_, "SELECT");
        return -1;
    }

    if (where_ != nullptr) {
        if (where_->hasAggregate()) {
            statement_->setCodeWithText(sqlCodeAggregateInWhere, where_->token(), "SELECT");
            scope->pop();
            return -1;
        }
        if (where_->bind(scope, 0, 0) != 0) {
            scope->pop();
            return -1;
        }
        // A condition must be a truth: a number alone would never be TRUE
        // and silently select nothing.
        if (!sqlValueBase::isBoolean(*where_->resultValue())) {
            statement_->setValueError(sqlCodeBooleanExpected, where_->token(),
                                      where_->resultValue(), where_->getName());
            scope->pop();
            return -1;
        }
        if (where_->isConstant() && where_->resultValue()->booleanValue() != sqlTruthTrue)
            empty_ = 1;
        if (!empty_ && statement_->optimisationLevel() > 1) {
            int32_t handled = 0;
            if (where_->getSearchArg(&handled) != 0) {
                scope->pop();
                return -1;
            }
            if (handled) where_ = nullptr;
        }
    }

    scope->closeOuter();
    int32_t i = 0;
    for (sqlSelectItemCell* item = items; item != nullptr; item = item->next, ++i) {
        sqlFunction* node = item->expression;
        if (node->bind(scope, 0, 0) != 0) {
            scope->pop();
            return -1;
        }
        itemNodes_[i] = node;
        sqlColumnDesc& d = columnDescs()[i];
        d = sqlColumnDesc();
        if (item->aliasToken >= 0) d.alias = statement_->tokenText(item->aliasToken, "");
        if (const sqlColValFunction* c = node->asColVal()) {
            d.schema = c->columnDesc().schema;
            d.table = c->columnDesc().table;
            d.column = c->columnDesc().column;
        }
        columnValues()[i] = node->resultValue();
    }
    scope->openOuter();

    if (where_ != nullptr) whereKeepsState_ = static_cast<int8_t>(where_->keepsRunState());
    deriveOrder();
    scopeLevel_ = scope->depth();
    referencedLevel_ = scope->referencedLevel();
    scope->pop();
    return 0;
}

void sqlSelectIterator::deriveOrder() {
    const int32_t childKeys = child_->sortKeyCount();
    if (childKeys <= 0 || itemCount_ <= 0) return;
    // For each key of the child's order, the first item that carries it.
    int32_t prefix = 0;
    for (int32_t p = 0; p < childKeys; ++p) {
        int32_t found = -1;
        for (int32_t i = 0; i < itemCount_; ++i) {
            sqlColValFunction* c = itemNodes_[i]->asColVal();
            if (c == nullptr || c->foundLevel() != c->bindLevel()) continue;
            if (c->columnDesc().orderPosition == p) {
                found = i;
                break;
            }
        }
        if (found < 0) break;
        ++prefix;
    }
    if (prefix == 0) return;
    setSortKeyCount(prefix);
    for (int32_t p = 0; p < prefix; ++p) {
        for (int32_t i = 0; i < itemCount_; ++i) {
            sqlColValFunction* c = itemNodes_[i]->asColVal();
            if (c == nullptr || c->foundLevel() != c->bindLevel()) continue;
            if (c->columnDesc().orderPosition != p) continue;
            sortKeys()[p] = sqlSortKey{i, c->columnDesc().direction};
            columnDescs()[i].orderPosition = p;
            columnDescs()[i].direction = c->columnDesc().direction;
            break;
        }
    }
    uniqueRows_ = prefix == childKeys && child_->uniqueRows() ? 1 : 0;
}

void sqlSelectIterator::startRun() {
    if (where_ != nullptr && whereKeepsState_ == sqlRunStateInstant &&
        whereInstant_ != statement_->instantGeneration()) {
        where_->reset();
        whereInstant_ = statement_->instantGeneration();
    }
}

int32_t sqlSelectIterator::open() {
    startRun();
    return empty_ ? 0 : child_->open();
}

int32_t sqlSelectIterator::rewind() { return empty_ ? 0 : child_->rewind(); }

int32_t sqlSelectIterator::fetch() {
    if (empty_) return 1;
    for (;;) {
        const int32_t rc = child_->fetch();
        if (rc < 0) return -1;
        if (rc > 0) return 1;
        if (statement_->isCancelled()) {
            statement_->setCode(sqlCodeCancelled);
            return -1;
        }
        const int32_t taken = takeRow();
        if (taken <= 0) return taken;
    }
}

int32_t sqlSelectIterator::takeRow() {
    if (where_ != nullptr) {
        if (sqlFunction::evaluateOperand(where_) != 0) return -1;
        if (where_->resultValue()->booleanValue() != sqlTruthTrue) return 1;
    }
    for (int32_t i = 0; i < itemCount_; ++i)
        if (sqlFunction::evaluateOperand(itemNodes_[i]) != 0) return -1;
    return 0;
}

sqlBaseTableIterator* sqlSelectIterator::oneRowScan() const {
    auto* scan = dynamic_cast<sqlBaseTableIterator*>(child_);
    if (scan == nullptr) return nullptr;
    if (scan->boundsPresent() || scan->table() == nullptr || !scan->table()->isOneRow())
        return nullptr;
    return scan;
}

int32_t sqlSelectIterator::runOneRow() {
    // A frame keeps no value from one run to the next.
    if (!statement_->inFrame()) startRun();
    if (empty_) return 1;
    const int32_t rc = static_cast<sqlBaseTableIterator*>(child_)->reopenFetch();
    if (rc != 0) return rc < 0 ? -1 : 1;
    // A row that fails the condition was the only one.
    return takeRow();
}

void sqlSelectIterator::endRun() {
    if (where_ != nullptr && whereKeepsState_ == sqlRunStateOther) where_->reset();
    for (int32_t i = 0; i < itemCount_; ++i)
        if (nodesMade_ && itemNodes_[i] != nullptr) itemNodes_[i]->reset();
}

int32_t sqlSelectIterator::close() {
    int32_t rc = 0;
    if (!empty_) rc = child_->close();
    endRun();
    return rc;
}

sqlIterator* sqlBuildConditionPlan(sqlQueryRep* statement, const char* schema, const char* table,
                                   sqlFunction* condition) {
    auto* scan =
        new (kTraceFile, __LINE__, 0) sqlBaseTableIterator(statement, 0, schema, table, table);
    return new (kTraceFile, __LINE__, 0)
        sqlSelectIterator(statement, -1, scan, condition, nullptr, 0);
}
