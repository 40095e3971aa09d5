// The common flow of the command front ends (see frontEnd.h).
#include "commands/frontEnd.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdclient/commandClient.h"
#include "cmdclient/daemonAttach.h"
#include "cmdclient/errorLog.h"
#include "runtime/nls.h"

CommandClient* frontEndClient = nullptr;
char** frontEndArgv = nullptr;

namespace {

// Daemon results that the device-level commands report as "no such file
// system".
int mapMissingDevice(int result) {
    return (result == 5 || result == 48 || result == 218) ? 2 : result;
}

// newestsnap, snapdirs and showsnapshots ask for root authority for every
// use but the plain listing.
void checkRootAuthority(const CommandRow& row, int argc, char** argv) {
    if (getuid() == 0) return;
    int args = argc - 1;
    bool refused = false;
    if (row.kind == FrontEndKind::RootCheckQuiet) {
        refused = args > 2 || (args == 2 && strcmp(argv[2], "-q") != 0);
    } else if (row.kind == FrontEndKind::RootCheckSingle) {
        refused = args > 1;
    }
    if (!refused) return;
    fprintf(stderr,
            nlsGetMsg(1, 403,
                      "%s: Permission failure.  The command requires root authority to execute.\n"),
            programBaseName(argv[0]));
    exit(1);
}

}  // namespace

const char* programBaseName(const char* path) {
    if (path == nullptr) return "";
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

const char* daemonStateDevice(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "-m") != 0 && strcmp(argv[1], "-1") != 0) return argv[1];
    if (argc > 2 && strcmp(argv[1], "-m") == 0) return argv[2];
    return nullptr;
}

int frontEndExitStatus(int result) {
    int low = result & 0xFF;
    if (result != 0 && low == 0) return 255;
    return low;
}

int runFrontEnd(const CommandRow& row, int argc, char** argv, FrontEndCheck check) {
    programName = argv[0];
    // A reader of standard output that goes away must not end the program
    // in the middle of the daemon's conversation.
    signal(SIGPIPE, SIG_IGN);
    nlsInit();
    if (row.kind == FrontEndKind::RootCheckQuiet || row.kind == FrontEndKind::RootCheckSingle) {
        checkRootAuthority(row, argc, argv);
    }

    frontEndClient = new CommandClient();
    CommandClient* client = frontEndClient;
    attachOrExit(client);

    if (row.kind == FrontEndKind::DetachFs && argc != 4) return 22;
    if (check != nullptr) {
        int rc = check(&argc, &argv);
        frontEndArgv = argv;
        if (rc >= 0) return rc;
    }

    const char* device = nullptr;
    switch (row.device) {
        case DeviceRule::FirstArg:
            device = argc > 1 ? argv[1] : nullptr;
            break;
        case DeviceRule::None:
            device = nullptr;
            break;
        case DeviceRule::FromOptions:
            device = daemonStateDevice(argc, argv);
            break;
    }

    int result = client->runCommand(row.command, device, argc, argv);

    if (row.kind == FrontEndKind::DaemonState && argc > 1 && strcmp(argv[1], "-m") == 0) {
        result = mapMissingDevice(result);
    }
    if (row.kind == FrontEndKind::DetachFs) result = mapMissingDevice(result);

    // The conversation is over: the daemon's text that did not reach
    // standard output is reported now (quietly for a reader that went
    // away); a failure of the daemon's own stays the result.
    int lost = client->standardOutputError();
    if (lost != 0) {
        if (lost != EPIPE)
            fprintf(stderr, nlsGetMsg(27, 263, "Error writing to standard output: %s\n"),
                    strerror(lost));
        if (result == 0) result = lost;
    }
    return result;
}
