// Test helpers for libtarq: a scratch directory tree, requests built by
// byte offset (independently of the library's own structures), and
// directory and scan readers.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarq.h"

namespace tarqtest {

inline std::string makeScratch(const char* tag) {
    std::string t = std::string("/tmp/tarq-") + tag + "-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    char real[PATH_MAX];
    if (!::realpath(buf.data(), real)) std::abort();
    return real;
}

inline void removeTree(const std::string& dir) {
    ::nftw(
        dir.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) < 0 ? 0 : 0; },
        16, FTW_DEPTH | FTW_PHYS);
}

inline void mkdirs(const std::string& p) { ::mkdir(p.c_str(), 0755); }

inline void writeFile(const std::string& p, size_t bytes) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    std::string data(bytes, 'x');
    if (bytes && ::write(fd, data.data(), bytes) != static_cast<ssize_t>(bytes)) std::abort();
    ::close(fd);
}

inline void writeText(const std::string& p, const std::string& text) { std::ofstream(p) << text; }

inline std::string readText(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline uint64_t inoOf(const std::string& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_ino;
}

inline std::string stateOf(const std::string& p) {
    char buf[256];
    ssize_t n = ::lgetxattr(p.c_str(), "user.tarq", buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

inline void setState(const std::string& p, const std::string& text) {
    if (::lsetxattr(p.c_str(), "user.tarq", text.data(), text.size(), 0) != 0) std::abort();
}

// A file-control request built field by field at the offsets of the wire
// layout: header, then replication, pool and restripe hints as asked.
struct Request {
    unsigned char b[368];
    int32_t len = 16;
    int32_t replOff = -1, poolOff = -1, restripeOff = -1;

    Request() {
        std::memset(b, 0, sizeof b);
        put(4, 1);
        put(0, 16);
    }
    void put(int32_t off, int32_t v) { std::memcpy(b + off, &v, 4); }
    int32_t get(int32_t off) const {
        int32_t v;
        std::memcpy(&v, b + off, 4);
        return v;
    }
    Request& replication(int32_t meta, int32_t data) {
        replOff = len;
        put(len, 40);
        put(len + 4, 2005);
        put(len + 8, meta);
        put(len + 12, meta == 2 ? 2 : 0);
        put(len + 16, data);
        put(len + 20, data == 2 ? 2 : 0);
        len += 40;
        put(0, len);
        return *this;
    }
    Request& pool(const std::string& name) {
        poolOff = len;
        int32_t hl = 24 + static_cast<int32_t>((name.size() + 8) & ~size_t(7));
        put(len, hl);
        put(len + 4, 2006);
        std::memcpy(b + len + 24, name.c_str(), name.size());
        len += hl;
        put(0, len);
        return *this;
    }
    Request& restripe(int32_t options) {
        restripeOff = len;
        put(len, 32);
        put(len + 4, 2007);
        put(len + 8, options);
        len += 32;
        put(0, len);
        return *this;
    }
    int32_t errorOffset() const { return get(8); }
    int32_t replReason() const { return get(replOff + 24); }
    int32_t poolReason() const { return get(poolOff + 8); }
    int32_t restripeReason() const { return get(restripeOff + 12); }
};

// Runs tarq_fcntl on the file at path (opened read-only, non-blocking, as
// the migration does); errno of a failure in *err.
inline int fcntlOn(const std::string& path, Request& r, int* err,
                   int flags = O_RDONLY | O_NONBLOCK) {
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        *err = errno;
        return -2;
    }
    errno = 0;
    int rc = tarq_fcntl(fd, r.b);
    *err = errno;
    ::close(fd);
    return rc;
}

struct Entry {
    uint16_t type;
    uint32_t ino;
    uint32_t gen;
};

// Every entry of the directory with inode `ino`, by name; rc and errno of
// the first failure.
inline std::map<std::string, Entry> readDir(tarq_fssnap_handle_t* h, uint32_t ino,
                                            int* rc = nullptr, int* err = nullptr) {
    std::map<std::string, Entry> out;
    if (rc) *rc = 0;
    tarq_ifile_t* d = tarq_iopen(h, ino, 0, nullptr, nullptr);
    if (!d) {
        if (rc) *rc = -1;
        if (err) *err = errno;
        return out;
    }
    for (;;) {
        const tarq_direntx_t* e = nullptr;
        if (tarq_ireaddir(d, &e) != 0) {
            if (rc) *rc = -1;
            if (err) *err = errno;
            break;
        }
        if (!e) break;
        out[e->d_name] = Entry{e->d_type, e->d_ino, e->d_gen};
    }
    tarq_iclose(d);
    return out;
}

// A scratch directory whose configuration turns tracing on, named by
// TARQ_CONFIG for the whole test program (journal off); removed at the end.
struct TraceConfigScratch {
    std::string dir;
    explicit TraceConfigScratch(const char* tag) {
        dir = makeScratch(tag);
        writeText(dir + "/tarq.conf", "trace on\n");
        ::setenv("TARQ_CONFIG", (dir + "/tarq.conf").c_str(), 1);
        ::unsetenv("TARQ_JOURNAL");
    }
    ~TraceConfigScratch() { removeTree(dir); }
};

}  // namespace tarqtest
