#include "policy/pcTableDesc.h"

#include "policy/pcRules.h"
#include "sql/sqlTimestampValue.h"
#include "sql/sqlValue.h"

const pcColumnDesc pcFileColumns[pcFileColumnCount] = {
    {"NAME", sqlTypeVarchar, 256, 0, 0},
    // The ids are unsigned 32-bit numbers: LARGEINT holds them all.
    {"USER_ID", sqlTypeLargeInt, 0, 0, 0},
    {"GROUP_ID", sqlTypeLargeInt, 0, 0, 0},
    {"CREATION_TIME", sqlTypeTimestamp, 0, 0, 1},
    {"FILESET_NAME", sqlTypeVarchar, 256, 0, 1},
    {"MODIFICATION_TIME", sqlTypeTimestamp, 0, 0, 1},
    {"ACCESS_TIME", sqlTypeTimestamp, 0, 0, 1},
    {"FILE_SIZE", sqlTypeLargeInt, 0, 0, 0},
    {"POOL_NAME", sqlTypeVarchar, 256, 0, 1},
    // Long enough for the longest full path, so a path is never cut (and
    // a LIKE on its end never misses).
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

int32_t pcFileTextMisfit(size_t nameLength, size_t pathLength, size_t poolLength,
                         size_t filesetLength) {
    const struct {
        int32_t column;
        size_t length;
    } texts[] = {{pcColName, nameLength},
                 {pcColPathName, pathLength},
                 {pcColPoolName, poolLength},
                 {pcColFilesetName, filesetLength}};
    for (const auto& t : texts) {
        if (t.length > static_cast<size_t>(pcFileColumns[t.column].length)) return t.column;
    }
    return -1;
}

int32_t pcFileTimeMisfit(int64_t modificationTime, int64_t accessTime) {
    if (!sqlTimestampValue::holdsEpochSeconds(modificationTime)) return pcColModificationTime;
    if (!sqlTimestampValue::holdsEpochSeconds(accessTime)) return pcColAccessTime;
    return -1;
}
