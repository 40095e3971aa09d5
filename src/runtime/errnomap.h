// Conversion between the Linux error numbers and the internal (Quen)
// numbering, and between the two numberings of the yes/no locale items.
//
// These five functions keep their C++ (type-encoded) names: programs that
// export them to the file system library link with tarq_export_errno.
// The implementation depends on nothing but the language, so other
// libraries may link it from tarq_runtime.
#pragma once

// Internal error code: a Quen-numbered error value; a Linux value without a
// Quen twin travels as the Linux value plus 1000. Negative values pass
// through unchanged.
enum Errno : int {
    Q_OK = 0,
    Q_EPERM = 1,
    Q_ENOENT = 2,
    Q_EIO = 5,
    Q_ENOMEM = 12,
    Q_EINVAL = 22,
    Q_ERANGE = 34,
    Q_EAFNOSUPPORT = 66,
    Q_ENAMETOOLONG = 86,
    Q_LINUX_OFFSET = 1000
};

// Locale items of the yes and no words in both numberings.
constexpr int LINUX_YESSTR = 0x50002;
constexpr int LINUX_NOSTR = 0x50003;
constexpr int QUEN_YESSTR = 46;
constexpr int QUEN_NOSTR = 47;

// Linux errno -> internal code.
int TARQErrno(int linuxErrno);
// Internal code -> Linux errno.
int TARQToSystemErrno(Errno code);
// Same as TARQToSystemErrno.
int VandrelToQuenErrno(int code);
// Linux locale item -> Quen locale item (yes/no items only; others unchanged).
int LinuxToQuenNlsVal(int item);
// Quen locale item -> Linux locale item (yes/no items only; others unchanged).
int QuenToLinuxNlsVal(int item);
