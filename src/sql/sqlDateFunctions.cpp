#include "sql/sqlDateFunctions.h"

#include <cstring>

#include "foundation/fcDate.h"
#include "foundation/fcDecInt.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcTime.h"
#include "foundation/fcTimestamp.h"
#include "sql/sqlCode.h"
#include "sql/sqlDateRules.h"
#include "sql/sqlDateTimeText.h"
#include "sql/sqlOperand.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlTimestampValue.h"
#include "sql/sqlValue.h"

// ---- Special registers ----

sqlCurrentDateFunction::sqlCurrentDateFunction(sqlQueryRep* statement, int32_t token, int32_t which)
    : sqlFunction(statement, sqlFnCurrentDate, token), which_(which) {}

const char* sqlCurrentDateFunction::getName() const {
    switch (which_) {
        case 0:
            return "CURRENT_DATE";
        case 1:
            return "CURRENT_TIME";
        case 2:
            return "CURRENT_TIMESTAMP";
        case 3:
            return "CURRENT_TIMEZONE";
        default:
            return "unknown";
    }
}

int32_t sqlCurrentDateFunction::bind(sqlScope*, int32_t, int32_t) {
    switch (which_) {
        case 0:
            result_ = sqlCreateValue(statement_, sqlTypeDate, 0, 0);
            break;
        case 1:
            result_ = sqlCreateValue(statement_, sqlTypeTime, 0, 0);
            break;
        case 2:
            result_ = sqlCreateValue(statement_, sqlTypeTimestamp, 0, 0);
            break;
        default:
            result_ = sqlCreateValue(statement_, sqlTypeIntervalHourToMinute, 2, 0);
            break;
    }
    cost_ = 1;
    return 0;
}

int32_t sqlCurrentDateFunction::evaluate() {
    switch (which_) {
        case 0:
            result_->setDate(statement_->currentDate());
            break;
        case 1:
            result_->setTime(statement_->currentTime());
            break;
        case 2: {
            fcTimestamp ts;
            ts.set(statement_->currentDate(), statement_->currentTime());
            result_->setTimestamp(ts);
            break;
        }
        default:
            if (result_->setInterval(fcDecInt(statement_->timeZoneMinutes()),
                                     sqlTypeIntervalMinute - sqlTypeIntervalYear, 0) != 0) {
                statement_->setCodeAtToken(sqlCodeOverflow, token_, getName());
                return -1;
            }
            break;
    }
    holdForRun();
    return 0;
}

// ---- Calendar functions ----

sqlDateUtilFunction::sqlDateUtilFunction(sqlQueryRep* statement, int32_t token, int32_t function,
                                         sqlFunction* operand)
    : sqlFunction(statement, sqlFnDateUtil, token), function_(function), operand_(operand) {
    constant_ = operand_->isConstant();
    hasAggregate_ = operand_->hasAggregate();
}

const char* sqlDateUtilFunction::getName() const {
    static const char* const names[] = {"DAYNAME()",   "DAYS()",        "DAYOFWEEK()",
                                        "DAYOFYEAR()", "DAYSINMONTH()", "DAYSINYEAR()",
                                        "MONTHNAME()", "QUARTER()",     "WEEK()"};
    return function_ >= 0 && function_ <= 8 ? names[function_] : "unknown";
}

int32_t sqlDateUtilFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    const sqlValueBase* v = operand_->resultValue();
    if (!sqlValueBase::isDate(*v) && !sqlValueBase::isTimestamp(*v) &&
        !sqlValueBase::isCharacter(*v)) {
        statement_->setValueError(sqlCodeDateOrTimestampExpected, operand_->token(),
                                  operand_->resultValue(), operand_->getName());
        return -1;
    }
    const bool name = function_ == sqlDateUtilDayName || function_ == sqlDateUtilMonthName;
    result_ = name ? sqlCreateValue(statement_, sqlTypeVarchar, 12, 0)
                   : sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    cost_ = operand_->cost() + 2;
    return constant_ ? evaluate() : 0;
}

int32_t sqlDateUtilFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlDateUtilFunction::evaluate() {
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        result_->setNull();
        keepForRun();
        return 0;
    }
    sqlValueBase* v = operand_->resultValue();
    fcDate date;
    if (sqlValueBase::isDate(*v)) {
        date = v->dateValue();
    } else if (sqlValueBase::isTimestamp(*v)) {
        if (function_ == sqlDateUtilDays) {
            // The day straight from a file time, without its calendar date.
            result_->setInteger(static_cast<const sqlTimestampValue*>(v)->dayNumber());
            keepForRun();
            return 0;
        }
        date = v->timestampValue().date();
    } else {
        const char* text = v->charData();
        int32_t length = v->charLength();
        sqlStripTextBlanks(&text, &length);
        fcTimestamp ts;
        if (length == 0 || sqlParseTimestamp(text, length, &ts) != length) {
            statement_->setValueErrorAt(sqlCodeInvalidDate, operand_->token(), v, token_,
                                        getName());
            return -1;
        }
        date = ts.date();
    }
    if (function_ == sqlDateUtilDayName || function_ == sqlDateUtilMonthName) {
        const char* name = sqlDateUtilName(function_, date);
        result_->setChar(name, static_cast<int32_t>(std::strlen(name)));
    } else {
        result_->setInteger(sqlDateUtilNumber(function_, date));
    }
    keepForRun();
    return 0;
}

// An operand that holds for the whole run (the special registers such as
// CURRENT_TIMESTAMP, an uncorrelated subquery) gives a value that holds as
// long: DAYS(CURRENT_TIMESTAMP) is computed once per run, not per row.
void sqlDateUtilFunction::keepForRun() {
    if (operand_->isCurrent()) holdForRun();
}

void sqlDateUtilFunction::reset() {
    dropHold();
    operand_->reset();
}

// ---- EXTRACT ----

sqlExtractFunction::sqlExtractFunction(sqlQueryRep* statement, int32_t token, int32_t field,
                                       sqlFunction* operand)
    : sqlFunction(statement, sqlFnExtract, token), field_(field), operand_(operand) {
    constant_ = operand_->isConstant();
    hasAggregate_ = operand_->hasAggregate();
}

int32_t sqlExtractFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    sqlValueBase* v = operand_->resultValue();
    if (sqlValueBase::isDateTime(*v) || sqlValueBase::isInterval(*v)) {
        if (field_ > v->leadingField() || field_ < v->trailingField()) {
            statement_->setMissingField(operand_->token(), v, field_, operand_->getName());
            return -1;
        }
        if (sqlValueBase::isInterval(*v)) {
            const int32_t fraction = field_ == sqlFieldSecond ? v->scale() : 0;
            result_ =
                sqlCreateValue(statement_, sqlTypeDecimal, v->precision() + fraction, fraction);
        } else if (field_ == sqlFieldSecond && v->scale() > 0) {
            result_ = sqlCreateValue(statement_, sqlTypeDecimal, v->scale() + 2, v->scale());
        } else {
            result_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
        }
    } else if (sqlValueBase::isCharacter(*v)) {
        result_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    } else {
        statement_->setValueError(
            field_ <= sqlFieldHour ? sqlCodeTimeFieldOperand : sqlCodeDateFieldOperand,
            operand_->token(), v, operand_->getName());
        return -1;
    }
    cost_ = operand_->cost() + 2;
    return constant_ ? evaluate() : 0;
}

int32_t sqlExtractFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlExtractFunction::evaluate() {
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        result_->setNull();
        return 0;
    }
    sqlValueBase* v = operand_->resultValue();
    if (!sqlValueBase::isCharacter(*v)) {
        const fcDecInt digits = v->extractField(field_);
        if (sqlValueBase::isDecimal(*result_)) {
            if (result_->setDecimal(digits) != 0) {
                statement_->setConversionError(-1, operand_->token(), v, result_);
                return -1;
            }
        } else {
            result_->setInteger(digits.toInt());
        }
        return 0;
    }
    const char* text = v->charData();
    int32_t length = v->charLength();
    sqlStripTextBlanks(&text, &length);
    fcTimestamp ts;
    int32_t n = 0;
    if (field_ <= sqlFieldHour) {
        fcTime time;
        if (length > 0 && sqlParseTime(text, length, &time) == length) {
            ts.set(fcDate(), time);
        } else if (length == 0 || sqlParseTimestamp(text, length, &ts) != length) {
            statement_->setValueErrorAt(sqlCodeInvalidTime, operand_->token(), v, token_,
                                        getName());
            return -1;
        }
        const fcTime& t = ts.time();
        n = field_ == sqlFieldSecond   ? t.second()
            : field_ == sqlFieldMinute ? t.minute()
                                       : t.hour();
    } else {
        fcDate date;
        if (length > 0 && sqlParseDate(text, length, &date) == length) {
            ts.set(date);
        } else if (length == 0 || sqlParseTimestamp(text, length, &ts) != length) {
            statement_->setValueErrorAt(sqlCodeInvalidDate, operand_->token(), v, token_,
                                        getName());
            return -1;
        }
        const fcDate& d = ts.date();
        n = field_ == sqlFieldDay ? d.day() : field_ == sqlFieldMonth ? d.month() : d.year();
    }
    result_->setInteger(n);
    return 0;
}

void sqlExtractFunction::reset() { operand_->reset(); }

// ---- FORMATDATETIME ----

sqlFormatDateTimeFunction::sqlFormatDateTimeFunction(sqlQueryRep* statement, int32_t token,
                                                     sqlFunction* value, sqlFunction* style)
    : sqlFunction(statement, sqlFnFormatDateTime, token), operands_{value, style} {
    constant_ = sqlAllConstant(operands_, 2);
    hasAggregate_ = sqlAnyAggregate(operands_, 2);
}

int32_t sqlFormatDateTimeFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (sqlBindOperands(scope, inAggregate, grouped, operands_, 2) != 0) return -1;
    sqlValueBase* v = operands_[0]->resultValue();
    if (!sqlValueBase::isDateTime(*v)) {
        statement_->setValueError(sqlCodeFormatDateTimeOperand, operands_[0]->token(), v,
                                  operands_[0]->getName());
        return -1;
    }
    sqlValueBase* s = operands_[1]->resultValue();
    if (!sqlValueBase::isCharacter(*s)) {
        statement_->setValueError(sqlCodeCharacterExpected, operands_[1]->token(), s,
                                  operands_[1]->getName());
        return -1;
    }
    const int32_t length = sqlValueBase::isDate(*v) ? 10 : sqlValueBase::isTime(*v) ? 18 : 29;
    result_ = sqlCreateValue(statement_, sqlTypeChar, length, 0);
    cost_ = operands_[0]->cost() + 2;
    return constant_ ? evaluate() : 0;
}

int32_t sqlFormatDateTimeFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, operands_, 2);
}

int32_t sqlFormatDateTimeFunction::evaluate() {
    for (sqlFunction* f : operands_) {
        if (sqlEvaluateOperand(f) != 0) return -1;
        if (sqlOperandIsNull(f)) {
            result_->setNull();
            return 0;
        }
    }
    sqlValueBase* s = operands_[1]->resultValue();
    const int32_t style = sqlStyleFromText(s->charData(), s->charLength());
    if (style < 0) {
        statement_->setValueErrorAt(sqlCodeInvalidArgument, operands_[1]->token(), s, token_,
                                    getName());
        return -1;
    }
    char text[30];
    fcBufOutStream os(text, sizeof text);
    operands_[0]->resultValue()->appendStyled(os, style);
    result_->setChar(text, os.position());
    return 0;
}

void sqlFormatDateTimeFunction::reset() { sqlResetOperands(operands_, 2); }
