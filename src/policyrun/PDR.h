// Decision records: one candidate action of a run (migrate or delete one
// file) with the weight that orders it against every other candidate.
//
// Text form, the one form of the weighted list, the chosen list and the
// master's socket to a helper:
//   "%016llx:%08x:%x:%d:%llu:%d(%d,%d)%d!%s:%d!%s:%d!%s:%d!%s" and the
// terminator: the key of the negated weight, inode, generation, action,
// KB, rule index, data and metadata replication codes, then the FROM pool,
// TO pool, name and directory path each as length "!" bytes. The fixed
// widths of key and inode make a byte-wise sort of whole records order
// them by descending weight, then ascending inode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Decision actions.
enum PDRAction : int32_t { PDR_MIGRATE = 3, PDR_DELETE = 4 };

// Results of the readers: the end of a list, and a malformed record.
enum PDRCodes : int { PDR_END = 42, PDR_MALFORMED = 71 };

// What a text record carries back at most.
constexpr size_t kPDRMaxPool = 255;
constexpr size_t kPDRMaxName = 255;
constexpr size_t kPDRMaxDirPath = 4096;

// The fields every writer receives and every reader delivers. Texts are not
// owned; a null directory path is "none" (in-memory records), the other
// texts are never null when given to a writer.
struct PDR {
    uint32_t inode = 0;
    uint32_t generation = 0;
    uint32_t dirInode = 0;
    uint32_t dirGeneration = 0;
    const char* dirPath = nullptr;
    const char* name = "";
    int32_t action = 0;
    uint64_t kb = 0;
    int32_t ruleIndex = -1;
    double weight = 0;
    const char* fromPool = "";
    const char* toPool = "";
    int32_t dataCode = -1;
    int32_t metaCode = -1;
};

// The longest text record, terminator included.
constexpr size_t kPDRMaxRecordBytes = 16 + 1 + 8 + 1 + 8 + 1 + 11 + 1 + 20 + 1 + 11 + 1 + 11 + 1 +
                                      11 + 1 + 3 * (3 + 1 + 255 + 1) + 4 + 1 + 4096 + 1;

// Whether every text of the record lies within what a reader takes back
// (pools and name 255 bytes, directory path 4096).
bool pdrFits(const PDR& r);

// Whether a text of the record holds the terminator byte (which would
// split the record in the sort); never for NUL.
bool pdrHoldsTerminator(const PDR& r, char terminator);

// Writes the text record and its terminator into buf (room for
// kPDRMaxRecordBytes); returns its length. The record must fit.
size_t formatPDR(char* buf, const PDR& r, char terminator);

// Buffers a reader delivers its texts from, valid until its next read.
struct PDRTextBuffers {
    char fromPool[kPDRMaxPool + 1];
    char toPool[kPDRMaxPool + 1];
    char name[kPDRMaxName + 1];
    char dirPath[kPDRMaxDirPath + 1];
};

// Parses one text record from f into r, its texts pointing into buf:
// 0, PDR_END at the end of the input before the first byte, -1 when the
// stream reports a read error (errno set), or the step code of a malformed
// record: 10 the leading fields, 20 the FROM pool, 30 and 40 the TO pool's
// length and bytes, 50 and 60 the name's, 70 and 80 the directory path's,
// 90 no terminator.
int parsePDR(FILE* f, char terminator, PDR& r, PDRTextBuffers& buf);
