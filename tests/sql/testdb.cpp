#include "testdb.h"

#include "tempStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sql/sqlValue.h"

namespace {

int32_t textSetter(sqlValue* target, int32_t, const char* text, int32_t length) {
    if (text == nullptr) {
        target->setNull();
        return 0;
    }
    return target->setFromText(text, length) < 0 ? sqlCodeConversion : 0;
}

bool isNumericType(int32_t type) { return type >= sqlTypeSmallInt && type <= sqlTypeDouble; }

// Order of two cells of a key column, as the scan compares a key with its
// bounds (a bound always has the key's own character type): NULL after
// every value; numbers by value; CHAR blank-padded, byte by byte with the
// rest of the longer value against blanks, so "ab" comes after "ab\x01x";
// VARCHAR and anything else by bytes, the shorter first, so "ab" comes
// before "ab ".
int compareCells(const testCell& a, const testCell& b, int32_t type) {
    if (!a || !b) return (!a ? 1 : 0) - (!b ? 1 : 0);
    if (isNumericType(type)) {
        const long double x = std::strtold(a->c_str(), nullptr);
        const long double y = std::strtold(b->c_str(), nullptr);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const std::string& s = *a;
    const std::string& t = *b;
    const size_t common = std::min(s.size(), t.size());
    for (size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(s[i]);
        const auto y = static_cast<unsigned char>(t[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (s.size() == t.size()) return 0;
    const int longer = s.size() > t.size() ? 1 : -1;
    if (type != sqlTypeChar) return longer;
    const std::string& rest = longer > 0 ? s : t;
    for (size_t i = common; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (c != ' ') return c > ' ' ? longer : -longer;
    }
    return 0;
}

bool inIndexOrder(const testTableDef& def) {
    for (size_t r = 1; r < def.rows.size(); ++r) {
        for (const sqlSortKey& k : def.index) {
            if (k.column < 0 || static_cast<size_t>(k.column) >= def.columns.size()) return false;
            const auto col = static_cast<size_t>(k.column);
            const testCell none;
            const testCell& a = col < def.rows[r - 1].size() ? def.rows[r - 1][col] : none;
            const testCell& b = col < def.rows[r].size() ? def.rows[r][col] : none;
            int c = compareCells(a, b, def.columns[col].sqlType);
            if (k.direction != 0) c = -c;
            if (c < 0) break;
            if (c > 0) return false;
        }
    }
    return true;
}

}  // namespace

testTable::testTable(testDatabase* db, std::shared_ptr<const testTableDef> def)
    : db_(db), def_(std::move(def)) {
    db_->tableCreated();
}

testTable::~testTable() { db_->tableDestroyed(); }

const char* testTable::tableName() { return def_->name.c_str(); }

int32_t testTable::columnCount() { return static_cast<int32_t>(def_->columns.size()); }

const char* testTable::columnName(int32_t column) {
    if (column < 0 || column >= columnCount()) return "";
    return def_->columns[static_cast<size_t>(column)].name.c_str();
}

int32_t testTable::columnInfo(int32_t column, int32_t* sqlType, int32_t* precision, int32_t* scale,
                              int32_t* nullable) {
    if (column < 0 || column >= columnCount()) return -1;
    const testColumn& c = def_->columns[static_cast<size_t>(column)];
    if (sqlType != nullptr) *sqlType = c.sqlType;
    if (precision != nullptr) *precision = c.precision;
    if (scale != nullptr) *scale = c.scale;
    if (nullable != nullptr) *nullable = c.nullable;
    return 0;
}

int32_t testTable::indexColumnCount() { return static_cast<int32_t>(def_->index.size()); }

int32_t testTable::indexColumn(int32_t keyPosition, sqlSortKey* out) {
    if (keyPosition < 0 || keyPosition >= indexColumnCount()) return -1;
    if (out != nullptr) *out = def_->index[static_cast<size_t>(keyPosition)];
    return 0;
}

int32_t testTable::isUniqueIndex() { return def_->uniqueIndex; }

int32_t testTable::planClass() { return def_->planClass; }

int32_t testTable::isOpen() { return open_ ? 1 : 0; }

int32_t testTable::open() {
    ++db_->calls().opens;
    if (open_) return sqlCodeTableAccess;
    open_ = true;
    next_ = 0;
    return 0;
}

int32_t testTable::rewind(sqlValue** /*lowerValues*/, int32_t lowerCount, int32_t lowerInclusive) {
    ++db_->calls().rewinds;
    if (!open_) return sqlCodeTableAccess;
    lastLowerCount_ = lowerCount;
    lastLowerInclusive_ = lowerInclusive;
    next_ = 0;
    return 0;
}

const testRow& testTable::row(size_t i) const {
    if (def_->oneRow) return *db_->oneRow(def_.get());
    return def_->rows[i];
}

int32_t testTable::fetch(sqlValue** row) {
    ++db_->calls().fetches;
    if (!open_) return sqlCodeTableAccess;
    const size_t count = def_->oneRow ? 1 : def_->rows.size();
    if (next_ >= count) return sqlCodeNoData;
    const testRow& r = this->row(next_++);
    ++db_->calls().rowsDelivered;
    for (size_t i = 0; i < def_->columns.size(); ++i) {
        if (row == nullptr || row[i] == nullptr) continue;
        testCellSetter set = db_->cellSetter();
        if (set == nullptr) set = textSetter;
        static const testCell kNull;
        const testCell& cell = i < r.size() ? r[i] : kNull;  // no copy of the cell
        int32_t rc = cell ? set(row[i], def_->columns[i].sqlType, cell->data(),
                                static_cast<int32_t>(cell->size()))
                          : set(row[i], def_->columns[i].sqlType, nullptr, 0);
        if (rc < 0) return rc;
    }
    return 0;
}

int32_t testTable::close() {
    ++db_->calls().closes;
    open_ = false;
    next_ = 0;
    return 0;
}

testDatabase::testDatabase() = default;
testDatabase::~testDatabase() = default;

bool testDatabase::addTable(const std::string& schema, testTableDef def) {
    if (!def.index.empty() && !inIndexOrder(def)) {
        std::fprintf(stderr, "test table %s: rows not in index order\n", def.name.c_str());
        return false;
    }
    testRow first = def.oneRow && !def.rows.empty() ? def.rows.front() : testRow();
    first.resize(def.columns.size());
    tables_.push_back({schema, std::make_shared<const testTableDef>(std::move(def)), first});
    return true;
}

void testDatabase::setOneRow(const std::string& schema, const std::string& table,
                             const testRow& row) {
    for (SchemaTable& t : tables_) {
        if (t.schema != schema || t.def->name != table) continue;
        // Cell by cell, so that strings keep their room and refilling a row
        // of the same shape allocates nothing.
        for (size_t i = 0; i < t.oneRow.size(); ++i) {
            const testCell& cell = i < row.size() ? row[i] : testCell();
            if (!cell)
                t.oneRow[i].reset();
            else if (t.oneRow[i])
                t.oneRow[i]->assign(*cell);
            else
                t.oneRow[i] = *cell;
        }
    }
}

const testRow* testDatabase::oneRow(const testTableDef* def) const {
    for (const SchemaTable& t : tables_)
        if (t.def.get() == def) return &t.oneRow;
    return nullptr;
}

void testDatabase::addEnumType(const std::string& name, std::vector<std::string> members) {
    enums_.push_back({name, std::move(members)});
}

void testDatabase::setFallbackSchema(const char* schema) {
    hasFallback_ = schema != nullptr;
    fallback_ = schema != nullptr ? schema : "";
}

void testDatabase::setLimits(int32_t charLimit, int32_t varcharLimit, int32_t fixedLimit) {
    charLimit_ = charLimit;
    varcharLimit_ = varcharLimit;
    fixedLimit_ = fixedLimit;
}

const char* testDatabase::fallbackSchema() { return hasFallback_ ? fallback_.c_str() : nullptr; }

int32_t testDatabase::maxIdentifierLength() { return maxIdentifier_; }

int32_t testDatabase::limitByKind(int32_t characterKind) {
    return characterKind == 1 ? charLimit_ : varcharLimit_;
}

int32_t testDatabase::fixedLimit() { return fixedLimit_; }

int32_t testDatabase::openTable(const char* schema, const char* table, sqlBaseTable** out) {
    ++openTableCalls_;
    if (openFailure_ != 0) return openFailure_;
    if (schema == nullptr) schema = "";
    if (table == nullptr) table = "";
    for (const SchemaTable& t : tables_) {
        if (t.schema == schema && t.def->name == table) {
            *out = new testTable(this, t.def);
            return 0;
        }
    }
    return sqlCodeUnknownTable;
}

void testDatabase::closeTable(sqlBaseTable* table) {
    ++closeTableCalls_;
    delete table;
}

int32_t testDatabase::createTempTable(int32_t columnCount, sqlValue** columnValues,
                                      int32_t keyCount, sqlSortKey* keys, int32_t unique,
                                      sqlTempTable** out) {
    ++tempTablesAsked_;
    if (!tempTables_) return sqlCodeNoTempTables;
    *out = new testTempStore(columnCount, columnValues, keyCount, keys, unique);
    ++tempTablesAlive_;
    return 0;
}

void testDatabase::dropTempTable(sqlTempTable* table) {
    if (table == nullptr) return;
    delete table;
    --tempTablesAlive_;
}

namespace {
bool sameName(const std::string& s, const char* name, int32_t length) {
    return name != nullptr && length >= 0 && s.size() == static_cast<size_t>(length) &&
           std::memcmp(s.data(), name, static_cast<size_t>(length)) == 0;
}
}  // namespace

int32_t testDatabase::findEnumTypeOfMember(const char* name, int32_t length, int32_t* typeIndex,
                                           int32_t* memberCount) {
    for (size_t t = 0; t < enums_.size(); ++t) {
        for (const std::string& m : enums_[t].members) {
            if (sameName(m, name, length)) {
                if (typeIndex != nullptr) *typeIndex = static_cast<int32_t>(t);
                if (memberCount != nullptr)
                    *memberCount = static_cast<int32_t>(enums_[t].members.size());
                return 1;
            }
        }
    }
    return 0;
}

int32_t testDatabase::findEnumType(const char* name, int32_t length, int32_t* memberCount) {
    for (size_t t = 0; t < enums_.size(); ++t) {
        if (sameName(enums_[t].name, name, length)) {
            if (memberCount != nullptr)
                *memberCount = static_cast<int32_t>(enums_[t].members.size());
            return static_cast<int32_t>(t);
        }
    }
    return -1;
}

const char* testDatabase::enumTypeName(int32_t typeIndex) {
    if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= enums_.size()) return "";
    return enums_[static_cast<size_t>(typeIndex)].name.c_str();
}

int32_t testDatabase::enumOrdinal(int32_t typeIndex, const char* member, int32_t length) {
    if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= enums_.size()) return -1;
    const std::vector<std::string>& m = enums_[static_cast<size_t>(typeIndex)].members;
    for (size_t i = 0; i < m.size(); ++i) {
        if (sameName(m[i], member, length)) return static_cast<int32_t>(i);
    }
    return -1;
}

const char* testDatabase::enumMemberName(int32_t typeIndex, int32_t ordinal) {
    if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= enums_.size()) return "";
    const std::vector<std::string>& m = enums_[static_cast<size_t>(typeIndex)].members;
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= m.size()) return "";
    return m[static_cast<size_t>(ordinal)].c_str();
}

int32_t testDatabase::enumDisplayWidth() {
    if (enumWidth_ > 0) return enumWidth_;
    size_t w = 0;
    for (const EnumType& e : enums_) {
        for (const std::string& m : e.members) w = std::max(w, m.size());
    }
    return static_cast<int32_t>(w);
}
