#include "tempStore.h"

#include <algorithm>

#include "sql/sqlCode.h"
#include "sql/sqlValue.h"

testTempStore::testTempStore(int32_t columnCount, sqlValue** columnValues, int32_t keyCount,
                             const sqlSortKey* keys, int32_t unique)
    : unique_(unique) {
    for (int32_t i = 0; i < columnCount; ++i)
        columns_.push_back(static_cast<sqlValueBase*>(columnValues[i]));
    keys_.assign(keys, keys + keyCount);
}

testTempStore::~testTempStore() { reset(); }

int32_t testTempStore::reset() {
    for (Row& r : rows_)
        for (sqlValueBase* v : r) delete v;
    rows_.clear();
    next_ = 0;
    loaded_ = 0;
    return 0;
}

int32_t testTempStore::compareKeys(const Row& a, const Row& b) const {
    for (const sqlSortKey& k : keys_) {
        const sqlValueBase* x = a[static_cast<size_t>(k.column)];
        const sqlValueBase* y = b[static_cast<size_t>(k.column)];
        int32_t c = 0;
        if (x->isNull() || y->isNull())
            c = x->isNull() == y->isNull() ? 0 : (x->isNull() ? -1 : 1);
        else
            c = x->compare(*y);
        if (c != 0) return k.direction ? -c : c;
    }
    return 0;
}

int32_t testTempStore::insert(sqlValue* const* values, int32_t* duplicate) {
    ++inserts_;
    *duplicate = 0;
    Row row;
    for (size_t i = 0; i < columns_.size(); ++i) {
        sqlValueBase* v = columns_[i]->clone();
        const auto* from = static_cast<const sqlValueBase*>(values[i]);
        if (!from->isNull() && v->assignFrom(*from) < 0) {
            delete v;
            for (sqlValueBase* w : row) delete w;
            return sqlCodeTempInsert;
        }
        row.push_back(v);
    }
    if (unique_) {
        for (const Row& r : rows_) {
            if (compareKeys(r, row) == 0) {
                *duplicate = 1;
                for (sqlValueBase* w : row) delete w;
                return 0;
            }
        }
    }
    rows_.push_back(std::move(row));
    return 0;
}

int32_t testTempStore::finishLoad() {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [this](const Row& a, const Row& b) { return compareKeys(a, b) < 0; });
    loaded_ = 1;
    next_ = 0;
    return 0;
}

int32_t testTempStore::rewind() {
    next_ = 0;
    return 0;
}

int32_t testTempStore::fetch() {
    if (next_ >= rows_.size()) return sqlCodeNoData;
    const Row& r = rows_[next_++];
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (r[i]->isNull())
            columns_[i]->setNull();
        else
            columns_[i]->assignFrom(*r[i]);
    }
    return 0;
}
