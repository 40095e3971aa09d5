// The name collector of a two-pass run with work files: writes one name
// record for every regular file the walk meets into the inode list;
// directories and other objects are only counted.
#pragma once

#include "policyrun/MTDR.h"
#include "policyrun/MutexThing.h"
#include "policyrun/WorkFile.h"

class SimpFileListMTDR : public SimpleMTDR, public WorkFile {
  public:
    // The inode list is opened "w" (removed at exit unless -d 0x20; a failed
    // open or write ends the run). lockFlag: several walker threads write.
    SimpFileListMTDR(const fcString& startPath, const fcString& listPath, char terminator,
                     bool lockFlag);
    ~SimpFileListMTDR() override;

    // A file whose name or directory path a record cannot carry (too long
    // for the reader, or holding the terminator) is reported, counted as
    // skipped and not written.
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t dirGeneration, const char* dirPath, WalkerContext* ctx) override;
    // Closes the list; the close result (a failed final write is reported
    // and ends the run).
    int finish() override;
    // Writes the context's block of records as one piece (under the lock
    // when several threads write).
    int flushOutput(WalkerContext* ctx) override;
    // Writes the block into the list as the process ends early (the list
    // is removed unless -d 0x20 keeps it).
    void writeOutAtEnd(WalkerContext* ctx) override;
    const char* className() const override { return "SimpFileListMTDR"; }

  private:
    char terminator_;
    bool lockFlag_;
    MutexThing mutex_;
};
