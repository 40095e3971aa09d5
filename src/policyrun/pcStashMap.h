// The name stash of in-memory two-pass runs (-d 0x8): the walk enters
// every directory with its parent and every file with its directory; the
// files are sorted by inode and read back in that order, and the path of
// any directory the walk entered is built from the parent links.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/fcString.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/MutexThing.h"

class pcStashWriterMap : public Inode2NameDBWriter {
  public:
    struct DirEntry {
        uint32_t parentInode;
        uint32_t parentGeneration;
        fcString name;
    };
    struct FileEntry {
        uint32_t inode;
        uint32_t generation;
        uint32_t dirInode;
        uint32_t dirGeneration;
        uint16_t type;
        fcString name;
    };
    using DirMap = std::map<uint32_t, DirEntry>;
    using FileList = std::vector<FileEntry>;

    // lockFlag: several walker threads insert at once.
    explicit pcStashWriterMap(bool lockFlag);

    // Enters (or replaces) a directory's entry.
    fcRC putDir(uint32_t inode, uint32_t generation, const char* name, uint32_t parentInode,
                uint32_t parentGeneration) override;
    fcRC putFile(uint32_t inode, uint32_t generation, const char* name, uint32_t dirInode,
                 uint32_t dirGeneration, uint16_t type) override;
    // The number of putFile calls.
    int64_t count() override;
    // Orders the files by inode, then directory inode, then name (stable).
    fcRC sort() override;
    // Drops the file entries; directories and the count stay.
    fcRC clearEntries() override;
    // Drops directories and files; the count stays.
    fcRC clear() override;
    const char* errorText() override { return "pcStashWriterMap has no errors defined."; }
    const char* className() const override { return "pcStashWriterMap"; }

    const DirMap& dirs() const { return dirs_; }
    // The files as of the last sort().
    const FileList& files() const { return files_; }

  private:
    // The files one thread put since the last sort, so that walkers add
    // their files without waiting for each other; sort() gathers them.
    FileList* threadShard();
    void gather();
    void dropShards();

    DirMap dirs_;
    FileList files_;
    int64_t fileCount_ = 0;  // files gathered so far
    std::vector<std::unique_ptr<FileList>> shards_;
    uint64_t id_;  // tells this writer's shards from an earlier writer's
    std::unique_ptr<MutexThing> mutex_;
};

class pcStashReaderMap : public Inode2NameDBReader {
  public:
    // Over a writer that outlives the reader.
    explicit pcStashReaderMap(pcStashWriterMap* writer);

    // The absolute path of a directory the walk entered, built once and then
    // served from the cache; callable from several threads at once.
    fcRC dirPath(uint32_t inode, uint32_t generation, fcString& path) override;
    // From the directory map: 0, or 42 (outputs untouched) for an unknown
    // directory.
    fcRC lookupDir(uint32_t inode, uint32_t generation, uint32_t& parentInode,
                   uint32_t& parentGeneration, fcString& name) override;
    const char* errorText() override { return "pcStashReaderMap has no errors defined."; }
    fcRC start(int64_t a, int64_t b) override;
    fcRC next(uint32_t& inode, uint32_t& generation, uint32_t& dirInode, uint32_t& dirGeneration,
              fcString* name, uint16_t* type) override;
    fcRC nextWithPath(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                      uint32_t& dirGeneration, fcString* name, fcString* dirPath,
                      uint16_t* type) override;
    // The number of file entries in the writer's list.
    int64_t count() override;
    const char* className() const override { return "pcStashReaderMap"; }

  private:
    fcRC dirPathLocked(uint32_t inode, fcString& path);

    const pcStashWriterMap::DirMap& dirs_;
    const pcStashWriterMap::FileList& files_;
    size_t cursor_ = 0;
    std::map<uint32_t, fcString> cache_;
    MutexThing mutex_;
};
