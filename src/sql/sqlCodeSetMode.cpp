#include "sql/sqlCodeSetMode.h"

int32_t sqlCodeSetMode = 0;
