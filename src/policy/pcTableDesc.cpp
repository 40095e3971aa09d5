#include "policy/pcTableDesc.h"

#include "policy/pcRules.h"
#include "sql/sqlValue.h"

const pcColumnDesc pcFileColumns[pcFileColumnCount] = {
    {"NAME", sqlTypeVarchar, 256, 0, 0},
    {"USER_ID", sqlTypeInteger, 0, 0, 0},
    {"GROUP_ID", sqlTypeInteger, 0, 0, 0},
    {"CREATION_TIME", sqlTypeTimestamp, 0, 0, 1},
    {"FILESET_NAME", sqlTypeVarchar, 256, 0, 1},
    {"MODIFICATION_TIME", sqlTypeTimestamp, 0, 0, 1},
    {"ACCESS_TIME", sqlTypeTimestamp, 0, 0, 1},
    {"FILE_SIZE", sqlTypeLargeInt, 0, 0, 0},
    {"POOL_NAME", sqlTypeVarchar, 256, 0, 1},
    // Long enough for a full path, so a path is never cut (and a LIKE on
    // its end never misses).
    {"PATH_NAME", sqlTypeVarchar, pcPathNameMax, 0, 1},
    {"KB_ALLOCATED", sqlTypeLargeInt, 0, 0, 0},
};

namespace {
const pcKeyDesc nameKey[1] = {{pcColName, 0}};
}

const pcTableDesc pcFilePlacementDesc = {pcTableFilePlacement, 5, pcFileColumns, 1, nameKey, 1, 0};
const pcTableDesc pcFileAllDesc = {
    pcTableFileAll, pcFileColumnCount, pcFileColumns, 1, nameKey, 1, 0};
const pcTableDesc pcEmptyDesc = {pcTableEmpty, 0, nullptr, 0, nullptr, 0, 0};
