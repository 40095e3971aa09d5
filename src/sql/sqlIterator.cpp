#include "sql/sqlIterator.h"

#include <cstring>
#include <new>

#include "foundation/traceNew.h"
#include "sql/sqlCode.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValueNodes.h"

static const char kIteratorTraceFile[] = "sql/sqlIterator.cpp";

namespace {

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

bool qualifierMatches(const char* star, const char* column) {
    if (!given(star)) return true;
    return column != nullptr && std::strcmp(star, column) == 0;
}

}  // namespace

sqlIterator::sqlIterator(sqlQueryRep* statement, int32_t kind, int32_t token)
    : statement_(statement),
      registryIndex_(statement->registerIterator(this)),
      token_(token),
      kind_(static_cast<int8_t>(kind)) {}

sqlIterator::~sqlIterator() {
    delete[] descs_;
    delete[] values_;
    if (sortKeyCount_ > 1) delete[] sortKeys_;
    statement_->unregisterIterator(registryIndex_);
}

void sqlIterator::setColumnCount(int32_t n) {
    if (n < 0) n = 0;
    const int32_t kept = n < columnCount_ ? n : columnCount_;
    sqlColumnDesc* descs = nullptr;
    sqlValue** values = nullptr;
    if (n > 0) {
        descs = new (kIteratorTraceFile, __LINE__, 0) sqlColumnDesc[static_cast<size_t>(n)];
        values = new (kIteratorTraceFile, __LINE__, 0) sqlValue*[static_cast<size_t>(n)]();
        for (int32_t i = 0; i < kept && descs_ != nullptr; ++i) {
            descs[i] = descs_[i];
            values[i] = values_[i];
        }
    }
    delete[] descs_;
    delete[] values_;
    descs_ = descs;
    values_ = values;
    columnCount_ = n;
}

void sqlIterator::setSortKeyCount(int32_t n) {
    if (n < 0) n = 0;
    const int32_t kept = n < sortKeyCount_ ? n : sortKeyCount_;
    sqlSortKey* old = sortKeyCount_ > 0 ? sortKeys() : nullptr;
    sqlSortKey first = kept > 0 ? old[0] : sqlSortKey{-1, 0};
    sqlSortKey* keys = nullptr;
    if (n > 1) {
        keys = new (kIteratorTraceFile, __LINE__, 0) sqlSortKey[static_cast<size_t>(n)];
        for (int32_t i = 0; i < n; ++i) keys[i] = i < kept ? old[i] : sqlSortKey{-1, 0};
    }
    if (sortKeyCount_ > 1) delete[] sortKeys_;
    if (n == 1)
        oneKey_ = first;
    else
        sortKeys_ = keys;
    sortKeyCount_ = n;
}

int32_t sqlIterator::expandStar(const sqlColumnDesc* childDescs, int32_t childCount,
                                sqlSelectItemCell** items, int32_t* itemCount) {
    int32_t count = 0;
    sqlSelectItemCell* previous = nullptr;
    for (sqlSelectItemCell* item = *items; item != nullptr;) {
        sqlSelectItemCell* next = item->next;
        if (item->starToken < 0) {
            ++count;
            previous = item;
            item = next;
            continue;
        }
        sqlSelectItemCell* first = nullptr;
        sqlSelectItemCell* last = nullptr;
        for (int32_t i = 0; i < childCount; ++i) {
            const sqlColumnDesc& d = childDescs[i];
            if (!qualifierMatches(item->schema, d.schema) ||
                !qualifierMatches(item->table, d.table))
                continue;
            auto* node = new (kIteratorTraceFile, __LINE__, 0)
                sqlColValFunction(statement_, item->starToken, i);
            sqlSelectItemCell* cell = statement_->newParseCell(node, -1, nullptr, nullptr, -1);
            if (first == nullptr)
                first = cell;
            else
                last->next = cell;
            last = cell;
            ++count;
        }
        if (first == nullptr) {
            statement_->setCodeAtToken(sqlCodeUnknownColumn, item->starToken, "*");
            return -1;
        }
        last->next = next;
        if (previous == nullptr)
            *items = first;
        else
            previous->next = first;
        previous = last;
        item = next;
    }
    *itemCount = count;
    return 0;
}
