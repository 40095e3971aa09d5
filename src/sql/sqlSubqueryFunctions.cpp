#include "sql/sqlSubqueryFunctions.h"

#include "sql/sqlCode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlIterator.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlScope.h"
#include "sql/sqlTempTable.h"
#include "sql/sqlValue.h"

namespace {

constexpr int32_t kUncorrelatedCost = 52;
constexpr int32_t kCorrelatedCost = 1002;

}  // namespace

// ---- Shared ----

sqlSubqueryBase::sqlSubqueryBase(sqlQueryRep* statement, int32_t kind, int32_t token,
                                 sqlIterator* root)
    : sqlFunction(statement, kind, token), root_(root) {}

int32_t sqlSubqueryBase::prepareSubquery(sqlScope* scope, int32_t deferDistinct) {
    if (deferDistinct && root_->kind() == sqlIterUnique) root_->deferDistinct();
    if (root_->prepare(scope) != 0) return -1;
    scope->lowerReferencedLevel(root_->referencedLevel());
    correlated_ = root_->scopeLevel() != root_->referencedLevel() ? 1 : 0;
    cost_ = correlated_ ? kCorrelatedCost : kUncorrelatedCost;
    return 0;
}

int32_t sqlSubqueryBase::requireOneColumn() {
    if (root_->columnCount() == 1) return 0;
    statement_->setCodeAtToken(sqlCodeSubqueryColumns, root_->token(), getName());
    return -1;
}

int32_t sqlSubqueryBase::start() { return root_->open() != 0 || root_->rewind() != 0 ? -1 : 0; }

// ---- Scalar subquery ----

sqlSubqueryFunction::sqlSubqueryFunction(sqlQueryRep* statement, int32_t token, sqlIterator* root)
    : sqlSubqueryBase(statement, sqlFnSubquery, token, root) {}

int32_t sqlSubqueryFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t) {
    if (inAggregate) {
        statement_->setCodeAtToken(sqlCodeSubqueryInAggregate, token_, getName());
        return -1;
    }
    if (prepareSubquery(scope, 0) != 0 || requireOneColumn() != 0) return -1;
    result_ = static_cast<sqlValueBase*>(root_->columnValue(0))->clone();
    return 0;
}

int32_t sqlSubqueryFunction::evaluate() {
    if (start() != 0) return -1;
    int32_t rc = root_->fetch();
    if (rc < 0) return -1;
    if (rc == 0) {
        const auto* v = static_cast<const sqlValueBase*>(root_->columnValue(0));
        if (v->isNull())
            result_->setNull();
        else
            result_->assignFrom(*v);
        rc = root_->fetch();
        if (rc < 0) return -1;
        if (rc == 0) {
            statement_->setCodeAtToken(sqlCodeSubqueryRows, root_->token(), getName());
            return -1;
        }
    } else {
        result_->setNull();
    }
    root_->close();
    if (!correlated_) current_ = 1;
    return 0;
}

void sqlSubqueryFunction::reset() {
    root_->close();
    current_ = 0;
}

// ---- EXISTS ----

sqlExistsFunction::sqlExistsFunction(sqlQueryRep* statement, int32_t token, sqlIterator* root)
    : sqlSubqueryBase(statement, sqlFnExists, token, root) {}

int32_t sqlExistsFunction::bind(sqlScope* scope, int32_t, int32_t) {
    if (prepareSubquery(scope, 1) != 0) return -1;
    makeBooleanResult();
    return 0;
}

int32_t sqlExistsFunction::evaluate() {
    if (start() != 0) return -1;
    const int32_t rc = root_->fetch();
    if (rc < 0) return -1;
    setTruth(rc == 0 ? sqlTruthTrue : sqlTruthFalse);
    root_->close();
    if (!correlated_) current_ = 1;
    return 0;
}

void sqlExistsFunction::reset() {
    root_->close();
    current_ = 0;
}

// ---- Quantified comparison ----

sqlQuantCompFunction::sqlQuantCompFunction(sqlQueryRep* statement, int32_t token, int32_t code,
                                           sqlFunction* left, sqlIterator* root, int32_t all)
    : sqlSubqueryBase(statement, sqlFnQuantComp, token, root),
      code_(code),
      left_(left),
      all_(all),
      database_(statement->database()) {
    hasAggregate_ = left->hasAggregate();
}

sqlQuantCompFunction::~sqlQuantCompFunction() {
    if (store_ != nullptr && database_ != nullptr) database_->dropTempTable(store_);
}

int32_t sqlQuantCompFunction::bind(sqlScope* scope, int32_t inAggregate, int32_t grouped) {
    if (root_->kind() == sqlIterUnique) root_->deferDistinct();
    if (left_->bind(scope, inAggregate, grouped) != 0) return -1;
    if (prepareSubquery(scope, 0) != 0 || requireOneColumn() != 0) return -1;
    auto* column = static_cast<sqlValueBase*>(root_->columnValue(0));
    if (left_->resultValue()->family() != column->family()) {
        statement_->setTypeMismatch(token_, left_->resultValue(), column, getName());
        return -1;
    }
    makeBooleanResult();
    cost_ = left_->cost() + 2;
    if (correlated_) {
        compared_ = column;
        cost_ = left_->cost() + kCorrelatedCost;
        return 0;
    }
    stored_ = column->clone();
    sqlValue* columns[1] = {stored_};
    sqlSortKey key{0, 0};
    const int32_t rc = database_->createTempTable(1, columns, 1, &key, 1, &store_);
    if (rc != 0) {
        store_ = nullptr;
        statement_->setCodeAtToken(rc, token_, getName());
        return -1;
    }
    cost_ += 50;
    compared_ = stored_;
    return 0;
}

int32_t sqlQuantCompFunction::accumulate(int32_t newGroup) {
    return left_->hasAggregate() && !left_->isConstant() ? left_->accumulate(newGroup) : 0;
}

int32_t sqlQuantCompFunction::load() {
    if (!store_->isLoaded()) {
        if (start() != 0) return -1;
        for (;;) {
            if (statement_->isCancelled()) {
                statement_->setCode(sqlCodeCancelled);
                return -1;
            }
            const int32_t rc = root_->fetch();
            if (rc < 0) return -1;
            if (rc > 0) break;
            int32_t duplicate = 0;
            const int32_t inserted = store_->insert(root_->columnValues(), &duplicate);
            if (inserted != 0) {
                statement_->setCodeAtToken(inserted, token_, getName());
                return -1;
            }
        }
        const int32_t finished = store_->finishLoad();
        if (finished != 0) {
            statement_->setCodeAtToken(finished, token_, getName());
            return -1;
        }
        root_->close();
    }
    const int32_t rc = store_->rewind();
    if (rc != 0) {
        statement_->setCodeAtToken(rc, token_, getName());
        return -1;
    }
    return 0;
}

int32_t sqlQuantCompFunction::nextRow() {
    if (store_ != nullptr) {
        const int32_t rc = store_->fetch();
        if (rc == sqlCodeNoData) return 1;
        if (rc != 0) {
            statement_->setCodeAtToken(rc, token_, getName());
            return -1;
        }
        return 0;
    }
    const int32_t rc = root_->fetch();
    return rc < 0 ? -1 : (rc > 0 ? 1 : 0);
}

int32_t sqlQuantCompFunction::evaluate() {
    if (evaluateOperand(left_) != 0) return -1;
    const sqlValueBase* left = left_->resultValue();
    if (left->isNull()) {
        setTruth(sqlTruthUnknown);
        return 0;
    }
    if (store_ != nullptr ? load() != 0 : start() != 0) return -1;
    const int32_t target = all_ ? sqlTruthTrue : sqlTruthFalse;
    int32_t truth = target;
    while (truth == target) {
        if (statement_->isCancelled()) {
            statement_->setCode(sqlCodeCancelled);
            return -1;
        }
        const int32_t rc = nextRow();
        if (rc < 0) return -1;
        if (rc > 0) break;
        truth =
            compared_->isNull() ? sqlTruthFalse : sqlValueBase::compareOp(*left, *compared_, code_);
    }
    setTruth(truth);
    if (store_ == nullptr) root_->close();
    return 0;
}

void sqlQuantCompFunction::reset() {
    left_->reset();
    root_->close();
    if (store_ != nullptr) store_->reset();
}
