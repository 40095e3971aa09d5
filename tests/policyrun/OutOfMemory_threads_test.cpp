// Running out of memory under a low address-space limit, each case in a
// forked child: whatever thread runs out, the run ends with the phase's
// out-of-memory message, its work files removed, and ENOMEM; never with
// an abort.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <string>

#include "ChildRun.h"
#include "foundation/fcAlloc.h"
#include "policyrun/ActionsInFlight.h"
#include "policyrun/Laundry.h"
#include "policyrun/OutOfMemory.h"
#include "policyrun/PDR.h"
#include "policyrun/Threads.h"
#include "policyrun/WorkFile.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARQ_SANITIZED 1
#else
#define TARQ_SANITIZED 0
#endif

namespace {
// More than the limit leaves room for.
constexpr size_t kTooMuch = size_t{1} << 30;

// The address space in use now, in bytes.
size_t addressSpaceInUse() {
    std::string status = readWholeFile("/proc/self/status");
    size_t at = status.find("VmSize:");
    if (at == std::string::npos) return 0;
    return std::stoul(status.substr(at + 7)) * 1024;
}

void limitAddressSpace() {
    // Room for a few thread stacks, far less than one request.
    rlim_t limit = addressSpaceInUse() + (rlim_t{128} << 20);
    rlimit r = {limit, limit};
    setrlimit(RLIMIT_AS, &r);
}

void* foundationAllocation(void*) {
    void* p = fcAlloc("pc/fc/fcbuffer", 42, kTooMuch, 0);
    fcFree(p);
    return nullptr;
}

// Kept where the compiler cannot drop the allocation.
char* volatile keptNew = nullptr;

void* operatorNew(void*) {
    keptNew = new char[kTooMuch];
    delete[] keptNew;
    return nullptr;
}

void* thrownBadAlloc(void*) { throw std::bad_alloc(); }

// An executor that runs out of memory inside its own migration.
void* executorInItsAction(void*) {
    ActionSlot slot;
    if (actionBegins(PDR_MIGRATE, "/fs/own")) operatorNew(nullptr);
    actionEnds();
    return nullptr;
}

void* growingString(void*) {
    std::string s;
    for (;;) s.append(1 << 20, 'x');
    return nullptr;
}
}  // namespace

TEST(OutOfMemory, EndsTheRunFromAnyThreadAndRemovesWorkFiles) {
    if (TARQ_SANITIZED) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    struct Case {
        const char* what;
        void* (*body)(void*);  // null: on the first thread
        RunPhase phase;
        const char* err;
    };
    const Case cases[] = {
        {"foundation allocation, walker", foundationAllocation, RunPhase::Walk,
         "Error: Out of memory, Code: 301\n"},
        {"operator new, executor", operatorNew, RunPhase::Execute,
         "Error: Out of memory, Code: 306\n"},
        {"std::bad_alloc thrown, serving thread", thrownBadAlloc, RunPhase::Execute,
         "Error: Out of memory, Code: 306\n"},
        {"growing string, inode scan", growingString, RunPhase::InodeScan,
         "Error: Out of memory, Code: 303\n"},
        {"foundation allocation, policy load", nullptr, RunPhase::Start,
         "Error: Out of memory, Code: 300\n"},
        {"operator new, decision scan", nullptr, RunPhase::DecisionScan,
         "Error: Out of memory, Code: 305\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.file("policyrun.wghtdlist." + std::to_string(n++));
        ChildResult r = runInChild([&] {
            installOutOfMemoryHandling();
            auto* w = new WorkFile(fcString(path.c_str()), "w", true, true);
            registerCleanable(w);
            setRunPhase(c.phase);
            limitAddressSpace();
            if (c.body == nullptr) {
                if (c.phase == RunPhase::Start)
                    foundationAllocation(nullptr);
                else
                    operatorNew(nullptr);
            } else {
                pthread_t id;
                if (createThread(&id, nullptr, c.body, nullptr) == 0) pthread_join(id, nullptr);
            }
            _exit(99);
        });
        EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
        EXPECT_EQ(r.status, ENOMEM);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fileExists(path));
    }
}

// The executor that runs out of memory has acted: its own action is not
// waited for nor named, so with no other action in flight the run ends at
// once.
TEST(OutOfMemory, AnExecutorInItsOwnActionEndsAtOnce) {
    if (TARQ_SANITIZED) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    auto began = std::chrono::steady_clock::now();
    ChildResult r = runInChild([&] {
        installOutOfMemoryHandling();
        setRunPhase(RunPhase::Execute);
        limitAddressSpace();
        pthread_t id;
        if (createThread(&id, nullptr, executorInItsAction, nullptr) == 0)
            pthread_join(id, nullptr);
        _exit(99);
    });
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
    EXPECT_EQ(r.status, ENOMEM);
    EXPECT_EQ(r.err, "Error: Out of memory, Code: 306\n") << "no line for its own action";
    EXPECT_LT(took, std::chrono::seconds(1));
}
