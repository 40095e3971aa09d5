#include "sql/sqlCaseFunction.h"

#include "foundation/traceNew.h"
#include "sql/sqlCode.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlPredicates.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

static const char kTraceFile[] = "sql/sqlCaseFunction.cpp";

int32_t sqlAssignChosen(sqlQueryRep* statement, int32_t token, sqlValueBase* result,
                        const sqlValueBase* value) {
    const int32_t rc = result->assignFrom(*value);
    if (rc == 0) return 0;
    statement->setConversionError(rc, token, const_cast<sqlValueBase*>(value), result);
    return rc < 0 ? -1 : 0;
}

namespace {

// Evaluates node and hands its value to the result (NULL gives NULL).
int32_t takeValue(sqlFunction* self, sqlFunction* node, sqlValueBase* result) {
    if (sqlFunction::evaluateOperand(node) != 0) return -1;
    const sqlValueBase* v = node->resultValue();
    if (v->isNull()) {
        result->setNull();
        return 0;
    }
    return sqlAssignChosen(self->statement(), self->token(), result, v);
}

}  // namespace

// ---- CASE ----

sqlCaseFunction::sqlCaseFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                                 sqlWhenCell* whens, int32_t elseToken, sqlFunction* elseNode)
    : sqlFunction(statement, sqlFnCase, token),
      operand_(operand),
      whens_(whens),
      elseToken_(elseToken),
      else_(elseNode) {
    bool constant = true;
    bool aggregate = false;
    auto note = [&](sqlFunction* f) {
        if (f == nullptr) return;
        constant = constant && f->isConstant();
        aggregate = aggregate || f->hasAggregate();
    };
    note(operand);
    for (sqlWhenCell* c = whens; c != nullptr; c = c->next) {
        note(c->condition);
        note(c->result);
    }
    note(elseNode);
    constant_ = constant ? 1 : 0;
    hasAggregate_ = aggregate ? 1 : 0;
}

int32_t sqlCaseFunction::combineResult(sqlFunction* node, int32_t token, const char* word) {
    sqlValueBase* v = node->resultValue();
    if (result_ == nullptr) {
        result_ = v->clone();
        return 0;
    }
    sqlValueBase* combined = result_->combineType(*v);
    if (combined == nullptr) {
        statement_->setTypeMismatch(token, result_, v, word);
        return -1;
    }
    delete result_;
    result_ = combined;
    return 0;
}

int32_t sqlCaseFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    cost_ = 2;
    if (operand_ != nullptr) {
        if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
        cost_ += operand_->cost();
    }
    for (sqlWhenCell* c = whens_; c != nullptr; c = c->next) {
        if (c->condition->bind(scope, inAggregate, grouped) != 0) return -1;
        if (operand_ != nullptr) {
            if (resolveEnumOperands(operand_, c->condition) != 0) return -1;
            if (coerceLiteral(operand_, c->condition) != 0) return -1;
            if (operand_->resultValue()->family() != c->condition->resultValue()->family()) {
                statement_->setTypeMismatch(c->whenToken, operand_->resultValue(),
                                            c->condition->resultValue(), "WHEN");
                return -1;
            }
        }
        cost_ += c->condition->cost();
        if (c->result != nullptr) {
            if (c->result->bind(scope, inAggregate, grouped) != 0) return -1;
            cost_ += c->result->cost();
        }
    }
    if (else_ != nullptr) {
        if (else_->bind(scope, inAggregate, grouped) != 0) return -1;
        cost_ += else_->cost();
    }
    for (sqlWhenCell* c = whens_; c != nullptr; c = c->next) {
        if (c->result == nullptr) continue;
        for (sqlWhenCell* later = c->next; later != nullptr; later = later->next) {
            if (later->result == nullptr) continue;
            if (resolveEnumOperands(c->result, later->result) != 0) return -1;
            if (coerceLiteral(c->result, later->result) != 0) return -1;
        }
        if (else_ != nullptr) {
            if (resolveEnumOperands(c->result, else_) != 0) return -1;
            if (coerceLiteral(c->result, else_) != 0) return -1;
        }
    }
    for (sqlWhenCell* c = whens_; c != nullptr; c = c->next) {
        if (c->result != nullptr && combineResult(c->result, c->thenToken, "THEN") != 0) return -1;
    }
    if (else_ != nullptr && combineResult(else_, elseToken_, "ELSE") != 0) return -1;
    if (result_ == nullptr) {
        statement_->setCodeAtToken(sqlCodeCaseTypeUndetermined, token_, getName());
        return -1;
    }
    return fold();
}

int32_t sqlCaseFunction::accumulate(int32_t newGroup) {
    if (operand_ != nullptr && sqlForwardAccumulate(&operand_, 1, newGroup) != 0) return -1;
    for (sqlWhenCell* c = whens_; c != nullptr; c = c->next) {
        if (sqlForwardAccumulate(&c->condition, 1, newGroup) != 0) return -1;
        if (c->result != nullptr && sqlForwardAccumulate(&c->result, 1, newGroup) != 0) return -1;
    }
    if (else_ != nullptr) return sqlForwardAccumulate(&else_, 1, newGroup);
    return 0;
}

int32_t sqlCaseFunction::evaluate() {
    const sqlValueBase* subject = nullptr;
    if (operand_ != nullptr) {
        if (evaluateOperand(operand_) != 0) return -1;
        subject = operand_->resultValue();
        if (subject->isNull()) {
            result_->setNull();
            return 0;
        }
    }
    for (sqlWhenCell* c = whens_; c != nullptr; c = c->next) {
        if (evaluateOperand(c->condition) != 0) return -1;
        const sqlValueBase* w = c->condition->resultValue();
        bool match;
        if (subject != nullptr)
            match =
                !w->isNull() && sqlValueBase::compareOp(*subject, *w, sqlCmpEqual) == sqlTruthTrue;
        else
            match = sqlValueBase::isBoolean(*w) && w->booleanValue() == sqlTruthTrue;
        if (!match) continue;
        if (c->result == nullptr) {
            result_->setNull();
            return 0;
        }
        return takeValue(this, c->result, result_);
    }
    if (else_ == nullptr) {
        result_->setNull();
        return 0;
    }
    return takeValue(this, else_, result_);
}

void sqlCaseFunction::reset() {
    if (operand_ != nullptr) operand_->reset();
    for (sqlWhenCell* c = whens_; c != nullptr; c = c->next) {
        c->condition->reset();
        if (c->result != nullptr) c->result->reset();
    }
    if (else_ != nullptr) else_->reset();
}

// ---- NULLIF ----

sqlNullIfFunction::sqlNullIfFunction(sqlQueryRep* statement, int32_t token, sqlFunction* a,
                                     sqlFunction* b)
    : sqlFunction(statement, sqlFnNullIf, token), a_(a), b_(b) {
    hasAggregate_ = a->hasAggregate() || b->hasAggregate() ? 1 : 0;
    constant_ = a->isConstant() && b->isConstant() ? 1 : 0;
}

int32_t sqlNullIfFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (a_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (b_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (resolveEnumOperands(a_, b_) != 0) return -1;
    if (coerceLiteral(a_, b_) != 0) return -1;
    if (a_->resultValue()->family() != b_->resultValue()->family()) {
        statement_->setTypeMismatch(token_, a_->resultValue(), b_->resultValue(), getName());
        return -1;
    }
    result_ = a_->resultValue()->clone();
    cost_ = a_->cost() + b_->cost() + 2;
    return fold();
}

int32_t sqlNullIfFunction::accumulate(int32_t newGroup) {
    sqlFunction* ops[] = {a_, b_};
    return sqlForwardAccumulate(ops, 2, newGroup);
}

int32_t sqlNullIfFunction::evaluate() {
    if (evaluateOperand(a_) != 0) return -1;
    const sqlValueBase* a = a_->resultValue();
    if (a->isNull()) {
        result_->setNull();
        return 0;
    }
    if (evaluateOperand(b_) != 0) return -1;
    const sqlValueBase* b = b_->resultValue();
    if (b->isNull() || a->compare(*b) == 0) {
        result_->setNull();
        return 0;
    }
    return sqlAssignChosen(statement_, token_, result_, a);
}

void sqlNullIfFunction::reset() {
    a_->reset();
    b_->reset();
}

// ---- COALESCE ----

sqlCoalesceFunction::sqlCoalesceFunction(sqlQueryRep* statement, int32_t token,
                                         sqlFunction* const* arguments, int32_t count)
    : sqlFunction(statement, sqlFnCoalesce, token) {
    if (count > 0) {
        arguments_ = new (kTraceFile, __LINE__, 0) sqlFunction*[static_cast<size_t>(count)];
        for (int32_t i = 0; i < count; ++i) arguments_[i] = arguments[i];
        count_ = count;
    }
    bool constant = true;
    for (int32_t i = 0; i < count_; ++i) {
        constant = constant && arguments_[i]->isConstant();
        if (arguments_[i]->hasAggregate()) hasAggregate_ = 1;
    }
    constant_ = constant ? 1 : 0;
}

sqlCoalesceFunction::~sqlCoalesceFunction() { delete[] arguments_; }

int32_t sqlCoalesceFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    cost_ = 2;
    for (int32_t i = 0; i < count_; ++i) {
        sqlFunction* f = arguments_[i];
        if (f->bind(scope, inAggregate, grouped) != 0) return -1;
        sqlValueBase* v = f->resultValue();
        if (result_ == nullptr) {
            result_ = v->clone();
        } else {
            sqlValueBase* combined = result_->combineType(*v);
            if (combined == nullptr) {
                statement_->setTypeMismatch(token_, result_, v, getName());
                return -1;
            }
            delete result_;
            result_ = combined;
        }
        cost_ += f->cost();
    }
    for (int32_t i = 0; i < count_; ++i)
        if (coerceLiteral(this, arguments_[i]) != 0) return -1;
    return fold();
}

int32_t sqlCoalesceFunction::accumulate(int32_t newGroup) {
    return sqlForwardAccumulate(arguments_, count_, newGroup);
}

int32_t sqlCoalesceFunction::evaluate() {
    for (int32_t i = 0; i < count_; ++i) {
        if (evaluateOperand(arguments_[i]) != 0) return -1;
        const sqlValueBase* v = arguments_[i]->resultValue();
        if (!v->isNull()) return sqlAssignChosen(statement_, token_, result_, v);
    }
    result_->setNull();
    return 0;
}

void sqlCoalesceFunction::reset() {
    for (int32_t i = 0; i < count_; ++i) arguments_[i]->reset();
}
