// The end writers of the chosen records: they turn a record into the
// file's full path and print it (PDRWriterDisplay, -I test).
#pragma once

#include <cstdio>

#include "foundation/fcString.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/PDRWriter.h"

class PDRWriterXHelper : public PDRWriter {
  public:
    // The starting path is not owned; the name reader (none in one-pass
    // runs) gives the directories of records that carry no path.
    PDRWriterXHelper(const char* startPath, Inode2DirPathname* names)
        : start_(startPath), names_(names), full_(1), dir_(1) {}

    int close() override { return 0; }
    // The full path of a record's file, valid until the next call: the
    // starting path when the directory path is empty, the directory path
    // itself when it begins with "/", else starting path "/" directory;
    // then "/" and the name. A missing or empty directory path comes from
    // the name reader when there is one.
    virtual const char* pathOf(uint32_t dirInode, uint32_t dirGeneration, const char* dirPath,
                               const char* name);
    const char* className() const override { return "PDRWriterXHelper"; }

  protected:
    const char* start_;
    Inode2DirPathname* names_;
    fcString full_;
    fcString dir_;
};

class PDRWriterDisplay : public PDRWriterXHelper {
  public:
    PDRWriterDisplay(const char* startPath, Inode2DirPathname* names, FILE* out)
        : PDRWriterXHelper(startPath, names), out_(out) {}

    // With report bit 0x2 one line per record ("WEIGHT(%f) MIGRATE path TO
    // POOL pool REPLICATE(..)", "WEIGHT(%f) DELETE path"); always counted.
    int write(const PDR& r) override;
    const char* className() const override { return "PDRWriterDisplay"; }

  private:
    FILE* out_;
};
