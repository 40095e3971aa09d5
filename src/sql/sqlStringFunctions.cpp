#include "sql/sqlStringFunctions.h"

#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "foundation/ucString.h"
#include "foundation/ucUtf8.h"
#include "sql/sqlCharValue.h"
#include "sql/sqlCode.h"
#include "sql/sqlCodeSetMode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlLeftSpine.h"
#include "sql/sqlOperand.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStringRules.h"
#include "sql/sqlValue.h"

namespace {

const char kTraceFile[] = "sql/sqlStringFunctions.cpp";

// A new character value of the kind (CHAR or VARCHAR) and length.
sqlValueBase* makeCharacter(sqlQueryRep* q, int32_t length, int32_t kind) {
    return sqlCreateValue(q, kind == sqlCharValue::kChar ? sqlTypeChar : sqlTypeVarchar, length, 0);
}

// -324 unless the operand is character.
int32_t requireCharacter(sqlQueryRep* q, sqlFunction* f) {
    if (f == nullptr || sqlValueBase::isCharacter(*f->resultValue())) return 0;
    q->setValueError(sqlCodeCharacterExpected, f->token(), f->resultValue(), f->getName());
    return -1;
}

// -317 unless the operand is an exact number of scale 0.
int32_t requireInteger(sqlQueryRep* q, sqlFunction* f) {
    if (f == nullptr) return 0;
    const sqlValueBase* v = f->resultValue();
    if (sqlValueBase::isExactNumeric(*v) && v->scale() == 0) return 0;
    q->setValueError(sqlCodeIntegerExpected, f->token(), f->resultValue(), f->getName());
    return -1;
}

// Evaluates the operands in order; *isNull when one present is NULL (the
// rest are not evaluated then). 0 / -1.
int32_t evaluateInOrder(sqlFunction* const* operands, int32_t count, bool* isNull) {
    *isNull = false;
    for (int32_t i = 0; i < count; ++i) {
        if (operands[i] == nullptr) continue;
        if (sqlEvaluateOperand(operands[i]) != 0) return -1;
        if (sqlOperandIsNull(operands[i])) {
            *isNull = true;
            return 0;
        }
    }
    return 0;
}

// The 32-bit value of an integer operand, or -404 at its token.
int32_t readInt32(sqlQueryRep* q, sqlFunction* f, int32_t nodeToken, const char* name,
                  int32_t* out) {
    if (f->resultValue()->getInt32(*out) == 0) return 0;
    q->setValueErrorAt(sqlCodeInvalidArgument, f->token(), f->resultValue(), nodeToken, name);
    return -1;
}

// Result of the common shape: bind the operands, fold when constant.
int32_t finishBind(sqlFunction* self, sqlFunction* const* operands, int32_t count, int32_t* cost) {
    *cost = sqlOperandCost(operands, count) + 2;
    return self->isConstant() ? self->evaluate() : 0;
}

}  // namespace

// ---- LENGTH ----

sqlLengthFunction::sqlLengthFunction(sqlQueryRep* statement, int32_t token, int32_t variant,
                                     sqlFunction* operand)
    : sqlFunction(statement, sqlFnLength, token), variant_(variant), operand_(operand) {
    constant_ = operand_->isConstant();
    hasAggregate_ = operand_->hasAggregate();
}

const char* sqlLengthFunction::getName() const {
    switch (variant_) {
        case sqlLengthBytes:
            return "LENGTH";
        case sqlLengthChars:
            return "CHAR_LENGTH";
        case sqlLengthOctets:
            return "OCTET_LENGTH";
        case sqlLengthBits:
            return "BIT_LENGTH";
        default:
            return "unknown";
    }
}

int32_t sqlLengthFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (variant_ == sqlLengthChars && requireCharacter(statement_, operand_) != 0) return -1;
    result_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    return finishBind(this, &operand_, 1, &cost_);
}

int32_t sqlLengthFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlLengthFunction::evaluate() {
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        result_->setNull();
        return 0;
    }
    const sqlValueBase* v = operand_->resultValue();
    int32_t n = 0;
    switch (variant_) {
        case sqlLengthOctets:
            n = v->storageSize();
            break;
        case sqlLengthBits:
            n = v->storageSize() * 8;
            break;
        default:
            if (sqlValueBase::isCharacter(*v))
                n = sqlCodeSetMode > 1 ? ucUtf8CharCount(v->charData(), v->charLength())
                                       : v->charLength();
            break;
    }
    result_->setInteger(n);
    return 0;
}

void sqlLengthFunction::reset() { operand_->reset(); }

// ---- POSITION ----

sqlPositionFunction::sqlPositionFunction(sqlQueryRep* statement, int32_t token, sqlFunction* needle,
                                         sqlFunction* string)
    : sqlFunction(statement, sqlFnPosition, token), operands_{needle, string} {
    constant_ = sqlAllConstant(operands_, 2);
    hasAggregate_ = sqlAnyAggregate(operands_, 2);
}

int32_t sqlPositionFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (sqlBindOperands(scope, inAggregate, grouped, operands_, 2) != 0) return -1;
    if (requireCharacter(statement_, operands_[0]) != 0 ||
        requireCharacter(statement_, operands_[1]) != 0)
        return -1;
    result_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    return finishBind(this, operands_, 2, &cost_);
}

int32_t sqlPositionFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, operands_, 2);
}

int32_t sqlPositionFunction::evaluate() {
    bool isNull = false;
    if (evaluateInOrder(operands_, 2, &isNull) != 0) return -1;
    if (isNull) {
        result_->setNull();
        return 0;
    }
    const sqlValueBase* needle = operands_[0]->resultValue();
    const sqlValueBase* s = operands_[1]->resultValue();
    result_->setInteger(sqlPosition(needle->charData(), needle->charLength(), s->charData(),
                                    s->charLength(), sqlCodeSetMode));
    return 0;
}

void sqlPositionFunction::reset() { sqlResetOperands(operands_, 2); }

// ---- Concatenation ----

sqlConcatFunction::sqlConcatFunction(sqlQueryRep* statement, int32_t token, sqlFunction* left,
                                     sqlFunction* right)
    : sqlLeftSpineFunction(statement, sqlFnConcat, token, left, right) {}

int32_t sqlConcatFunction::bindOwn(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (right_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (requireCharacter(statement_, left_) != 0 || requireCharacter(statement_, right_) != 0)
        return -1;
    const sqlValueBase* l = left_->resultValue();
    const sqlValueBase* r = right_->resultValue();
    const int32_t kind =
        l->charKind() == sqlCharValue::kVarchar || r->charKind() == sqlCharValue::kVarchar
            ? sqlCharValue::kVarchar
            : sqlCharValue::kChar;
    const int32_t length =
        sqlConcatLength(l->precision(), r->precision(), statement_->database()->limitByKind(kind));
    result_ = makeCharacter(statement_, length, kind);
    cost_ = left_->cost() + right_->cost() + 2;
    return constant_ ? evaluate() : 0;
}

int32_t sqlConcatFunction::compute() {
    const sqlValueBase* l = left_->resultValue();
    const sqlValueBase* r = right_->resultValue();
    if (result_->concatenate(l->charData(), l->charLength(), r->charData(), r->charLength()) != 0)
        statement_->setCodeAtToken(sqlCodeConcatTruncated, token_, getName());
    return 0;
}

// ---- LOWER, UPPER ----

sqlFoldFunction::sqlFoldFunction(sqlQueryRep* statement, int32_t token, int32_t direction,
                                 sqlFunction* operand)
    : sqlFunction(statement, sqlFnFold, token), direction_(direction), operand_(operand) {
    constant_ = operand_->isConstant();
    hasAggregate_ = operand_->hasAggregate();
}

int32_t sqlFoldFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (requireCharacter(statement_, operand_) != 0) return -1;
    result_ = operand_->resultValue()->clone();
    return finishBind(this, &operand_, 1, &cost_);
}

int32_t sqlFoldFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlFoldFunction::evaluate() {
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        result_->setNull();
        return 0;
    }
    const sqlValueBase* v = operand_->resultValue();
    result_->foldCase(v->charData(), v->charLength(), direction_ == 1 ? 1 : 0);
    return 0;
}

void sqlFoldFunction::reset() { operand_->reset(); }

// ---- SUBSTR ----

sqlSubstrFunction::sqlSubstrFunction(sqlQueryRep* statement, int32_t token, sqlFunction* string,
                                     sqlFunction* start, sqlFunction* length)
    : sqlFunction(statement, sqlFnSubstr, token), operands_{string, start, length} {
    constant_ = sqlAllConstant(operands_, 3);
    hasAggregate_ = sqlAnyAggregate(operands_, 3);
}

int32_t sqlSubstrFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (sqlBindOperands(scope, inAggregate, grouped, operands_, 3) != 0) return -1;
    if (requireCharacter(statement_, operands_[0]) != 0 ||
        requireInteger(statement_, operands_[1]) != 0 ||
        requireInteger(statement_, operands_[2]) != 0)
        return -1;
    result_ =
        makeCharacter(statement_, operands_[0]->resultValue()->precision(), sqlCharValue::kVarchar);
    return finishBind(this, operands_, 3, &cost_);
}

int32_t sqlSubstrFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, operands_, 3);
}

int32_t sqlSubstrFunction::evaluate() {
    bool isNull = false;
    if (evaluateInOrder(operands_, 3, &isNull) != 0) return -1;
    if (isNull) {
        result_->setNull();
        return 0;
    }
    const sqlValueBase* s = operands_[0]->resultValue();
    const char* text = s->charData();
    const int32_t bytes = s->charLength();
    const bool chars = sqlCodeSetMode > 1;
    const int64_t n = chars ? ucUtf8CharCount(text, bytes) : bytes;
    int32_t start = 0;
    int32_t length = 0;
    if (readInt32(statement_, operands_[1], token_, getName(), &start) != 0) return -1;
    if (operands_[2] != nullptr &&
        readInt32(statement_, operands_[2], token_, getName(), &length) != 0)
        return -1;
    int64_t from = 0;
    int64_t count = 0;
    if (!sqlSubstrRange(n, start, length, operands_[2] != nullptr, &from, &count)) {
        result_->setNull();
        return 0;
    }
    if (chars) {
        const int32_t first = ucUtf8ByteOffset(text, bytes, static_cast<int>(from));
        const int32_t end = ucUtf8ByteOffset(text, bytes, static_cast<int>(from + count));
        result_->setChar(text + first, end - first);
    } else {
        result_->setChar(text + from, static_cast<int32_t>(count));
    }
    return 0;
}

void sqlSubstrFunction::reset() { sqlResetOperands(operands_, 3); }

// ---- TRIM ----

sqlTrimFunction::sqlTrimFunction(sqlQueryRep* statement, int32_t token, int32_t mode,
                                 sqlFunction* string, sqlFunction* trim)
    : sqlFunction(statement, sqlFnTrim, token),
      mode_(mode == 0 || mode == 1 ? mode : 2),
      operands_{string, trim} {
    constant_ = sqlAllConstant(operands_, 2);
    hasAggregate_ = sqlAnyAggregate(operands_, 2);
}

int32_t sqlTrimFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (sqlBindOperands(scope, inAggregate, grouped, operands_, 2) != 0) return -1;
    if (requireCharacter(statement_, operands_[0]) != 0 ||
        requireCharacter(statement_, operands_[1]) != 0)
        return -1;
    result_ =
        makeCharacter(statement_, operands_[0]->resultValue()->precision(), sqlCharValue::kVarchar);
    return finishBind(this, operands_, 2, &cost_);
}

int32_t sqlTrimFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, operands_, 2);
}

int32_t sqlTrimFunction::evaluate() {
    bool isNull = false;
    if (evaluateInOrder(operands_, 2, &isNull) != 0) return -1;
    if (isNull) {
        result_->setNull();
        return 0;
    }
    const char* set = " ";
    int32_t setLength = 1;
    if (operands_[1] != nullptr) {
        const sqlValueBase* t = operands_[1]->resultValue();
        if (sqlSingleCharacter(t->charData(), t->charLength(), 0, sqlCodeSetMode, &set,
                               &setLength) != 0) {
            statement_->setCodeAtToken(sqlCodeNotOneCharacter, operands_[1]->token(),
                                       operands_[1]->getName());
            return -1;
        }
    }
    const sqlValueBase* s = operands_[0]->resultValue();
    const char* start = s->charData();
    int32_t length = s->charLength();
    if (setLength == 1)
        length = ucTrimPad(&start, length, mode_, set[0]);
    else
        length = ucUtf8Trim(&start, length, mode_, set, setLength);
    result_->setChar(start, length);
    return 0;
}

void sqlTrimFunction::reset() { sqlResetOperands(operands_, 2); }

// ---- HEX ----

sqlHexFunction::sqlHexFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand)
    : sqlFunction(statement, sqlFnHex, token), operand_(operand) {
    constant_ = operand_->isConstant();
    hasAggregate_ = operand_->hasAggregate();
}

sqlHexFunction::~sqlHexFunction() { delete[] buffer_; }

int32_t sqlHexFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    const sqlValueBase* v = operand_->resultValue();
    const int32_t n = sqlHexInputBytes(*v);
    const int32_t kind = sqlValueBase::isCharacter(*v) && v->charKind() == sqlCharValue::kVarchar
                             ? sqlCharValue::kVarchar
                             : sqlCharValue::kChar;
    const int32_t limit = statement_->database()->limitByKind(kind);
    const int64_t digits = 2 * static_cast<int64_t>(n);
    // Room for every digit plus the byte the stream keeps for its end.
    bufferSize_ = static_cast<int32_t>(digits + 1);
    delete[] buffer_;
    buffer_ = new (kTraceFile, __LINE__, 0) char[static_cast<size_t>(bufferSize_)];
    result_ =
        makeCharacter(statement_, digits < limit ? static_cast<int32_t>(digits) : limit, kind);
    return finishBind(this, &operand_, 1, &cost_);
}

int32_t sqlHexFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlHexFunction::evaluate() {
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        result_->setNull();
        return 0;
    }
    char* buffer = statement_->inFrame() ? sqlActiveFrame->scratch() : buffer_;
    fcBufOutStream os(buffer, bufferSize_);
    operand_->resultValue()->appendHex(os);
    result_->setChar(buffer, os.position());
    return 0;
}

void sqlHexFunction::reset() { operand_->reset(); }

// ---- LEFT, RIGHT ----

sqlJustifyFunction::sqlJustifyFunction(sqlQueryRep* statement, int32_t token, sqlFunction* string,
                                       sqlFunction* width, sqlFunction* pad, int32_t side)
    : sqlFunction(statement, sqlFnJustify, token),
      operands_{string, width, pad},
      side_(side == 1 ? 1 : 0) {
    constant_ = sqlAllConstant(operands_, 3);
    hasAggregate_ = sqlAnyAggregate(operands_, 3);
}

sqlJustifyFunction::~sqlJustifyFunction() { delete[] buffer_; }

int32_t sqlJustifyFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (sqlBindOperands(scope, inAggregate, grouped, operands_, 3) != 0) return -1;
    if (requireCharacter(statement_, operands_[0]) != 0 ||
        requireInteger(statement_, operands_[1]) != 0 ||
        requireCharacter(statement_, operands_[2]) != 0)
        return -1;
    const int32_t kind = operands_[0]->resultValue()->charKind();
    const int32_t limit = statement_->database()->limitByKind(kind);
    const sqlValueBase* w = operands_[1]->resultValue();
    if (operands_[1]->isConstant() && sqlValueBase::isInteger(*w) && !w->isNull()) {
        constantWidth_ = sqlJustifyConstantWidth(w->integerValue(), limit);
        resultLength_ = constantWidth_;
    } else {
        constantWidth_ = -1;
        resultLength_ = limit;
    }
    delete[] buffer_;
    buffer_ = new (kTraceFile, __LINE__, 0) char[static_cast<size_t>(resultLength_) + 1];
    result_ = makeCharacter(statement_, resultLength_, kind);
    return finishBind(this, operands_, 3, &cost_);
}

int32_t sqlJustifyFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, operands_, 3);
}

int32_t sqlJustifyFunction::evaluate() {
    bool isNull = false;
    if (evaluateInOrder(operands_, 3, &isNull) != 0) return -1;
    if (isNull) {
        result_->setNull();
        return 0;
    }
    int32_t w = constantWidth_;
    if (w < 0 && readInt32(statement_, operands_[1], token_, getName(), &w) != 0) return -1;
    if (w < 0) w = 0;
    const char* pad = " ";
    int32_t padLength = 1;
    if (operands_[2] != nullptr) {
        const sqlValueBase* p = operands_[2]->resultValue();
        if (sqlSingleCharacter(p->charData(), p->charLength(), 1, sqlCodeSetMode, &pad,
                               &padLength) != 0) {
            statement_->setCodeAtToken(sqlCodeNotOneCharacter, operands_[2]->token(),
                                       operands_[2]->getName());
            return -1;
        }
    }
    const sqlValueBase* s = operands_[0]->resultValue();
    char* buffer = statement_->inFrame() ? sqlActiveFrame->scratch() : buffer_;
    const int32_t n = sqlJustify(side_, s->charData(), s->charLength(), w, pad, padLength,
                                 resultLength_, sqlCodeSetMode, buffer);
    result_->setChar(buffer, n);
    return 0;
}

void sqlJustifyFunction::reset() { sqlResetOperands(operands_, 3); }
