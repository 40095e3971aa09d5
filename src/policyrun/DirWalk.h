// The directory walk and the inode scan.
//
// dirInodeWalk reads the tree below the visitor's starting path with -m
// reader threads (with -m 1 the calling thread is the one reader). The
// readers share one stack of directories: a reader takes a directory,
// reads its entries by inode through libtarq and pushes every
// subdirectory as it reads it. For a visitor that reads no attribute
// records each reader hands every entry over as it reads it. For one that
// does, a reader reads the entries in batches, each regular file's record
// with it (so -m sets the reads in flight), and puts each batch on one
// bounded queue; as many evaluator threads as there are processors to run
// on (at most -m) take the batches from it and hand them to the visitor,
// so a large directory is evaluated on every processor. With -m 1 the one
// reader hands its own batches over, and the walk stays on one thread.
//
// A directory that cannot be read (it vanished, it is no directory any
// more, an error of the library) is reported and counted as skipped, and
// the reader takes the next one; a directory whose path below the starting
// directory would be longer than a name record carries is reported and
// counted as skipped and not walked. Only a fatal status (a stale handle,
// a failed file-system handle or inode scan) ends the run.
//
// inodeScan reads a name list in inode order and hands every record to the
// visitor, in the list's order. When the visitor reads attribute records
// and -m is above 1, the calling thread fills batches from the list, -m
// readers read their entries' records, each through its own inode scan,
// and, for a visitor that lets them (putsOnHelpers), evaluators (as many as
// there are processors to run on, at most -m) hand the entries to the
// visitor, each with a context of its own, and keep what it writes. The
// calling thread writes each batch out in the list's order, handing over
// itself every entry that no evaluator did. The visitor's output is the
// same with any thread count.
#pragma once

#include "policyrun/Inode2NameDB.h"
#include "policyrun/MTDR.h"

// 0 after the walk, or the error that kept it from starting (the error
// number of tarq_stat, 20 when the path is no directory, 12 for no memory).
int dirInodeWalk(MTDR* visitor);

// 0 after the whole list, else the reader's or the library's error.
int inodeScan(const char* fsPath, Inode2NameDBReader* reader, MTDR* visitor);
