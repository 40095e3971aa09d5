#include "policyrun/SimpFileListReader.h"

#include <cstdio>

#include "runtime/nls.h"
#include "tarq.h"

namespace {
int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads hexadecimal digits up to `stop`; false when there are none, more
// than 8, or another byte comes first. c is the first byte, already read.
bool readHex(FILE* f, int c, char stop, uint32_t& out) {
    uint32_t v = 0;
    int n = 0;
    for (;; c = getc_unlocked(f)) {
        if (c == stop && n > 0) {
            out = v;
            return true;
        }
        int d = hexValue(c);
        if (d < 0 || ++n > 8) return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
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

SimpFileListReader::SimpFileListReader(const fcString& listPath, char terminator)
    : WorkFile(listPath, "r", false, true), terminator_(terminator) {}

SimpFileListReader::SimpFileListReader(const fcString& listPath, char terminator, bool exitFlag)
    : WorkFile(listPath, "r", false, exitFlag), terminator_(terminator) {}

fcRC SimpFileListReader::start(int64_t a, int64_t b) {
    if (a != 0 || b != 0 || stream() == nullptr) return NAMELIST_UNSUPPORTED;
    rewind(stream());
    return 0;
}

fcRC SimpFileListReader::next(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                              uint32_t& dirGeneration, fcString* name, uint16_t* type) {
    return nextWithPath(inode, generation, dirInode, dirGeneration, name, nullptr, type);
}

int SimpFileListReader::malformed(int code) {
    fprintf(stderr, nlsGetMsg(27, 183, "Error parsing work file %s: code %d\n"), path(), code);
    handle_error(NAMELIST_MALFORMED);
    return NAMELIST_MALFORMED;
}

int SimpFileListReader::parse(uint32_t& inode, uint32_t& generation, fcString* name,
                              fcString* dirPath) {
    FILE* f = stream();
    if (f == nullptr) return 1;
    int c = getc_unlocked(f);
    if (c == EOF) return NAMELIST_END;
    int nameLen = 0;
    if (!readHex(f, c, ':', inode) || !readHex(f, getc_unlocked(f), ':', generation) ||
        !readLength(f, kNameRecordMaxName, nameLen))
        return 1;
    if (nameLen < 0 || nameLen > kNameRecordMaxName ||
        fread(buf_, 1, static_cast<size_t>(nameLen), f) != static_cast<size_t>(nameLen))
        return 2;
    if (name != nullptr) name->assign(buf_, nameLen);
    int dirLen = 0;
    if (getc_unlocked(f) != ':' || !readLength(f, kNameRecordMaxDirPath, dirLen)) return 3;
    if (dirLen < 0 || dirLen > kNameRecordMaxDirPath ||
        fread(buf_, 1, static_cast<size_t>(dirLen), f) != static_cast<size_t>(dirLen))
        return 4;
    if (dirPath != nullptr) dirPath->assign(buf_, dirLen);
    if (getc_unlocked(f) != static_cast<unsigned char>(terminator_)) return 5;
    return 0;
}

fcRC SimpFileListReader::nextWithPath(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                                      uint32_t& dirGeneration, fcString* name, fcString* dirPath,
                                      uint16_t* type) {
    dirInode = 0;
    dirGeneration = 0;
    int rc = parse(inode, generation, name, dirPath);
    if (rc == NAMELIST_END) return NAMELIST_END;
    if (rc != 0) return malformed(rc);
    if (type != nullptr) *type = TARQ_DE_REG;
    return 0;
}
