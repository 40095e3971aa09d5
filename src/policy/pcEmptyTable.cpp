#include "policy/pcEmptyTable.h"

#include "policy/pcRules.h"
#include "sql/sqlCode.h"

const char* pcEmptyTable::tableName() { return pcTableEmpty; }

int32_t pcEmptyTable::open() {
    open_ = 1;
    fetchCount_ = 0;
    return 0;
}

int32_t pcEmptyTable::rewind(sqlValue**, int32_t, int32_t) {
    fetchCount_ = 0;
    return 0;
}

int32_t pcEmptyTable::fetch(sqlValue**) {
    if (!open_) return sqlCodeNoData;
    if (fetchCount_ > 0) return sqlCodeNoData;
    fetchCount_ = 1;
    return 0;
}

int32_t pcEmptyTable::close() {
    open_ = 0;
    return 0;
}
