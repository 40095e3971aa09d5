#include "sql/sqlAggregates.h"

#include <cmath>
#include <limits>

#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlTempTable.h"
#include "sql/sqlValue.h"

namespace {

constexpr int32_t kMaxCount = std::numeric_limits<int32_t>::max();

// MIN, MAX, AVG and VARIANCE of a constant inside another aggregate's
// operand (SUM(MAX(5))) are that constant on every row, set at bind. Of a
// constant anywhere else they follow their group like any aggregate: the
// value over some rows, NULL over none. DISTINCT changes nothing for a
// constant, so such an aggregate needs no DISTINCT store either.
int32_t inAggregateConstant(const sqlFunction* operand, int32_t inAggregate) {
    return inAggregate && operand->isConstant() ? 1 : 0;
}

int32_t nestedError(sqlFunction* node) {
    node->statement()->setCodeWithText(sqlCodeNestedAggregate, node->token(), node->getName());
    return -1;
}

// The type of a running sum over values like v.
sqlValueBase* sumTypeOf(sqlQueryRep* s, const sqlValueBase& v) {
    if (sqlValueBase::isSmallInt(v)) return sqlCreateValue(s, sqlTypeInteger, 0, 0);
    if (sqlValueBase::isDecimal(v)) return sqlCreateValue(s, sqlTypeDecimal, 31, v.scale());
    if (sqlValueBase::isInterval(v)) return sqlCreateValue(s, v.sqlType(), 15, v.scale());
    return v.clone();
}

}  // namespace

// ---- Shared steps ----

sqlAggregateFunction::sqlAggregateFunction(sqlQueryRep* statement, int32_t kind, int32_t token,
                                           sqlFunction* operand, int32_t distinct)
    : sqlFunction(statement, kind, token),
      operand_(operand),
      distinct_(distinct),
      database_(statement->database()) {
    hasAggregate_ = 1;
}

sqlAggregateFunction::~sqlAggregateFunction() {
    if (store_ != nullptr && database_ != nullptr) database_->dropTempTable(store_);
}

int32_t sqlAggregateFunction::bindOperand(sqlScope* scope, int32_t inAggregate,
                                          int32_t nestingApplies) {
    if (nestingApplies && inAggregate) return nestedError(this);
    if (operand_ == nullptr) return 0;
    if (operand_->bind(scope, 1, 1) != 0) return -1;
    cost_ = operand_->cost() + 2;
    return 0;
}

int32_t sqlAggregateFunction::requireNumeric() {
    const sqlValueBase& v = *operand_->resultValue();
    if (sqlValueBase::isNumeric(v) || sqlValueBase::isInterval(v)) return 0;
    setOperandTypeError(sqlCodeNumericExpected, operand_);
    return -1;
}

int32_t sqlAggregateFunction::createStore() {
    if (!distinct_ || operand_ == nullptr || constant_) return 0;
    sqlValue* columns[1] = {operand_->resultValue()};
    sqlSortKey key{0, 0};
    const int32_t rc = database_->createTempTable(1, columns, 1, &key, 1, &store_);
    if (rc != 0) {
        store_ = nullptr;
        statement_->setCodeAtToken(rc, token_, getName());
        return -1;
    }
    return 0;
}

int32_t sqlAggregateFunction::nextValue(int32_t* take) {
    *take = 0;
    if (evaluateOperand(operand_) != 0) return -1;
    if (operand_->resultValue()->isNull()) return 0;
    if (store_ != nullptr) {
        int32_t duplicate = 0;
        sqlValue* row[1] = {operand_->resultValue()};
        const int32_t rc = store_->insert(row, &duplicate);
        if (rc != 0) {
            statement_->setCodeAtToken(rc, token_, getName());
            return -1;
        }
        if (duplicate) return 0;
    }
    *take = 1;
    return 0;
}

void sqlAggregateFunction::resetStore() {
    if (store_ != nullptr) store_->reset();
}

void sqlAggregateFunction::reset() {
    resetStore();
    if (operand_ != nullptr) operand_->reset();
}

// ---- COUNT ----

sqlCountFunction::sqlCountFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                                   int32_t distinct)
    : sqlAggregateFunction(statement, sqlFnCount, token, operand, distinct) {}

int32_t sqlCountFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t) {
    if (bindOperand(scope, inAggregate, 1) != 0) return -1;
    cost_ = 2 + (operand_ != nullptr ? operand_->cost() : 0);
    result_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    return createStore();
}

int32_t sqlCountFunction::accumulate(int32_t newGroup) {
    if (newGroup) {
        count_ = 0;
        resetStore();
        return 0;
    }
    if (operand_ != nullptr) {
        int32_t take = 0;
        if (nextValue(&take) != 0) return -1;
        if (!take) return 0;
    }
    if (count_ == kMaxCount) {
        statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
        return -1;
    }
    ++count_;
    return 0;
}

int32_t sqlCountFunction::evaluate() {
    result_->setInteger(count_);
    return 0;
}

// ---- MIN, MAX ----

sqlMinMaxFunction::sqlMinMaxFunction(sqlQueryRep* statement, int32_t token, int32_t which,
                                     sqlFunction* operand)
    : sqlFunction(statement, sqlFnMinMax, token),
      which_(which),
      operand_(operand),
      winsWhen_(which != 0 ? sqlCmpLess : sqlCmpGreater) {
    hasAggregate_ = 1;
}

int32_t sqlMinMaxFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t) {
    if (operand_->bind(scope, 1, 1) != 0) return -1;
    constant_ = inAggregateConstant(operand_, inAggregate);
    if (!constant_ && inAggregate) return nestedError(this);
    result_ = operand_->resultValue()->clone();
    cost_ = operand_->cost() + 2;
    if (constant_ && !operand_->resultValue()->isNull())
        result_->assignFrom(*operand_->resultValue());
    return 0;
}

int32_t sqlMinMaxFunction::accumulate(int32_t newGroup) {
    if (constant_) return 0;
    if (newGroup) {
        result_->setNull();
        return 0;
    }
    if (evaluateOperand(operand_) != 0) return -1;
    const sqlValueBase& v = *operand_->resultValue();
    if (v.isNull()) return 0;
    if (result_->isNull() || sqlValueBase::compareOp(*result_, v, winsWhen_) == sqlTruthTrue) {
        if (result_->assignFrom(v) < 0) {
            statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
            return -1;
        }
    }
    return 0;
}

void sqlMinMaxFunction::reset() { operand_->reset(); }

// ---- SUM ----

sqlSumFunction::sqlSumFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                               int32_t distinct)
    : sqlAggregateFunction(statement, sqlFnSum, token, operand, distinct) {}

int32_t sqlSumFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t) {
    if (bindOperand(scope, inAggregate, 1) != 0) return -1;
    if (requireNumeric() != 0) return -1;
    result_ = sumTypeOf(statement_, *operand_->resultValue());
    return createStore();
}

int32_t sqlSumFunction::accumulate(int32_t newGroup) {
    if (newGroup) {
        result_->setNull();
        resetStore();
        return 0;
    }
    int32_t take = 0;
    if (nextValue(&take) != 0) return -1;
    if (!take) return 0;
    const sqlValueBase& v = *operand_->resultValue();
    const int32_t rc =
        result_->isNull() ? result_->assignFrom(v) : result_->arithmetic(sqlOpAdd, *result_, v);
    if (rc != 0) {
        statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
        return -1;
    }
    return 0;
}

// ---- AVG ----

sqlAvgFunction::sqlAvgFunction(sqlQueryRep* statement, int32_t token, sqlFunction* operand,
                               int32_t distinct)
    : sqlAggregateFunction(statement, sqlFnAvg, token, operand, distinct) {}

int32_t sqlAvgFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t) {
    if (operand_->bind(scope, 1, 1) != 0) return -1;
    constant_ = inAggregateConstant(operand_, inAggregate);
    if (!constant_ && inAggregate) return nestedError(this);
    cost_ = operand_->cost() + 2;
    if (requireNumeric() != 0) return -1;
    const sqlValueBase& v = *operand_->resultValue();
    if (sqlValueBase::isSmallInt(v))
        result_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    else if (sqlValueBase::isDecimal(v))
        result_ = sqlCreateValue(statement_, sqlTypeDecimal, 31, 31 - v.precision() + v.scale());
    else if (sqlValueBase::isInterval(v))
        result_ = sqlCreateValue(statement_, v.sqlType(), v.precision(), 6);
    else
        result_ = v.clone();
    if (constant_) {
        if (!v.isNull() && result_->assignFrom(v) < 0) {
            statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
            return -1;
        }
        return 0;
    }
    sum_ = sumTypeOf(statement_, v);
    countValue_ = sqlCreateValue(statement_, sqlTypeInteger, 0, 0);
    return operand_->isConstant() ? 0 : createStore();
}

int32_t sqlAvgFunction::accumulate(int32_t newGroup) {
    if (constant_) return 0;
    if (newGroup) {
        sum_->setNull();
        count_ = 0;
        resetStore();
        return 0;
    }
    int32_t take = 0;
    if (nextValue(&take) != 0) return -1;
    if (!take) return 0;
    if (count_ == kMaxCount) {
        statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
        return -1;
    }
    ++count_;
    const sqlValueBase& v = *operand_->resultValue();
    const int32_t rc = sum_->isNull() ? sum_->assignFrom(v) : sum_->arithmetic(sqlOpAdd, *sum_, v);
    if (rc != 0) {
        statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
        return -1;
    }
    return 0;
}

int32_t sqlAvgFunction::evaluate() {
    if (constant_) return 0;
    int32_t rc = 0;
    if (count_ == 0) {
        result_->setNull();
        return 0;
    }
    if (count_ == 1) {
        rc = result_->assignFrom(*sum_) < 0 ? -1 : 0;
    } else {
        countValue_->setInteger(count_);
        rc = result_->arithmetic(sqlOpDivide, *sum_, *countValue_);
    }
    if (rc != 0) {
        statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
        return -1;
    }
    return 0;
}

// ---- VARIANCE, STDDEV ----

sqlVarianceFunction::sqlVarianceFunction(sqlQueryRep* statement, int32_t token,
                                         sqlFunction* operand, int32_t distinct, int32_t stddev)
    : sqlAggregateFunction(statement, sqlFnVariance, token, operand, distinct), stddev_(stddev) {}

int32_t sqlVarianceFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t) {
    if (operand_->bind(scope, 1, 1) != 0) return -1;
    constant_ = inAggregateConstant(operand_, inAggregate);
    if (!constant_ && inAggregate) return nestedError(this);
    cost_ = operand_->cost() + 2;
    if (requireNumeric() != 0) return -1;
    const sqlValueBase& v = *operand_->resultValue();
    if (sqlValueBase::isInterval(v) && v.leadingField() != v.trailingField()) {
        setOperandTypeError(sqlCodeSingleFieldInterval, operand_);
        return -1;
    }
    result_ = sqlCreateValue(statement_, sqlTypeDouble, 0, 0);
    if (constant_) {
        if (!v.isNull()) result_->setDouble(0.0);
        return 0;
    }
    return operand_->isConstant() ? 0 : createStore();
}

int32_t sqlVarianceFunction::accumulate(int32_t newGroup) {
    if (constant_) return 0;
    if (newGroup) {
        count_ = 0;
        mean_ = 0;
        squares_ = 0;
        resetStore();
        return 0;
    }
    int32_t take = 0;
    if (nextValue(&take) != 0) return -1;
    if (!take) return 0;
    if (count_ == kMaxCount) {
        statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
        return -1;
    }
    double x = 0;
    if (operand_->resultValue()->getDouble(x) != 0) {
        statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
        return -1;
    }
    ++count_;
    const double delta = x - mean_;
    mean_ += delta / count_;
    squares_ += delta * (x - mean_);
    return 0;
}

int32_t sqlVarianceFunction::evaluate() {
    if (constant_) return 0;
    if (count_ == 0) {
        result_->setNull();
        return 0;
    }
    double v = count_ == 1 ? 0.0 : squares_ / count_;
    if (v < 0) v = 0;  // a rounding residue
    if (stddev_) v = std::sqrt(v);
    if (!std::isfinite(v) || result_->setDouble(v) != 0) {
        statement_->setCodeWithText(sqlCodeOverflow, token_, getName());
        return -1;
    }
    return 0;
}
