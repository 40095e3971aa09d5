// pcRuleName: the name of one rule, the text of its quoted name or empty
// for a rule written without one. Kept in the rule set's owned-object list;
// rules only point at it.
#pragma once

#include "foundation/DoublyLinked.h"
#include "foundation/fcSmallHeap.h"
#include "foundation/fcString.h"

class pcRuleName : public DoublyLinked {
  public:
    FC_SMALL_HEAP_OBJECT

    // Null gives the empty name.
    explicit pcRuleName(const char* name) : name_(name) {}
    ~pcRuleName() override = default;

    const char* name() const { return name_.text(); }
    bool isEmpty() const { return name_.isEmpty(); }

  private:
    fcString name_;
};
