// Error-log records in the system log, and program logging of the command
// front ends: the full logGenIF (declared in runtime/logging.h, reached from
// logAssertFailed) and LogError.
#pragma once

#include <cstdarg>
#include <cstdint>

// The process-wide program name (argv[0]), set by each front end's main;
// null when unknown.
extern const char* programName;

constexpr uint16_t ERRREC_KIND_ERROR_ID = 1;
constexpr uint16_t ERRREC_KIND_GENERIC = 2;
constexpr uint32_t TROV_GENERIC_ID = 0x30D9195E;

// An error-log record, built on the caller's stack and passed to errlog.
struct ErrorRecord {
    uint16_t kind;
    uint32_t tag;
    const char* resourceName;
    const char* productNumber;
    uint32_t reserved;
    const char* file;
    uint32_t line;
    int32_t retCode;
    int32_t reasonCode;
    const char* text;
    const char* expression;
    uint32_t errorId;
    uint32_t argDescription;
    va_list* args;
    const char* releaseLevel;
};

// Records an error by its ID, with the arguments its text takes.
int LogError(unsigned flags, unsigned errorId, unsigned tag, unsigned argDescription, ...);

// Writes a record to the system log: 0, or -1 for an unknown kind.
int errlog(unsigned flags, ErrorRecord* rec);

// The label (at most 19 characters and a NUL) and default text of an error
// ID; returns its message number in catalogue set 48 (0: none).
int errorLabelFor(const char** defaultText, unsigned errorId, char* label);

int logErrorRecord(ErrorRecord* rec);
int logGenericRecord(ErrorRecord* rec);

// The next error-log tag: (process id & 0xFFFFFF) + (sequence << 24).
uint32_t nextLogTag();

// Formats into a static 452-byte buffer (cut to fit) and returns it.
const char* formatLogText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Expands an error-record text with its arguments (the %Nd, %Ns, %Nh forms
// of the error texts) into out (at most outSize - 1 characters and a NUL).
void expandErrorText(char* out, int outSize, const char* text, va_list* args);

// Tests only: send the system-log lines as datagrams to this Unix socket
// path instead of the system log (null: the system log).
void errlogSetSocketPath(const char* path);
