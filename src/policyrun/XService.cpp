#include "policyrun/XService.h"

#include <cerrno>
#include <cstdio>

#include "policyrun/ChosenSource.h"

XService::XService(int port, bool restripe, const fcString& fsPath, const std::string& nodeList)
    : Mtconx(port), fsPath(fsPath), restripe(restripe), nodeList(nodeList) {}

int XService::client(const char*, int, bool) {
    // The helper side of the protocol is not part of this build yet.
    fprintf(stderr, "policyrun: the helper role is not available in this build\n");
    return ENOSYS;
}

void waitServiceDone(XService* service) {
    service->lock();
    // Once the active count is 0 the distributed-shell command has returned
    // (so every helper has ended) and no serving thread is left: nobody can
    // take a record any more, whatever the source's status.
    while (service->active != 0) {
        if (service->wait() != 0) break;
    }
    service->done = true;
    service->unlock();
}
