#include "foundation/fcAlloc.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/fcAssert.h"
#include "runtime/nls.h"

namespace {
fcAllocFailHook failHook = nullptr;
fcAllocExhaustedHandler exhaustedHandler = nullptr;
}  // namespace

void fcAllocSetExhaustedHandler(fcAllocExhaustedHandler handler) { exhaustedHandler = handler; }

void fcAllocSetFailHook(fcAllocFailHook hook) { failHook = hook; }

void fcAllocExhausted(const char* file, int line, size_t size) {
    if (exhaustedHandler != nullptr) exhaustedHandler(file, line, size);
    const char* msg = nlsGetMsg(
        52, 67,
        "Available memory exceeded on request to allocate %1$lu bytes. Trace point %2$s-%3$d.\n");
    std::fprintf(stderr, msg, static_cast<unsigned long>(size), file != nullptr ? file : "", line);
    fcAssertFailed("pc/fc/fcalloc", __LINE__);
}

void* fcAlloc(const char* file, int line, size_t size, int mayFail) {
    void* memory = nullptr;
    if (failHook == nullptr || !failHook(size)) {
        // malloc(0) may answer null on success; ask for one byte instead.
        memory = std::malloc(size != 0 ? size : 1);
    }
    if (memory != nullptr) return memory;
    if (mayFail == 1) return nullptr;
    fcAllocExhausted(file, line, size);
}

void fcFree(void* memory) { std::free(memory); }
