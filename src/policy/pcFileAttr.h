// pcFileAttr: the attributes of the file under evaluation, as the file
// tables present them to the SQL engine. The record keeps the caller's
// pointers: the texts must stay valid while the file is evaluated, and the
// tables read them when a statement fetches its row, so nothing is copied
// per file.
#pragma once

#include <cstdint>
#include <ctime>

class pcFileAttr {
  public:
    pcFileAttr() = default;

    // Stores all eleven fields. name must not be null; path, pool and
    // fileset may be (their columns are then NULL). The ids are the file
    // system's unsigned 32-bit numbers.
    void set(const char* name, uint32_t userId, uint32_t groupId, const char* path,
             std::time_t creationTime, std::time_t modificationTime, std::time_t accessTime,
             int64_t size, const char* pool, const char* fileset, int64_t kbAllocated) {
        name_ = name;
        userId_ = userId;
        groupId_ = groupId;
        path_ = path;
        creationTime_ = creationTime;
        modificationTime_ = modificationTime;
        accessTime_ = accessTime;
        size_ = size;
        pool_ = pool;
        fileset_ = fileset;
        kbAllocated_ = kbAllocated;
    }

    const char* name() const { return name_; }
    uint32_t userId() const { return userId_; }
    uint32_t groupId() const { return groupId_; }
    const char* path() const { return path_; }
    std::time_t creationTime() const { return creationTime_; }
    std::time_t modificationTime() const { return modificationTime_; }
    std::time_t accessTime() const { return accessTime_; }
    int64_t size() const { return size_; }
    const char* pool() const { return pool_; }
    const char* fileset() const { return fileset_; }
    int64_t kbAllocated() const { return kbAllocated_; }

  private:
    const char* name_ = "";
    uint32_t userId_ = 0;
    uint32_t groupId_ = 0;
    const char* path_ = nullptr;
    std::time_t creationTime_ = 0;
    std::time_t modificationTime_ = 0;
    std::time_t accessTime_ = 0;
    int64_t size_ = 0;
    const char* pool_ = nullptr;
    const char* fileset_ = nullptr;
    int64_t kbAllocated_ = 0;
};
