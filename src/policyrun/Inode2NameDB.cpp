#include "policyrun/Inode2NameDB.h"

namespace {
bool seenBefore(const uint32_t* chain, int n, uint32_t inode) {
    for (int i = 0; i < n; i++) {
        if (chain[i] == inode) return true;
    }
    return false;
}
}  // namespace

fcRC Inode2DirPathname::lookupDir(uint32_t, uint32_t, uint32_t& parentInode,
                                  uint32_t& parentGeneration, fcString& name) {
    parentInode = 0;
    parentGeneration = 0;
    name = "";
    return NAMELIST_UNSUPPORTED;
}

fcRC Inode2DirPathname::dirPath(uint32_t inode, uint32_t generation, fcString& path) {
    path = "";
    uint32_t chain[kMaxDirChain];
    int depth = 0;
    uint32_t current = inode;
    uint32_t currentGen = generation;
    fcString name;
    for (;;) {
        uint32_t parent = 0;
        uint32_t parentGen = 0;
        if (depth == kMaxDirChain || seenBefore(chain, depth, current)) {
            // A cycle of parent links: the chain breaks off here.
            name = "?";
            parent = 0;
        } else {
            chain[depth++] = current;
            int rc = lookupDir(current, currentGen, parent, parentGen, name);
            if (rc == NAMELIST_END) {
                name = "?";
                parent = 0;
            } else if (rc != 0) {
                return rc;
            }
        }
        if (!path.isEmpty()) {
            name.append('/');
            name.append(path);
        }
        path = name;
        if (parent == 0) return 0;
        current = parent;
        currentGen = parentGen;
    }
}
