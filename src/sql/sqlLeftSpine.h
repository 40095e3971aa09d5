// The left-spine walk of a binary operator node whose left operand is
// often a node of the same operator (a + b + c ..., a || b || c ...).
// Such nodes are linked when made: spineChild_ is the left operand when it
// is a node of the same kind, spineParent_ the node it is the left operand
// of. Binding, accumulating and evaluating go down the spine to the lowest
// node with work left, then up again doing each node's own part, so the
// depth of a chain costs no stack.
//
// A node class declares `friend struct sqlLeftSpine;` and has the members
// left_, right_, spineChild_, spineParent_ (pointers to its own class),
// bound_, bindOwn(scope, inAggregate, grouped) and evaluateOwn().
#pragma once

#include <cstdint>

#include "sql/sqlFunction.h"
#include "sql/sqlOperand.h"

struct sqlLeftSpine {
    // From the constructor: links the node under its parent when its left
    // operand is of the same kind.
    template <class Node>
    static void link(Node* node, int32_t kind) {
        if (node->left_ != nullptr && node->left_->kind() == kind) {
            node->spineChild_ = static_cast<Node*>(node->left_);
            node->spineChild_->spineParent_ = node;
        }
    }

    template <class Node>
    static int32_t bind(Node* top, sqlScope* scope, int32_t inAggregate, int32_t grouped) {
        if (top->bound_) return 0;
        // Down the left spine to the lowest node not bound yet, then up again.
        Node* n = top;
        while (n->spineChild_ != nullptr && !n->spineChild_->bound_) n = n->spineChild_;
        if (n->spineChild_ == nullptr && n->left_->bind(scope, inAggregate, grouped) != 0)
            return -1;
        for (;;) {
            if (n->bindOwn(scope, inAggregate, grouped) != 0) return -1;
            if (n == top) return 0;
            n = n->spineParent_;
        }
    }

    template <class Node>
    static int32_t accumulate(Node* top, int32_t newGroup) {
        // Up the left spine from its lowest node that holds an aggregate.
        Node* n = top;
        while (n->spineChild_ != nullptr && n->spineChild_->hasAggregate() &&
               !n->spineChild_->isConstant())
            n = n->spineChild_;
        for (;;) {
            sqlFunction* ops[2] = {n->left_ != n->spineChild_ ? n->left_ : nullptr,
                                   n->right_ != n->spineChild_ ? n->right_ : nullptr};
            if (sqlAccumulateOperands(newGroup, ops, 2) != 0) return -1;
            if (n == top) return 0;
            n = n->spineParent_;
        }
    }

    template <class Node>
    static int32_t evaluate(Node* top) {
        // Up the left spine from its lowest node that needs evaluating.
        Node* n = top;
        while (n->spineChild_ != nullptr && !n->spineChild_->isConstant() &&
               !n->spineChild_->isCurrent())
            n = n->spineChild_;
        for (;;) {
            if (n->evaluateOwn() != 0) return -1;
            if (n == top) return 0;
            n = n->spineParent_;
        }
    }
};
