#include "policyrun/SimpFileListReader.h"

#include <cerrno>
#include <cstdio>

#include "policyrun/NameRecord.h"

#include "runtime/nls.h"
#include "tarq.h"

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
    return parseNameRecord(f, terminator_, inode, generation, name, dirPath, buf_);
}

fcRC SimpFileListReader::nextWithPath(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                                      uint32_t& dirGeneration, fcString* name, fcString* dirPath,
                                      uint16_t* type) {
    dirInode = 0;
    dirGeneration = 0;
    errno = 0;
    int rc = parse(inode, generation, name, dirPath);
    if (rc == NAMELIST_END) return NAMELIST_END;
    if (rc < 0) {
        int code = errno != 0 ? errno : EIO;
        setError(code);
        return code;
    }
    if (rc != 0) return malformed(rc);
    if (type != nullptr) *type = TARQ_DE_REG;
    return 0;
}
