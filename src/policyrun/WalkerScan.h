// What the walk's and the scan's threads share: a thread's file-system
// handle and inode scan, and reading an inode's record ahead of its
// hand-over.
#pragma once

#include <cstdint>

#include "policyrun/MTDR.h"

// The file-system handle and the inode scan of one thread of a walk or a
// scan, opened together into its context and released together when the
// guard goes. A failure to open either records its error number as the
// fatal status and is printed; open() then gives that number.
class WalkerScan {
  public:
    explicit WalkerScan(WalkerContext* ctx) : ctx_(ctx) {}
    WalkerScan(const WalkerScan&) = delete;
    WalkerScan& operator=(const WalkerScan&) = delete;
    ~WalkerScan();

    int open();

  private:
    WalkerContext* ctx_;
};

// Positions the scan on the inode and reads its record into p, as
// fetchInode would.
void readInodeAhead(tarq_iscan_t* iscan, uint32_t inode, PrefetchedInode& p);
