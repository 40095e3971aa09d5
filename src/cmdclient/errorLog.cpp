// Error-log records and program logging (see errorLog.h).
#include "cmdclient/errorLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "cmdclient/daemonAttach.h"
#include "cmdclient/kxcalls.h"
#include "cmdclient/traceRecord.h"
#include "runtime/logging.h"
#include "runtime/nls.h"

const char* programName = nullptr;

namespace {

constexpr const char* kResourceName = "trov";
constexpr const char* kProductNumber = "TARQ-ADM";
constexpr const char* kReleaseLevel = "1.0";
constexpr uint32_t kHookErrlog = 0x3070C002;
constexpr int kLevelErrlog = 11;

bool syslogOpen = false;
uint32_t logTagSequence = 0;
char logTextBuffer[452];
char expansionBuffer[1024];
char labelBuffer[20];
char testSocketPath[sizeof(sockaddr_un::sun_path)];

struct ErrorLabel {
    uint32_t id;
    const char* label;
    int set;
    int number;
    const char* text;
};

const ErrorLabel kLabels[] = {
    {0x94B1F045, "TROV_FSSTRUCT",
     NLSMSG(48, 2, "Invalid disk data structure.  Error code %d.   Volume %64s. Sense Data %156h")},
    {0x1AE6D59C, "TROV_LONGDISKIO",
     NLSMSG(48, 3, "Unusually long disk I/O warning. command %8s. time %24s. device %64s.")},
    {0xC954F85D, "TROV_SYSTEM_UNMOUNT",
     NLSMSG(48, 4, "Unrecoverable file system operation error.  Status code %d.   Volume %64s")},
    {0x9C6C05FA, "TROV_DISKFAIL",
     NLSMSG(48, 5, "Disk failure.  Volume %s. rc = %d. Physical volume %s")},
    {0xAB429E38, "TROV_QUORVEX", NLSMSG(48, 6, "Reason code %d Failure Reason %s")},
    {0xB628743B, "TROV_QUOTA",
     NLSMSG(48, 7,
            "Quota server initialization failed.  Error code %d.  Volume %64s.  Sense Data %s")},
    {0xE699CB8A, "TROV_ENVIRON", NLSMSG(48, 8, "Reason Code %d,  %s")},
    {0x4DC797C6, "TROV_SYSTEM_WARNING",
     NLSMSG(48, 9, "File system warning. Volume %s. Reason: %s")},
};
constexpr uint32_t kRecoveryId = 0x9206143D;
// Recovery records carry no arguments of their own.
constexpr const char* kRecoveryText = "File system recovery.";
constexpr const char* kUnknownText = "Error: Unknown error ID";

// One line at priority LOG_ERR: to the system log, or (tests) as a line
// "<priority>ident: text\n" on a stream connection to the test socket.
// Formats are this file's own; every outside text is an argument.
int testSocketFd = -1;

void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    if (testSocketPath[0] == '\0') {
        vsyslog(LOG_ERR, format, ap);
    } else {
        char line[1200];
        int n = snprintf(line, sizeof line, "<%d>%s: ", LOG_USER | LOG_ERR, kResourceName);
        vsnprintf(line + n, sizeof line - n - 1, format, ap);
        strcat(line, "\n");
        if (testSocketFd < 0) {
            testSocketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un sa{};
            sa.sun_family = AF_UNIX;
            memcpy(sa.sun_path, testSocketPath, sizeof sa.sun_path);
            if (testSocketFd >= 0 &&
                connect(testSocketFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                close(testSocketFd);
                testSocketFd = -1;
            }
        }
        if (testSocketFd >= 0) send(testSocketFd, line, strlen(line), MSG_NOSIGNAL);
    }
    va_end(ap);
}

// Appends at most `n` bytes of `src`, as far as the room allows.
void append(char* out, int cap, int& len, const char* src, int n) {
    if (n > cap - len) n = cap - len;
    if (n <= 0) return;
    memcpy(out + len, src, static_cast<size_t>(n));
    len += n;
}

}  // namespace

void errlogSetSocketPath(const char* path) {
    if (testSocketFd >= 0) close(testSocketFd);
    testSocketFd = -1;
    testSocketPath[0] = '\0';
    if (path != nullptr) snprintf(testSocketPath, sizeof testSocketPath, "%s", path);
}

int errorLabelFor(const char** defaultText, unsigned errorId, char* label) {
    for (const ErrorLabel& e : kLabels) {
        if (e.id == errorId) {
            *defaultText = e.text;
            strcpy(label, e.label);
            return e.number;
        }
    }
    if (errorId == kRecoveryId) {
        *defaultText = kRecoveryText;
        strcpy(label, "TROV_RECOVERY");
    } else {
        *defaultText = kUnknownText;
        strcpy(label, "TROV_UNKNOWN");
    }
    return 0;
}

void expandErrorText(char* out, int outSize, const char* text, va_list* args) {
    const int cap = outSize - 1;
    int len = 0;
    const char* p = text;
    while (*p != '\0' && len < cap) {
        if (*p != '%') {
            out[len++] = *p++;
            continue;
        }
        p++;
        bool hasWidth = false;
        int width = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            if (width < 100000) width = width * 10 + (*p - '0');
            hasWidth = true;
            p++;
        }
        width = (width + 3) & ~3;
        char conv = *p;
        if (conv == '\0') break;
        p++;
        if (args == nullptr) continue;  // a record without arguments
        if (conv == 'd') {
            int v = va_arg(*args, int);
            char num[16];
            int n = snprintf(num, sizeof num, "%d", v);
            if (n > cap - len) break;  // does not fit: the expansion ends here
            append(out, cap, len, num, n);
        } else if (conv == 's') {
            const char* s = va_arg(*args, const char*);
            if (s == nullptr) s = "";
            if (!hasWidth) {
                append(out, cap, len, s, static_cast<int>(strlen(s)));
            } else {
                int n = static_cast<int>(strnlen(s, static_cast<size_t>(width)));
                append(out, cap, len, s, n);
                for (int i = n; i < width && len < cap; i++) out[len++] = ' ';
            }
        } else if (conv == 'h') {
            const unsigned char* bytes = va_arg(*args, const unsigned char*);
            for (int i = 0; i < width && bytes != nullptr; i++) {
                int need = (i % 8 == 0 ? 2 : 0) + 3;
                if (need > cap - len) break;
                if (i % 8 == 0) {
                    out[len++] = '\n';
                    out[len++] = ' ';
                }
                static const char hex[] = "0123456789ABCDEF";
                out[len++] = hex[bytes[i] >> 4];
                out[len++] = hex[bytes[i] & 0xF];
                out[len++] = ' ';
            }
            if (len < cap) out[len++] = '\n';
        }
        // any other character after '%' is dropped and takes no argument
    }
    out[len] = '\0';
}

int logErrorRecord(ErrorRecord* rec) {
    const char* defText = nullptr;
    int number = errorLabelFor(&defText, rec->errorId, labelBuffer);
    const char* text = nlsGetMsg(48, number, defText);
    expandErrorText(expansionBuffer, sizeof expansionBuffer, text, rec->args);
    if (expansionBuffer[0] == '\0') return 0;
    char* piece = expansionBuffer;
    for (;;) {
        char* nl = strchr(piece, '\n');
        if (nl != nullptr) *nl = '\0';
        logLine("Error=%s, ID=0x%X, Tag=%d:   %s", labelBuffer, rec->errorId,
                static_cast<int>(rec->tag), piece);
        if (nl == nullptr) break;
        piece = nl + 1;
    }
    return 0;
}

int logGenericRecord(ErrorRecord* rec) {
    logLine("%s: Error=%s, ID=0x%X, Tag=%d", programName != nullptr ? programName : "",
            "TROV_GENERIC", TROV_GENERIC_ID, static_cast<int>(rec->tag));
    logLine("Generic error in %s line %d  retCode %d, reasonCode %d",
            rec->file != nullptr ? rec->file : "", static_cast<int>(rec->line), rec->retCode,
            rec->reasonCode);
    return 0;
}

int errlog(unsigned, ErrorRecord* rec) {
    if (traceLevels[kLevelErrlog] > 0) writeTraceRecord(kHookErrlog, 0, TRACE_KIND_INTS);
    if (!syslogOpen) {
        openlog(rec->resourceName, 0, LOG_USER);
        syslogOpen = true;
    }
    switch (rec->kind) {
        case ERRREC_KIND_ERROR_ID:
            return logErrorRecord(rec);
        case ERRREC_KIND_GENERIC:
            return logGenericRecord(rec);
        default:
            return -1;
    }
}

int logGenIF(unsigned flags, const char* file, unsigned line, int retCode, int reasonCode,
             const char* text, const char* expression, unsigned tag) {
    ErrorRecord rec{};
    rec.kind = ERRREC_KIND_GENERIC;
    rec.tag = tag;
    rec.resourceName = kResourceName;
    rec.productNumber = kProductNumber;
    rec.file = file;
    rec.line = line;
    rec.retCode = retCode;
    rec.reasonCode = reasonCode;
    rec.text = text;
    rec.expression = expression;
    rec.releaseLevel = kReleaseLevel;
    int rc = errlog(flags, &rec);
    if (rc != 0) {
        fprintf(stderr, "%s: errlog() failed, error %d\n",
                programName != nullptr ? programName : "", rc);
    }
    return rc;
}

int LogError(unsigned flags, unsigned errorId, unsigned tag, unsigned argDescription, ...) {
    va_list ap;
    va_start(ap, argDescription);
    ErrorRecord rec{};
    rec.kind = ERRREC_KIND_ERROR_ID;
    rec.tag = tag;
    rec.resourceName = kResourceName;
    rec.errorId = errorId;
    rec.argDescription = argDescription;
    rec.args = &ap;
    int rc = errlog(flags, &rec);
    va_end(ap);
    if (rc != 0) {
        fprintf(stderr, "%s: LogError() failed, error %d\n",
                programName != nullptr ? programName : "", rc);
    }
    return rc;
}

uint32_t nextLogTag() {
    if (logTagSequence == 0) {
        unsigned seed = 0;
        kxGetLogTagSeed(&seed);
        logTagSequence = seed & 0xFFFFFFu;
    }
    logTagSequence++;
    return (static_cast<uint32_t>(getpid()) & 0xFFFFFFu) + (logTagSequence << 24);
}

const char* formatLogText(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(logTextBuffer, sizeof logTextBuffer, format, ap);
    va_end(ap);
    return logTextBuffer;
}
