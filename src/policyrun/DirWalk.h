// The directory walk and the inode scan.
//
// dirInodeWalk reads the tree below the visitor's starting path with the
// thread count (-m) of walker threads, the calling thread being walker 0.
// The walkers share one stack of directories: a walker pops a directory,
// reads its entries by inode through libtarq, hands every entry to the
// visitor and pushes every subdirectory. An idle walker sleeps while
// another is busy (a busy walker may still push); the walk ends when the
// stack is empty and no walker is busy.
//
// With more walkers than processors the process may run on (its affinity
// mask), a visitor that reads attribute records is handed entries by no
// more walkers at once than there are processors: each walker reads a
// batch of its directory's entries with their records first (so -m sets
// the reads in flight) and then takes a place to hand the batch over.
//
// A directory that cannot be read (it vanished, it is no directory any
// more, an error of the library) is reported and counted as skipped, and
// the walker takes the next one; a directory whose path below the starting
// directory would be longer than a name record carries is reported and
// counted as skipped and not walked. Only a fatal status (a stale handle,
// a failed file-system handle or inode scan) ends the run.
//
// inodeScan reads a name list in inode order on the calling thread and
// hands every record to the visitor, in the list's order. When the visitor
// reads attribute records and the thread count is above 1, that many less
// one helpers read the records of the entries coming next ahead of it,
// each through its own inode scan; for a visitor that lets them
// (putsOnHelpers) those that may compute (with the calling thread, as many
// as there are processors to run on) also hand those entries to the
// visitor, each with a walker context of its own, and keep what it writes,
// which the calling thread writes out in the list's order. The visitor's
// output is the same with any thread count.
#pragma once

#include "policyrun/Inode2NameDB.h"
#include "policyrun/MTDR.h"

// 0 after the walk, or the error that kept it from starting (the error
// number of tarq_stat, 20 when the path is no directory, 12 for no memory).
int dirInodeWalk(MTDR* visitor);

// 0 after the whole list, else the reader's or the library's error.
int inodeScan(const char* fsPath, Inode2NameDBReader* reader, MTDR* visitor);
