#include "sql/sqlNumericFunctions.h"

#include <cstdlib>
#include <mutex>

#include "sql/sqlCode.h"
#include "sql/sqlMathRules.h"
#include "sql/sqlOperand.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

namespace {

// A generator of RAND's numbers, started as the C library's own is, seeded
// with 1.
struct RandGenerator {
    char state[128];
    random_data data{};
    RandGenerator() { initstate_r(1, state, sizeof state, &data); }
};

// The process's sequence, which every unseeded RAND draws from, whatever
// thread evaluates it: the draws of all threads together are that one
// sequence, and no two threads repeat each other's numbers.
struct SharedRand {
    std::mutex lock;
    RandGenerator generator;
};
SharedRand& sharedRand() {
    static SharedRand shared;
    return shared;
}

// A thread's own generator, used once a seeded RAND has run on the thread:
// the seed decides what that thread's RAND gives next, whatever other
// threads evaluate at the same time.
struct SeededRand {
    RandGenerator generator;
    bool seeded = false;
};
thread_local SeededRand seededRand;

int32_t drawRand(bool seed, uint32_t value) {
    int32_t n = 0;
    SeededRand& own = seededRand;
    if (seed) {
        srandom_r(value, &own.generator.data);
        own.seeded = true;
    }
    if (own.seeded) {
        random_r(&own.generator.data, &n);
        return n;
    }
    SharedRand& shared = sharedRand();
    std::lock_guard<std::mutex> hold(shared.lock);
    random_r(&shared.generator.data, &n);
    return n;
}

// -323 unless the operand is a number or an interval.
int32_t checkNumericOrInterval(sqlQueryRep* q, sqlFunction* operand) {
    sqlValueBase* v = operand->resultValue();
    if (sqlValueBase::isNumeric(*v) || sqlValueBase::isInterval(*v)) return 0;
    q->setValueError(sqlCodeNumericOrIntervalExpected, operand->token(), v, operand->getName());
    return -1;
}

}  // namespace

// ---- ABS ----

sqlAbsFunction::sqlAbsFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand)
    : sqlFunction(statement, sqlFnAbs, token), operand_(operand) {
    constant_ = operand_->isConstant();
    hasAggregate_ = operand_->hasAggregate();
}

int32_t sqlAbsFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (checkNumericOrInterval(statement_, operand_) != 0) return -1;
    sqlValueBase* v = operand_->resultValue();
    result_ = sqlValueBase::isSmallInt(*v) ? sqlCreateValue(statement_, sqlTypeInteger, 0, 0)
                                           : v->clone();
    cost_ = operand_->cost() + 2;
    if (constant_) return evaluate();
    return 0;
}

int32_t sqlAbsFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlAbsFunction::evaluate() {
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        result_->setNull();
        return 0;
    }
    sqlValueBase* v = operand_->resultValue();
    if (result_->assignFrom(*v) != 0 || (v->sign() < 0 && result_->negate() != 0)) {
        statement_->setCodeAtToken(sqlCodeOverflow, token_, getName());
        return -1;
    }
    return 0;
}

void sqlAbsFunction::reset() { operand_->reset(); }

// ---- SIGN ----

sqlSignFunction::sqlSignFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand)
    : sqlFunction(statement, sqlFnSign, token), operand_(operand) {
    constant_ = operand_->isConstant();
    hasAggregate_ = operand_->hasAggregate();
}

int32_t sqlSignFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (checkNumericOrInterval(statement_, operand_) != 0) return -1;
    result_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    cost_ = operand_->cost() + 2;
    if (constant_) return evaluate();
    return 0;
}

int32_t sqlSignFunction::accumulate(int32_t newGroup) {
    return sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlSignFunction::evaluate() {
    if (sqlEvaluateOperand(operand_) != 0) return -1;
    if (sqlOperandIsNull(operand_)) {
        result_->setNull();
        return 0;
    }
    result_->setInteger(operand_->resultValue()->sign());
    return 0;
}

void sqlSignFunction::reset() { operand_->reset(); }

// ---- SQRT, EXP, LOG, LOG10, RAND ----

sqlMathUtil1Function::sqlMathUtil1Function(sqlQueryRep* statement, int32_t token, int32_t function,
                                           sqlFunction* operand)
    : sqlFunction(statement, sqlFnMathUtil1, token), function_(function), operand_(operand) {
    constant_ = operand_ != nullptr && function_ != sqlMathRand && operand_->isConstant();
    if (function_ == sqlMathRand && operand_ == nullptr) statement_->noteUnseededRandom();
    hasAggregate_ = operand_ != nullptr && operand_->hasAggregate();
}

const char* sqlMathUtil1Function::getName() const {
    switch (function_) {
        case sqlMathSqrt:
            return "SQRT";
        case sqlMathExp:
            return "EXP";
        case sqlMathLog:
            return "LOG";
        case sqlMathLog10:
            return "LOG10";
        case sqlMathRand:
            return "RAND";
        default:
            return "unknown";
    }
}

int32_t sqlMathUtil1Function::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (operand_ != nullptr) {
        if (operand_->bind(scope, inAggregate, grouped) != 0) return -1;
        if (!sqlValueBase::isNumeric(*operand_->resultValue())) {
            statement_->setValueError(sqlCodeNumericExpected, operand_->token(),
                                      operand_->resultValue(), operand_->getName());
            return -1;
        }
    }
    result_ = sqlCreateValue(statement_, sqlTypeDouble, 0, 0);
    cost_ = (operand_ != nullptr ? operand_->cost() : 0) + 2;
    if (constant_) return evaluate();
    return 0;
}

int32_t sqlMathUtil1Function::accumulate(int32_t newGroup) {
    return operand_ == nullptr ? 0 : sqlAccumulateOperands(newGroup, &operand_, 1);
}

int32_t sqlMathUtil1Function::evaluate() {
    double x = 0;
    if (operand_ != nullptr) {
        if (sqlEvaluateOperand(operand_) != 0) return -1;
        if (sqlOperandIsNull(operand_)) {
            result_->setNull();
            return 0;
        }
        if (operand_->resultValue()->getDouble(x) != 0) {
            statement_->setCodeAtToken(sqlCodeOverflow, token_, getName());
            return -1;
        }
    }
    double r = 0;
    if (function_ == sqlMathRand) {
        const int32_t n = operand_ != nullptr ? drawRand(true, sqlRandSeed(x)) : drawRand(false, 0);
        r = static_cast<double>(n) / 2147483647.0;
    } else if (sqlMathUtilCompute(function_, x, &r) != 0) {
        statement_->setValueErrorAt(sqlCodeInvalidArgument, operand_->token(),
                                    operand_->resultValue(), token_, getName());
        return -1;
    }
    if (result_->setDouble(r) != 0) {
        statement_->setCodeAtToken(sqlCodeOverflow, token_, getName());
        return -1;
    }
    return 0;
}

void sqlMathUtil1Function::reset() {
    if (operand_ != nullptr) operand_->reset();
}

// ---- COUNTER ----

sqlCounterFunction::sqlCounterFunction(sqlQueryRep* statement, int32_t token, sqlFunction* start,
                                       int32_t descending)
    : sqlFunction(statement, sqlFnCounter, token),
      startExpression_(start),
      step_(descending ? -1 : 1) {
    hasAggregate_ = start != nullptr && start->hasAggregate();
}

int32_t sqlCounterFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    start_ = 0;
    if (startExpression_ != nullptr) {
        if (startExpression_->bind(scope, inAggregate, grouped) != 0) return -1;
        sqlValueBase* v = startExpression_->resultValue();
        if (!startExpression_->isConstant() || !sqlValueBase::isInteger(*v) || v->isNull()) {
            statement_->setCodeAtToken(sqlCodeIntegerConstantExpected, startExpression_->token(),
                                       startExpression_->getName());
            return -1;
        }
        start_ = v->integerValue();
    }
    current_ = start_;
    result_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    cost_ = 2;
    return 0;
}

int32_t sqlCounterFunction::evaluate() {
    if (statement_->inFrame()) {
        // The frame's state, started afresh in each run as reset does in
        // plan mode.
        sqlEvalFrame& frame = *sqlActiveFrame;
        sqlEvalFrame::Counter& c = frame.counter(frameCounter_);
        if (c.run != frame.run()) {
            c.run = frame.run();
            c.current = start_;
        }
        result_->setInteger(c.current);
        c.current = sqlCounterStep(c.current, step_);
        return 0;
    }
    result_->setInteger(current_);
    current_ = sqlCounterStep(current_, step_);
    return 0;
}

void sqlCounterFunction::reset() {
    current_ = start_;
    if (startExpression_ != nullptr) startExpression_->reset();
}
