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
    // dirs: the directories the inode scan keeps open (1 to
    // TARQ_ISCAN_DIRS_MAX).
    explicit WalkerScan(WalkerContext* ctx, unsigned dirs = TARQ_ISCAN_DIRS_MAX)
        : ctx_(ctx), dirs_(dirs) {}
    WalkerScan(const WalkerScan&) = delete;
    WalkerScan& operator=(const WalkerScan&) = delete;
    ~WalkerScan();

    int open();

  private:
    WalkerContext* ctx_;
    unsigned dirs_;
};

// The descriptors a walk or a scan may hold open at once: the process's
// soft limit (RLIMIT_NOFILE, read now) less the descriptors open now and
// kDescriptorsKept more for what the run opens while it goes on (the name
// list and the other work files, the sort's pipes, the service's
// connections, the message catalogue); at least 1.
constexpr int kDescriptorsKept = 32;
int descriptorsForWalk();

// How a walk's or a scan's descriptors are shared out: the readers it
// starts, and the directories each thread's inode scan keeps open.
struct DescriptorShare {
    int readers;
    unsigned scanDirs;
};

// Shares `descriptors` out among `readers` readers, each holding
// `readerHolds` of its own (a walk's reader, the directory it reads) and
// an inode scan when `readersScan` is set, and `others` threads more with
// an inode scan each. Every scan keeps as many directories open as fit, up
// to TARQ_ISCAN_DIRS_MAX; when not even one each fits, fewer readers are
// started (at least 1) and each scan keeps one. So no read fails for want
// of a descriptor at any -m.
DescriptorShare shareDescriptors(int descriptors, int readers, int readerHolds, bool readersScan,
                                 int others);

// Positions the scan on the inode and reads its record into p, as
// fetchInode would.
void readInodeAhead(tarq_iscan_t* iscan, uint32_t inode, PrefetchedInode& p);
