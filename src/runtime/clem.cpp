// Command-line error messages (catalogue set 1) and option-value parsers.
#include "runtime/clem.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/errnomap.h"
#include "runtime/ipaddr.h"
#include "runtime/logging.h"
#include "runtime/nls.h"

namespace {

constexpr int kMaxChoices = 10;
constexpr int kMaxItemLength = 1022;

[[noreturn]] void clemAssertFailed(unsigned line, const char* expression) {
    logAssertFailed(2, "clem", line, 0, 0, 0, nullptr, expression);
}

int printChoiceHead(ClemHandle handle, int msgSel, const char* name) {
    if (msgSel != CLEM_OPT_CHOICE_ERR && msgSel != CLEM_KWD_CHOICE_ERR)
        clemAssertFailed(167, "(msgSel == CLEM_OPT_CHOICE_ERR) || (msgSel == CLEM_KWD_CHOICE_ERR)");
    if (msgSel == CLEM_OPT_CHOICE_ERR)
        return clemPrintErr(
            handle, NLSMSG(1, 263, "Value for option '%s' is not valid.  Valid values are "), name);
    return clemPrintErr(handle, NLSMSG(1, 301, "Keyword '%s' is incorrect.  Valid values are "),
                        name);
}

int printChoiceItem(ClemHandle handle, const char* choice, bool more) {
    return clemPrintErr(handle, NLSMSG(0, 0, "%s%s"), choice, more ? ", " : ".\n");
}

// The head, then the choices first, then those of more up to a null.
int printChoicesV(ClemHandle handle, int msgSel, const char* name, const char* first,
                  va_list more) {
    int rc = printChoiceHead(handle, msgSel, name);
    const char* cur = first;
    while (cur != nullptr) {
        const char* next = va_arg(more, const char*);
        rc = printChoiceItem(handle, cur, next != nullptr);
        cur = next;
    }
    return rc;
}

// Prints head (with its arguments), then explains code when that worked.
int printWithCode(ClemHandle handle, int code, ClemErrorContext* ctx, int rc) {
    if (rc != 0) return rc;
    return printCLEMErrorCode(handle, code, ctx);
}

}  // namespace

int clempPrintMsg(int stream, int, ClemHandle, int set, int num, const char* fmt, va_list ap) {
    const char* text = nlsGetMsg(set, num, fmt);
    vfprintf(stream == 2 ? stderr : stdout, text, ap);
    return 0;
}

int clemPrintOut(ClemHandle handle, int set, int num, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int rc = clempPrintMsg(1, 0, handle, set, num, fmt, ap);
    va_end(ap);
    return rc;
}

int clemPrintErr(ClemHandle handle, int set, int num, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int rc = clempPrintMsg(2, 0, handle, set, num, fmt, ap);
    va_end(ap);
    return rc;
}

int printCLEM(ClemHandle h, int msgSel, ...) {
    va_list ap;
    va_start(ap, msgSel);
    int rc = 0;
    switch (msgSel) {
        case CLEM_TOO_MANY_VALUES: {
            const char* opt = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 267, "Too many values specified for option '%s'.\n"),
                              opt);
            break;
        }
        case CLEM_VALUE_MISSING: {
            const char* opt = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 268, "Required value for option '%s' is missing.\n"),
                              opt);
            break;
        }
        case CLEM_OPT_REPEATED: {
            const char* opt = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 269, "Option '%s' specified more than once.\n"), opt);
            break;
        }
        case CLEM_BAD_PARAM: {
            const char* arg = va_arg(ap, const char*);
            if (arg != nullptr && arg[0] == '-')
                rc = clemPrintErr(h, NLSMSG(1, 270, "Option '%s' is incorrect.\n"), arg);
            else
                rc = clemPrintErr(h, NLSMSG(1, 271, "Misplaced or incorrect parameter '%s'.\n"),
                                  arg);
            break;
        }
        case CLEM_BAD_VALUE: {
            const char* value = va_arg(ap, const char*);
            const char* opt = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 277, "Value '%s' for option '%s' is incorrect.\n"),
                              value, opt);
            break;
        }
        case CLEM_KWD_MISSING:
            rc = clemPrintErr(h, NLSMSG(1, 264, "Keyword missing or incorrect.\n"));
            break;
        case CLEM_RANGE_ERR: {
            const char* value = va_arg(ap, const char*);
            const char* opt = va_arg(ap, const char*);
            long long lo = va_arg(ap, int);
            long long hi = va_arg(ap, int);
            rc = clemPrintErr(h,
                              NLSMSG(1, 278,
                                     "Value '%s' for option '%s' is out of range.  Valid values "
                                     "are %lld through %lld.\n"),
                              value, opt, lo, hi);
            break;
        }
        case CLEM_OPT_CHOICE_ERR:
        case CLEM_KWD_CHOICE_ERR: {
            const char* name = va_arg(ap, const char*);
            const char* first = va_arg(ap, const char*);
            rc = printChoicesV(h, msgSel, name, first, ap);
            break;
        }
        case CLEM_TOO_FEW_ARGS:
            rc = clemPrintErr(h, NLSMSG(1, 265, "Too few arguments specified.\n"));
            break;
        case CLEM_TOO_MANY_ARGS:
            rc = clemPrintErr(h, NLSMSG(1, 266, "Too many arguments specified.\n"));
            break;
        case CLEM_BAD_DEVICE: {
            const char* dev = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 272, "Device '%s' is incorrect.\n"), dev);
            break;
        }
        case CLEM_EXCEEDS: {
            const char* name1 = va_arg(ap, const char*);
            int v1 = va_arg(ap, int);
            const char* name2 = va_arg(ap, const char*);
            int v2 = va_arg(ap, int);
            rc = clemPrintErr(h, NLSMSG(1, 279, "%s(%d) exceeds %s(%d).\n"), name1, v1, name2, v2);
            break;
        }
        case CLEM_OPT_REQUIRED: {
            const char* opt = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 274, "Required option '%s' was not specified.\n"), opt);
            break;
        }
        case CLEM_DEVICE_MISSING:
            rc = clemPrintErr(h, NLSMSG(1, 275, "Device argument is missing.\n"));
            break;
        case CLEM_BAD_DISK: {
            const char* disk = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 276, "Disk '%s' is incorrect.\n"), disk);
            break;
        }
        case CLEM_DISK_REPEATED: {
            const char* disk = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 280, "Disk %s is specified more than once.\n"), disk);
            break;
        }
        case CLEM_READ_DESC_ERR: {
            int code = va_arg(ap, int);
            ClemErrorContext* ctx = va_arg(ap, ClemErrorContext*);
            rc = printWithCode(
                h, code, ctx,
                clemPrintErr(h, NLSMSG(1, 281, "Failed to read file system descriptor.\n")));
            break;
        }
        case CLEM_UPDATE_DESC_ERR: {
            int code = va_arg(ap, int);
            ClemErrorContext* ctx = va_arg(ap, ClemErrorContext*);
            rc = printWithCode(
                h, code, ctx,
                clemPrintErr(h, NLSMSG(1, 282, "Failed to update file system descriptor.\n")));
            break;
        }
        case CLEM_IO_BUFFER_ERR:
            rc = clemPrintErr(h, NLSMSG(1, 283, "Failed to allocate I/O buffer.\n"));
            break;
        case CLEM_SEND_ERR: {
            uint32_t addr = va_arg(ap, uint32_t);
            int code = va_arg(ap, int);
            ClemErrorContext* ctx = va_arg(ap, ClemErrorContext*);
            char text[16];
            formatIPAddr(addr, text);
            rc = printWithCode(
                h, code, ctx,
                clemPrintErr(h, NLSMSG(1, 284, "Failed to send message to node %s.\n"), text));
            break;
        }
        case CLEM_MANAGER_ERR: {
            int code = va_arg(ap, int);
            ClemErrorContext* ctx = va_arg(ap, ClemErrorContext*);
            rc = printWithCode(
                h, code, ctx,
                clemPrintErr(h, NLSMSG(1, 259, "Failed to determine file system manager.\n")));
            break;
        }
        case CLEM_NO_FSTAB_ENTRY: {
            const char* dev = va_arg(ap, const char*);
            rc = clemPrintErr(
                h,
                NLSMSG(
                    1, 299,
                    "The device %s has no corresponding entry in %s or has an incomplete entry.\n"),
                dev, "/etc/fstab");
            break;
        }
        case CLEM_OPEN_FILE_ERR: {
            const char* file = va_arg(ap, const char*);
            rc = clemPrintErr(h, NLSMSG(1, 300, "Unable to open file %s.\n"), file);
            break;
        }
        case CLEM_ATTENTION:
            rc = clemPrintErr(h, NLSMSG(1, 303, "Attention:\n"));
            break;
        case CLEM_RANGE64_ERR: {
            const char* value = va_arg(ap, const char*);
            const char* opt = va_arg(ap, const char*);
            long long lo = va_arg(ap, long long);
            long long hi = va_arg(ap, long long);
            rc = clemPrintErr(h,
                              NLSMSG(1, 278,
                                     "Value '%s' for option '%s' is out of range.  Valid values "
                                     "are %lld through %lld.\n"),
                              value, opt, lo, hi);
            break;
        }
        case CLEM_DAEMON_NOT_READY:
            rc = clemPrintErr(
                h, NLSMSG(1, 311, "The trovd daemon is not ready to handle commands yet.\n"));
            break;
        case CLEM_DAEMON_NO_QUORUM:
            rc = clemPrintErr(
                h,
                NLSMSG(
                    1, 318,
                    "The trovd daemon is not ready to handle commands yet. Waiting for quorum.\n"));
            break;
        case CLEM_FS_NOT_MOUNTED: {
            const char* fs = va_arg(ap, const char*);
            rc = clemPrintErr(
                h,
                NLSMSG(
                    1, 203,
                    "ERROR: file system not mounted.\nMount file system %s and retry command.\n"),
                fs);
            break;
        }
        case CLEM_RANGE_DOUBLE_ERR: {
            const char* value = va_arg(ap, const char*);
            const char* opt = va_arg(ap, const char*);
            double lo = va_arg(ap, double);
            double hi = va_arg(ap, double);
            rc = clemPrintErr(h,
                              NLSMSG(1, 217,
                                     "Value '%s' for option '%s' is out of range.  Valid values "
                                     "are %f through %f.\n"),
                              value, opt, lo, hi);
            break;
        }
        default:
            va_end(ap);
            clemAssertFailed(439, "!\"Unknown message number in printCLEM\"");
    }
    va_end(ap);
    return rc;
}

int printCLEMChoices(ClemHandle handle, int msgSel, const char* name, const char* firstChoice,
                     ...) {
    va_list ap;
    va_start(ap, firstChoice);
    int rc = printChoicesV(handle, msgSel, name, firstChoice, ap);
    va_end(ap);
    return rc;
}

int printCLEMErrorCode(ClemHandle h, int code, ClemErrorContext* ctx) {
    if (h == CLEM_HANDLE_SILENT) return 0;
    switch (code) {
        case 0:
            return 0;
        case 2:
            return clemPrintErr(
                h, NLSMSG(1, 304,
                          "Specified entity, such as a disk or file system, does not exist.\n"));
        case 7:
            return clemPrintErr(h, NLSMSG(1, 402, "Filesystem table full.\n"));
        case 12:
            return clemPrintErr(
                h, NLSMSG(1, 291, "Not enough memory to allocate internal data structure.\n"));
        case 30:
            return clemPrintErr(h, NLSMSG(1, 288, "File system is read-only.\n"));
        case 46:
            return clemPrintErr(h, NLSMSG(1, 375, "Device not ready.\n"));
        case 50:
            return clemPrintErr(h, NLSMSG(1, 376, "Cannot establish connection.\n"));
        case 120:
            return clemPrintErr(
                h, NLSMSG(1, 305,
                          "Error in communications between trovd daemon and client program.\n"));
        case 202:
            return clemPrintErr(
                h, NLSMSG(1, 313, "Actual sector size does not match given sector size.\n"));
        case 203:
            return clemPrintErr(h, NLSMSG(1, 312, "Device type not supported.\n"));
        case 207:
            return clemPrintErr(h, NLSMSG(1, 242,
                                          "File system cannot be mounted in restricted mode and ro "
                                          "or rw concurrently\n"));
        case 208:
            return clemPrintErr(h, NLSMSG(1, 239, "Disk marked as stopped or offline.\n"));
        case 212:
            return clemPrintErr(h, NLSMSG(1, 238,
                                          "The current file system manager failed and no new "
                                          "manager will be appointed.\n"));
        case 214:
        case 234:
            return clemPrintErr(h, NLSMSG(1, 292, "Inconsistency in file system metadata.\n"));
        case 215:
            return clemPrintErr(
                h,
                NLSMSG(1, 349, "Configuration invalid or inconsistent between different nodes.\n"));
        case 217:
        case 218:
            return clemPrintErr(h, NLSMSG(1, 289, "Too many disks are unavailable.\n"));
        case 224:
            return clemPrintErr(h, NLSMSG(1, 290, "No log available.\n"));
        case 225:
        case 229: {
            int rc = clemPrintErr(h, NLSMSG(1, 293, "Log recovery failed.\n"));
            if (rc != 0 || ctx == nullptr) return rc;
            int why = ctx->logRecoveryCode;
            if (why != 0 && why != 225 && why != 229) rc = printCLEMErrorCode(h, why, ctx);
            return rc;
        }
        case 226:
            return clemPrintErr(
                h, NLSMSG(1, 309, "Some file system data or metadata has been lost.\n"));
        case 228:
            return clemPrintErr(h, NLSMSG(1, 244,
                                          "Unable to access vital system metadata. Too many disks "
                                          "are unavailable or the filesystem is corrupted.\n"));
        case 230:
            return clemPrintErr(h, NLSMSG(1, 310, "Must execute qvfsck before mount.\n"));
        case 236:
            return clemPrintErr(h, NLSMSG(1, 317, "Incompatible file system format.\n"));
        case 241:
            return clemPrintErr(h, NLSMSG(1, 319, "Quota initialization/start-up failed.\n"));
        case 247:
            return clemPrintErr(
                h, NLSMSG(1, 340, "Too many nodes in cluster (max %d) or file system (max %d).\n"),
                4096, 4096);
        case 253:
            return clemPrintErr(h, NLSMSG(1, 245, "File system has been deleted.\n"));
        case 309:
            return clemPrintErr(h, NLSMSG(1, 243, "File system is mounted\n"));
        case 323:
            return clemPrintErr(h, NLSMSG(1, 205,
                                          "Parameter incompatibility.  File system block size is "
                                          "larger than maxblocksize parameter.\n"));
        case 666: {
            bool shortForm = ctx != nullptr && ctx->secondaryReported != 0;
            if (ctx != nullptr && ctx->inaccessibleCode != 0 && ctx->inaccessibleCode != 666) {
                int rc = printCLEMErrorCode(h, ctx->inaccessibleCode, nullptr);
                if (rc != 0) return rc;
                ctx->secondaryReported = 1;
            }
            if (shortForm)
                return clemPrintErr(
                    h, NLSMSG(1, 294, "Some file system data are inaccessible at this time.\n"));
            if (ctx != nullptr && ctx->remountNeeded != 0)
                return clemPrintErr(
                    h,
                    NLSMSG(
                        1, 295,
                        "Some file system data are inaccessible at this time.\n"
                        "Check error log for additional information.\n"
                        "After correcting the problem, the file system must be unmounted and then\n"
                        "mounted again to restore normal data access.\n"));
            return clemPrintErr(h, NLSMSG(1, 296,
                                          "Some file system data are inaccessible at this time.\n"
                                          "Check error log for additional information.\n"));
        }
        case 668:
            return clemPrintErr(
                h, NLSMSG(1, 249, "File system unmounted due to loss of cluster membership.\n"));
        case 671:
            return clemPrintErr(h, NLSMSG(1, 240, "QBLK is not active.\n"));
        case 693:
            return clemPrintErr(
                h, NLSMSG(1, 377,
                          "Message failed because the destination node refused the connection.\n"));
        case 695:
            return clemPrintErr(
                h, NLSMSG(1, 353,
                          "Unable to perform i/o to the disk.  This node is either fenced\n"
                          "from accessing the disk or this node's disk lease has expired.\n"));
        case 720:
            return clemPrintErr(
                h, NLSMSG(1, 378, "Security configuration data is inconsistent or unavailable.\n"));
        case 721:
            return clemPrintErr(h,
                                NLSMSG(1, 379, "Failed to load or initialize security library.\n"));
        case 725:
            return clemPrintErr(h, NLSMSG(1, 206, "File system has been renamed.\n"));
        default: {
            char* text = nullptr;
            if (clempStrError(h, TARQToSystemErrno(static_cast<Errno>(code)), &text) != 0)
                return clemPrintErr(h, NLSMSG(1, 344, "Error code %d\n"), code);
            fprintf(stderr, "%s\n", text);
            free(text);
            return 0;
        }
    }
}

namespace {

// Parses text into sign and magnitude; the magnitude times the suffix
// multiplier may not exceed limit. 0, Q_EINVAL, or Q_ERANGE for overflow.
int parseMagnitude(const char* text, int allowSuffix, unsigned long long limit, bool& negative,
                   unsigned long long& value) {
    const char* p = text;
    negative = false;
    if (p == nullptr) return Q_EINVAL;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    size_t n = strlen(p);
    unsigned long long mult = 1;
    if (allowSuffix == 1 && n > 0) {
        switch (p[n - 1]) {
            case 'k':
            case 'K':
                mult = 1ULL << 10;
                break;
            case 'm':
            case 'M':
                mult = 1ULL << 20;
                break;
            case 'g':
            case 'G':
                mult = 1ULL << 30;
                break;
            default:
                break;
        }
        if (mult != 1) --n;
    }
    if (n == 0) return Q_EINVAL;
    for (size_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return Q_EINVAL;
    unsigned long long mag = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned digit = static_cast<unsigned>(p[i] - '0');
        if (mag > (limit - digit) / 10) return Q_ERANGE;  // mag * 10 + digit > limit
        mag = mag * 10 + digit;
    }
    if (mag == 0 && negative) return Q_EINVAL;
    if (mag > limit / mult) return Q_ERANGE;
    value = mag * mult;
    return 0;
}

}  // namespace

int clemParseInt(ClemHandle h, const char* option, const char* text, int* out, int allowSuffix,
                 int checkRange, int min, int max, int printErrors) {
    bool negative;
    unsigned long long mag = 0;
    int rc = parseMagnitude(text, allowSuffix, 2147483647ULL, negative, mag);
    if (rc == Q_ERANGE && checkRange != 1) rc = Q_EINVAL;
    if (rc == 0) {
        long long v = negative ? -static_cast<long long>(mag) : static_cast<long long>(mag);
        if (checkRange == 1 && (v < min || v > max))
            rc = Q_ERANGE;
        else
            *out = static_cast<int>(v);
    }
    if (printErrors != 0) {
        if (rc == Q_EINVAL)
            printCLEM(h, CLEM_BAD_VALUE, text, option);
        else if (rc == Q_ERANGE)
            printCLEM(h, CLEM_RANGE_ERR, text, option, min, max);
    }
    return rc;
}

int clemParseInt64(ClemHandle h, const char* option, const char* text, int64_t* out,
                   int allowSuffix, int checkRange, int64_t min, int64_t max, int printErrors) {
    bool negative;
    unsigned long long mag = 0;
    int rc = parseMagnitude(text, allowSuffix, 9223372036854775807ULL, negative, mag);
    if (rc == Q_ERANGE && checkRange != 1) rc = Q_EINVAL;
    if (rc == 0) {
        int64_t v = negative ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
        if (checkRange == 1 && (v < min || v > max))
            rc = Q_ERANGE;
        else
            *out = v;
    }
    if (printErrors != 0) {
        if (rc == Q_EINVAL)
            printCLEM(h, CLEM_BAD_VALUE, text, option);
        else if (rc == Q_ERANGE)
            printCLEM(h, CLEM_RANGE64_ERR, text, option, static_cast<long long>(min),
                      static_cast<long long>(max));
    }
    return rc;
}

int clemParseChoice(ClemHandle h, const char* option, const char* text, int* index,
                    const char* choice, ...) {
    const char* choices[kMaxChoices];
    int count = 0;
    va_list ap;
    va_start(ap, choice);
    const char* cP = choice;
    while (cP != nullptr && count < kMaxChoices) {
        choices[count++] = cP;
        if (count < kMaxChoices) cP = va_arg(ap, const char*);
    }
    if (count == kMaxChoices) cP = va_arg(ap, const char*);
    va_end(ap);
    if (cP != nullptr) clemAssertFailed(1031, "cP == NULL");

    for (int i = 0; i < count; ++i) {
        if (text != nullptr && strcasecmp(text, choices[i]) == 0) {
            *index = i;
            return 0;
        }
    }
    *index = -1;
    int sel = option != nullptr ? CLEM_OPT_CHOICE_ERR : CLEM_KWD_CHOICE_ERR;
    printChoiceHead(h, sel, option != nullptr ? option : text);
    for (int i = 0; i < count; ++i) printChoiceItem(h, choices[i], i + 1 < count);
    return Q_EINVAL;
}

int clemParseYesNo(ClemHandle h, const char* option, const char* text, int* out) {
    char* noWord = nullptr;
    char* yesWord = nullptr;
    int rc = clempLangInfoCopy(h, LINUX_NOSTR, &noWord);
    if (rc == 0) rc = clempLangInfoCopy(h, LINUX_YESSTR, &yesWord);
    if (rc == 0) {
        if (text != nullptr && strcasecmp(text, noWord) == 0) {
            *out = 0;
        } else if (text != nullptr && strcasecmp(text, yesWord) == 0) {
            *out = 1;
        } else if (text != nullptr && strcasecmp(text, "no") == 0) {
            *out = 0;
        } else if (text != nullptr && strcasecmp(text, "yes") == 0) {
            *out = 1;
        } else {
            rc = Q_EINVAL;
            clemPrintErr(
                h,
                NLSMSG(1, 285, "Value for option '%s' is incorrect.  Valid values are %s, %s.\n"),
                option, noWord, yesWord);
        }
    }
    free(noWord);
    free(yesWord);
    return rc;
}

int clemCheckOnce(ClemHandle h, int* seen, const char* option, ClemUsageFn usage, void* usageArg,
                  int remaining) {
    int rc = 0;
    if (*seen == 1) {
        printCLEM(h, CLEM_OPT_REPEATED, option);
        rc = Q_EINVAL;
    } else {
        *seen = 1;
        if (remaining != -1 && remaining <= 1) {
            printCLEM(h, CLEM_VALUE_MISSING, option);
            rc = Q_EINVAL;
        }
    }
    if (rc != 0 && usage != nullptr) usage(h, usageArg);
    return rc;
}

ClemListItem* clemNewListItem(const char* text, int length) {
    if (length < 0) return nullptr;
    size_t size = offsetof(ClemListItem, text) + static_cast<size_t>(length) + 1;
    if (size < sizeof(ClemListItem)) size = sizeof(ClemListItem);
    auto* item = static_cast<ClemListItem*>(malloc(size));
    if (item == nullptr) return nullptr;
    item->next = nullptr;
    item->length = length;
    char* dst = reinterpret_cast<char*>(item) + offsetof(ClemListItem, text);
    memcpy(dst, text, static_cast<size_t>(length));
    dst[length] = '\0';
    return item;
}

void clemFreeList(ClemListItem* head) {
    while (head != nullptr) {
        ClemListItem* next = head->next;
        free(head);
        head = next;
    }
}

int clemSplitList(const char* text, char delim, ClemListItem** out) {
    if (text == nullptr || *text == '\0') return Q_EINVAL;
    char item[kMaxItemLength + 1];
    ClemListItem* head = nullptr;
    ClemListItem* tail = nullptr;
    const char* p = text;
    int rc = 0;
    for (;;) {
        int n = 0;
        while (*p != '\0') {
            char c;
            if (*p == delim) {
                if (p[1] != delim) break;
                c = delim;
                p += 2;
            } else {
                c = *p++;
            }
            if (n == kMaxItemLength) {
                rc = Q_ENAMETOOLONG;
                break;
            }
            item[n++] = c;
        }
        if (rc != 0) break;
        if (n == 0) {
            rc = Q_EINVAL;
            break;
        }
        ClemListItem* node = clemNewListItem(item, n);
        if (node == nullptr) {
            rc = Q_ENOMEM;
            break;
        }
        if (tail == nullptr)
            head = node;
        else
            tail->next = node;
        tail = node;
        if (*p == '\0') break;
        ++p;  // the delimiter that ended the item; an item must follow it
        if (*p == '\0') {
            rc = Q_EINVAL;
            break;
        }
    }
    if (rc != 0) {
        clemFreeList(head);
        return rc;
    }
    *out = head;
    return 0;
}

int clempLangInfoCopy(ClemHandle, int item, char** out) {
    const char* answer = nlsLangInfo(item);
    char* copy = strdup(answer != nullptr ? answer : "");
    if (copy == nullptr) return Q_ENOMEM;
    *out = copy;
    return 0;
}

int clempStrError(ClemHandle, int sysErrno, char** out) {
    size_t size = 100;
    for (;;) {
        char* buf = static_cast<char*>(calloc(size, 1));
        if (buf == nullptr) return Q_ENOMEM;
        errno = 0;
        const char* text = strerror_r(sysErrno, buf, size);
        if (text == nullptr) {
            snprintf(buf, size, nlsGetMsg(1, 298, "Error code %d"), sysErrno);
            *out = buf;
            return 0;
        }
        size_t len = strlen(text);
        if (len + 1 < size || (text != buf && len + 1 == size)) {
            if (text != buf) memcpy(buf, text, len + 1);
            buf[size - 1] = '\0';
            *out = buf;
            return 0;
        }
        // The text filled the buffer and may have been cut: try a bigger one.
        free(buf);
        size += 100;
    }
}
