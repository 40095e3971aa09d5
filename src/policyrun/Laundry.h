// The clean-up registry of policyrun.
//
// Every long-lived work object is a Cleanable (a virtual base, so an object
// that inherits it along several paths is registered once) that main
// registers on the one Laundry. washLaundry, the exit handler, runs the
// clean-up of every registered object once, in order of registration;
// only work files have a clean-up (they remove their file). The Laundry
// owns none of its objects.
#pragma once

#include "foundation/DoublyLinked.h"
#include "policyrun/MutexThing.h"

class Cleanable : public DoublyLinked {
  public:
    Cleanable() = default;
    // Takes the object off the Laundry (under its lock when registered).
    ~Cleanable() override;
    // Nothing here; work files remove their file.
    virtual void cleanup() {}
};

class Laundry : public DoublyLinkedList<Cleanable>, public MutexThing {
  public:
    Laundry() = default;
    // Appends the object at the tail; an object registered before moves there.
    void add(Cleanable* c);
    // Takes the object off the list if it is on it.
    void remove(Cleanable* c);
    // Runs every registered object's clean-up, first to last. Waits a
    // bounded time for the lock and washes even without it, so an ending
    // never hangs on a registration that holds the lock.
    void wash();
    bool contains(const Cleanable* c);

    using DoublyLinkedList<Cleanable>::className;
    using DoublyLinkedList<Cleanable>::first;
    using DoublyLinkedList<Cleanable>::next;
};

// The one registry, built before main.
extern Laundry theLaundry;

// Registers an object on the Laundry (main does this as it creates them).
inline void registerCleanable(Cleanable* c) { theLaundry.add(c); }

// The exit handler: washes the Laundry once per process (later calls do
// nothing but wait for that wash to finish). main registers it with atexit
// before it registers any object.
void washLaundry();
