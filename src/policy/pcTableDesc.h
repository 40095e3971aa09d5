// Descriptions of the policy tables: the shared column table of the two
// file tables (FILE_PLACEMENT has its first five columns, FILE_ALL all
// eleven) and the table descriptors of FILE_PLACEMENT, FILE_ALL and EMPTY.
#pragma once

#include <cstdint>

struct pcColumnDesc {
    const char* name;
    int32_t sqlType;  // SQL type code
    int32_t length;   // length or precision
    int32_t scale;
    int32_t nullable;
};

struct pcKeyDesc {
    int32_t column;
    int32_t descending;
};

struct pcTableDesc {
    const char* name;
    int32_t columnCount;
    const pcColumnDesc* columns;
    int32_t keyCount;
    const pcKeyDesc* keys;
    int32_t unique;
    int32_t planClass;
};

// Column numbers of the file tables.
enum pcFileColumn : int32_t {
    pcColName = 0,
    pcColUserId = 1,
    pcColGroupId = 2,
    pcColCreationTime = 3,
    pcColFilesetName = 4,
    pcColModificationTime = 5,
    pcColAccessTime = 6,
    pcColFileSize = 7,
    pcColPoolName = 8,
    pcColPathName = 9,
    pcColKbAllocated = 10,
    pcFileColumnCount = 11,
};

// The longest full path the PATH_NAME column holds. A longer path would be
// cut by the column, so the evaluation must not present such a file.
constexpr int32_t pcPathNameMax = 4096;

extern const pcColumnDesc pcFileColumns[pcFileColumnCount];
extern const pcTableDesc pcFilePlacementDesc;
extern const pcTableDesc pcFileAllDesc;
extern const pcTableDesc pcEmptyDesc;
