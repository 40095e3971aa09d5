// Name lists of a two-pass run: the directory-path lookup base, and the
// interfaces through which names are written during the walk and read back
// in inode order by the inode scan.
//
// Return codes: 0 success, 42 end of the list (or, from lookupDir, "not
// known"), 38 an operation the object does not support, 71 a malformed
// record.
#pragma once

#include <cstdint>

#include "foundation/fcRC.h"
#include "foundation/fcString.h"
#include "policyrun/Laundry.h"

enum NameListCodes : int { NAMELIST_END = 42, NAMELIST_UNSUPPORTED = 38, NAMELIST_MALFORMED = 71 };

// Longest name and directory path a name record carries.
constexpr int kNameRecordMaxName = 256;
constexpr int kNameRecordMaxDirPath = 4096;

// The most directories a path is built from. A path of kNameRecordMaxDirPath
// bytes holds at most half as many names; a longer chain of parent links can
// only be a cycle (made by renames during the walk) and is treated as a
// chain that breaks off.
constexpr int kMaxDirChain = kNameRecordMaxDirPath / 2 + 1;

class Inode2DirPathname {
  public:
    Inode2DirPathname() = default;
    virtual ~Inode2DirPathname() = default;

    // The path of a directory: the names from the topmost known directory
    // down to this one, joined with "/", headed by "?" when the chain breaks
    // off (an unknown directory, or a cycle of parent links). A lookup error
    // other than "not known" ends the operation with that code and the path
    // holding what was built so far.
    virtual fcRC dirPath(uint32_t inode, uint32_t generation, fcString& path);
    // The parent and name of a directory. Here: 0, 0, "" and 38.
    virtual fcRC lookupDir(uint32_t inode, uint32_t generation, uint32_t& parentInode,
                           uint32_t& parentGeneration, fcString& name);
};

class Inode2NameDBReader : public Inode2DirPathname, public virtual Cleanable {
  public:
    virtual const char* errorText() = 0;
    virtual fcRC start(int64_t a, int64_t b) = 0;
    virtual fcRC next(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                      uint32_t& dirGeneration, fcString* name, uint16_t* type) = 0;
    virtual fcRC nextWithPath(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                              uint32_t& dirGeneration, fcString* name, fcString* dirPath,
                              uint16_t* type) = 0;
    // The number of records, -1 when unknown.
    virtual int64_t count() { return -1; }
    const char* className() const override { return "Inode2NameDBReader"; }
};

class Inode2NameDBWriter : public virtual Cleanable {
  public:
    virtual fcRC putDir(uint32_t inode, uint32_t generation, const char* name, uint32_t parentInode,
                        uint32_t parentGeneration) = 0;
    virtual fcRC putFile(uint32_t inode, uint32_t generation, const char* name, uint32_t dirInode,
                         uint32_t dirGeneration, uint16_t type) = 0;
    // The number of file entries, -1 when unknown.
    virtual int64_t count() { return -1; }
    virtual fcRC sort() { return -1; }
    virtual fcRC clearEntries() { return -1; }
    virtual fcRC clear() = 0;
    virtual const char* errorText() = 0;
    virtual void finish() {}
    const char* className() const override { return "Inode2NameDBWriter"; }
};
