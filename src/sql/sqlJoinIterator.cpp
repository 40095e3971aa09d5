#include "sql/sqlJoinIterator.h"

#include <initializer_list>

#include "sql/sqlScope.h"

sqlJoinIterator::sqlJoinIterator(sqlQueryRep* statement, int32_t token, sqlIterator* left,
                                 sqlIterator* right)
    : sqlIterator(statement, sqlIterJoin, token), left_(left), right_(right) {}

int32_t sqlJoinIterator::prepare(sqlScope* scope) {
    if (left_->prepare(scope) != 0 || right_->prepare(scope) != 0) return -1;
    const int32_t leftCount = left_->columnCount();
    const int32_t rightCount = right_->columnCount();
    outer_ = right_->planClass() > left_->planClass() ? right_ : left_;
    inner_ = outer_ == left_ ? right_ : left_;
    planClass_ = outer_->planClass();
    setColumnCount(leftCount + rightCount);
    for (int32_t i = 0; i < leftCount + rightCount; ++i) {
        sqlIterator* from = i < leftCount ? left_ : right_;
        const int32_t c = i < leftCount ? i : i - leftCount;
        sqlColumnDesc& d = columnDescs()[i];
        d = from->columnDesc(c);
        // The inner input's order positions refer to its own order, which
        // the join's rows do not follow.
        if (from == inner_) {
            d.orderPosition = -1;
            d.direction = 0;
        }
        columnValues()[i] = from->columnValue(c);
    }
    const int32_t shift = outer_ == right_ ? leftCount : 0;
    setSortKeyCount(outer_->sortKeyCount());
    for (int32_t k = 0; k < outer_->sortKeyCount(); ++k) {
        sortKeys()[k] = outer_->sortKeys()[k];
        sortKeys()[k].column += shift;
    }
    uniqueRows_ = 0;
    scopeLevel_ = scope->depth();
    referencedLevel_ = scopeLevel_;
    for (sqlIterator* in : {left_, right_})
        if (in->referencedLevel() >= 0 && in->referencedLevel() < referencedLevel_)
            referencedLevel_ = in->referencedLevel();
    return 0;
}

int32_t sqlJoinIterator::open() {
    if (outer_->open() != 0) return -1;
    return inner_->open() != 0 ? -1 : 0;
}

int32_t sqlJoinIterator::rewind() {
    end_ = 0;
    innerRow_ = 0;
    if (outer_->rewind() != 0 || inner_->rewind() != 0) return -1;
    const int32_t rc = outer_->fetch();
    if (rc < 0) return -1;
    if (rc > 0) end_ = 1;
    return 0;
}

int32_t sqlJoinIterator::fetch() {
    if (end_) return 1;
    int32_t rc = inner_->fetch();
    if (rc < 0) return -1;
    if (rc == 0) {
        innerRow_ = 1;
        return 0;
    }
    // The inner input is exhausted for this outer row.
    if (!innerRow_) {
        end_ = 1;
        return 1;
    }
    innerRow_ = 0;
    rc = outer_->fetch();
    if (rc < 0) return -1;
    if (rc > 0) {
        end_ = 1;
        return 1;
    }
    if (inner_->rewind() != 0) return -1;
    rc = inner_->fetch();
    if (rc < 0) return -1;
    if (rc > 0) {
        end_ = 1;
        return 1;
    }
    innerRow_ = 1;
    return 0;
}

int32_t sqlJoinIterator::close() {
    if (outer_ == nullptr) return 0;
    outer_->close();
    return inner_->close();
}
