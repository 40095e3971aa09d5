// Kernel-extension calls (see cmdclient/kxcalls.h).
#include "cmdclient/kxcalls.h"

#include <fcntl.h>

#include <cerrno>

#include "runtime/nls.h"

namespace {

constexpr const char* kDevicePath = "/dev/ss0";
constexpr int kNotImplemented = 109;  // internal code; ENOSYS on Linux

// Simple wrappers: no request while the device is closed.
int simpleRequest(int request, void* arg, int words) {
    if (kxDeviceFd < 0) return 0;
    return kxdevRequest(kxDeviceFd, request, arg, words);
}

// File-operation calls: the attached device, or a read-only open for this
// one call.
int fileOpRequest(int request, KxWord* block, int words) {
    int fd = kxDeviceFd;
    bool ownOpen = false;
    if (!kxDeviceAttached()) {
        fd = kxdevOpen(kDevicePath, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            setErrno(kNotImplemented);
            return -1;
        }
        ownOpen = true;
    }
    int rc = kxdevRequest(fd, request, block, words);
    if (ownOpen) {
        int saved = errno;
        kxdevClose(fd);
        errno = saved;
    }
    return rc;
}

}  // namespace

int kxDeviceFd = -1;
int kxDeviceOpenFlag = 0;

bool kxDeviceAttached() { return kxDeviceFd >= 0 && kxDeviceOpenFlag != 0; }

int kxOpenTARQ() {
    kxDeviceFd = kxdevOpen(kDevicePath, O_RDWR);
    if (kxDeviceFd >= 0) {
        kxDeviceOpenFlag = 1;
        fcntl(kxDeviceFd, F_SETFD, FD_CLOEXEC);
    }
    return kxDeviceFd;
}

int kxCloseTARQ() {
    kxDeviceOpenFlag = 0;
    if (kxDeviceFd < 0) return kxDeviceFd;
    int rc = kxdevClose(kxDeviceFd);
    kxDeviceFd = -1;
    return rc;
}

int kxTrace(KxWord a) {
    KxWord block[5] = {a, 0, 0, 0, 0};
    return simpleRequest(11, block, 5);
}

int kxSetTraceLevel(KxWord a, KxWord b) {
    KxWord block[2] = {a, b};
    return simpleRequest(21, block, 2);
}

int kxSetDumpInfo(KxWord, KxWord) { return kxDeviceFd >= 0 ? -1 : 0; }

#define KX_FILEOP3(name, req)                \
    int name(KxWord a, KxWord b, KxWord c) { \
        KxWord block[3] = {a, b, c};         \
        return fileOpRequest(req, block, 3); \
    }
#define KX_FILEOP4(name, req)                          \
    int name(KxWord a, KxWord b, KxWord c, KxWord d) { \
        KxWord block[4] = {a, b, c, d};                \
        return fileOpRequest(req, block, 4);           \
    }
#define KX_FILEOP2(name, req)                \
    int name(KxWord a, KxWord b) {           \
        KxWord block[2] = {a, b};            \
        return fileOpRequest(req, block, 2); \
    }

KX_FILEOP3(kxGetACL, 56)
KX_FILEOP3(kxPutACL, 57)
KX_FILEOP4(kxFattr, 53)
KX_FILEOP2(kxFsattr, 54)
KX_FILEOP4(kxAttr, 55)
KX_FILEOP2(kxFstat, 58)
KX_FILEOP2(kxStat, 59)
KX_FILEOP4(kxQuotactl, 76)
KX_FILEOP3(kxGetShare, 112)
KX_FILEOP4(kxGetDelegation, 113)
KX_FILEOP4(kxUMount, 123)
KX_FILEOP3(kxIoctl61, 61)
KX_FILEOP2(kxIoctl122, 122)

int kxGetKernelBounds(int zero, unsigned* start, unsigned* end) {
    KxWord block[3] = {zero, reinterpret_cast<KxWord>(start), reinterpret_cast<KxWord>(end)};
    return simpleRequest(81, block, 3);
}

int kxGetLogTagSeed(unsigned* seed) { return kxIoctl120(seed); }

int notSupported() {
    setErrno(kNotImplemented);
    return -1;
}

int kxUnavailable() { return -1; }

int kxSetDumpControl() { return kxDeviceFd >= 0 ? -1 : 0; }

#define KX_NONE(n) \
    int kxIoctl##n() { return simpleRequest(n, nullptr, KXDEV_ARG_NONE); }
#define KX_PTR(n) \
    int kxIoctl##n(void* p) { return simpleRequest(n, p, KXDEV_ARG_POINTER); }
#define KX_W1(n)                           \
    int kxIoctl##n(KxWord a) {             \
        KxWord block[1] = {a};             \
        return simpleRequest(n, block, 1); \
    }
#define KX_W2(n)                           \
    int kxIoctl##n(KxWord a, KxWord b) {   \
        KxWord block[2] = {a, b};          \
        return simpleRequest(n, block, 2); \
    }
#define KX_W3(n)                                   \
    int kxIoctl##n(KxWord a, KxWord b, KxWord c) { \
        KxWord block[3] = {a, b, c};               \
        return simpleRequest(n, block, 3);         \
    }
#define KX_W4(n)                                             \
    int kxIoctl##n(KxWord a, KxWord b, KxWord c, KxWord d) { \
        KxWord block[4] = {a, b, c, d};                      \
        return simpleRequest(n, block, 4);                   \
    }
#define KX_W5(n)                                                       \
    int kxIoctl##n(KxWord a, KxWord b, KxWord c, KxWord d, KxWord e) { \
        KxWord block[5] = {a, b, c, d, e};                             \
        return simpleRequest(n, block, 5);                             \
    }
#include "cmdclient/kxrequests.def"

int kxIoctl115() {
    KxWord block[1] = {0};
    return simpleRequest(115, block, 1);
}

int kxIoctl116() {
    KxWord block[1] = {0};
    return simpleRequest(116, block, 1);
}

int kxIoctl109(KxWord a) {
    KxWord block[2] = {a, 0};
    return simpleRequest(109, block, 2);
}

int kxIoctl27(KxWord a, KxWord b, KxWord c) {
    KxWord block[3] = {a, c, b};
    return simpleRequest(27, block, 3);
}

int kxIoctl24(KxWord a, KxWord b, KxWord c) {
    KxWord inner[2] = {b, c};
    KxWord block[2] = {a, reinterpret_cast<KxWord>(inner)};
    return simpleRequest(24, block, 2);
}

int kxIoctl20(short a, short b, KxWord c, KxWord d) {
    KxWord block[4] = {a, b, c, d};
    return simpleRequest(20, block, 4);
}

int kxIoctl93() {
    KxWord scratch[5];
    return simpleRequest(93, scratch, KXDEV_ARG_POINTER);
}

int kxIoctl99() {
    KxWord scratch[5];
    return simpleRequest(99, scratch, KXDEV_ARG_POINTER);
}
