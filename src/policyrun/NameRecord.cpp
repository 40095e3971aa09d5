#include "policyrun/NameRecord.h"

#include <cstring>

namespace {
const char kHex[] = "0123456789abcdef";

char* putHex(char* p, uint32_t v, int minDigits) {
    char tmp[8];
    int n = 0;
    do {
        tmp[n++] = kHex[v & 0xf];
        v >>= 4;
    } while (v != 0);
    while (n < minDigits) tmp[n++] = '0';
    while (n > 0) *p++ = tmp[--n];
    return p;
}

char* putDec(char* p, size_t v) {
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *p++ = tmp[--n];
    return p;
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
    p = putDec(p, nameLen);
    *p++ = '!';
    memcpy(p, name, nameLen);
    p += nameLen;
    *p++ = ':';
    p = putDec(p, dirLen);
    *p++ = '!';
    if (dirLen > 0) memcpy(p, dirPath, dirLen);
    p += dirLen;
    *p++ = terminator;
    return static_cast<size_t>(p - buf);
}
