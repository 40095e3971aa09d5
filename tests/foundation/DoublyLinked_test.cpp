#include "foundation/DoublyLinked.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Item : DoublyLinked {
    explicit Item(char n) : name(n) {}
    const char* className() const override { return "Item"; }
    char name;
};

using ItemList = DoublyLinkedList<Item>;

std::string order(const ItemList& list) {
    std::string s;
    for (Item* p = list.first(); p != nullptr; p = list.next(p)) s += p->name;
    return s;
}

// Follows a ring from one node and names every node on it.
std::string ring(const Item& start) {
    std::string s(1, start.name);
    for (const DoublyLinked* p = start.nextLink(); p != &start; p = p->nextLink())
        s += static_cast<const Item*>(p)->name;
    return s;
}

TEST(DoublyLinkedTest, NewNodesAndListsAreEmpty) {
    Item a('a');
    EXPECT_FALSE(a.isLinked());
    EXPECT_EQ(a.nextLink(), &a);
    EXPECT_EQ(a.prevLink(), &a);
    ItemList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.first(), nullptr);
    const DoublyLinked& base = a;
    EXPECT_STREQ(base.className(), "Item");
    EXPECT_STREQ(DoublyLinked().className(), "DoublyLinked");
    EXPECT_STREQ(list.className(), "DoublyLinkedList");
}

TEST(DoublyLinkedTest, AppendMovesNodes) {
    Item a('a'), b('b'), c('c');
    ItemList l1, l2;
    l1.append(&a);
    l1.append(&b);
    l1.append(&c);
    EXPECT_EQ(order(l1), "abc");
    l1.append(&b);
    EXPECT_EQ(order(l1), "acb");
    l1.append(&b);  // already at the tail
    EXPECT_EQ(order(l1), "acb");
    l2.append(&a);
    EXPECT_EQ(order(l1), "cb");
    EXPECT_EQ(order(l2), "a");
    l2.append(&b);
    l2.append(&c);
    EXPECT_TRUE(l1.isEmpty());
    EXPECT_EQ(order(l2), "abc");
    EXPECT_EQ(c.prevLink(), &b);
}

TEST(DoublyLinkedTest, DestroyingAnElementUnlinksIt) {
    Item a('a'), c('c');
    ItemList list;
    list.append(&a);
    {
        Item b('b');
        list.append(&b);
        list.append(&c);
        b.unlink();
        EXPECT_FALSE(b.isLinked());
        EXPECT_EQ(order(list), "ac");
        list.append(&b);
        list.append(&c);
        EXPECT_EQ(order(list), "abc");
    }
    EXPECT_EQ(order(list), "ac");
}

TEST(DoublyLinkedTest, DeleteWhileIteratingWithSuccessorTakenFirst) {
    ItemList list;
    for (char n : std::string("abcde")) list.append(new Item(n));
    std::string deleted;
    for (Item* p = list.first(); p != nullptr;) {
        Item* following = list.next(p);
        if (p->name != 'c') {
            deleted += p->name;
            delete p;
        }
        p = following;
    }
    EXPECT_EQ(deleted, "abde");
    EXPECT_EQ(order(list), "c");
    delete list.first();
    EXPECT_TRUE(list.isEmpty());
}

TEST(DoublyLinkedTest, DestroyingTheListLeavesElementsInARing) {
    Item a('a'), b('b'), c('c');
    {
        ItemList list;
        list.append(&a);
        list.append(&b);
        list.append(&c);
    }
    EXPECT_EQ(ring(a), "abc");
    EXPECT_EQ(a.prevLink(), &c);
    // They can join another list afterwards.
    ItemList again;
    again.append(&b);
    EXPECT_EQ(ring(a), "ac");
    EXPECT_EQ(order(again), "b");
}

TEST(DoublyLinkedTest, CopyingANodeGivesALoneNode) {
    Item a('a'), b('b');
    ItemList list;
    list.append(&a);
    list.append(&b);
    Item copy(a);
    EXPECT_FALSE(copy.isLinked());
    copy = b;
    EXPECT_FALSE(copy.isLinked());
    EXPECT_EQ(order(list), "ab");
}

}  // namespace
