#include "sql/sqlUniqueIterator.h"

#include "foundation/traceNew.h"
#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlTempTable.h"

sqlUniqueIterator::sqlUniqueIterator(sqlQueryRep* statement, int32_t token, sqlIterator* child)
    : sqlIterator(statement, sqlIterUnique, token),
      child_(child),
      database_(statement->database()) {}

sqlUniqueIterator::~sqlUniqueIterator() {
    if (temp_ != nullptr && database_ != nullptr) database_->dropTempTable(temp_);
}

int32_t sqlUniqueIterator::prepare(sqlScope* scope) {
    if (child_->prepare(scope) != 0) return -1;
    planClass_ = child_->planClass();
    const int32_t n = child_->columnCount();
    setColumnCount(n);
    for (int32_t i = 0; i < n; ++i) {
        columnDescs()[i] = child_->columnDesc(i);
        columnValues()[i] = child_->columnValue(i);
    }
    scopeLevel_ = child_->scopeLevel();
    referencedLevel_ = child_->referencedLevel();
    if (!deferred_ && (statement_->optimisationLevel() < 1 || !child_->uniqueRows())) {
        setSortKeyCount(n);
        for (int32_t i = 0; i < n; ++i) {
            sortKeys()[i] = sqlSortKey{i, 0};
            columnDescs()[i].orderPosition = i;
            columnDescs()[i].direction = 0;
        }
        const int32_t rc =
            database_->createTempTable(n, child_->columnValues(), n, sortKeys(), 1, &temp_);
        if (rc != 0) {
            temp_ = nullptr;
            statement_->setCodeWithText(rc, token_, "SELECT");
            return -1;
        }
        uniqueRows_ = 1;
        return 0;
    }
    setSortKeyCount(child_->sortKeyCount());
    for (int32_t k = 0; k < child_->sortKeyCount(); ++k) sortKeys()[k] = child_->sortKeys()[k];
    uniqueRows_ = child_->uniqueRows();
    return 0;
}

int32_t sqlUniqueIterator::open() { return child_->open(); }

int32_t sqlUniqueIterator::rewind() {
    if (temp_ != nullptr) temp_->reset();
    return child_->rewind();
}

int32_t sqlUniqueIterator::fetch() {
    if (temp_ == nullptr) return child_->fetch();
    for (;;) {
        const int32_t rc = child_->fetch();
        if (rc != 0) return rc < 0 ? -1 : 1;
        if (statement_->isCancelled()) {
            statement_->setCode(sqlCodeCancelled);
            return -1;
        }
        int32_t duplicate = 0;
        const int32_t inserted = temp_->insert(child_->columnValues(), &duplicate);
        if (inserted != 0) {
            statement_->setCodeWithText(inserted, token_, "SELECT");
            return -1;
        }
        if (!duplicate) return 0;
    }
}

int32_t sqlUniqueIterator::close() {
    if (temp_ != nullptr) temp_->reset();
    return child_->close();
}
