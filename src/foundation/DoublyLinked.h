// Intrusive circular doubly linked list.
//
// DoublyLinked is the list node that classes inherit so that their objects
// can be kept on lists without separate list cells. A node on no list
// points at itself with both links. DoublyLinkedList<T> holds a sentinel
// head; the list owns none of its elements.
#pragma once

class DoublyLinked {
  public:
    DoublyLinked() : next_(this), prev_(this) {}
    // A copy is a new node, on no list.
    DoublyLinked(const DoublyLinked&) : next_(this), prev_(this) {}
    // Assignment leaves both nodes' links as they are.
    DoublyLinked& operator=(const DoublyLinked&) { return *this; }
    // Takes the node off its list.
    virtual ~DoublyLinked() { unlink(); }

    virtual const char* className() const { return "DoublyLinked"; }

    // Takes the node off its list (if any); it then points at itself.
    void unlink() {
        next_->prev_ = prev_;
        prev_->next_ = next_;
        next_ = prev_ = this;
    }
    bool isLinked() const { return next_ != this; }
    // The neighbours on the ring (the node itself when alone).
    DoublyLinked* nextLink() const { return next_; }
    DoublyLinked* prevLink() const { return prev_; }

  private:
    template <class T>
    friend class DoublyLinkedList;

    DoublyLinked* next_;
    DoublyLinked* prev_;
};

template <class T>
class DoublyLinkedList : protected DoublyLinked {
  public:
    DoublyLinkedList() = default;
    DoublyLinkedList(const DoublyLinkedList&) = delete;
    DoublyLinkedList& operator=(const DoublyLinkedList&) = delete;
    // Unlinks only the head: the elements stay linked in a ring among
    // themselves and are not touched.
    ~DoublyLinkedList() override = default;

    const char* className() const override { return "DoublyLinkedList"; }

    // Links node at the tail; a node on a list (this one or another) is
    // moved there.
    void append(T* node) {
        DoublyLinked* n = node;
        if (n->next_ != n) {
            n->next_->prev_ = n->prev_;
            n->prev_->next_ = n->next_;
        }
        n->next_ = head();
        n->prev_ = head()->prev_;
        head()->prev_->next_ = n;
        head()->prev_ = n;
    }

    // The first element, or null when the list is empty.
    T* first() const { return element(head()->next_); }
    // The element after node, or null at the end. To remove or destroy
    // elements while iterating, take the successor first.
    T* next(const T* node) const { return element(static_cast<const DoublyLinked*>(node)->next_); }
    bool isEmpty() const { return head()->next_ == head(); }

  private:
    DoublyLinked* head() const { return const_cast<DoublyLinkedList*>(this); }
    T* element(DoublyLinked* n) const { return n == head() ? nullptr : static_cast<T*>(n); }
};
