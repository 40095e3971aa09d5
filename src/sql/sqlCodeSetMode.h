// The process-wide code-set mode of the SQL engine. 0 (the only value this
// system uses): character data is handled byte by byte.
#pragma once

#include <cstdint>

extern int32_t sqlCodeSetMode;
