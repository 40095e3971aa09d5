#include "policy/pcSQLTableFactory.h"

#include <new>

#include "policy/pcEmptyTable.h"
#include "policy/pcFileIterator.h"

pcEmptyTableFactory pcEmptyFactory;

sqlBaseTable* pcSQLFileTableFactory::create() {
    return new (std::nothrow) pcFileIterator(record_, &desc_);
}

sqlBaseTable* pcEmptyTableFactory::create() { return new (std::nothrow) pcEmptyTable(); }
