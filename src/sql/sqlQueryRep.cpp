#include "sql/sqlQueryRep.h"

namespace {

int32_t putWithHint(ccVectorPV& registry, void* object, int32_t& hint) {
    const int32_t index = registry.putInFreeSlot(object, hint);
    hint = index + 1;
    return index;
}

void removeAt(ccVectorPV& registry, int32_t index, int32_t& hint) {
    if (index < 0 || index >= registry.capacity()) return;
    registry[index] = nullptr;
    if (index < hint) hint = index;
}

}  // namespace

sqlQueryRep::sqlQueryRep(sqlDatabase* database, sqlStatusArea* status)
    : database_(database), status_(status) {}

sqlQueryRep::~sqlQueryRep() = default;

int32_t sqlQueryRep::registerValue(sqlValue* value) {
    return putWithHint(values_, value, valueHint_);
}

void sqlQueryRep::unregisterValue(int32_t index) { removeAt(values_, index, valueHint_); }

int32_t sqlQueryRep::registerFunction(sqlFunction* node) {
    return putWithHint(functions_, node, functionHint_);
}

void sqlQueryRep::unregisterFunction(int32_t index) { removeAt(functions_, index, functionHint_); }

int32_t sqlQueryRep::registerIterator(sqlIterator* iterator) {
    return putWithHint(iterators_, iterator, iteratorHint_);
}

void sqlQueryRep::unregisterIterator(int32_t index) { removeAt(iterators_, index, iteratorHint_); }
