#include "sql/sqlBaseTableIterator.h"

#include <cstring>

#include "foundation/traceNew.h"
#include "sql/sqlBaseTable.h"
#include "sql/sqlCharValue.h"
#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlScope.h"
#include "sql/sqlValue.h"

static const char kTraceFile[] = "sql/sqlBaseTableIterator.cpp";

namespace {

constexpr int32_t kMaxLikePrefix = 250;

}  // namespace

sqlBaseTableIterator::sqlBaseTableIterator(sqlQueryRep* statement, int32_t token,
                                           const char* schema, const char* table,
                                           const char* correlation)
    : sqlIterator(statement, sqlIterBaseTable, token) {
    setNames(schema, table, correlation);
}

sqlBaseTableIterator::~sqlBaseTableIterator() {
    delete baseTable_;
    delete[] fetchSlots_;  // or made_: the same array
    delete[] reinterpret_cast<unsigned char*>(lower_);
    if (ownsNames_) delete[] schema_;
}

void sqlBaseTableIterator::setNames(const char* schema, const char* table,
                                    const char* correlation) {
    if (schema == nullptr) schema = "";
    if (table == nullptr) table = "";
    if (correlation == nullptr) correlation = "";
    const size_t s = std::strlen(schema) + 1;
    const size_t t = std::strlen(table) + 1;
    const size_t c = std::strlen(correlation) + 1;
    char* names = new (kTraceFile, __LINE__, 0) char[s + t + c];
    std::memcpy(names, schema, s);
    std::memcpy(names + s, table, t);
    std::memcpy(names + s + t, correlation, c);
    if (ownsNames_) delete[] schema_;
    ownsNames_ = 1;
    schema_ = names;
    table_ = names + s;
    correlation_ = names + s + t;
}

void sqlBaseTableIterator::settleNames() {
    const char* name = baseTable_->tableName();
    const char* own = statement_->schema();
    if (!ownsNames_ || name == nullptr || own == nullptr || std::strcmp(table_, name) != 0 ||
        std::strcmp(correlation_, name) != 0 || std::strcmp(schema_, own) != 0)
        return;
    delete[] schema_;
    ownsNames_ = 0;
    schema_ = own;
    table_ = name;
    correlation_ = name;
}

int32_t sqlBaseTableIterator::fail(int32_t rc) {
    statement_->setCodeWithText(rc, token_, tableName());
    return -1;
}

int32_t sqlBaseTableIterator::prepare(sqlScope* scope) {
    sqlDatabase* db = statement_->database();
    int32_t rc = 0;
    if (schema()[0] == '\0') {
        const char* own = statement_->schema();
        rc = db->openTable(own, tableName(), &baseTable_);
        if (rc == 0) {
            setNames(own, tableName(), correlation());
        } else if (rc == sqlCodeUnknownTable) {
            const char* fallback = db->fallbackSchema();
            if (fallback == nullptr) return fail(rc);
            baseTable_ = nullptr;
            rc = db->openTable(fallback, tableName(), &baseTable_);
            if (rc != 0) return fail(rc);
            setNames(fallback, tableName(), correlation());
        } else {
            return fail(rc);
        }
    } else {
        rc = db->openTable(schema(), tableName(), &baseTable_);
        if (rc != 0) return fail(rc);
    }

    // Before any descriptor points at the texts.
    settleNames();
    const int32_t n = baseTable_->columnCount();
    const int32_t k = baseTable_->indexColumnCount();
    if (describeOnRequest_ && baseTable_->fillsOnDemand() && n > 0 && n <= kMaxMadeColumns) {
        // No arrays: a value per column some expression binds to.
        columnCount_ = n;
        onDemand_ = 1;
    } else {
        setColumnCount(n);
        fetchSlots_ = new (kTraceFile, __LINE__, 0) sqlValue*[static_cast<size_t>(n > 0 ? n : 1)];
        for (int32_t i = 0; i < n; ++i) {
            int32_t type = 0;
            int32_t precision = 0;
            int32_t scale = 0;
            int32_t nullable = 1;
            baseTable_->columnInfo(i, &type, &precision, &scale, &nullable);
            columnValues()[i] = sqlCreateColumnValue(statement_, type, precision, scale);
            sqlColumnDesc& d = columnDescs()[i];
            d = sqlColumnDesc();
            d.schema = schema();
            d.table = correlation();
            d.column = baseTable_->columnName(i);
            d.scan = this;
            d.tableColumn = i;
            fetchSlots_[i] = nullptr;
        }
    }

    if (k > 0) {
        setSortKeyCount(k);
        keyCount_ = static_cast<int8_t>(k < 127 ? k : 127);
        for (int32_t i = 0; i < k; ++i) {
            sqlSortKey key{-1, 0};
            baseTable_->indexColumn(i, &key);
            sortKeys()[i] = key;
            if (descs_ != nullptr && key.column >= 0 && key.column < n) {
                sqlColumnDesc& d = columnDescs()[key.column];
                d.orderPosition = i;
                d.indexPosition = i;
                d.direction = key.direction;
            }
        }
        uniqueRows_ = static_cast<int8_t>(baseTable_->isUniqueIndex() ? 1 : 0);
    }
    planClass_ = static_cast<int8_t>(baseTable_->planClass());
    scopeLevel_ = static_cast<int8_t>(scope->depth());
    referencedLevel_ = scopeLevel_;
    return 0;
}

void sqlBaseTableIterator::describeColumn(int32_t i, sqlColumnDesc* out) const {
    if (descs_ != nullptr) {
        *out = descs_[i];
        return;
    }
    *out = sqlColumnDesc();
    out->schema = schema();
    out->table = correlation();
    out->column = baseTable_->columnName(i);
    out->scan = const_cast<sqlBaseTableIterator*>(this);
    out->tableColumn = i;
    for (int32_t p = 0; p < sortKeyCount_; ++p) {
        if (sortKeys()[p].column != i) continue;
        out->orderPosition = p;
        out->indexPosition = p;
        out->direction = sortKeys()[p].direction;
        break;
    }
}

sqlValue* sqlBaseTableIterator::bindColumnValue(int32_t i) { return valueFor(i); }

sqlValue* sqlBaseTableIterator::valueMadeOnRequest(int32_t i) const {
    const int32_t m = madeIndex(i);
    return m >= 0 ? made_[m] : nullptr;
}

sqlValue* sqlBaseTableIterator::valueFor(int32_t column) {
    if (values_ != nullptr) return values_[column];
    const int32_t m = madeIndex(column);
    if (m >= 0) return made_[m];
    int32_t type = 0;
    int32_t precision = 0;
    int32_t scale = 0;
    int32_t nullable = 1;
    baseTable_->columnInfo(column, &type, &precision, &scale, &nullable);
    sqlValue* value = sqlCreateColumnValue(statement_, type, precision, scale);
    // The array grows by a value at a time while the statement is
    // prepared.
    int32_t count = 0;
    for (int32_t i = 0; i < columnCount_; ++i)
        if (madeIndex(i) >= 0) ++count;
    auto** made = new (kTraceFile, __LINE__, 0) sqlValue*[static_cast<size_t>(count + 1)];
    for (int32_t i = 0; i < count; ++i) made[i] = made_[i];
    made[count] = value;
    delete[] made_;
    made_ = made;
    madeIndex_ &= ~(uint64_t{15} << (4 * column));
    madeIndex_ |= static_cast<uint64_t>(count) << (4 * column);
    return value;
}

void sqlBaseTableIterator::markColumnUsed(int32_t column) {
    if (column < 0 || column >= columnCount_ || baseTable_ == nullptr) return;
    if (values_ == nullptr) {
        // Filled on demand from a value of its own.
        valueFor(column);
        return;
    }
    if (onDemand_) {
        // made_ holds the column values in column order.
        madeIndex_ &= ~(uint64_t{15} << (4 * column));
        madeIndex_ |= static_cast<uint64_t>(column) << (4 * column);
        return;
    }
    sqlValue* value = columnValues()[column];
    // The table fills the column from now on: its array is made here, not
    // at the first row.
    if (sqlValueBase::isCharacter(*static_cast<sqlValueBase*>(value)))
        static_cast<sqlCharValue*>(value)->reserve();
    fetchSlots_[column] = value;
}

void sqlBaseTableIterator::allowOnDemand() {
    if (onDemand_ || baseTable_ == nullptr || !baseTable_->fillsOnDemand()) return;
    if (columnCount_ > kMaxMadeColumns) return;
    // Before any column is marked used: the fetch slots become the values
    // made, each at its column (a column filled on demand reads the table's
    // bytes in place and needs no array of its own).
    for (int32_t i = 0; i < columnCount_; ++i) made_[i] = values_[i];
    filledMask_ = 0;
    onDemand_ = 1;
}

int32_t sqlBaseTableIterator::pullColumn(int32_t column) {
    // Only a column with a value is pulled.
    sqlValue* value = made_[static_cast<uint32_t>(madeIndex_ >> (4 * column)) & 15];
    int32_t rc;
    if (sqlEvalFrame* frame = framed_ ? sqlActiveFrame : nullptr) {
        frame->filledMask |= uint32_t{1} << column;
        rc = baseTable_->fetchColumnInFrame(column, sqlFrameValue(value));
    } else {
        filledMask_ |= uint32_t{1} << column;
        rc = baseTable_->fetchColumn(column, value);
    }
    return rc != 0 ? fail(rc) : 0;
}

int32_t sqlBaseTableIterator::isColumnUsed(int32_t column) const {
    if (column < 0 || column >= columnCount_) return 0;
    if (onDemand_) return madeIndex(column) >= 0 ? 1 : 0;
    return fetchSlots_[column] != nullptr ? 1 : 0;
}

// ---- Key bounds ----

void sqlBaseTableIterator::ensureBounds() {
    if (lower_ != nullptr) return;
    const auto k = static_cast<size_t>(keyCount_);
    static_assert(sizeof(Bound) % sizeof(sqlValue*) == 0);
    auto* block =
        new (kTraceFile, __LINE__, 0) unsigned char[k * (2 * sizeof(Bound) + sizeof(sqlValue*))];
    lower_ = reinterpret_cast<Bound*>(block);
    for (size_t i = 0; i < 2 * k; ++i) lower_[i] = Bound{nullptr, nullptr, 0};
    for (size_t i = 0; i < k; ++i) lowerValues()[i] = nullptr;
}

void sqlBaseTableIterator::setBound(Bound& b, int32_t key, const sqlValueBase* value,
                                    int32_t inclusive) {
    const int32_t column = sortKeys()[key].column;
    markColumnUsed(column);
    b.bound = value;
    b.column = static_cast<const sqlValueBase*>(valueFor(column));
    b.inclusive = inclusive;
    boundsPresent_ = 1;
}

int32_t sqlBaseTableIterator::setLowerInclusive(int32_t key, const sqlValueBase* v) {
    ensureBounds();
    const Bound& up = upperBounds()[key];
    Bound& low = lower_[key];
    if (up.bound != nullptr) {
        const int32_t c = v->compare(*up.bound);
        if (c > 0 || (c == 0 && !up.inclusive)) {
            empty_ = 1;
            return 1;
        }
    }
    if (low.bound != nullptr && v->compare(*low.bound) <= 0) return 0;
    setBound(low, key, v, 1);
    return 1;
}

int32_t sqlBaseTableIterator::setLowerExclusive(int32_t key, const sqlValueBase* v) {
    ensureBounds();
    const Bound& up = upperBounds()[key];
    Bound& low = lower_[key];
    if (up.bound != nullptr && v->compare(*up.bound) >= 0) {
        empty_ = 1;
        return 1;
    }
    if (low.bound != nullptr) {
        const int32_t c = v->compare(*low.bound);
        if (c < 0 || (c == 0 && !low.inclusive)) return 0;
    }
    setBound(low, key, v, 0);
    return 1;
}

int32_t sqlBaseTableIterator::setUpperInclusive(int32_t key, const sqlValueBase* v) {
    ensureBounds();
    const Bound& low = lower_[key];
    Bound& up = upperBounds()[key];
    if (low.bound != nullptr) {
        const int32_t c = v->compare(*low.bound);
        if (c < 0 || (c == 0 && !low.inclusive)) {
            empty_ = 1;
            return 1;
        }
    }
    if (up.bound != nullptr && v->compare(*up.bound) >= 0) return 0;
    setBound(up, key, v, 1);
    return 1;
}

int32_t sqlBaseTableIterator::setUpperExclusive(int32_t key, const sqlValueBase* v) {
    ensureBounds();
    const Bound& low = lower_[key];
    Bound& up = upperBounds()[key];
    if (low.bound != nullptr && v->compare(*low.bound) <= 0) {
        empty_ = 1;
        return 1;
    }
    if (up.bound != nullptr) {
        const int32_t c = v->compare(*up.bound);
        if (c > 0 || (c == 0 && !up.inclusive)) return 0;
    }
    setBound(up, key, v, 0);
    return 1;
}

int32_t sqlBaseTableIterator::addKeyBound(int32_t key, int32_t code, const sqlValueBase* value,
                                          int32_t* pushed) {
    *pushed = 0;
    if (key < 0 || key >= keyCount_ || sortKeys()[key].direction != 0) return 0;
    // The bound must compare with the key's values as the key is ordered:
    // values of one family, and for characters one type (CHAR against
    // VARCHAR compares blank-padded, which is not a VARCHAR key's byte
    // order). Otherwise the comparison stays in the condition.
    const auto* column = static_cast<const sqlValueBase*>(valueFor(sortKeys()[key].column));
    if (column->family() != value->family()) return 0;
    if (sqlValueBase::isCharacter(*column) && column->sqlType() != value->sqlType()) return 0;
    if (empty_) {
        *pushed = 1;
        return 0;
    }
    // The predicate is decided by the bounds only when its own bound is in
    // place (or has emptied the scan), not when an earlier one was kept.
    switch (code) {
        case sqlCmpEqual:
            *pushed = setLowerInclusive(key, value);
            if (!empty_) *pushed = setUpperInclusive(key, value) && *pushed ? 1 : 0;
            break;
        case sqlCmpLess:
            *pushed = setUpperExclusive(key, value);
            break;
        case sqlCmpGreater:
            *pushed = setLowerExclusive(key, value);
            break;
        case sqlCmpLessEqual:
            *pushed = setUpperInclusive(key, value);
            break;
        case sqlCmpGreaterEqual:
            *pushed = setLowerInclusive(key, value);
            break;
        default:
            break;
    }
    if (empty_) *pushed = 1;
    return 0;
}

int32_t sqlBaseTableIterator::addLikePrefix(int32_t key, const char* bytes, int32_t length) {
    if (empty_ || length < 1 || length > kMaxLikePrefix) return 0;
    if (key < 0 || key >= keyCount_ || sortKeys()[key].direction != 0) return 0;
    // A CHAR key compares blank-padded: a name whose byte after the prefix
    // is below the blank would fall under the lower bound. The LIKE itself
    // still tests every row, so such a key simply gets no bounds.
    const auto* column = static_cast<const sqlValueBase*>(valueFor(sortKeys()[key].column));
    if (column->sqlType() != sqlTypeVarchar) return 0;
    sqlValueBase* lower = sqlCreateValue(statement_, sqlTypeVarchar, length, 0);
    lower->setChar(bytes, length);
    setLowerInclusive(key, lower);
    char next[kMaxLikePrefix];
    for (int32_t i = 0; i < length; ++i) next[i] = bytes[i];
    int32_t i = length - 1;
    while (i >= 0 && static_cast<unsigned char>(next[i]) == 0xFF) next[i--] = 0;
    if (i < 0) return 0;
    next[i] = static_cast<char>(static_cast<unsigned char>(next[i]) + 1);
    sqlValueBase* upper = sqlCreateValue(statement_, sqlTypeVarchar, length, 0);
    upper->setChar(next, length);
    if (!empty_) setUpperExclusive(key, upper);
    return 0;
}

// ---- Running ----

int32_t sqlBaseTableIterator::open() {
    if (empty_) return 0;
    lowerCount_ = 0;
    lowerInclusiveFlag_ = 0;
    upperCount_ = 0;
    if (lower_ != nullptr) {
        const bool firstExclusive = lower_[0].bound != nullptr && !lower_[0].inclusive;
        for (int32_t i = 0; i < keyCount_ && lower_[i].bound != nullptr; ++i) {
            if (firstExclusive && lower_[i].inclusive) break;
            lowerValues()[i] = const_cast<sqlValueBase*>(lower_[i].bound);
            ++lowerCount_;
        }
        lowerInclusiveFlag_ = lower_[0].bound != nullptr && lower_[0].inclusive ? 1 : 0;
        for (int32_t i = 0; i < keyCount_ && upperBounds()[i].bound != nullptr; ++i) {
            ++upperCount_;
            if (!upperBounds()[i].inclusive) break;
        }
    }
    const int32_t rc = baseTable_->open();
    return rc != 0 ? fail(rc) : 0;
}

int32_t sqlBaseTableIterator::rewind() {
    if (empty_) return 0;
    stopped_ = 0;
    const int32_t rc = baseTable_->rewind(lowerValues(), lowerCount_, lowerInclusiveFlag_);
    return rc != 0 ? fail(rc) : 0;
}

int32_t sqlBaseTableIterator::fetchRow() {
    const int32_t rc = baseTable_->fetch(onDemand_ ? nullptr : fetchSlots_);
    if (rc == 0) {
        if (onDemand_) nextRow();
        return 0;
    }
    if (rc == sqlCodeNoData) return 1;
    return fail(rc);
}

int32_t sqlBaseTableIterator::reopenFetch() {
    if (empty_) return 1;
    // In a frame the table reads the frame's row and the scan keeps no
    // state of its own.
    const bool frame = framed_ && sqlActiveFrame != nullptr;
    if (!frame) stopped_ = 0;
    const int32_t rc = frame ? baseTable_->reopenFetchInFrame(onDemand_ ? nullptr : fetchSlots_)
                             : baseTable_->reopenFetch(onDemand_ ? nullptr : fetchSlots_);
    if (rc == 0) {
        if (onDemand_) nextRow();
        return 0;
    }
    if (rc == sqlCodeNoData) return 1;
    return fail(rc);
}

int32_t sqlBaseTableIterator::fetch() {
    if (empty_ || stopped_) return 1;
    if (!boundsPresent_) return fetchRow();
    for (;;) {
        const int32_t rc = fetchRow();
        if (rc != 0) return rc;
        if (statement_->isCancelled()) {
            statement_->setCode(sqlCodeCancelled);
            return -1;
        }
        if (onDemand_) {
            for (int32_t i = 0; i < keyCount_; ++i)
                if ((upperBounds()[i].bound != nullptr || lower_[i].bound != nullptr) &&
                    pull(sortKeys()[i].column) != 0)
                    return -1;
        }
        bool equalSoFar = true;
        bool taken = true;
        for (int32_t i = 0; i < keyCount_ && taken; ++i) {
            const Bound& up = upperBounds()[i];
            const Bound& low = lower_[i];
            if (up.bound != nullptr) {
                if (up.column->isNull()) {
                    taken = false;
                    break;
                }
                const int32_t c = up.column->compare(*up.bound);
                if (c > 0 || (c == 0 && !up.inclusive)) {
                    taken = false;
                    if (equalSoFar && i < upperCount_) stopped_ = 1;
                    break;
                }
                if (c < 0) equalSoFar = false;
            }
            if (low.bound != nullptr) {
                if (low.column->isNull()) {
                    taken = false;
                    break;
                }
                const int32_t c = low.column->compare(*low.bound);
                if (c < 0 || (c == 0 && !low.inclusive)) taken = false;
            }
        }
        if (taken) return 0;
        if (stopped_) return 1;
    }
}

int32_t sqlBaseTableIterator::close() {
    if (baseTable_ != nullptr && baseTable_->isOpen()) return baseTable_->close();
    return 0;
}
