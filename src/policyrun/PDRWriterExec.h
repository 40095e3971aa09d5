// The end writer that carries chosen records out: it migrates or deletes
// the record's file (FileActions) and names it in messages by its full path.
#pragma once

#include <string>
#include <vector>

#include "policyrun/FileActions.h"
#include "policyrun/PDRWriterXHelper.h"

class PDRWriterExec : public PDRWriterXHelper {
  public:
    // scanDirs: as for FileActor.
    PDRWriterExec(const char* startPath, Inode2DirPathname* names, bool restripe,
                  unsigned scanDirs = TARQ_ISCAN_DIRS_MAX)
        : PDRWriterXHelper(startPath, names), restripe_(restripe), actor_(startPath, scanDirs) {}

    // MIGRATE and DELETE are counted and carried out: 0 or the error
    // number (a stale handle or a shortage of descriptors ends the run);
    // any other action does nothing.
    // A deletion that finds no room to set the file aside is kept for
    // retryDeferred (PDR_DEFERRED).
    int write(const PDR& r) override;
    // The kept deletion tried again in full, in the order kept; a file
    // still without room is reported and its error number given.
    int retryDeferred() override;
    bool hasDeferred() const override { return retried_ < deferred_.size(); }
    const char* className() const override { return "PDRWriterExec"; }

  private:
    // A deletion kept for later: the record as acted on, with its texts.
    struct Deferred {
        PDR pdr;
        std::string dirPath, name, path;
    };

    bool restripe_;
    FileActor actor_;
    std::vector<Deferred> deferred_;
    size_t retried_ = 0;
};
