// The parenthesised pair of a REPLICATE, THRESHOLD or LIMIT text, as the
// driver prints it: "%s(%d)", "%s(,%d)" or "%s(%d,%d)" with the prefix,
// nothing when both values equal the unset value.
#pragma once

#include <cstddef>

// The characters written (at most size; nothing with a size below 2).
int formatReplicate(char* buf, size_t size, const char* prefix, int a, int b, int unset);
