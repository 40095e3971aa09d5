// IPv4 address parsing and formatting. Addresses are 32-bit values in
// network byte order (first byte at the lowest address).
#pragma once

#include <cstdint>

// Parses a dotted quad (" %d.%d.%d.%d", each 0..255) or looks the first word
// up as a host name. Result (internal codes): 0, 22 malformed, 2 unknown
// host, 66 not an IPv4 entry, 12 no memory.
int parseIPAddr(uint32_t* out, const char* text);

// Writes "a.b.c.d" (bytes from the lowest address up) into buf, which must
// hold at least 16 bytes, and returns buf.
char* formatIPAddr(uint32_t addr, char* buf);
