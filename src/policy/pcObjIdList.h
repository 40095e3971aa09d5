// pcObjIdList: the fileset names of a FOR FILESET clause, in the order
// written. The list holds copies of the names (the policy's tokens are gone
// once it is parsed); the list itself lives in the rule set's owned-object
// list.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/DoublyLinked.h"
#include "foundation/fcSmallHeap.h"

class pcObjIdList : public DoublyLinked {
  public:
    FC_SMALL_HEAP_OBJECT

    class const_iterator {
      public:
        const_iterator(const pcObjIdList* list, int index) : list_(list), index_(index) {}
        const char* operator*() const { return list_->name(index_); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return index_ == o.index_; }
        bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

      private:
        const pcObjIdList* list_;
        int index_;
    };

    pcObjIdList() = default;
    ~pcObjIdList() override = default;

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count()); }
    int count() const { return static_cast<int>(starts_.size()); }
    bool isEmpty() const { return starts_.empty(); }
    // Name i, 0 <= i < count().
    const char* name(int i) const { return text_.data() + starts_[static_cast<size_t>(i)]; }
    void append(const char* name) {
        starts_.push_back(static_cast<int32_t>(text_.size()));
        text_.insert(text_.end(), name, name + std::strlen(name) + 1);
    }

  private:
    std::vector<char> text_;  // the names, each ending in its NUL
    std::vector<int32_t> starts_;
};
