#include "foundation/fcSafeMath.h"

#include <cstdlib>

// The compiler's overflow builtins compute the exact mathematical result
// and report whether it fits; no signed overflow ever happens here.
int fcSafeAdd32(int a, int b, int* out) {
    int r;
    if (__builtin_add_overflow(a, b, &r)) return -1;
    *out = r;
    return 0;
}

int fcSafeSub32(int a, int b, int* out) {
    int r;
    if (__builtin_sub_overflow(a, b, &r)) return -1;
    *out = r;
    return 0;
}

int fcSafeMul32(int a, int b, int* out) {
    int r;
    if (__builtin_mul_overflow(a, b, &r)) return -1;
    *out = r;
    return 0;
}

int fcSafeAdd64(const long long* a, const long long* b, long long* out) {
    long long r;
    if (__builtin_add_overflow(*a, *b, &r)) return -1;
    *out = r;
    return 0;
}

int fcSafeSub64(const long long* a, const long long* b, long long* out) {
    long long r;
    if (__builtin_sub_overflow(*a, *b, &r)) return -1;
    *out = r;
    return 0;
}

int fcSafeMul64(const long long* a, const long long* b, long long* out) {
    long long r;
    if (__builtin_mul_overflow(*a, *b, &r)) return -1;
    *out = r;
    return 0;
}

int fcRandom(unsigned* seed) { return rand_r(seed); }

int fcLog2(unsigned v) {
    if (v == 0 || (v & (v - 1)) != 0) return -1;
    return __builtin_ctz(v);
}
