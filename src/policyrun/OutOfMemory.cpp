#include "policyrun/OutOfMemory.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

#include "foundation/fcAlloc.h"
#include "policyrun/Fatal.h"
#include "runtime/nls.h"

namespace {
std::atomic<int> phaseCode{static_cast<int>(RunPhase::Start)};
// Looked up at installation: the ending must not need memory for it.
const char* messageText = "Error: Out of memory, Code: %d\n";
std::terminate_handler previousTerminate = nullptr;
thread_local bool endingHere = false;

void onExhausted(const char*, int, size_t) { outOfMemory(); }

void onNewFailed() { outOfMemory(); }

[[noreturn]] void onTerminate() {
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            outOfMemory();
        } catch (...) {
        }
    }
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}
}  // namespace

void setRunPhase(RunPhase phase) { phaseCode.store(static_cast<int>(phase)); }

RunPhase runPhase() { return static_cast<RunPhase>(phaseCode.load()); }

void installOutOfMemoryHandling() {
    messageText = nlsGetMsg(27, 186, "Error: Out of memory, Code: %d\n");
    fcAllocSetExhaustedHandler(onExhausted);
    std::set_new_handler(onNewFailed);
    previousTerminate = std::set_terminate(onTerminate);
}

void outOfMemory() {
    // What the ending itself runs may run out as well: then it ends at once.
    if (endingHere) _exit(ENOMEM);
    endingHere = true;
    fprintf(stderr, messageText, phaseCode.load());
    fatalExit(ENOMEM);
}
