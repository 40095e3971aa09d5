#include "sql/sqlScope.h"

#include <cstring>

#include "foundation/fcAssert.h"
#include "sql/sqlIterator.h"

namespace {

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// A present text equals an absent one never.
bool sameText(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

bool matches(const sqlColumnDesc& d, const char* schema, const char* table, const char* column) {
    if (!sameText(column, d.column)) return false;
    if (given(schema) && !sameText(schema, d.schema)) return false;
    if (given(table) && !sameText(table, d.table)) return false;
    return true;
}

}  // namespace

int32_t sqlScope::push(const sqlColumnDesc* descriptors, sqlValue* const* values, int32_t count) {
    if (depth_ + 1 >= maxLevels) return -1;
    ++depth_;
    levels_[depth_] = Level{descriptors, values, nullptr, count, 0, depth_};
    return 0;
}

int32_t sqlScope::push(sqlIterator* producer) {
    if (producer->columnDescs() != nullptr || producer->columnCount() == 0)
        return push(producer->columnDescs(), producer->columnValues(), producer->columnCount());
    if (depth_ + 1 >= maxLevels) return -1;
    ++depth_;
    levels_[depth_] = Level{nullptr, nullptr, producer, producer->columnCount(), 0, depth_};
    return 0;
}

const sqlColumnDesc& sqlScope::describe(const Level& l, int32_t i, sqlColumnDesc* scratch) {
    if (l.descriptors != nullptr) return l.descriptors[i];
    l.producer->describeColumn(i, scratch);
    return *scratch;
}

sqlValue* sqlScope::valueOf(const Level& l, int32_t i) {
    if (l.producer != nullptr) return l.producer->bindColumnValue(i);
    return l.values != nullptr ? l.values[i] : nullptr;
}

void sqlScope::pop() {
    if (depth_ >= 0) --depth_;
}

void sqlScope::closeOuter() {
    if (depth_ >= 0) levels_[depth_].closed = 1;
}

void sqlScope::openOuter() {
    if (depth_ >= 0) levels_[depth_].closed = 0;
}

void sqlScope::lowerReferencedLevel(int32_t level) {
    if (depth_ < 0) return;
    if (level < 0) level = 0;
    if (level < levels_[depth_].lowestReferenced) levels_[depth_].lowestReferenced = level;
}

int32_t sqlScope::referencedLevel() const {
    return depth_ >= 0 ? levels_[depth_].lowestReferenced : 0;
}

int32_t sqlScope::findColumn(const char* schema, const char* table, const char* column,
                             sqlColumnDesc* descriptor, sqlValue** value, int32_t* position,
                             int32_t* level) const {
    if (!given(column)) return sqlScopeNotFound;
    bool passedClosed = false;
    for (int32_t lv = depth_; lv >= 0; --lv) {
        const Level& l = levels_[lv];
        sqlColumnDesc firstSeen;
        const sqlColumnDesc* first = nullptr;
        int32_t result = 0;
        for (int32_t i = 0; i < l.count; ++i) {
            sqlColumnDesc scratch;
            const sqlColumnDesc& d = describe(l, i, &scratch);
            if (!matches(d, schema, table, column)) continue;
            if (first == nullptr) {
                firstSeen = d;
                first = &firstSeen;
                result = passedClosed ? sqlScopeBeyondClosed : sqlScopeFound;
                *descriptor = d;
                *value = valueOf(l, i);
                *position = i;
                *level = lv;
                if (result == sqlScopeBeyondClosed) break;
                continue;
            }
            // The same table joined twice without correlation names shows
            // the same qualified column twice: that is one column.
            if (first->schema != nullptr && first->table != nullptr && d.schema != nullptr &&
                d.table != nullptr && std::strcmp(first->schema, d.schema) == 0 &&
                std::strcmp(first->table, d.table) == 0)
                continue;
            result = sqlScopeAmbiguous;
            break;
        }
        if (result != 0) return result;
        if (l.closed) passedClosed = true;
    }
    return sqlScopeNotFound;
}

int32_t sqlScope::findResultColumn(const char* name, int32_t* position) const {
    if (depth_ < 0 || !given(name)) return sqlScopeNotFound;
    const Level& l = levels_[depth_];
    // By alias: a further match is the first seen again only when its
    // schema, table and column texts are all present and equal.
    sqlColumnDesc firstSeen;
    const sqlColumnDesc* first = nullptr;
    for (int32_t i = 0; i < l.count; ++i) {
        sqlColumnDesc scratch;
        const sqlColumnDesc& d = describe(l, i, &scratch);
        if (!sameText(name, d.alias)) continue;
        if (first == nullptr) {
            firstSeen = d;
            first = &firstSeen;
            *position = i;
            continue;
        }
        if (sameText(first->schema, d.schema) && sameText(first->table, d.table) &&
            sameText(first->column, d.column))
            continue;
        return sqlScopeAmbiguous;
    }
    if (first != nullptr) return sqlScopeFound;
    // By column name: equal schema and table texts make the same column.
    for (int32_t i = 0; i < l.count; ++i) {
        sqlColumnDesc scratch;
        const sqlColumnDesc& d = describe(l, i, &scratch);
        if (!sameText(name, d.column)) continue;
        if (first == nullptr) {
            firstSeen = d;
            first = &firstSeen;
            *position = i;
            continue;
        }
        if (sameText(first->schema, d.schema) && sameText(first->table, d.table)) continue;
        return sqlScopeAmbiguous;
    }
    return first != nullptr ? sqlScopeFound : sqlScopeNotFound;
}

void sqlScope::columnAt(int32_t position, sqlColumnDesc* descriptor, sqlValue** value,
                        int32_t* level) const {
    if (depth_ < 0 || position < 0 || position >= levels_[depth_].count)
        fcAssertFailed(__FILE__, __LINE__);
    const Level& l = levels_[depth_];
    sqlColumnDesc scratch;
    *descriptor = describe(l, position, &scratch);
    *value = valueOf(l, position);
    *level = depth_;
}
