// The end writer that carries chosen records out: it migrates or deletes
// the record's file (FileActions) and names it in messages by its full path.
#pragma once

#include "policyrun/FileActions.h"
#include "policyrun/PDRWriterXHelper.h"

class PDRWriterExec : public PDRWriterXHelper {
  public:
    PDRWriterExec(const char* startPath, Inode2DirPathname* names, bool restripe)
        : PDRWriterXHelper(startPath, names), restripe_(restripe), actor_(startPath) {}

    // MIGRATE and DELETE are counted and carried out: 0 or the error
    // number (a stale handle ends the run); any other action does nothing.
    int write(const PDR& r) override;
    const char* className() const override { return "PDRWriterExec"; }

  private:
    bool restripe_;
    FileActor actor_;
};
