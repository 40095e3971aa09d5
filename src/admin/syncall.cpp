// syncall: forces the named files to stable storage.
//
//   syncall file1 [file2 ... fileN]
//
// Each file is opened for synchronised data writes, flushed and closed, in
// order; the first failure is reported and ends the program with status 1.
// The open does not wait (a FIFO without a reader fails instead of hanging).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/inheritedState.h"

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    if (argc < 2) {
        printf("Usage:  syncall file1 [ file2 file3 . . . fileN ]\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_WRONLY | O_DSYNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fprintf(stderr, "Unable to open %s.\n", argv[i]);
            return 1;
        }
        if (fsync(fd) != 0) {
            fprintf(stderr, "Error %d from fsync\n", errno);
            close(fd);
            return 1;
        }
        if (close(fd) != 0) {
            fprintf(stderr, "Could not close file '%s' after fsync, errno=%d\n", argv[i], errno);
            return 1;
        }
    }
    return 0;
}
