#include "policy/pcSQLDatabase.h"

#include <cstring>
#include <new>

#include "policy/pcCatalogTables.h"
#include "policy/pcRules.h"
#include "policy/pcSQLTableFactory.h"
#include "sql/sqlCode.h"

namespace {
// The process's one ENUMTYPES factory.
pcSQLSimpleTableFactory enumTypesFactory(&pcCatEnumTypesTable::create);
}  // namespace

pcSQLDatabase::pcSQLDatabase(pcSQLFileTableFactory* placement, pcSQLFileTableFactory* all)
    : tablesFactory_(new pcSQLDBRefTableFactory(&pcCatTablesTable::create, this)),
      columnsFactory_(new pcSQLDBRefTableFactory(&pcCatColumnsTable::create, this)) {
    kolm_[0] = {placement->tableName(), placement, &pcFilePlacementDesc};
    kolm_[1] = {all->tableName(), all, &pcFileAllDesc};
    kolm_[2] = {pcTableEmpty, &pcEmptyFactory, &pcEmptyDesc};
    syscat_[0] = {"TABLES", tablesFactory_, &pcCatTablesDesc};
    syscat_[1] = {"COLUMNS", columnsFactory_, &pcCatColumnsDesc};
    syscat_[2] = {"ENUMTYPES", &enumTypesFactory, &pcCatEnumTypesDesc};

    // The catalogue lists the tables in the order of their names.
    for (int32_t i = 0; i < kolmTableCount; ++i) byName_[i] = i;
    for (int32_t i = 1; i < kolmTableCount; ++i)
        for (int32_t j = i; j > 0 && strcmp(kolm_[byName_[j]].name, kolm_[byName_[j - 1]].name) < 0;
             --j) {
            int32_t t = byName_[j];
            byName_[j] = byName_[j - 1];
            byName_[j - 1] = t;
        }
}

pcSQLDatabase::~pcSQLDatabase() {
    delete columnsFactory_;
    delete tablesFactory_;
}

int32_t pcSQLDatabase::openTable(const char* schema, const char* table, sqlBaseTable** out) {
    const pcTableEntry* list = nullptr;
    int32_t count = 0;
    if (schema != nullptr && strcmp(schema, "KOLM") == 0) {
        list = kolm_;
        count = kolmTableCount;
    } else if (schema != nullptr && strcmp(schema, "SYSCAT") == 0) {
        list = syscat_;
        count = syscatTableCount;
    } else {
        return sqlCodeUnknownTable;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (table != nullptr && strcmp(table, list[i].name) == 0) {
            sqlBaseTable* made = list[i].factory->create();
            if (made == nullptr) return sqlCodeNoMemory;
            *out = made;
            return 0;
        }
    }
    return sqlCodeUnknownTable;
}

void pcSQLDatabase::closeTable(sqlBaseTable* table) { delete table; }

int32_t pcSQLDatabase::createTempTable(int32_t, sqlValue**, int32_t, sqlSortKey*, int32_t,
                                       sqlTempTable**) {
    return sqlCodeNoTempTables;
}

int32_t pcSQLDatabase::findEnumTypeOfMember(const char*, int32_t, int32_t* typeIndex,
                                            int32_t* memberCount) {
    if (typeIndex != nullptr) *typeIndex = -1;
    if (memberCount != nullptr) *memberCount = 0;
    return 0;
}
