// Test stand-in for a disk that answers the geometry queries, preloaded into
// a program: the geometry (HDIO_GETGEO), logical block size (BLKSSZGET) and
// size (BLKGETSIZE) queries on any descriptor are answered from
// TARQ_TEST_GEOMETRY, "start,bytesPerBlock,sectors"; every other request
// goes to the real ioctl.
#include <dlfcn.h>
#include <errno.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

struct Geometry {
    unsigned long start = 0;
    int bytesPerBlock = 0;
    unsigned long sectors = 0;
};

bool geometry(Geometry& g) {
    const char* s = getenv("TARQ_TEST_GEOMETRY");
    return s != nullptr && sscanf(s, "%lu,%d,%lu", &g.start, &g.bytesPerBlock, &g.sectors) == 3;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    Geometry g;
    if ((request == HDIO_GETGEO || request == BLKSSZGET || request == BLKGETSIZE) && geometry(g)) {
        if (request == HDIO_GETGEO) {
            hd_geometry geo{};
            geo.heads = 255;
            geo.sectors = 63;
            geo.start = g.start;
            *static_cast<hd_geometry*>(arg) = geo;
        } else if (request == BLKSSZGET) {
            *static_cast<int*>(arg) = g.bytesPerBlock;
        } else {
            *static_cast<unsigned long*>(arg) = g.sectors;
        }
        return 0;
    }
    using Real = int (*)(int, unsigned long, ...);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, request, arg);
}
