// pcObjIdList: the fileset names of a FOR FILESET clause, in the order
// written. The names are the lexer's pooled token texts and stay valid as
// long as the rule set's lexer; the list itself lives in the rule set's
// owned-object list.
#pragma once

#include "foundation/DoublyLinked.h"
#include "foundation/ccListVectPV.h"

class pcObjIdList : public DoublyLinked {
  public:
    class const_iterator {
      public:
        const_iterator(const ccListVectPV* names, int index) : names_(names), index_(index) {}
        const char* operator*() const { return static_cast<const char*>((*names_)[index_]); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return index_ == o.index_; }
        bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

      private:
        const ccListVectPV* names_;
        int index_;
    };

    pcObjIdList() = default;
    ~pcObjIdList() override = default;

    const_iterator begin() const { return const_iterator(&names_, 0); }
    const_iterator end() const { return const_iterator(&names_, names_.count()); }
    int count() const { return names_.count(); }
    bool isEmpty() const { return names_.count() == 0; }
    // Name i, 0 <= i < count().
    const char* name(int i) const { return static_cast<const char*>(names_[i]); }
    void append(const char* name) { names_.append(const_cast<char*>(name)); }

  private:
    ccListVectPV names_;
};
