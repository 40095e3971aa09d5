#include "policy/pcCatalogTables.h"

#include <cstring>
#include <new>

#include "policy/pcSQLDatabase.h"
#include "policy/pcTableDesc.h"
#include "sql/sqlCode.h"
#include "sql/sqlValue.h"

namespace {

const pcColumnDesc tablesColumns[] = {
    {"TABSCHEMA", sqlTypeVarchar, 18, 0, 0},   {"TABNAME", sqlTypeVarchar, 18, 0, 0},
    {"COLCOUNT", sqlTypeSmallInt, 0, 0, 0},    {"INDEX_COLCOUNT", sqlTypeSmallInt, 0, 0, 0},
    {"UNIQUE_INDEX", sqlTypeBoolean, 0, 0, 0},
};
const pcKeyDesc tablesKey[] = {{0, 0}, {1, 0}};

const pcColumnDesc columnsColumns[] = {
    {"TABSCHEMA", sqlTypeVarchar, 18, 0, 0},   {"TABNAME", sqlTypeVarchar, 18, 0, 0},
    {"COLNAME", sqlTypeVarchar, 18, 0, 0},     {"COLNO", sqlTypeInteger, 0, 0, 0},
    {"INDEX_KEYSEQ", sqlTypeInteger, 0, 0, 1}, {"INDEX_ORDER", sqlTypeChar, 1, 0, 1},
    {"TYPENAME", sqlTypeVarchar, 40, 0, 0},    {"PRECISION", sqlTypeInteger, 0, 0, 0},
    {"SCALE", sqlTypeInteger, 0, 0, 0},        {"NULLS", sqlTypeBoolean, 0, 0, 0},
};
const pcKeyDesc columnsKey[] = {{0, 0}, {1, 0}, {3, 0}};

const pcColumnDesc enumTypesColumns[] = {
    {"TYPEINDEX", sqlTypeInteger, 0, 0, 0},
    {"TYPENAME", sqlTypeVarchar, 18, 0, 0},
    {"VALUECOUNT", sqlTypeInteger, 0, 0, 0},
    {"VALUES", sqlTypeVarchar, 250, 0, 0},
};
const pcKeyDesc enumTypesKey[] = {{0, 0}};

const char kolmSchema[] = "KOLM";

void setText(sqlValue* v, const char* text) {
    if (v != nullptr) v->setChar(text, static_cast<int32_t>(strlen(text)));
}
void setTruth(sqlValue* v, bool truth) {
    if (v != nullptr) v->setBoolean(truth ? sqlTruthTrue : sqlTruthFalse);
}

}  // namespace

const pcTableDesc pcCatTablesDesc = {"TABLES", 5, tablesColumns, 2, tablesKey, 1, 0};
const pcTableDesc pcCatColumnsDesc = {"COLUMNS", 10, columnsColumns, 3, columnsKey, 1, 0};
const pcTableDesc pcCatEnumTypesDesc = {"ENUMTYPES", 4, enumTypesColumns, 1, enumTypesKey, 1, 0};

// The shared description and cursor rules.

const char* pcCatTable::tableName() { return desc_->name; }
int32_t pcCatTable::columnCount() { return desc_->columnCount; }

const char* pcCatTable::columnName(int32_t column) {
    if (column < 0 || column >= desc_->columnCount) return "";
    return desc_->columns[column].name;
}

int32_t pcCatTable::columnInfo(int32_t column, int32_t* sqlType, int32_t* precision, int32_t* scale,
                               int32_t* nullable) {
    if (column < 0 || column >= desc_->columnCount) return -1;
    const pcColumnDesc& c = desc_->columns[column];
    *sqlType = c.sqlType;
    *precision = c.length;
    *scale = c.scale;
    *nullable = c.nullable;
    return 0;
}

int32_t pcCatTable::indexColumnCount() { return desc_->keyCount; }

int32_t pcCatTable::indexColumn(int32_t keyPosition, sqlSortKey* out) {
    if (keyPosition < 0 || keyPosition >= desc_->keyCount) return -1;
    out->column = desc_->keys[keyPosition].column;
    out->direction = desc_->keys[keyPosition].descending;
    return 0;
}

int32_t pcCatTable::open() {
    if (open_) return sqlCodeTableAccess;
    open_ = 1;
    restart();
    return 0;
}

int32_t pcCatTable::rewind(sqlValue**, int32_t, int32_t) {
    if (!open_) return sqlCodeTableAccess;
    restart();
    return 0;
}

int32_t pcCatTable::close() {
    open_ = 0;
    restart();
    return 0;
}

// SYSCAT.TABLES: (KOLM, name, column count, key column count, unique).

pcCatTablesTable::pcCatTablesTable(pcSQLDatabase* database)
    : pcCatTable(&pcCatTablesDesc), database_(database) {}

sqlBaseTable* pcCatTablesTable::create(pcSQLDatabase* database) {
    return new (std::nothrow) pcCatTablesTable(database);
}

int32_t pcCatTablesTable::fetch(sqlValue** row) {
    if (!open_) return sqlCodeTableAccess;
    if (row_ >= pcSQLDatabase::kolmTableCount) return sqlCodeNoData;
    const pcTableDesc& t = *database_->kolmTable(database_->kolmTableByName(row_)).desc;
    ++row_;
    setText(row[0], kolmSchema);
    setText(row[1], t.name);
    // Each value through the setter of its column's type.
    if (row[2] != nullptr) row[2]->setSmallInt(static_cast<int16_t>(t.columnCount));
    if (row[3] != nullptr) row[3]->setSmallInt(static_cast<int16_t>(t.keyCount));
    setTruth(row[4], t.unique != 0);
    return 0;
}

// SYSCAT.COLUMNS: one row per column of each KOLM table.

pcCatColumnsTable::pcCatColumnsTable(pcSQLDatabase* database)
    : pcCatTable(&pcCatColumnsDesc), database_(database) {}

sqlBaseTable* pcCatColumnsTable::create(pcSQLDatabase* database) {
    return new (std::nothrow) pcCatColumnsTable(database);
}

int32_t pcCatColumnsTable::fetch(sqlValue** row) {
    if (!open_) return sqlCodeTableAccess;
    // Past the tables without (further) columns.
    while (table_ < pcSQLDatabase::kolmTableCount &&
           column_ >= database_->kolmTable(database_->kolmTableByName(table_)).desc->columnCount) {
        ++table_;
        column_ = 0;
    }
    if (table_ >= pcSQLDatabase::kolmTableCount) return sqlCodeNoData;
    const pcTableDesc& t = *database_->kolmTable(database_->kolmTableByName(table_)).desc;
    const int32_t colNo = column_++;
    const pcColumnDesc& c = t.columns[colNo];

    int32_t keySeq = 0;
    int32_t descending = 0;
    for (int32_t k = 0; k < t.keyCount; ++k) {
        if (t.keys[k].column == colNo) {
            keySeq = k + 1;
            descending = t.keys[k].descending;
            break;
        }
    }

    setText(row[0], kolmSchema);
    setText(row[1], t.name);
    setText(row[2], c.name);
    if (row[3] != nullptr) row[3]->setInteger(colNo + 1);
    if (row[4] != nullptr) {
        if (keySeq > 0)
            row[4]->setInteger(keySeq);
        else
            row[4]->setNull();
    }
    if (row[5] != nullptr) {
        if (keySeq > 0)
            setText(row[5], descending ? "D" : "A");
        else
            row[5]->setNull();
    }
    setText(row[6], c.sqlType >= 0 && c.sqlType < sqlTypeCount ? sqlTypeNames[c.sqlType] : "");
    if (row[7] != nullptr) row[7]->setInteger(c.length);
    if (row[8] != nullptr) row[8]->setInteger(c.scale);
    setTruth(row[9], c.nullable != 0);
    return 0;
}

// SYSCAT.ENUMTYPES: no rows.

pcCatEnumTypesTable::pcCatEnumTypesTable() : pcCatTable(&pcCatEnumTypesDesc) {}

sqlBaseTable* pcCatEnumTypesTable::create() { return new (std::nothrow) pcCatEnumTypesTable(); }

int32_t pcCatEnumTypesTable::fetch(sqlValue**) {
    if (!open_) return sqlCodeTableAccess;
    return sqlCodeNoData;
}
