// Fuzz target: reads arbitrary bytes as the file system library's
// configuration file (the file TARQ_CONFIG names): its declarations, the
// defaults and the checks of every file system. Checks what the library
// relies on afterwards: a configuration without error has, for every file
// system, an open root, at least one pool, exactly one fileset at the root
// and unique pool and fileset ids; a fault rule names a known operation.
// Messages about bad lines go to standard error (the run scripts close it).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzzInput.h"
#include "tarqCore.h"

using fuzzsupport::check;

namespace {

void checkLoaded(const tarq::Config& c) {
    for (const auto& fs : c.fss) {
        check(fs->rootFd >= 0 && !fs->root.empty() && fs->root[0] == '/');
        check(!fs->pools.empty() && fs->defaultPool() != nullptr);
        std::set<uint32_t> poolIds, filesetIds;
        int roots = 0;
        for (const auto& p : fs->pools) check(poolIds.insert(p->id).second);
        for (const auto& f : fs->filesets) {
            check(filesetIds.insert(f.id).second);
            roots += f.relDir.empty();
        }
        check(roots == 1);
    }
    check(c.declared == !c.fss.empty());
    for (const auto& f : c.faults) check(f->op < tarq::Op::Count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarq::Config c;
    tarq::loadConfigText(c, "fuzz.conf", std::string(reinterpret_cast<const char*>(data), size));
    if (c.err == 0) checkLoaded(c);
    for (const auto& fs : c.fss)
        if (fs->rootFd >= 0) ::close(fs->rootFd);
    return 0;
}
