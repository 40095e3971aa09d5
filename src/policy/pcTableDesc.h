// Descriptions of the policy tables: the shared column table of the two
// file tables (FILE_PLACEMENT has its first five columns, FILE_ALL all
// eleven) and the table descriptors of FILE_PLACEMENT, FILE_ALL and EMPTY.
#pragma once

#include <cstddef>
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

// The longest full path the PATH_NAME column holds: a starting path of up
// to 4096 bytes, a directory path of up to 4096 bytes below it and a name
// of up to 255 bytes, with the two separators. A longer text would be cut
// by its column, so a file whose texts do not all fit is not evaluated.
constexpr int32_t pcStartPathMax = 4096;
constexpr int32_t pcDirPathMax = 4096;
constexpr int32_t pcFileNameMax = 255;
constexpr int32_t pcPathNameMax = pcStartPathMax + 1 + pcDirPathMax + 1 + pcFileNameMax;

extern const pcColumnDesc pcFileColumns[pcFileColumnCount];
extern const pcTableDesc pcFilePlacementDesc;
extern const pcTableDesc pcFileAllDesc;
extern const pcTableDesc pcEmptyDesc;

// The first text column of the file tables (NAME, PATH_NAME, POOL_NAME,
// FILESET_NAME, in that order) that a text of the given byte length does
// not fit whole, or -1 when every text fits.
int32_t pcFileTextMisfit(size_t nameLength, size_t pathLength, size_t poolLength,
                         size_t filesetLength);
// The time column (MODIFICATION_TIME, then ACCESS_TIME) whose value falls
// outside the years 1 to 9999 that a TIMESTAMP holds, or -1 when both fit.
int32_t pcFileTimeMisfit(int64_t modificationTime, int64_t accessTime);
