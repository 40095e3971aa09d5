// Counts the allocations a test program makes: every global operator new
// (replaced in allocationCounter.cpp, so a program links that object in)
// and, once the foundation hook is installed, every foundation allocation.
// Counting is off until startAllocationCounting.
#pragma once

namespace tarqTest {

void startAllocationCounting();
void stopAllocationCounting();
// The allocations counted since the last reset.
long allocationCount();
void resetAllocationCount(long to = 0);
// Installs (true) or removes (false) the foundation allocation hook that
// counts fcAlloc requests; it never makes a request fail.
void countFoundationAllocations(bool on);

}  // namespace tarqTest
