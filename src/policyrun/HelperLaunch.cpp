#include "policyrun/HelperLaunch.h"

#include <cstdio>
#include <cstring>

#include "policyrun/ChosenSource.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/ShellCommand.h"
#include "policyrun/Threads.h"
#include "policyrun/XService.h"
#include "runtime/nls.h"

std::string helperCommandLine(const std::string& dshCmd, const std::string& nodeList,
                              const std::string& programCmd, const char* masterHost, int port) {
    std::string line = dshCmd;
    line += " ";
    line += nodeList;
    line += " ";
    line += programCmd;
    line += " na -X ";
    line += masterHost != nullptr ? masterHost : "`hostname`";
    char tail[100];
    snprintf(tail, sizeof tail, " -x %d -m %d -L %d -d 0%o", port, prShared.threadCount,
             prShared.verbosity, prShared.debugMask);
    line += tail;
    return line;
}

int startHelpers(const std::string& dshCmd, const std::string& nodeList,
                 const std::string& programCmd, const char* masterHost, XService* service) {
    service->lock();
    // The service's lock comes before the chosen source's.
    bool start = service->chosen == nullptr || service->chosen->getStatus() == 0;
    if (start) service->active++;
    int port = service->port;
    if (start)
        service->helperCommand = helperCommandLine(dshCmd, nodeList, programCmd, masterHost, port);
    service->unlock();
    if (!start) return 0;

    pthread_t id;
    int rc = createThread(&id, nullptr, system_thread, service);
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), -port,
                strerror(rc));
        service->lock();
        if (--service->active == 0) service->broadcast();
        service->unlock();
    }
    return rc;
}

void* system_thread(void* arg) {
    XService* service = static_cast<XService*>(arg);
    int rc = pthread_detach(pthread_self());
    if (rc != 0)
        fprintf(stderr, nlsGetMsg(27, 201, "Error on pthread_detach(self): %s\n"), strerror(rc));
    service->lock();
    std::string command = service->helperCommand;
    service->unlock();
    if (prDebug(DEBUG_DIAGNOSTICS)) fprintf(stderr, "system_thread: %s\n", command.c_str());
    // Shown as the sort's failure is: the exit status, or 128 plus the
    // signal number.
    int result = shellStatusResult(runShellCommand(command.c_str()));
    if (result != 0)
        fprintf(stderr, nlsGetMsg(27, 187, "Error on system(%s): rc=%d\n"), command.c_str(),
                result);
    service->lock();
    if (--service->active == 0) service->broadcast();
    service->unlock();
    return nullptr;
}
