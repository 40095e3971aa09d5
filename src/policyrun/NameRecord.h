// The name record of the inode list: one per regular file met by the walk,
//   "%08x:%x:%d!%s:%d!%s" (inode, generation, name length, name, directory
//   path length, directory path) and the list's terminator byte.
// The fixed-width inode at its head makes a byte-wise sort of whole records
// give ascending inode order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "policyrun/Inode2NameDB.h"

// Longest record, terminator included.
constexpr size_t kNameRecordMaxBytes =
    8 + 1 + 8 + 1 + 10 + 1 + kNameRecordMaxName + 1 + 10 + 1 + kNameRecordMaxDirPath + 1;

enum class NameRecordFit { Ok, NameTooLong, PathTooLong, HoldsTerminator };

// Whether an entry can be written as a record that the reader takes back as
// it was: the name and the directory path within the reader's limits, and
// neither holding the terminator byte (which would split the record in the
// sort). NUL never occurs in either.
NameRecordFit nameRecordFits(const char* name, size_t nameLen, const char* dirPath, size_t dirLen,
                             char terminator);

// Writes the record and its terminator into buf (room for
// kNameRecordMaxBytes); returns the number of bytes. The entry must fit.
size_t formatNameRecord(char* buf, uint32_t inode, uint32_t generation, const char* name,
                        size_t nameLen, const char* dirPath, size_t dirLen, char terminator);

// Reads one record from f: 0 with its fields (name and dirPath when
// given), NAMELIST_END when the input ends before the record's first byte,
// -1 when reading fails (errno says why), or the step code of a malformed
// record: 1 the inode, generation or name length, 2 the name, 3 the
// directory path length, 4 the directory path, 5 no terminator. buf holds
// kNameRecordMaxDirPath + 1 bytes.
int parseNameRecord(FILE* f, char terminator, uint32_t& inode, uint32_t& generation, fcString* name,
                    fcString* dirPath, char* buf);
