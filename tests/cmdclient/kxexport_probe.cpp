// A program that exports the kernel-extension entry points the way
// showfilesets and alterfileset do, and calls the file system library,
// which calls back into them. Usage: kxexport_probe PATH [open]
#include <cstdio>
#include <cstring>

#include "cmdclient/kxcalls.h"
#include "tarq.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 2 && strcmp(argv[2], "open") == 0 && kxOpenTARQ() < 0) return 3;
    struct stat64 st;
    int rc = tarq_stat(argv[1], &st);
    fflush(stdout);
    kxCloseTARQ();
    return rc == 0 ? 0 : 1;
}
