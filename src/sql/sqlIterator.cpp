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
      kind_(kind),
      token_(token) {}

sqlIterator::~sqlIterator() { statement_->unregisterIterator(registryIndex_); }

void sqlIterator::setColumnCount(int32_t n) {
    if (n < 0) n = 0;
    const int32_t old = columnCount_;
    descs_.resize(n * static_cast<int32_t>(sizeof(sqlColumnDesc)), 0);
    values_.resize(n * static_cast<int32_t>(sizeof(sqlValue*)), 0);
    for (int32_t i = old; i < n; ++i) {
        new (columnDescs() + i) sqlColumnDesc();
        columnValues()[i] = nullptr;
    }
    columnCount_ = n;
}

void sqlIterator::setSortKeyCount(int32_t n) {
    if (n < 0) n = 0;
    const int32_t old = sortKeyCount_;
    sortKeys_.resize(n * static_cast<int32_t>(sizeof(sqlSortKey)), 0);
    for (int32_t i = old; i < n; ++i) sortKeys()[i] = sqlSortKey{-1, 0};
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
