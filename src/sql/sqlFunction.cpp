#include "sql/sqlFunction.h"

#include <algorithm>

#include "sql/sqlAndOrFunction.h"
#include "sql/sqlCode.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"
#include "sql/sqlValueNodes.h"

const int32_t sqlNotTruth[3] = {sqlTruthUnknown, sqlTruthTrue, sqlTruthFalse};
const int32_t sqlSwappedCompare[6] = {sqlCmpEqual, sqlCmpNotEqual,     sqlCmpGreater,
                                      sqlCmpLess,  sqlCmpGreaterEqual, sqlCmpLessEqual};

sqlFunction::sqlFunction(sqlQueryRep* statement, int32_t kind, int32_t token)
    : statement_(statement),
      registryIndex_(statement->registerFunction(this)),
      token_(token),
      kind_(static_cast<uint8_t>(kind)) {}

sqlFunction::~sqlFunction() { statement_->unregisterFunction(registryIndex_); }

int32_t sqlFunction::bind(sqlScope*, int32_t, int32_t) { return 0; }

int32_t sqlFunction::getSearchArg(int32_t* handled) {
    if (handled != nullptr) *handled = 0;
    return 0;
}

int32_t sqlFunction::accumulate(int32_t) { return 0; }

int32_t sqlFunction::evaluate() { return 0; }

sqlAndOrFunction* sqlFunction::asAndOr() {
    return kind_ == sqlFnAndOr ? static_cast<sqlAndOrFunction*>(this) : nullptr;
}

sqlColValFunction* sqlFunction::asColVal() {
    return kind_ == sqlFnColVal ? static_cast<sqlColValFunction*>(this) : nullptr;
}

void sqlFunction::makeBooleanResult() {
    result_ = sqlCreateValue(statement_, sqlTypeBoolean, 0, 0);
}

void sqlFunction::setOperandTypeError(int32_t code, const sqlFunction* operand) const {
    statement_->setValueError(code, operand->token(), operand->resultValue(), operand->getName());
}


namespace {

bool isConvertibleTarget(const sqlValueBase& v) {
    return sqlValueBase::isDateTime(v) || sqlValueBase::isInterval(v) || sqlValueBase::isEnum(v);
}

}  // namespace

int32_t sqlFunction::coerceLiteral(sqlFunction* a, sqlFunction* b) {
    if (a->result_ == nullptr || b->result_ == nullptr) return 0;
    sqlFunction* literal = nullptr;
    sqlFunction* target = nullptr;
    if (a->constant_ && sqlValueBase::isCharacter(*a->result_)) {
        literal = a;
        target = b;
    } else if (b->constant_ && sqlValueBase::isCharacter(*b->result_)) {
        literal = b;
        target = a;
    } else {
        return 0;
    }
    if (!isConvertibleTarget(*target->result_)) return 0;
    sqlValueBase* converted = target->result_->clone();
    if (replaceConstantValue(literal, converted) == 0) return 0;
    literal->statement_->setConversionError(-1, literal->token_, literal->result_, target->result_);
    delete converted;
    return -1;
}

int32_t sqlFunction::resolveEnumOperands(sqlFunction* a, sqlFunction* b) {
    if (a->result_ == nullptr || b->result_ == nullptr) return 0;
    if (!sqlValueBase::isEnum(*a->result_) || !sqlValueBase::isEnum(*b->result_)) return 0;
    const bool knownA = a->result_->enumType() >= 0;
    const bool knownB = b->result_->enumType() >= 0;
    if (knownA && knownB) return 0;
    if (!knownA && !knownB) {
        a->statement_->setCodeAtToken(sqlCodeUnresolvedEnum, a->token_, a->getName());
        return -1;
    }
    sqlFunction* from = knownA ? a : b;
    sqlFunction* to = knownA ? b : a;
    sqlValueBase* typed = from->result_->clone();
    if (replaceConstantValue(to, typed) == 0) return 0;
    to->statement_->setConversionError(-1, to->token_, to->result_, from->result_);
    delete typed;
    return -1;
}

int32_t sqlFunction::replaceConstantValue(sqlFunction* node, sqlValueBase* v) {
    if (!node->constant_ || node->result_ == nullptr || v == nullptr) return -1;
    if (node->result_->isNull()) {
        v->setNull();
    } else if (v->assignFrom(*node->result_) != 0) {
        return -1;
    }
    delete node->result_;
    node->result_ = v;
    return 0;
}

void sqlFunction::sortByCost(sqlFunction** nodes, int32_t count) {
    // A merge sort: stable, so equal costs keep the order they came in, as
    // neighbour exchanges would leave them, in n log n.
    if (count < 2) return;
    std::stable_sort(nodes, nodes + count, [](const sqlFunction* a, const sqlFunction* b) {
        return a->cost_ < b->cost_;
    });
}
