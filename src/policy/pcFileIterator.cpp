#include "policy/pcFileIterator.h"

#include <cstring>

#include "foundation/fcTimestamp.h"
#include "policy/pcFileAttr.h"
#include "policy/pcTableDesc.h"
#include "sql/sqlCode.h"
#include "sql/sqlValue.h"

namespace {

void setText(sqlValue* value, const char* text) {
    if (text == nullptr)
        value->setNull();
    else
        value->setChar(text, static_cast<int32_t>(strlen(text)));
}

void setTime(sqlValue* value, std::time_t t) { value->setTimestamp(fcTimestamp(t)); }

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
    const pcFileAttr& r = *record_;
    if (sqlValue* v = row[pcColName]) v->setChar(r.name(), static_cast<int32_t>(strlen(r.name())));
    if (sqlValue* v = row[pcColUserId]) v->setLargeInt(r.userId());
    if (sqlValue* v = row[pcColGroupId]) v->setLargeInt(r.groupId());
    if (sqlValue* v = row[pcColCreationTime]) setTime(v, r.creationTime());
    if (sqlValue* v = row[pcColFilesetName]) setText(v, r.fileset());
    if (columnCount_ <= pcColModificationTime) return 0;

    if (sqlValue* v = row[pcColModificationTime]) setTime(v, r.modificationTime());
    if (sqlValue* v = row[pcColAccessTime]) setTime(v, r.accessTime());
    if (sqlValue* v = row[pcColFileSize]) v->setLargeInt(r.size());
    if (sqlValue* v = row[pcColPoolName]) setText(v, r.pool());
    if (sqlValue* v = row[pcColPathName]) setText(v, r.path());
    if (sqlValue* v = row[pcColKbAllocated]) v->setLargeInt(r.kbAllocated());
    return 0;
}

int32_t pcFileIterator::close() {
    open_ = 0;
    return 0;
}
