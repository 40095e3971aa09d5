#include "sql/sqlMathFunction.h"

#include <algorithm>
#include <utility>

#include "sql/sqlCode.h"
#include "sql/sqlIntervalValue.h"
#include "sql/sqlLeftSpine.h"
#include "sql/sqlMathRules.h"
#include "sql/sqlOperand.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

// ---- Binary arithmetic ----

sqlMathFunction::sqlMathFunction(sqlQueryRep* statement, int32_t token, int32_t operation,
                                 sqlFunction* left, sqlFunction* right)
    : sqlLeftSpineFunction(statement, sqlFnMath, token, left, right), operation_(operation) {}

void sqlMathFunction::setResultInterval(sqlValueBase* interval) {
    resultInterval_ = interval;
    explicitResult_ = 1;
}

const char* sqlMathFunction::getName() const {
    switch (operation_) {
        case sqlOpAdd:
            return "+";
        case sqlOpSubtract:
            return "-";
        case sqlOpMultiply:
            return "*";
        case sqlOpDivide:
            return "/";
        case sqlOpRemainder:
            return "%";
        default:
            return "unknown";
    }
}

int32_t sqlMathFunction::bindOwn(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (right_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (resolveType() != 0) return -1;
    cost_ = left_->cost() + right_->cost() + 2;
    if (constant_) return evaluate();
    return 0;
}

sqlValueBase* sqlMathFunction::differenceType(const sqlValueBase& v, int32_t fractionalPrecision) {
    if (sqlValueBase::isDate(v)) return sqlCreateValue(statement_, sqlTypeIntervalDay, 7, 0);
    if (sqlValueBase::isTime(v))
        return sqlCreateValue(statement_, sqlTypeIntervalHourToSecond, 2, fractionalPrecision);
    return sqlCreateValue(statement_, sqlTypeIntervalDayToSecond, 7, fractionalPrecision);
}

int32_t sqlMathFunction::resolveType() {
    sqlValueBase* l = left_->resultValue();
    sqlValueBase* r = right_->resultValue();
    sqlValueBase* made = nullptr;
    const bool addSub = operation_ == sqlOpAdd || operation_ == sqlOpSubtract;
    const bool mulDiv = operation_ == sqlOpMultiply || operation_ == sqlOpDivide;

    if (sqlValueBase::isNumeric(*l) && sqlValueBase::isNumeric(*r)) {
        made = sqlNumericResultValue(operation_, *l, *r);
    } else if (sqlValueBase::isDateTime(*l) && sqlValueBase::isInterval(*r) && addSub) {
        if (r->leadingField() > l->leadingField()) {
            statement_->setMissingField(left_->token(), l, r->leadingField(), left_->getName());
            return -1;
        }
        if (r->trailingField() < l->trailingField()) {
            statement_->setMissingField(left_->token(), l, r->trailingField(), left_->getName());
            return -1;
        }
        made = l->clone();
    } else if (sqlValueBase::isInterval(*l) && sqlValueBase::isDateTime(*r) &&
               operation_ == sqlOpAdd) {
        if (l->leadingField() > r->leadingField()) {
            statement_->setMissingField(right_->token(), r, l->leadingField(), right_->getName());
            return -1;
        }
        if (l->trailingField() < r->trailingField()) {
            statement_->setMissingField(right_->token(), r, l->trailingField(), right_->getName());
            return -1;
        }
        made = r->clone();
        std::swap(left_, right_);
    } else if (sqlValueBase::isInterval(*l) && sqlValueBase::isInterval(*r) &&
               l->family() == r->family() && addSub) {
        const int32_t lead =
            l->leadingField() > r->leadingField() ? l->leadingField() : r->leadingField();
        const int32_t trail =
            l->trailingField() < r->trailingField() ? l->trailingField() : r->trailingField();
        const int32_t p = (l->precision() > r->precision() ? l->precision() : r->precision()) + 1;
        const int32_t s = l->scale() > r->scale() ? l->scale() : r->scale();
        made = sqlCreateValue(
            statement_, sqlTypeIntervalYear + sqlIntervalValue::qualifierOf(lead, trail), p, s);
    } else if (sqlValueBase::isInterval(*l) && sqlValueBase::isNumeric(*r) && mulDiv) {
        if (!sqlValueBase::isExactNumeric(*r) || r->scale() != 0) {
            statement_->setValueError(sqlCodeIntegerExpected, right_->token(), r,
                                      right_->getName());
            return -1;
        }
        made = sqlCreateValue(statement_, l->sqlType(), 15, l->scale());
    } else if (sqlValueBase::isNumeric(*l) && sqlValueBase::isInterval(*r) &&
               operation_ == sqlOpMultiply) {
        if (!sqlValueBase::isExactNumeric(*l) || l->scale() != 0) {
            statement_->setValueError(sqlCodeIntegerExpected, left_->token(), l, left_->getName());
            return -1;
        }
        made = sqlCreateValue(statement_, r->sqlType(), 15, r->scale());
        std::swap(left_, right_);
    } else if (sqlValueBase::isDateTime(*l) && l->classCode() == r->classCode() &&
               operation_ == sqlOpSubtract) {
        differenceMode_ = 1;
        differenceOperand_ = r;
    } else if (sqlValueBase::isDateTime(*l) && sqlValueBase::isCharacter(*r) &&
               operation_ == sqlOpSubtract) {
        differenceMode_ = 1;
    } else if (sqlValueBase::isCharacter(*l) && sqlValueBase::isDateTime(*r) &&
               operation_ == sqlOpSubtract) {
        std::swap(left_, right_);
        std::swap(l, r);
        differenceMode_ = 1;
        negateAfter_ = 1;
    } else {
        statement_->setTypeMismatch(token_, l, r, getName());
        return -1;
    }

    if (!differenceMode_) {
        if (resultInterval_ != nullptr) {
            natural_ = made;
            result_ = resultInterval_;
        } else {
            result_ = made;
        }
        return 0;
    }
    // Difference of two date-times, the right one possibly a text.
    if (resultInterval_ != nullptr) {
        const int32_t field = resultInterval_->leadingField();
        if (field > l->leadingField() || field < l->trailingField()) {
            statement_->setMissingField(left_->token(), l, field, left_->getName());
            return -1;
        }
        result_ = resultInterval_;
    } else {
        int32_t fraction = l->scale();
        if (differenceOperand_ != nullptr && r->scale() > fraction) fraction = r->scale();
        result_ = differenceType(*l, fraction);
    }
    if (differenceOperand_ == nullptr) {
        conversionTarget_ = l->clone();
        differenceOperand_ = conversionTarget_;
    }
    return 0;
}

int32_t sqlMathFunction::compute() {
    sqlValueBase* l = left_->resultValue();
    sqlValueBase* r = right_->resultValue();
    if (differenceMode_) {
        if (conversionTarget_ != nullptr && conversionTarget_->assignFrom(*r) != 0) {
            statement_->setConversionError(-1, right_->token(), r, conversionTarget_);
            return -1;
        }
        if (l->difference(*differenceOperand_, *result_) != 0) {
            statement_->setOverflow(token_, l, r, getName());
            return -1;
        }
        if (negateAfter_ && result_->negate() != 0) {
            statement_->setCodeAtToken(sqlCodeOverflow, token_, getName());
            return -1;
        }
        return 0;
    }
    sqlValueBase* target = natural_ != nullptr ? natural_ : result_;
    const int32_t rc = target->arithmetic(operation_, *l, *r);
    if (rc != 0) {
        if (rc == 1 && (operation_ == sqlOpDivide || operation_ == sqlOpRemainder))
            statement_->setCodeAtToken(sqlCodeDivisionByZero, token_, getName());
        else
            statement_->setOverflow(token_, l, r, getName());
        return -1;
    }
    if (natural_ != nullptr && result_->assignFrom(*natural_) != 0) {
        statement_->setConversionError(-1, token_, natural_, result_);
        return -1;
    }
    return 0;
}

// ---- Negation ----

sqlNegateFunction::sqlNegateFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand)
    : sqlFunction(statement, sqlFnNegate, token), operand_(operand) {
    constant_ = operand_->isConstant();
    hasAggregate_ = operand_->hasAggregate();
}

int32_t sqlNegateFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    sqlValueBase* v = operand_->resultValue();
    if (!sqlValueBase::isNumeric(*v) && !sqlValueBase::isInterval(*v)) {
        statement_->setValueError(sqlCodeNumericOrIntervalExpected, operand_->token(), v,
                                  operand_->getName());
        return -1;
    }
    result_ = sqlValueBase::isSmallInt(*v) ? sqlCreateValue(statement_, sqlTypeInteger, 0, 0)
                                           : v->clone();
    cost_ = operand_->cost() + 2;
    if (constant_) return evaluate();
    return 0;
}

int32_t sqlNegateFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlNegateFunction::evaluate() {
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        result_->setNull();
        return 0;
    }
    if (result_->assignFrom(*operand_->resultValue()) != 0 || result_->negate() != 0) {
        statement_->setCodeAtToken(sqlCodeOverflow, token_, getName());
        return -1;
    }
    return 0;
}

void sqlNegateFunction::reset() { operand_->reset(); }

// ---- Power ----

sqlPowerFunction::sqlPowerFunction(sqlQueryRep* statement, int32_t token, sqlFunction* left,
                                   sqlFunction* right)
    : sqlLeftSpineFunction(statement, sqlFnPower, token, left, right) {}

int32_t sqlPowerFunction::bindOwn(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (right_->bind(scope, inAggregate, grouped) != 0) return -1;
    sqlFunction* ops[2] = {left_, right_};
    for (sqlFunction* f : ops) {
        if (!sqlValueBase::isNumeric(*f->resultValue())) {
            statement_->setValueError(sqlCodeNumericExpected, f->token(), f->resultValue(),
                                      f->getName());
            return -1;
        }
    }
    result_ = sqlCreateValue(statement_, sqlTypeDouble, 0, 0);
    cost_ = sqlOperandCost(ops, 2) + 2;
    if (constant_) return evaluate();
    return 0;
}

int32_t sqlPowerFunction::compute() {
    double x = 0;
    double y = 0;
    double r = 0;
    if (left_->resultValue()->getDouble(x) != 0 || right_->resultValue()->getDouble(y) != 0) {
        statement_->setCodeAtToken(sqlCodeOverflow, token_, getName());
        return -1;
    }
    const int32_t rc = sqlPowerCompute(x, y, &r);
    if (rc == sqlCodeInvalidArgument) {
        statement_->setValueErrorAt(sqlCodeInvalidArgument, left_->token(), left_->resultValue(),
                                    token_, getName());
        return -1;
    }
    if (rc != 0 || result_->setDouble(r) != 0) {
        statement_->setCodeAtToken(sqlCodeOverflow, token_, getName());
        return -1;
    }
    return 0;
}
