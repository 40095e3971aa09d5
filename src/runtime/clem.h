// Command-line error messages (catalogue set 1) and option-value parsers.
//
// Every operation takes an opaque caller handle first; callers pass 0 (a
// null pointer). printCLEMErrorCode prints nothing for the handle
// CLEM_HANDLE_SILENT ((ClemHandle)-1). Results are internal error codes
// (Errno): 0, 22 invalid, 34 out of range, 12 no memory, 86 too long.
// Variable choice lists end with a null pointer (NULL or nullptr).
#pragma once

#include <cstdarg>
#include <cstdint>

typedef void* ClemHandle;
#define CLEM_HANDLE_SILENT (reinterpret_cast<ClemHandle>(-1))

// Message selectors of printCLEM. Arguments (in order):
enum ClemMsgSel : int {
    CLEM_TOO_MANY_VALUES = 0,   // const char* option
    CLEM_VALUE_MISSING = 1,     // const char* option
    CLEM_OPT_REPEATED = 2,      // const char* option
    CLEM_BAD_PARAM = 3,         // const char* argument
    CLEM_BAD_VALUE = 4,         // const char* value, const char* option
    CLEM_KWD_MISSING = 5,       // none
    CLEM_RANGE_ERR = 6,         // const char* value, const char* option, int min, int max
    CLEM_OPT_CHOICE_ERR = 7,    // const char* option, const char* choice..., NULL
    CLEM_TOO_FEW_ARGS = 8,      // none
    CLEM_TOO_MANY_ARGS = 9,     // none
    CLEM_BAD_DEVICE = 10,       // const char* device
    CLEM_EXCEEDS = 12,          // const char* name, int, const char* name, int
    CLEM_OPT_REQUIRED = 13,     // const char* option
    CLEM_DEVICE_MISSING = 14,   // none
    CLEM_BAD_DISK = 15,         // const char* disk
    CLEM_DISK_REPEATED = 16,    // const char* disk
    CLEM_KWD_CHOICE_ERR = 17,   // const char* keyword, const char* choice..., NULL
    CLEM_READ_DESC_ERR = 20,    // int code, ClemErrorContext*
    CLEM_UPDATE_DESC_ERR = 21,  // int code, ClemErrorContext*
    CLEM_IO_BUFFER_ERR = 22,    // none
    CLEM_SEND_ERR = 23,         // uint32_t address (network order), int code, ClemErrorContext*
    CLEM_MANAGER_ERR = 24,      // int code, ClemErrorContext*
    CLEM_NO_FSTAB_ENTRY = 25,   // const char* device
    CLEM_OPEN_FILE_ERR = 26,    // const char* file name
    CLEM_ATTENTION = 27,        // none
    CLEM_RANGE64_ERR = 29,  // const char* value, const char* option, long long min, long long max
    CLEM_DAEMON_NOT_READY = 30,  // none
    CLEM_DAEMON_NO_QUORUM = 31,  // none
    CLEM_FS_NOT_MOUNTED = 32,    // const char* file system
    CLEM_RANGE_DOUBLE_ERR = 33   // const char* value, const char* option, double min, double max
};

// Optional refinement of the explanations of codes 225, 229 and 666.
struct ClemErrorContext {
    int remountNeeded;      // read
    int logRecoveryCode;    // read
    int inaccessibleCode;   // read
    int secondaryReported;  // read and set
};

// One node of a list made by clemSplitList; allocated as one block sized
// from this structure plus the text; freed with clemFreeList.
struct ClemListItem {
    ClemListItem* next;
    int32_t length;  // characters, without the NUL
    char text[1];    // length characters and a NUL
};

typedef void (*ClemUsageFn)(ClemHandle handle, void* arg);

// Prints nlsGetMsg(set, num, fmt) formatted with ap on stderr (stream 2) or
// stdout (any other stream). Returns 0.
int clempPrintMsg(int stream, int flags, ClemHandle handle, int set, int num, const char* fmt,
                  va_list ap);
int clemPrintOut(ClemHandle handle, int set, int num, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
int clemPrintErr(ClemHandle handle, int set, int num, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// Prints the command-line message msgSel (see ClemMsgSel for the arguments).
// An unknown selector ends the process through logAssertFailed.
int printCLEM(ClemHandle handle, int msgSel, ...);

// msgSel CLEM_OPT_CHOICE_ERR or CLEM_KWD_CHOICE_ERR: the head naming name,
// then the choices ", "-separated and ".\n".
int printCLEMChoices(ClemHandle handle, int msgSel, const char* name, const char* firstChoice, ...)
    __attribute__((sentinel));

// Explains an internal error code on stderr (nothing for 0).
int printCLEMErrorCode(ClemHandle handle, int code, ClemErrorContext* ctx = nullptr);

// Integer option values: optional sign, digits, and with allowSuffix == 1 a
// k/m/g suffix (powers of 1024). 0, 22 or 34; *out is written only on 0.
int clemParseInt(ClemHandle handle, const char* option, const char* text, int* out, int allowSuffix,
                 int checkRange, int min, int max, int printErrors);
int clemParseInt64(ClemHandle handle, const char* option, const char* text, int64_t* out,
                   int allowSuffix, int checkRange, int64_t min, int64_t max, int printErrors);

// Case-insensitive choice among at most ten choices ending in NULL: *index
// is the matching position, or -1 with result 22 (and a message).
int clemParseChoice(ClemHandle handle, const char* option, const char* text, int* index,
                    const char* choice, ...) __attribute__((sentinel));

// The locale's yes/no words (then "yes"/"no"): *out 1 or 0. 0, 22 or 12.
int clemParseYesNo(ClemHandle handle, const char* option, const char* text, int* out);

// Checks that an option occurs once and has a value after it (remaining is
// the count of arguments from the option on, or -1 to skip that check).
int clemCheckOnce(ClemHandle handle, int* seen, const char* option, ClemUsageFn usage,
                  void* usageArg, int remaining);

// Lists: items separated by delim (a doubled delim is a literal one), each
// 1 to 1022 characters. 0, 22, 86 or 12; on error nothing is returned.
ClemListItem* clemNewListItem(const char* text, int length);
void clemFreeList(ClemListItem* head);
int clemSplitList(const char* text, char delim, ClemListItem** out);

// *out becomes a malloc'ed copy of nlsLangInfo(item). 0 or 12.
int clempLangInfoCopy(ClemHandle handle, int item, char** out);
// *out becomes a malloc'ed, NUL-terminated text for a system error number.
// 0 or 12.
int clempStrError(ClemHandle handle, int sysErrno, char** out);
