// Reads the sorted inode list back, one name record at a time.
#pragma once

#include "policyrun/Inode2NameDB.h"
#include "policyrun/WorkFile.h"

class SimpFileListReader : public Inode2NameDBReader, public WorkFile {
  public:
    // The list is opened "r", kept at exit; a failed open ends the run.
    SimpFileListReader(const fcString& listPath, char terminator);
    // Same, with the work file's flags chosen by the caller.
    SimpFileListReader(const fcString& listPath, char terminator, bool exitFlag);

    // The reader's error text is the work file's; both forms stay callable.
    using WorkFile::errorText;
    const char* errorText() override { return WorkFile::errorText(); }
    // Rewinds the list: 0 for a start at (0, 0), else 38.
    fcRC start(int64_t a, int64_t b) override;
    fcRC next(uint32_t& inode, uint32_t& generation, uint32_t& dirInode, uint32_t& dirGeneration,
              fcString* name, uint16_t* type) override;
    // 0, 42 at the end of the list, or 71 for a malformed record after
    // "Error parsing work file %s: code %d\n" (codes 1 to 5 by the field
    // that failed).
    fcRC nextWithPath(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                      uint32_t& dirGeneration, fcString* name, fcString* dirPath,
                      uint16_t* type) override;
    void cleanup() override { WorkFile::cleanup(); }
    const char* className() const override { return "SimpFileListReader"; }

  private:
    // 0, 42 at the end, or the step code of a malformed record.
    int parse(uint32_t& inode, uint32_t& generation, fcString* name, fcString* dirPath);
    int malformed(int code);

    char terminator_;
    char buf_[kNameRecordMaxDirPath + 1];
};
