// Overflow-checked integer arithmetic and two small numeric utilities.
//
// Each arithmetic function stores the exact result and gives 0, or gives -1
// and leaves *out untouched when the true result lies outside the range of
// the type.
#pragma once

int fcSafeAdd32(int a, int b, int* out);
int fcSafeSub32(int a, int b, int* out);
int fcSafeMul32(int a, int b, int* out);

int fcSafeAdd64(const long long* a, const long long* b, long long* out);
int fcSafeSub64(const long long* a, const long long* b, long long* out);
int fcSafeMul64(const long long* a, const long long* b, long long* out);

// The platform's reentrant random number on the caller's seed.
int fcRandom(unsigned* seed);

// The bit index of v when v is a power of two (1 gives 0), else -1.
int fcLog2(unsigned v);
