// The generation the file system library gives a file, as a record of the
// scan carries it.
#pragma once

#include <cstdint>
#include <string>

#include "tarq.h"

// The generation of inode ino, the file at path (0 when the library knows
// no such inode).
inline uint32_t generationOf(uint32_t ino, const std::string& path) {
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path(path.c_str());
    tarq_iscan_t* s = tarq_open_inodescan(h, nullptr, nullptr);
    tarq_seek_inode(s, ino);
    const tarq_iattr_t* ia = nullptr;
    tarq_next_inode(s, ino + 1, &ia);
    uint32_t g = ia != nullptr ? ia->ia_gen : 0;
    tarq_close_inodescan(s);
    tarq_free_fssnaphandle(h);
    return g;
}
