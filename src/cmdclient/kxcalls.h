// Kernel-extension calls: thin wrappers around the numbered requests of the
// extension device "/dev/ss0".
//
// Each request passes its number and, as argument, nothing (0), the caller's
// pointer, or the address of a block of words built from the wrapper's
// arguments in order. A word is pointer-sized (KxWord), because a word may
// carry an address. The result is the request's: 0, or -1 with errno set.
//
// Seventeen of them are the entry points that the file system library calls
// by name: kxOpenTARQ, kxCloseTARQ, ktrace, kxTrace, kxSetTraceLevel,
// kxSetDumpInfo, kxGetACL, kxPutACL, kxFattr, kxFsattr, kxAttr, kxFstat,
// kxStat, kxQuotactl, kxGetShare, kxGetDelegation, kxUMount. Programs that
// export them link tarq_export_kxcalls (see CMakeLists.txt); their C++
// (type-encoded) names are listed in kxcalls.exports.
//
// Device handling:
//  - kxOpenTARQ opens the device read-write and marks it attached;
//    kxCloseTARQ closes it.
//  - File-operation calls (kxGetACL ... kxUMount, kxIoctl61, kxIoctl122)
//    use the attached device, or open it read-only for the one call; when
//    that fails they set errno to ENOSYS (internal code 109) and return -1.
//  - All others make no request and return 0 while the device is closed.
#pragma once

#include "kxdev/kxdev.h"

// ---- device state --------------------------------------------------------

// Descriptor of "/dev/ss0" (-1 when closed) and the open flag.
extern int kxDeviceFd;
extern int kxDeviceOpenFlag;

// True when the descriptor is not negative and the open flag is set.
bool kxDeviceAttached();

// ---- exported entry points ----------------------------------------------

int kxOpenTARQ();
int kxCloseTARQ();
// Free-text kernel trace (request 22); falls back to standard output.
int ktrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
int kxTrace(KxWord a);
int kxSetTraceLevel(KxWord a, KxWord b);
int kxSetDumpInfo(KxWord a, KxWord b);
int kxGetACL(KxWord a, KxWord b, KxWord c);
int kxPutACL(KxWord a, KxWord b, KxWord c);
int kxFattr(KxWord a, KxWord b, KxWord c, KxWord d);
int kxFsattr(KxWord a, KxWord b);
int kxAttr(KxWord a, KxWord b, KxWord c, KxWord d);
int kxFstat(KxWord a, KxWord b);
int kxStat(KxWord a, KxWord b);
int kxQuotactl(KxWord a, KxWord b, KxWord c, KxWord d);
int kxGetShare(KxWord a, KxWord b, KxWord c);
int kxGetDelegation(KxWord a, KxWord b, KxWord c, KxWord d);
int kxUMount(KxWord a, KxWord b, KxWord c, KxWord d);

// ---- further calls -------------------------------------------------------

// Request 81: the kernel window's start and end (zero is 0).
int kxGetKernelBounds(int zero, unsigned* start, unsigned* end);
// Request 120: the seed word of the error-log tags.
int kxGetLogTagSeed(unsigned* seed);
// -1 with errno ENOSYS (internal code 109).
int notSupported();
// No request: always -1.
int kxUnavailable();
// No request: -1 while the descriptor is open, else 0.
int kxSetDumpControl();

// The unexported wrappers, named after their request number.
#define KX_NONE(n) int kxIoctl##n();
#define KX_PTR(n) int kxIoctl##n(void* p);
#define KX_W1(n) int kxIoctl##n(KxWord a);
#define KX_W2(n) int kxIoctl##n(KxWord a, KxWord b);
#define KX_W3(n) int kxIoctl##n(KxWord a, KxWord b, KxWord c);
#define KX_W4(n) int kxIoctl##n(KxWord a, KxWord b, KxWord c, KxWord d);
#define KX_W5(n) int kxIoctl##n(KxWord a, KxWord b, KxWord c, KxWord d, KxWord e);
#include "cmdclient/kxrequests.def"
#undef KX_NONE
#undef KX_PTR
#undef KX_W1
#undef KX_W2
#undef KX_W3
#undef KX_W4
#undef KX_W5
// {0}, no arguments.
int kxIoctl115();
int kxIoctl116();
// {a, 0}: the one-argument form of request 109.
int kxIoctl109(KxWord a);
// {a, c, b}: the second and third arguments exchanged.
int kxIoctl27(KxWord a, KxWord b, KxWord c);
// {a, address of {b, c}}.
int kxIoctl24(KxWord a, KxWord b, KxWord c);
// {a, b, c, d} with a and b 16-bit values widened to words.
int kxIoctl20(short a, short b, KxWord c, KxWord d);
// The address of a five-word scratch block, not filled.
int kxIoctl93();
int kxIoctl99();
// With the device handling of the file-operation calls.
int kxIoctl61(KxWord a, KxWord b, KxWord c);
int kxIoctl122(KxWord a, KxWord b);
