// One key column of an index or an ordering: the column number and its
// direction (nonzero = descending).
#pragma once

#include <cstdint>

struct sqlSortKey {
    int32_t column;
    int32_t direction;
};
