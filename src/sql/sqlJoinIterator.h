// sqlJoinIterator: the cross product of two inputs by nested loops; the
// WHERE of the select above it is the join condition. The input with the
// larger plan class is the outer loop (the left one on a tie), and the
// join's rows come in the outer input's order.
#pragma once

#include "sql/sqlIterator.h"

class sqlJoinIterator : public sqlIterator {
  public:
    sqlJoinIterator(sqlQueryRep* statement, int32_t token, sqlIterator* left, sqlIterator* right);

    int32_t prepare(sqlScope* scope) override;
    int32_t open() override;
    int32_t rewind() override;
    int32_t fetch() override;
    int32_t close() override;

    sqlIterator* outer() const { return outer_; }
    sqlIterator* inner() const { return inner_; }

  private:
    sqlIterator* left_;
    sqlIterator* right_;
    sqlIterator* outer_ = nullptr;
    sqlIterator* inner_ = nullptr;
    int32_t end_ = 0;
    int32_t innerRow_ = 0;
};
