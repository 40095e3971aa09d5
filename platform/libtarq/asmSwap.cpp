// 64-bit byte reversal: the two 32-bit halves exchanged, each byte-reversed.
#include "tarq.h"

unsigned long long _asm_swap64(unsigned long long value) { return __builtin_bswap64(value); }
