#include "sql/sqlGroupIterator.h"

#include "foundation/traceNew.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlFunction.h"
#include "sql/sqlLex.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlScope.h"
#include "sql/sqlTempTable.h"
#include "sql/sqlValue.h"
#include "sql/sqlValueNodes.h"

static const char kTraceFile[] = "sql/sqlGroupIterator.cpp";

namespace {

template <class T>
T* newArray(int32_t n) {
    return new (kTraceFile, __LINE__, 0) T[static_cast<size_t>(n > 0 ? n : 1)]();
}

void copyValue(sqlValueBase* to, const sqlValue* from) {
    const auto* v = static_cast<const sqlValueBase*>(from);
    if (v->isNull())
        to->setNull();
    else
        to->assignFrom(*v);
}

}  // namespace

sqlGroupIterator::sqlGroupIterator(sqlQueryRep* statement, int32_t token, sqlIterator* child,
                                   sqlFunction* where, sqlGroupingCell* groups, sqlFunction* having,
                                   sqlSelectItemCell* items, int32_t itemCount)
    : sqlIterator(statement, sqlIterGroup, token),
      child_(child),
      where_(where),
      groups_(groups),
      having_(having),
      items_(items),
      itemCount_(itemCount),
      database_(statement->database()) {
    for (sqlGroupingCell* g = groups; g != nullptr; g = g->next) ++groupCount_;
    groupColumns_ = newArray<int32_t>(groupCount_);
    groupDirections_ = newArray<int32_t>(groupCount_);
    groupValues_ = newArray<sqlValueBase*>(groupCount_);
    for (int32_t i = 0; i < groupCount_; ++i) groupColumns_[i] = -1;
}

sqlGroupIterator::~sqlGroupIterator() {
    if (temp_ != nullptr && database_ != nullptr) database_->dropTempTable(temp_);
    delete[] groupColumns_;
    delete[] groupDirections_;
    delete[] groupValues_;
    delete[] tempValues_;
    delete[] levelDescs_;
    delete[] levelValues_;
    delete[] itemNodes_;
    delete[] aggregates_;
}

int32_t sqlGroupIterator::fail(int32_t code, int32_t token, const char* text) {
    statement_->setCodeWithText(code, token, text);
    return -1;
}

// Binds WHERE (grouped 0) or HAVING (grouped 1): a truth is required.
int32_t sqlGroupIterator::bindCondition(sqlFunction* node, sqlScope* scope, int32_t grouped) {
    if (node->bind(scope, 0, grouped) != 0) return -1;
    if (!sqlValueBase::isBoolean(*node->resultValue())) {
        statement_->setValueError(sqlCodeBooleanExpected, node->token(), node->resultValue(),
                                  node->getName());
        return -1;
    }
    return 0;
}

int32_t sqlGroupIterator::resolveGroups(sqlScope* scope) {
    sqlLex* lex = statement_->lexer();
    int32_t i = 0;
    for (sqlGroupingCell* g = groups_; g != nullptr; g = g->next, ++i) {
        const char* text = statement_->tokenText(g->token, "");
        sqlColumnDesc desc;
        sqlValue* value = nullptr;
        int32_t position = -1;
        int32_t level = -1;
        const int32_t found =
            scope->findColumn(lex->namePart(g->token, 1), lex->namePart(g->token, 2),
                              lex->namePart(g->token, 3), &desc, &value, &position, &level);
        if (found == sqlScopeNotFound) return fail(sqlCodeUnknownColumn, g->token, text);
        if (found == sqlScopeAmbiguous) return fail(sqlCodeAmbiguousColumn, g->token, text);
        // A name of an enclosing query is no column of this one's input.
        if (found == sqlScopeBeyondClosed || level != scope->depth())
            return fail(sqlCodeOuterColumn, g->token, text);
        for (int32_t j = 0; j < i; ++j)
            if (groupColumns_[j] == position) return fail(sqlCodeDuplicateColumn, g->token, text);
        groupColumns_[i] = position;
        if (desc.scan != nullptr)
            static_cast<sqlBaseTableIterator*>(desc.scan)->markColumnUsed(desc.tableColumn);
        groupValues_[i] = static_cast<sqlValueBase*>(value)->clone();
    }
    return 0;
}

int32_t sqlGroupIterator::chooseInput() {
    inputValues_ = child_->columnValues();
    if (groupCount_ == 0) return 0;
    bool fits = statement_->optimisationLevel() >= 1 && child_->sortKeyCount() >= groupCount_;
    for (int32_t i = 0; fits && i < groupCount_; ++i)
        fits = child_->sortKeys()[i].column == groupColumns_[i];
    if (fits) {
        for (int32_t i = 0; i < groupCount_; ++i)
            groupDirections_[i] = child_->sortKeys()[i].direction;
        return 0;
    }
    const int32_t n = child_->columnCount();
    tempValues_ = newArray<sqlValue*>(n);
    for (int32_t c = 0; c < n; ++c)
        tempValues_[c] = static_cast<sqlValueBase*>(child_->columnValue(c))->clone();
    sqlSortKey* keys = newArray<sqlSortKey>(groupCount_);
    for (int32_t i = 0; i < groupCount_; ++i) keys[i] = sqlSortKey{groupColumns_[i], 0};
    const int32_t rc = database_->createTempTable(n, tempValues_, groupCount_, keys, 0, &temp_);
    delete[] keys;
    if (rc != 0) {
        temp_ = nullptr;
        return fail(rc, token_, "SELECT");
    }
    inputValues_ = tempValues_;
    return 0;
}

int32_t sqlGroupIterator::prepare(sqlScope* scope) {
    if (scope->push(nullptr, nullptr, 0) != 0) return fail(sqlCodeSubqueryDepth, token_, "SELECT");
    scope->closeOuter();
    const int32_t childRc = child_->prepare(scope);
    scope->pop();
    if (childRc != 0) return -1;
    planClass_ = child_->planClass();

    // WHERE, bound on the child's columns.
    const int32_t childCount = child_->columnCount();
    if (scope->push(child_->columnDescs(), child_->columnValues(), childCount) != 0)
        return fail(sqlCodeSubqueryDepth, token_, "SELECT");
    const int32_t ownLevel = scope->depth();
    int32_t referenced = ownLevel;
    if (where_ != nullptr) {
        if (where_->hasAggregate()) {
            scope->pop();
            return fail(sqlCodeAggregateInWhere, where_->token(), "SELECT");
        }
        if (bindCondition(where_, scope, 0) != 0) {
            scope->pop();
            return -1;
        }
        if (statement_->optimisationLevel() > 1) {
            int32_t handled = 0;
            if (where_->getSearchArg(&handled) != 0) {
                scope->pop();
                return -1;
            }
            if (handled) where_ = nullptr;
        }
    }
    if (scope->referencedLevel() < referenced) referenced = scope->referencedLevel();
    scope->pop();

    if (expandStar(child_->columnDescs(), childCount, &items_, &itemCount_) != 0) return -1;
    setColumnCount(itemCount_);
    itemNodes_ = newArray<sqlFunction*>(itemCount_);
    aggregates_ = newArray<sqlFunction*>(itemCount_ + 1);

    if (groupCount_ > 0) {
        if (scope->push(child_->columnDescs(), child_->columnValues(), childCount) != 0)
            return fail(sqlCodeSubqueryDepth, token_, "SELECT");
        const int32_t rc = resolveGroups(scope);
        scope->pop();
        if (rc != 0) return -1;
    }
    if (chooseInput() != 0) return -1;

    // The level of HAVING and the select list: grouping columns read the
    // group's values.
    levelDescs_ = newArray<sqlColumnDesc>(childCount);
    levelValues_ = newArray<sqlValue*>(childCount);
    for (int32_t c = 0; c < childCount; ++c) {
        levelDescs_[c] = child_->columnDesc(c);
        levelDescs_[c].orderPosition = -1;
        levelDescs_[c].direction = 0;
        levelValues_[c] = inputValues_[c];
    }
    for (int32_t i = 0; i < groupCount_; ++i) {
        levelDescs_[groupColumns_[i]].groupingIndex = i;
        levelValues_[groupColumns_[i]] = groupValues_[i];
    }
    if (scope->push(levelDescs_, levelValues_, childCount) != 0)
        return fail(sqlCodeSubqueryDepth, token_, "SELECT");
    scope->closeOuter();
    if (having_ != nullptr) {
        if (bindCondition(having_, scope, 1) != 0) {
            scope->pop();
            return -1;
        }
        if (having_->hasAggregate() && !having_->isConstant())
            aggregates_[aggregateCount_++] = having_;
    }
    int32_t i = 0;
    for (sqlSelectItemCell* item = items_; item != nullptr; item = item->next, ++i) {
        sqlFunction* node = item->expression;
        if (node->bind(scope, 0, 1) != 0) {
            scope->pop();
            return -1;
        }
        itemNodes_[i] = node;
        if (node->hasAggregate() && !node->isConstant()) aggregates_[aggregateCount_++] = node;
        sqlColumnDesc& d = columnDescs()[i];
        d = sqlColumnDesc();
        if (item->aliasToken >= 0) d.alias = statement_->tokenText(item->aliasToken, "");
        if (const sqlColValFunction* c = node->asColVal()) {
            d.schema = c->columnDesc().schema;
            d.table = c->columnDesc().table;
            d.column = c->columnDesc().column;
        }
        columnValues()[i] = node->resultValue()->clone();
    }
    scope->openOuter();
    if (scope->referencedLevel() < referenced) referenced = scope->referencedLevel();
    scope->pop();

    deriveOrder();
    // The group's own level and the lowest one its expressions reached, so
    // that a subquery over it knows whether it is correlated.
    scopeLevel_ = ownLevel;
    referencedLevel_ = referenced;
    return 0;
}

void sqlGroupIterator::deriveOrder() {
    int32_t prefix = 0;
    int32_t* itemOf = newArray<int32_t>(groupCount_);
    for (int32_t p = 0; p < groupCount_; ++p) {
        itemOf[p] = -1;
        for (int32_t i = 0; i < itemCount_; ++i) {
            sqlColValFunction* c = itemNodes_[i]->asColVal();
            if (c == nullptr || c->foundLevel() != c->bindLevel()) continue;
            if (c->columnDesc().groupingIndex == p) {
                itemOf[p] = i;
                break;
            }
        }
        if (itemOf[p] < 0) break;
        ++prefix;
    }
    if (prefix > 0) {
        setSortKeyCount(prefix);
        for (int32_t p = 0; p < prefix; ++p) {
            const int32_t direction = temp_ != nullptr ? 0 : groupDirections_[p];
            sortKeys()[p] = sqlSortKey{itemOf[p], direction};
            columnDescs()[itemOf[p]].orderPosition = p;
            columnDescs()[itemOf[p]].direction = direction;
        }
        uniqueRows_ = prefix == groupCount_ ? 1 : 0;
    }
    delete[] itemOf;
}

int32_t sqlGroupIterator::open() {
    if (child_->open() != 0) return -1;
    if (temp_ == nullptr) return 0;
    int32_t rc = temp_->reset();
    if (rc == 0 && child_->rewind() != 0) return -1;
    while (rc == 0) {
        const int32_t f = child_->fetch();
        if (f < 0) return -1;
        if (f > 0) break;
        if (statement_->isCancelled()) {
            statement_->setCode(sqlCodeCancelled);
            return -1;
        }
        if (where_ != nullptr) {
            if (sqlFunction::evaluateOperand(where_) != 0) return -1;
            if (where_->resultValue()->booleanValue() != sqlTruthTrue) continue;
        }
        int32_t duplicate = 0;
        rc = temp_->insert(child_->columnValues(), &duplicate);
    }
    if (rc == 0) rc = temp_->finishLoad();
    if (rc != 0) return fail(rc, token_, "SELECT");
    return child_->close() < 0 ? -1 : 0;
}

int32_t sqlGroupIterator::rewind() {
    end_ = 0;
    inProgress_ = 0;
    if (temp_ == nullptr) return child_->rewind();
    const int32_t rc = temp_->rewind();
    return rc != 0 ? fail(rc, token_, "SELECT") : 0;
}

int32_t sqlGroupIterator::readRow() {
    if (temp_ != nullptr) {
        const int32_t rc = temp_->fetch();
        if (rc == 0) return 0;
        if (rc == sqlCodeNoData) return 1;
        return fail(rc, token_, "SELECT");
    }
    for (;;) {
        const int32_t rc = child_->fetch();
        if (rc != 0) return rc < 0 ? -1 : 1;
        if (where_ == nullptr) return 0;
        if (sqlFunction::evaluateOperand(where_) != 0) return -1;
        if (where_->resultValue()->booleanValue() == sqlTruthTrue) return 0;
    }
}

// Two grouping values are equal when both are NULL, or neither is and they
// compare equal (a NULL value's content means nothing).
int32_t sqlGroupIterator::sameGroup() const {
    for (int32_t i = 0; i < groupCount_; ++i) {
        const auto* v = static_cast<const sqlValueBase*>(inputValues_[groupColumns_[i]]);
        const sqlValueBase* g = groupValues_[i];
        if (v->isNull() != g->isNull()) return 0;
        if (!v->isNull() && v->compare(*g) != 0) return 0;
    }
    return 1;
}

void sqlGroupIterator::takeGroupValues() {
    for (int32_t i = 0; i < groupCount_; ++i)
        copyValue(groupValues_[i], inputValues_[groupColumns_[i]]);
}

int32_t sqlGroupIterator::startGroup() {
    for (int32_t i = 0; i < aggregateCount_; ++i)
        if (aggregates_[i]->accumulate(1) != 0) return -1;
    return 0;
}

int32_t sqlGroupIterator::accumulateRow() {
    for (int32_t i = 0; i < aggregateCount_; ++i)
        if (aggregates_[i]->accumulate(0) != 0) return -1;
    return 0;
}

int32_t sqlGroupIterator::emitGroup() {
    if (having_ != nullptr) {
        if (sqlFunction::evaluateOperand(having_) != 0) return -1;
        if (having_->resultValue()->booleanValue() != sqlTruthTrue) return 1;
    }
    for (int32_t i = 0; i < itemCount_; ++i) {
        if (sqlFunction::evaluateOperand(itemNodes_[i]) != 0) return -1;
        copyValue(static_cast<sqlValueBase*>(columnValue(i)), itemNodes_[i]->resultValue());
    }
    return 0;
}

int32_t sqlGroupIterator::fetch() {
    if (end_) return 1;
    for (;;) {
        if (statement_->isCancelled()) {
            statement_->setCode(sqlCodeCancelled);
            return -1;
        }
        const int32_t rc = readRow();
        if (rc < 0) return -1;
        if (rc > 0) {
            end_ = 1;
            if (!inProgress_) {
                if (groupCount_ > 0) return 1;
                if (startGroup() != 0) return -1;
            }
            return emitGroup();
        }
        if (!inProgress_) {
            takeGroupValues();
            inProgress_ = 1;
            if (startGroup() != 0 || accumulateRow() != 0) return -1;
            continue;
        }
        if (sameGroup()) {
            if (accumulateRow() != 0) return -1;
            continue;
        }
        const int32_t emitted = emitGroup();
        if (emitted < 0) return -1;
        takeGroupValues();
        if (startGroup() != 0 || accumulateRow() != 0) return -1;
        if (emitted == 0) return 0;
    }
}

int32_t sqlGroupIterator::close() {
    int32_t rc = 0;
    if (temp_ != nullptr)
        rc = temp_->reset();
    else
        rc = child_->close();
    if (where_ != nullptr) where_->reset();
    if (having_ != nullptr) having_->reset();
    for (int32_t i = 0; i < itemCount_; ++i)
        if (itemNodes_ != nullptr && itemNodes_[i] != nullptr) itemNodes_[i]->reset();
    return rc;
}
