#include "policy/pcFileIterator.h"

#include <cstring>

#include "foundation/fcTimestamp.h"
#include "policy/pcFileAttr.h"
#include "policy/pcTableDesc.h"
#include "sql/sqlCode.h"
#include "sql/sqlEvalFrame.h"
#include "sql/sqlValue.h"

namespace {

// Texts and times are read in place: the record's texts stay valid while
// the file is evaluated, and a time stays in seconds until its date is read.
void setText(sqlValue* value, const char* text) {
    if (text == nullptr)
        value->setNull();
    else
        value->setCharInPlace(text, static_cast<int32_t>(strlen(text)));
}

void setTime(sqlValue* value, std::time_t t) { value->setEpochSeconds(static_cast<int64_t>(t)); }

}  // namespace

pcFileIterator::pcFileIterator(const pcFileAttr* record, const pcTableDesc* desc)
    : columnCount_(desc->columnCount), record_(record), desc_(desc) {}

const char* pcFileIterator::tableName() { return desc_->name; }

const char* pcFileIterator::columnName(int32_t column) {
    if (column < 0 || column >= columnCount_) return "";
    return desc_->columns[column].name;
}

int32_t pcFileIterator::columnInfo(int32_t column, int32_t* sqlType, int32_t* precision,
                                   int32_t* scale, int32_t* nullable) {
    if (column < 0 || column >= columnCount_) return -1;
    const pcColumnDesc& c = desc_->columns[column];
    *sqlType = c.sqlType;
    *precision = c.length;
    *scale = c.scale;
    *nullable = c.nullable;
    return 0;
}

int32_t pcFileIterator::indexColumnCount() { return desc_->keyCount; }

int32_t pcFileIterator::indexColumn(int32_t keyPosition, sqlSortKey* out) {
    if (keyPosition < 0 || keyPosition >= desc_->keyCount) return -1;
    out->column = desc_->keys[keyPosition].column;
    out->direction = desc_->keys[keyPosition].descending;
    return 0;
}

int32_t pcFileIterator::isUniqueIndex() { return desc_->unique; }

int32_t pcFileIterator::planClass() { return desc_->planClass; }

int32_t pcFileIterator::open() {
    if (open_) return sqlCodeTableAccess;
    open_ = 1;
    fetched_ = 0;
    return 0;
}

int32_t pcFileIterator::rewind(sqlValue**, int32_t, int32_t) {
    if (!open_) return sqlCodeTableAccess;
    fetched_ = 0;
    return 0;
}

int32_t pcFileIterator::fetch(sqlValue** row) {
    if (!open_) return sqlCodeTableAccess;
    if (fetched_ || record_ == nullptr) return sqlCodeNoData;
    fetched_ = 1;
    // No row: the statement reads the columns on demand.
    if (row == nullptr) return 0;
    for (int32_t c = 0; c < columnCount_; ++c)
        if (sqlValue* v = row[c]) fill(*record_, c, v);
    return 0;
}

int32_t pcFileIterator::fetchColumn(int32_t column, sqlValue* value) {
    if (!open_ || !fetched_ || record_ == nullptr || column < 0 || column >= columnCount_)
        return sqlCodeTableAccess;
    fill(*record_, column, value);
    return 0;
}

int32_t pcFileIterator::reopenFetch(sqlValue** row) {
    open_ = 1;
    fetched_ = 0;
    return fetch(row);
}

int32_t pcFileIterator::reopenFetchInFrame(sqlValue** row) {
    const auto* record = static_cast<const pcFileAttr*>(sqlActiveFrame->row());
    if (record == nullptr) return sqlCodeNoData;
    if (row == nullptr) return 0;
    for (int32_t c = 0; c < columnCount_; ++c)
        if (sqlValue* v = row[c]) fill(*record, c, sqlFrameValue(v));
    return 0;
}

int32_t pcFileIterator::fetchColumnInFrame(int32_t column, sqlValue* value) {
    const auto* record = static_cast<const pcFileAttr*>(sqlActiveFrame->row());
    if (record == nullptr || column < 0 || column >= columnCount_) return sqlCodeTableAccess;
    fill(*record, column, value);
    return 0;
}

void pcFileIterator::fill(const pcFileAttr& r, int32_t column, sqlValue* v) const {
    switch (column) {
        case pcColName:
            v->setCharInPlace(r.name(), static_cast<int32_t>(strlen(r.name())));
            break;
        case pcColUserId:
            v->setLargeInt(r.userId());
            break;
        case pcColGroupId:
            v->setLargeInt(r.groupId());
            break;
        case pcColCreationTime:
            setTime(v, r.creationTime());
            break;
        case pcColFilesetName:
            setText(v, r.fileset());
            break;
        case pcColModificationTime:
            setTime(v, r.modificationTime());
            break;
        case pcColAccessTime:
            setTime(v, r.accessTime());
            break;
        case pcColFileSize:
            v->setLargeInt(r.size());
            break;
        case pcColPoolName:
            setText(v, r.pool());
            break;
        case pcColPathName:
            setText(v, r.path());
            break;
        case pcColKbAllocated:
            v->setLargeInt(r.kbAllocated());
            break;
        default:
            break;
    }
}

int32_t pcFileIterator::close() {
    open_ = 0;
    return 0;
}
