// Endings that the thread sanitizer cannot follow (a wash that has to go
// on without the registry's lock), each in a forked child.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "ChildRun.h"
#include "policyrun/Interrupt.h"
#include "policyrun/Laundry.h"
#include "policyrun/WorkFile.h"

// Even a registry lock that is never given back does not keep an interrupt
// from ending the run with 2 and removing the work files.
TEST(Interrupt, WhileRegistryLockIsHeldForeverStillEndsWithTwo) {
    TempDir dir;
    std::string path = dir.file("chosnlist");
    ChildResult r = runInChild([&] {
        startInterruptHandling();
        auto* w = new WorkFile(fcString(path.c_str()), "w", true, true);
        registerCleanable(w);
        theLaundry.lock();
        kill(getpid(), SIGINT);
        sleep(30);
        _exit(99);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(fileExists(path));
}
