#include "sql/sqlSortIterator.h"

#include <cstdlib>

#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlLex.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlScope.h"
#include "sql/sqlTempTable.h"
#include "sql/sqlValue.h"

sqlSortIterator::sqlSortIterator(sqlQueryRep* statement, int32_t token, sqlIterator* child,
                                 sqlSortKeyCell* items)
    : sqlIterator(statement, sqlIterSort, token),
      child_(child),
      items_(items),
      database_(statement->database()) {
    for (sqlSortKeyCell* c = items; c != nullptr; c = c->next) ++itemCount_;
}

sqlSortIterator::~sqlSortIterator() {
    if (temp_ != nullptr && database_ != nullptr) database_->dropTempTable(temp_);
}

int32_t sqlSortIterator::fail(int32_t code, const char* text) {
    statement_->setCodeWithText(code, token_, text);
    return -1;
}

int32_t sqlSortIterator::resolveItems(sqlScope* scope) {
    sqlLex* lex = statement_->lexer();
    int32_t i = 0;
    for (sqlSortKeyCell* item = items_; item != nullptr; item = item->next, ++i) {
        const char* text = statement_->tokenText(item->token, "");
        int32_t column = -1;
        int32_t code = 0;
        if (lex->token(item->token)->tokenClass != sqlClassName) {
            // A result column number, counted from 1.
            char* end = nullptr;
            const long n = std::strtol(text, &end, 10);
            if (end == text || *end != '\0' || n < 1 || n > child_->columnCount())
                code = sqlCodeUnknownColumn;
            else
                column = static_cast<int32_t>(n - 1);
        } else {
            const char* schema = lex->namePart(item->token, 1);
            const char* table = lex->namePart(item->token, 2);
            const char* name = lex->namePart(item->token, 3);
            int32_t found = 0;
            if ((schema != nullptr && *schema != '\0') || (table != nullptr && *table != '\0')) {
                sqlColumnDesc desc;
                sqlValue* value = nullptr;
                int32_t level = -1;
                found = scope->findColumn(schema, table, name, &desc, &value, &column, &level);
                if (found == sqlScopeFound && level != scope->depth()) found = sqlScopeBeyondClosed;
            } else {
                found = scope->findResultColumn(name, &column);
            }
            if (found == sqlScopeNotFound)
                code = sqlCodeBadOrderBy;
            else if (found == sqlScopeAmbiguous)
                code = sqlCodeAmbiguousColumn;
            else if (found == sqlScopeBeyondClosed)
                code = sqlCodeOuterColumn;
        }
        if (code == 0) {
            for (int32_t j = 0; j < i; ++j)
                if (sortKeys()[j].column == column) code = sqlCodeDuplicateColumn;
        }
        if (code != 0) {
            statement_->setCodeWithText(code, item->token, text);
            return -1;
        }
        sortKeys()[i] = sqlSortKey{column, item->descending ? 1 : 0};
    }
    return 0;
}

int32_t sqlSortIterator::prepare(sqlScope* scope) {
    const int32_t distinctHere = child_->kind() == sqlIterUnique ? 1 : 0;
    if (distinctHere) child_->deferDistinct();
    if (child_->prepare(scope) != 0) return -1;
    planClass_ = child_->planClass();
    setSortKeyCount(itemCount_);
    const int32_t n = child_->columnCount();
    if (scope->push(child_->columnDescs(), child_->columnValues(), n) != 0)
        return fail(sqlCodeSubqueryDepth, "ORDER");
    scope->closeOuter();
    const int32_t rc = resolveItems(scope);
    scope->pop();
    if (rc != 0) return -1;
    if (distinctHere) {
        // Duplicates go on every column, not only the ordering ones: the
        // table is keyed on the ORDER BY keys followed by the other columns
        // ascending, unique on all of them.
        int32_t k = itemCount_;
        setSortKeyCount(n);
        for (int32_t column = 0; column < n; ++column) {
            bool ordered = false;
            for (int32_t j = 0; j < itemCount_ && !ordered; ++j)
                ordered = sortKeys()[j].column == column;
            if (!ordered) sortKeys()[k++] = sqlSortKey{column, 0};
        }
    }
    scopeLevel_ = child_->scopeLevel();
    referencedLevel_ = child_->referencedLevel();

    // The order test: the child's leading keys are the ones asked for.
    bool satisfied = !distinctHere && statement_->optimisationLevel() > 0 &&
                     child_->sortKeyCount() >= itemCount_;
    for (int32_t k = 0; satisfied && k < itemCount_; ++k) {
        const sqlSortKey& have = child_->sortKeys()[k];
        satisfied = have.column == sortKeys()[k].column &&
                    (have.direction != 0) == (sortKeys()[k].direction != 0);
    }
    setColumnCount(n);
    for (int32_t i = 0; i < n; ++i) {
        sqlColumnDesc& d = columnDescs()[i];
        d = sqlColumnDesc();
        const sqlColumnDesc& from = child_->columnDesc(i);
        d.schema = from.schema;
        d.table = from.table;
        d.column = from.column;
        d.alias = from.alias;
        columnValues()[i] = satisfied ? child_->columnValue(i)
                                      : static_cast<sqlValueBase*>(child_->columnValue(i))->clone();
    }
    for (int32_t k = 0; k < sortKeyCount(); ++k) {
        columnDescs()[sortKeys()[k].column].orderPosition = k;
        columnDescs()[sortKeys()[k].column].direction = sortKeys()[k].direction;
    }
    if (satisfied) {
        uniqueRows_ = child_->uniqueRows();
        return 0;
    }
    const int32_t created = database_->createTempTable(n, columnValues(), sortKeyCount(),
                                                       sortKeys(), distinctHere, &temp_);
    if (created != 0) {
        temp_ = nullptr;
        return fail(created, "ORDER");
    }
    uniqueRows_ = distinctHere;
    return 0;
}

int32_t sqlSortIterator::open() {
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
        int32_t duplicate = 0;
        rc = temp_->insert(child_->columnValues(), &duplicate);
    }
    if (rc == 0) rc = temp_->finishLoad();
    if (rc != 0) return fail(rc, "ORDER");
    return child_->close() < 0 ? -1 : 0;
}

int32_t sqlSortIterator::rewind() {
    if (temp_ == nullptr) return child_->rewind();
    const int32_t rc = temp_->rewind();
    return rc != 0 ? fail(rc, "ORDER") : 0;
}

int32_t sqlSortIterator::fetch() {
    if (temp_ == nullptr) return child_->fetch();
    const int32_t rc = temp_->fetch();
    if (rc == 0) return 0;
    if (rc == sqlCodeNoData) return 1;
    return fail(rc, "ORDER");
}

int32_t sqlSortIterator::close() {
    if (temp_ == nullptr) return child_->close();
    return temp_->reset();
}
