#include "sql/sqlIterator.h"

#include <new>

#include "sql/sqlQueryRep.h"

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
