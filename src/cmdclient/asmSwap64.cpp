// 64-bit byte reversal of the daemon's 8-byte arguments: the two 32-bit
// halves exchanged and each byte-reversed. Kept alone in its object file:
// programs that link the file system library take the library's copy.
#include "cmdclient/commandClient.h"

unsigned long long _asm_swap64(unsigned long long value) {
    uint32_t low = static_cast<uint32_t>(value);
    uint32_t high = static_cast<uint32_t>(value >> 32);
    return (static_cast<unsigned long long>(__builtin_bswap32(low)) << 32) |
           __builtin_bswap32(high);
}
