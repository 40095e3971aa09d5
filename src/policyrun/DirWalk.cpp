#include "policyrun/DirWalk.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "policyrun/SharedSettings.h"
#include "policyrun/Threads.h"
#include "policyrun/Walk.h"
#include "policyrun/WalkerScan.h"
#include "runtime/nls.h"

int dirInodeWalk(MTDR* visitor) {
    const char* path = visitor->path();
    struct stat64 st;
    if (tarq_stat(path, &st) != 0) {
        int err = errno;
        fprintf(stderr, nlsGetMsg(27, 156, "Error on tarq_stat(%s): %s\n"), path, strerror(err));
        return err;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        fprintf(stderr, nlsGetMsg(27, 157, "Error starting directory scan(%s): %s\n"), path,
                strerror(ENOTDIR));
        return ENOTDIR;
    }
    if (st.st_ino > UINT32_MAX) {
        // The records carry 32-bit numbers: the root's is never cut.
        if (!overlayBeyond32Bits(path))
            fprintf(stderr, nlsGetMsg(27, 156, "Error on tarq_stat(%s): %s\n"), path,
                    strerror(EOVERFLOW));
        return EOVERFLOW;
    }
    const uint32_t rootInode = static_cast<uint32_t>(st.st_ino);
    visitor->setRoot(rootInode, 0);

    int readers = prShared.threadCount > 0 ? prShared.threadCount : 1;
    // A visitor that reads attributes is handed its entries in batches, by
    // evaluators of their own when there are several readers: as many as
    // there are processors to run on, at most one per reader.
    const bool batched = visitor->readsInodes();
    // Each reader holds the directory it reads; in a batched walk every
    // thread reads records through its inode scan too. No more readers
    // start than the process may hold open.
    const DescriptorShare share =
        shareDescriptors(descriptorsForWalk(), readers, 1, batched,
                         batched && readers > 1 ? computingThreads(readers) : 0);
    readers = share.readers;
    const int evaluators = batched && readers > 1 ? computingThreads(readers) : 0;
    Walk walk(visitor, readers, evaluators, batched, share.scanDirs);
    int rc = walk.prepare(rootInode);
    if (rc != 0) {
        printWalkOutOfMemory();
        return rc;
    }
    // The evaluators hand entries over; without them, each reader.
    visitor->prepareEvaluators(evaluators > 0 ? evaluators : readers);
    walk.run();
    if (prDebug(DEBUG_THREAD_STATS)) walk.printStats();
    return 0;
}
