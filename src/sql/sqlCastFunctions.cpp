#include "sql/sqlCastFunctions.h"

#include <algorithm>

#include "foundation/fcDate.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcTime.h"
#include "foundation/fcTimestamp.h"
#include "sql/sqlCharValue.h"
#include "sql/sqlCode.h"
#include "sql/sqlDateTimeText.h"
#include "sql/sqlGrammarLimits.h"
#include "sql/sqlMathRules.h"
#include "sql/sqlOperand.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlValue.h"

namespace {

bool isMultiFieldInterval(const sqlValueBase& v) {
    return sqlValueBase::isInterval(v) && v.leadingField() != v.trailingField();
}

// The value of a constant, non-NULL INTEGER operand, or -333 at its token.
int32_t integerConstant(sqlQueryRep* q, sqlFunction* f, int32_t* out) {
    const sqlValueBase* v = f->resultValue();
    if (!f->isConstant() || !sqlValueBase::isInteger(*v) || v->isNull()) {
        q->setCodeAtToken(sqlCodeIntegerConstantExpected, f->token(), f->getName());
        return -1;
    }
    *out = v->integerValue();
    return 0;
}

// -315 unless target takes the operand's type; -331 for an interval of
// several fields into a number.
int32_t checkConvertible(sqlQueryRep* q, int32_t token, const char* name, sqlFunction* operand,
                         sqlValueBase* target) {
    sqlValueBase* v = operand->resultValue();
    if (!target->isAssignableFrom(*v)) {
        q->setTypeMismatch(token, v, target, name);
        return -1;
    }
    if (isMultiFieldInterval(*v) && sqlValueBase::isNumeric(*target)) {
        q->setValueError(sqlCodeSingleFieldInterval, operand->token(), v, operand->getName());
        return -1;
    }
    return 0;
}

// target = operand: warning 1 on truncation (evaluation goes on), -401 on
// failure at the operand's token.
int32_t convert(sqlQueryRep* q, sqlFunction* operand, sqlValueBase* target) {
    sqlValueBase* v = operand->resultValue();
    const int32_t rc = target->assignFrom(*v);
    if (rc == 0) return 0;
    q->setConversionError(rc, operand->token(), v, target);
    return rc < 0 ? -1 : 0;
}

}  // namespace

// ---- CAST ----

sqlCastFunction::sqlCastFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                                 sqlValueBase* target)
    : sqlFunction(statement, sqlFnCast, token), operand_(operand), target_(target) {
    if (operand_ != nullptr && sqlValueBase::isTimestamp(*target_)) {
        const sqlValueBase* v = operand_->resultValue();
        onEvaluationDate_ = v == nullptr || sqlValueBase::isTime(*v) ? 1 : 0;
    }
    constant_ = operand_ == nullptr ? 1 : operand_->isConstant() && !onEvaluationDate_;
    hasAggregate_ = operand_ != nullptr && operand_->hasAggregate();
    result_ = target_;
}

int32_t sqlCastFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    cost_ = 2;
    if (operand_ == nullptr) {
        target_->setNull();
        return 0;
    }
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (checkConvertible(statement_, token_, getName(), operand_, target_) != 0) return -1;
    cost_ += operand_->cost();
    return constant_ ? evaluate() : 0;
}

int32_t sqlCastFunction::accumulate(int32_t newGroup) {
    return operand_ == nullptr ? 0 : sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlCastFunction::evaluate() {
    if (operand_ == nullptr) return 0;
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        target_->setNull();
    } else if (convert(statement_, operand_, target_) != 0) {
        return -1;
    }
    // Over an operand that holds for the run the value holds as long.
    if (onEvaluationDate_ && (operand_->isConstant() || operand_->isCurrent())) holdForRun();
    return 0;
}

void sqlCastFunction::reset() {
    dropHold();
    if (operand_ != nullptr) operand_->reset();
}

int32_t sqlCastFunction::keepsRunState() const {
    const int32_t own = onEvaluationDate_ ? sqlRunStateInstant : sqlRunStateNone;
    return operand_ != nullptr ? std::max(own, operand_->keepsRunState()) : own;
}

// ---- TIMESTAMP(date, time) ----

sqlTimestampFunction::sqlTimestampFunction(sqlQueryRep* statement, int32_t token, sqlFunction* date,
                                           sqlFunction* time)
    : sqlFunction(statement, sqlFnTimestamp, token), operands_{date, time} {
    constant_ = sqlAllConstant(operands_, 2);
    hasAggregate_ = sqlAnyAggregate(operands_, 2);
}

int32_t sqlTimestampFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (sqlBindOperands(scope, inAggregate, grouped, operands_, 2) != 0) return -1;
    // Character literals are read once, here.
    const int32_t types[2] = {sqlTypeDate, sqlTypeTime};
    for (int32_t i = 0; i < 2; ++i) {
        sqlFunction* f = operands_[i];
        if (!f->isConstant() || !sqlValueBase::isCharacter(*f->resultValue()) ||
            f->resultValue()->isNull())
            continue;
        sqlValueBase* v = sqlCreateValue(statement_, types[i], 0, 0);
        if (sqlFunction::replaceConstantValue(f, v) != 0) {
            statement_->setConversionError(-1, f->token(), f->resultValue(), v);
            delete v;
            return -1;
        }
    }
    const sqlValueBase* d = operands_[0]->resultValue();
    if (!sqlValueBase::isDate(*d) && !sqlValueBase::isCharacter(*d)) {
        statement_->setValueError(sqlCodeDateExpected, operands_[0]->token(),
                                  operands_[0]->resultValue(), operands_[0]->getName());
        return -1;
    }
    const sqlValueBase* t = operands_[1]->resultValue();
    if (!sqlValueBase::isTime(*t) && !sqlValueBase::isCharacter(*t)) {
        statement_->setValueError(sqlCodeTimeExpected, operands_[1]->token(),
                                  operands_[1]->resultValue(), operands_[1]->getName());
        return -1;
    }
    result_ = sqlCreateValue(statement_, sqlTypeTimestamp, 0, 0);
    cost_ = sqlOperandCost(operands_, 2) + 2;
    return constant_ ? evaluate() : 0;
}

int32_t sqlTimestampFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, operands_, 2);
}

int32_t sqlTimestampFunction::evaluate() {
    for (sqlFunction* f : operands_) {
        if (sqlEvaluateOperand(f) != 0) return -1;
        if (sqlOperandIsNull(f)) {
            result_->setNull();
            return 0;
        }
    }
    sqlValueBase* dv = operands_[0]->resultValue();
    sqlValueBase* tv = operands_[1]->resultValue();
    fcDate date;
    fcTime time;
    if (sqlValueBase::isDate(*dv)) {
        date = dv->dateValue();
    } else {
        const char* text = dv->charData();
        int32_t length = dv->charLength();
        sqlStripTextBlanks(&text, &length);
        if (length == 0 || sqlParseDate(text, length, &date) != length) {
            statement_->setValueErrorAt(sqlCodeTimestampArgument1, operands_[0]->token(), dv,
                                        token_, getName());
            return -1;
        }
    }
    if (sqlValueBase::isTime(*tv)) {
        time = tv->timeValue();
    } else {
        const char* text = tv->charData();
        int32_t length = tv->charLength();
        sqlStripTextBlanks(&text, &length);
        if (length == 0 || sqlParseTime(text, length, &time) != length) {
            statement_->setValueErrorAt(sqlCodeTimestampArgument2, operands_[1]->token(), tv,
                                        token_, getName());
            return -1;
        }
    }
    fcTimestamp ts;
    ts.set(date, time);
    if (result_->setTimestamp(ts) != 0) {
        statement_->setConversionError(-1, token_, dv, result_);
        return -1;
    }
    return 0;
}

void sqlTimestampFunction::reset() { sqlResetOperands(operands_, 2); }

// ---- DECIMAL, DEC, NUMERIC ----

sqlDecimalFunction::sqlDecimalFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                                       sqlFunction* precision, sqlFunction* scale, int32_t kindFlag)
    : sqlFunction(statement, sqlFnDecimal, token),
      operands_{operand, precision, scale},
      kindFlag_(kindFlag == 1 ? 1 : 0) {
    constant_ = sqlAllConstant(operands_, 3);
    hasAggregate_ = sqlAnyAggregate(operands_, 3);
}

int32_t sqlDecimalFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (sqlBindOperands(scope, inAggregate, grouped, operands_, 3) != 0) return -1;
    const sqlValueBase* v = operands_[0]->resultValue();
    int32_t precision = 31;
    int32_t scale = 0;
    if (sqlValueBase::isExactNumeric(*v)) {
        sqlDecimalShape(*v, &precision, &scale);
    } else if (sqlValueBase::isInterval(*v)) {
        precision = v->precision() + v->scale();
        scale = v->scale();
    } else if (sqlValueBase::isFloat(*v)) {
        scale = 6;
    }
    if (operands_[1] != nullptr && integerConstant(statement_, operands_[1], &precision) != 0)
        return -1;
    if (operands_[2] != nullptr && integerConstant(statement_, operands_[2], &scale) != 0)
        return -1;
    result_ =
        sqlCreateValue(statement_, kindFlag_ ? sqlTypeNumeric : sqlTypeDecimal, precision, scale);
    if (checkConvertible(statement_, token_, getName(), operands_[0], result_) != 0) return -1;
    cost_ = operands_[0]->cost() + 2;
    return constant_ ? evaluate() : 0;
}

int32_t sqlDecimalFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, operands_, 3);
}

int32_t sqlDecimalFunction::evaluate() {
    if (sqlEvaluateOperand(operands_[0]) != 0) return -1;
    if (sqlOperandIsNull(operands_[0])) {
        result_->setNull();
        return 0;
    }
    sqlValueBase* v = operands_[0]->resultValue();
    if (result_->assignFrom(*v) != 0) {
        statement_->setConversionError(-1, operands_[0]->token(), v, result_);
        return -1;
    }
    return 0;
}

void sqlDecimalFunction::reset() { sqlResetOperands(operands_, 3); }

// ---- CHAR, VARCHAR ----

sqlCharFunction::sqlCharFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                                 sqlFunction* length, int32_t characterKind)
    : sqlFunction(statement, sqlFnChar, token),
      operands_{operand, length},
      characterKind_(characterKind == sqlCharValue::kVarchar ? sqlCharValue::kVarchar
                                                             : sqlCharValue::kChar) {
    constant_ = sqlAllConstant(operands_, 2);
    hasAggregate_ = sqlAnyAggregate(operands_, 2);
}

int32_t sqlCharFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (sqlBindOperands(scope, inAggregate, grouped, operands_, 2) != 0) return -1;
    int32_t length = operands_[0]->resultValue()->displayWidth();
    if (operands_[1] != nullptr) {
        if (integerConstant(statement_, operands_[1], &length) != 0) return -1;
        if (length > sqlCharLengthLimit) {
            // Refused before any value of that size is made.
            char text[16];
            fcBufOutStream os(text, sizeof text);
            operands_[1]->resultValue()->appendText(os);
            os.terminate();
            sqlStatusArea* status = statement_->statusArea();
            if (status->accepts(sqlCodeConversion)) {
                statement_->setCodeWithText(sqlCodeConversion, operands_[1]->token(),
                                            statement_->tokenText(operands_[1]->token(), text));
                status->setToken(2, characterKind_ == sqlCharValue::kChar ? "CHAR" : "VARCHAR");
            }
            return -1;
        }
    }
    result_ = sqlCreateValue(statement_,
                             characterKind_ == sqlCharValue::kChar ? sqlTypeChar : sqlTypeVarchar,
                             length, 0);
    cost_ = operands_[0]->cost() + 2;
    return constant_ ? evaluate() : 0;
}

int32_t sqlCharFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, operands_, 2);
}

int32_t sqlCharFunction::evaluate() {
    if (sqlEvaluateOperand(operands_[0]) != 0) return -1;
    if (sqlOperandIsNull(operands_[0])) {
        result_->setNull();
        return 0;
    }
    return convert(statement_, operands_[0], result_);
}

void sqlCharFunction::reset() { sqlResetOperands(operands_, 2); }
