#include "policyrun/NameRecord.h"

#include <cstring>

#include "policyrun/RecordDigits.h"

namespace {
using recordDigits::putHex;

// Reads up to 8 hexadecimal digits up to `stop`; false when there are
// none, more than 8, or another byte comes first. c is the first byte,
// already read.
bool readHex(FILE* f, int c, char stop, uint32_t& out) {
    uint64_t v = 0;
    if (!recordDigits::readHex(f, c, 8, stop, v)) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Reads a decimal length up to '!'; false when malformed. Values beyond
// the limit are kept as limit + 1 and negative ones as -1 (the caller
// refuses both).
bool readLength(FILE* f, int limit, int& out) {
    int v = 0;
    int n = 0;
    bool negative = false;
    for (;;) {
        int c = getc_unlocked(f);
        if (c == '-' && n == 0 && !negative) {
            negative = true;
            continue;
        }
        if (c == '!' && n > 0) {
            out = negative ? -1 : v;
            return true;
        }
        if (c < '0' || c > '9') return false;
        n++;
        if (v <= limit) v = v * 10 + (c - '0');
        if (v > limit) v = limit + 1;
    }
}
}  // namespace

NameRecordFit nameRecordFits(const char* name, size_t nameLen, const char* dirPath, size_t dirLen,
                             char terminator) {
    if (nameLen > static_cast<size_t>(kNameRecordMaxName)) return NameRecordFit::NameTooLong;
    if (dirLen > static_cast<size_t>(kNameRecordMaxDirPath)) return NameRecordFit::PathTooLong;
    if (terminator != '\0' && (memchr(name, terminator, nameLen) != nullptr ||
                               (dirLen > 0 && memchr(dirPath, terminator, dirLen) != nullptr)))
        return NameRecordFit::HoldsTerminator;
    return NameRecordFit::Ok;
}

size_t formatNameRecord(char* buf, uint32_t inode, uint32_t generation, const char* name,
                        size_t nameLen, const char* dirPath, size_t dirLen, char terminator) {
    char* p = putHex(buf, inode, 8);
    *p++ = ':';
    p = putHex(p, generation, 1);
    *p++ = ':';
    p = recordDigits::putUnsigned(p, nameLen);
    *p++ = '!';
    memcpy(p, name, nameLen);
    p += nameLen;
    *p++ = ':';
    p = recordDigits::putUnsigned(p, dirLen);
    *p++ = '!';
    if (dirLen > 0) memcpy(p, dirPath, dirLen);
    p += dirLen;
    *p++ = terminator;
    return static_cast<size_t>(p - buf);
}

namespace {
int parseFields(FILE* f, char terminator, uint32_t& inode, uint32_t& generation, fcString* name,
                fcString* dirPath, char* buf) {
    int c = getc_unlocked(f);
    if (c == EOF) return ferror(f) ? -1 : NAMELIST_END;
    int nameLen = 0;
    if (!readHex(f, c, ':', inode) || !readHex(f, getc_unlocked(f), ':', generation) ||
        !readLength(f, kNameRecordMaxName, nameLen))
        return 1;
    if (nameLen < 0 || nameLen > kNameRecordMaxName ||
        fread(buf, 1, static_cast<size_t>(nameLen), f) != static_cast<size_t>(nameLen))
        return 2;
    if (name != nullptr) name->assign(buf, nameLen);
    int dirLen = 0;
    if (getc_unlocked(f) != ':' || !readLength(f, kNameRecordMaxDirPath, dirLen)) return 3;
    if (dirLen < 0 || dirLen > kNameRecordMaxDirPath ||
        fread(buf, 1, static_cast<size_t>(dirLen), f) != static_cast<size_t>(dirLen))
        return 4;
    if (dirPath != nullptr) dirPath->assign(buf, dirLen);
    if (getc_unlocked(f) != static_cast<unsigned char>(terminator)) return 5;
    return 0;
}
}  // namespace

int parseNameRecord(FILE* f, char terminator, uint32_t& inode, uint32_t& generation, fcString* name,
                    fcString* dirPath, char* buf) {
    int rc = parseFields(f, terminator, inode, generation, name, dirPath, buf);
    // A record cut by a stream that failed is the failure, not a malformed
    // record.
    if (rc > 0 && rc != NAMELIST_END && ferror(f)) return -1;
    return rc;
}
