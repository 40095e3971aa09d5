// Command-line messages and option parsers: results and the exact texts
// printed (no catalogue, so the built-in texts).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/clem.h"
#include "runtime/nls.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::string stopCapture() {
    fflush(stderr);
    return GetCapturedStderr();
}

// ---------------------------------------------------------------- clemParseInt

struct IntCase {
    const char* text;
    int allowSuffix, checkRange, min, max;
    int rc;
    int value;  // expected *out when rc == 0
};

TEST(ClemParseInt, Table) {
    const int lo = INT32_MIN, hi = INT32_MAX;
    IntCase cases[] = {
        {"10K", 1, 0, 0, 0, 0, 10240},
        {"10k", 1, 0, 0, 0, 0, 10240},
        {"10K", 0, 0, 0, 0, 22, 0},
        {"10K", 2, 0, 0, 0, 22, 0},  // only exactly 1 allows a suffix
        {"2M", 1, 0, 0, 0, 0, 2097152},
        {"1g", 1, 0, 0, 0, 0, 1073741824},
        {"1G", 1, 1, lo, hi, 0, 1073741824},
        {"2047M", 1, 1, lo, hi, 0, 2047 * 1048576},
        {"2048M", 1, 1, lo, hi, 34, 0},
        {"2048M", 1, 0, 0, 0, 22, 0},
        {"2G", 1, 1, lo, hi, 34, 0},
        {"-2G", 1, 1, lo, hi, 34, 0},
        {"-1G", 1, 1, lo, hi, 0, -1073741824},
        {"-0", 0, 0, 0, 0, 22, 0},
        {"-0k", 1, 0, 0, 0, 22, 0},
        {"0", 0, 1, 0, 5, 0, 0},
        {"+7", 0, 0, 0, 0, 0, 7},
        {"-7", 0, 0, 0, 0, 0, -7},
        {"007", 0, 0, 0, 0, 0, 7},
        {"2147483647", 0, 1, lo, hi, 0, 2147483647},
        {"-2147483647", 0, 1, lo, hi, 0, -2147483647},
        {"2147483648", 0, 1, lo, hi, 34, 0},
        {"2147483648", 0, 0, 0, 0, 22, 0},
        {"-2147483648", 0, 1, lo, hi, 34, 0},
        {"99999999999999999999999", 0, 1, lo, hi, 34, 0},
        {"", 0, 0, 0, 0, 22, 0},
        {"", 1, 0, 0, 0, 22, 0},
        {"k", 1, 0, 0, 0, 22, 0},
        {"-", 0, 0, 0, 0, 22, 0},
        {"+", 0, 0, 0, 0, 22, 0},
        {"--1", 0, 0, 0, 0, 22, 0},
        {"1kk", 1, 0, 0, 0, 22, 0},
        {"k1", 1, 0, 0, 0, 22, 0},
        {" 1", 0, 0, 0, 0, 22, 0},
        {"1 ", 0, 0, 0, 0, 22, 0},
        {"0x10", 0, 0, 0, 0, 22, 0},
        {"1.5", 0, 0, 0, 0, 22, 0},
        {"12t", 1, 0, 0, 0, 22, 0},
        {"5", 0, 1, 0, 4, 34, 0},
        {"-1", 0, 1, 0, 4, 34, 0},
        {"4", 0, 1, 0, 4, 0, 4},
        {"5", 0, 0, 0, 4, 0, 5},  // range checked only when checkRange is exactly 1
        {"5", 0, 2, 0, 4, 0, 5},
    };
    for (const IntCase& c : cases) {
        int out = -12345;
        int rc =
            clemParseInt(nullptr, "-L", c.text, &out, c.allowSuffix, c.checkRange, c.min, c.max, 0);
        EXPECT_EQ(rc, c.rc) << '"' << c.text << "\" suffix " << c.allowSuffix;
        EXPECT_EQ(out, c.rc == 0 ? c.value : -12345) << '"' << c.text << '"';
    }
}

TEST(ClemParseInt, Messages) {
    int out = 3;
    CaptureStderr();
    EXPECT_EQ(clemParseInt(nullptr, "-L", "abc", &out, 0, 1, 0, 10, 1), 22);
    EXPECT_EQ(stopCapture(), "Value 'abc' for option '-L' is incorrect.\n");

    CaptureStderr();
    EXPECT_EQ(clemParseInt(nullptr, "-L", "11", &out, 0, 1, 0, 10, 1), 34);
    EXPECT_EQ(stopCapture(),
              "Value '11' for option '-L' is out of range.  Valid values are 0 through 10.\n");
    EXPECT_EQ(out, 3);

    CaptureStderr();
    EXPECT_EQ(clemParseInt(nullptr, "-n", "4096M", &out, 1, 1, -2147483647 - 1, 2147483647, 1), 34);
    EXPECT_EQ(stopCapture(),
              "Value '4096M' for option '-n' is out of range.  Valid values are -2147483648 "
              "through 2147483647.\n");

    CaptureStderr();
    EXPECT_EQ(clemParseInt(nullptr, "-L", "11", &out, 0, 1, 0, 10, 0), 34);
    EXPECT_EQ(stopCapture(), "");
}

// -------------------------------------------------------------- clemParseInt64

TEST(ClemParseInt64, Table) {
    const int64_t lo = INT64_MIN, hi = INT64_MAX;
    struct Case {
        const char* text;
        int allowSuffix, checkRange;
        int64_t min, max;
        int rc;
        int64_t value;
    } cases[] = {
        {"9223372036854775807", 0, 1, lo, hi, 0, INT64_MAX},
        {"-9223372036854775807", 0, 1, lo, hi, 0, -INT64_MAX},
        {"9223372036854775808", 0, 1, lo, hi, 34, 0},
        {"9223372036854775808", 0, 0, 0, 0, 22, 0},
        {"-9223372036854775808", 0, 1, lo, hi, 34, 0},
        {"184467440737095516160", 0, 1, lo, hi, 34, 0},  // wraps 64 bits unsigned
        {"2147483648", 0, 1, lo, hi, 0, 2147483648LL},
        {"10K", 1, 0, 0, 0, 0, 10240},
        {"8589934591G", 1, 1, lo, hi, 0, 8589934591LL << 30},  // INT64_MAX / 2^30
        {"8589934592G", 1, 1, lo, hi, 34, 0},
        {"9007199254740991K", 1, 1, lo, hi, 0, 9007199254740991LL << 10},  // INT64_MAX / 2^10
        {"9007199254740992K", 1, 1, lo, hi, 34, 0},
        {"8796093022207M", 1, 1, lo, hi, 0, 8796093022207LL << 20},
        {"8796093022208M", 1, 1, lo, hi, 34, 0},
        {"-8589934592G", 1, 1, lo, hi, 34, 0},
        {"-0", 0, 0, 0, 0, 22, 0},
        {"", 0, 0, 0, 0, 22, 0},
        {"m", 1, 0, 0, 0, 22, 0},
        {"5", 0, 1, 6, 9, 34, 0},
    };
    for (const auto& c : cases) {
        int64_t out = -12345;
        int rc = clemParseInt64(nullptr, "-s", c.text, &out, c.allowSuffix, c.checkRange, c.min,
                                c.max, 0);
        EXPECT_EQ(rc, c.rc) << '"' << c.text << '"';
        EXPECT_EQ(out, c.rc == 0 ? c.value : -12345) << '"' << c.text << '"';
    }
}

TEST(ClemParseInt64, RangeMessageHas64BitBounds) {
    int64_t out = 0;
    CaptureStderr();
    EXPECT_EQ(
        clemParseInt64(nullptr, "-s", "1", &out, 0, 1, 5000000000LL, 9000000000000000000LL, 1), 34);
    EXPECT_EQ(stopCapture(),
              "Value '1' for option '-s' is out of range.  Valid values are 5000000000 through "
              "9000000000000000000.\n");
    CaptureStderr();
    EXPECT_EQ(clemParseInt64(nullptr, "-s", "1x", &out, 0, 1, 0, 1, 1), 22);
    EXPECT_EQ(stopCapture(), "Value '1x' for option '-s' is incorrect.\n");
}

// ------------------------------------------------------------- clemParseChoice

TEST(ClemParseChoice, MatchesCaseInsensitively) {
    int index = 99;
    CaptureStderr();
    EXPECT_EQ(clemParseChoice(nullptr, "-I", "DEFER", &index, "yes", "defer", "test", NULL), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(clemParseChoice(nullptr, "-I", "Yes", &index, "yes", "defer", "test", nullptr), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(stopCapture(), "");
}

TEST(ClemParseChoice, NoMatchListsChoices) {
    int index = 99;
    CaptureStderr();
    EXPECT_EQ(clemParseChoice(nullptr, "-I", "later", &index, "yes", "defer", "test", NULL), 22);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(stopCapture(),
              "Value for option '-I' is not valid.  Valid values are yes, defer, test.\n");

    CaptureStderr();
    EXPECT_EQ(clemParseChoice(nullptr, nullptr, "sideways", &index, "up", "down", NULL), 22);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(stopCapture(), "Keyword 'sideways' is incorrect.  Valid values are up, down.\n");
}

TEST(ClemParseChoice, TenChoicesAllowed) {
    int index = 0;
    EXPECT_EQ(clemParseChoice(nullptr, "-x", "j", &index, "a", "b", "c", "d", "e", "f", "g", "h",
                              "i", "j", NULL),
              0);
    EXPECT_EQ(index, 9);
}

TEST(ClemParseChoiceDeathTest, ElevenChoicesAbort) {
    int index = 0;
    EXPECT_DEATH(clemParseChoice(nullptr, "-x", "a", &index, "a", "b", "c", "d", "e", "f", "g", "h",
                                 "i", "j", "k", NULL),
                 "cP == NULL");
}

// ----------------------------------------------------------------- printCLEM

TEST(PrintCLEM, Messages) {
    struct Case {
        const char* what;
        void (*print)();
        const char* want;
    } cases[] = {
        {"0", [] { printCLEM(nullptr, 0, "-a"); }, "Too many values specified for option '-a'.\n"},
        {"1", [] { printCLEM(nullptr, 1, "-a"); }, "Required value for option '-a' is missing.\n"},
        {"2", [] { printCLEM(nullptr, 2, "-a"); }, "Option '-a' specified more than once.\n"},
        {"3 option", [] { printCLEM(nullptr, 3, "-x"); }, "Option '-x' is incorrect.\n"},
        {"3 param", [] { printCLEM(nullptr, 3, "abc"); },
         "Misplaced or incorrect parameter 'abc'.\n"},
        {"4", [] { printCLEM(nullptr, 4, "v", "-o"); },
         "Value 'v' for option '-o' is incorrect.\n"},
        {"5", [] { printCLEM(nullptr, 5); }, "Keyword missing or incorrect.\n"},
        {"6", [] { printCLEM(nullptr, 6, "v", "-o", -1, 2147483647); },
         "Value 'v' for option '-o' is out of range.  Valid values are -1 through 2147483647.\n"},
        {"7", [] { printCLEM(nullptr, 7, "-o", "a", "b", NULL); },
         "Value for option '-o' is not valid.  Valid values are a, b.\n"},
        {"7 no choices", [] { printCLEM(nullptr, 7, "-o", NULL); },
         "Value for option '-o' is not valid.  Valid values are "},
        {"8", [] { printCLEM(nullptr, 8); }, "Too few arguments specified.\n"},
        {"9", [] { printCLEM(nullptr, 9); }, "Too many arguments specified.\n"},
        {"10", [] { printCLEM(nullptr, 10, "fs1"); }, "Device 'fs1' is incorrect.\n"},
        {"12", [] { printCLEM(nullptr, 12, "inodes", 10, "limit", 5); },
         "inodes(10) exceeds limit(5).\n"},
        {"13", [] { printCLEM(nullptr, 13, "-j"); }, "Required option '-j' was not specified.\n"},
        {"14", [] { printCLEM(nullptr, 14); }, "Device argument is missing.\n"},
        {"15", [] { printCLEM(nullptr, 15, "d1"); }, "Disk 'd1' is incorrect.\n"},
        {"16", [] { printCLEM(nullptr, 16, "d1"); }, "Disk d1 is specified more than once.\n"},
        {"17", [] { printCLEM(nullptr, 17, "kw", "on", "off", NULL); },
         "Keyword 'kw' is incorrect.  Valid values are on, off.\n"},
        {"20", [] { printCLEM(nullptr, 20, 30, nullptr); },
         "Failed to read file system descriptor.\nFile system is read-only.\n"},
        {"21", [] { printCLEM(nullptr, 21, 0, nullptr); },
         "Failed to update file system descriptor.\n"},
        {"22", [] { printCLEM(nullptr, 22); }, "Failed to allocate I/O buffer.\n"},
        {"23",
         [] {
             const unsigned char b[4] = {10, 0, 3, 250};
             uint32_t a;
             memcpy(&a, b, 4);
             printCLEM(nullptr, 23, a, 50, nullptr);
         },
         "Failed to send message to node 10.0.3.250.\nCannot establish connection.\n"},
        {"24", [] { printCLEM(nullptr, 24, 2, nullptr); },
         "Failed to determine file system manager.\nSpecified entity, such as a disk or file "
         "system, does not exist.\n"},
        {"25", [] { printCLEM(nullptr, 25, "/dev/fs1"); },
         "The device /dev/fs1 has no corresponding entry in /etc/fstab or has an incomplete "
         "entry.\n"},
        {"26", [] { printCLEM(nullptr, 26, "/x"); }, "Unable to open file /x.\n"},
        {"27", [] { printCLEM(nullptr, 27); }, "Attention:\n"},
        {"29",
         [] {
             printCLEM(nullptr, 29, "v", "-o", -9223372036854775807LL - 1, 9223372036854775807LL);
         },
         "Value 'v' for option '-o' is out of range.  Valid values are -9223372036854775808 "
         "through "
         "9223372036854775807.\n"},
        {"30", [] { printCLEM(nullptr, 30); },
         "The trovd daemon is not ready to handle commands yet.\n"},
        {"31", [] { printCLEM(nullptr, 31); },
         "The trovd daemon is not ready to handle commands yet. Waiting for quorum.\n"},
        {"32", [] { printCLEM(nullptr, 32, "fs1"); },
         "ERROR: file system not mounted.\nMount file system fs1 and retry command.\n"},
        {"33", [] { printCLEM(nullptr, 33, "v", "-o", 0.5, 2.25); },
         "Value 'v' for option '-o' is out of range.  Valid values are 0.500000 through "
         "2.250000.\n"},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        c.print();
        EXPECT_EQ(stopCapture(), c.want) << "selector " << c.what;
    }
}

TEST(PrintCLEMDeathTest, UnknownSelectorsAbort) {
    for (int sel : {11, 18, 19, 28, 34, -1, 1000}) {
        EXPECT_DEATH(printCLEM(nullptr, sel), "Unknown message number in printCLEM") << sel;
    }
}

TEST(PrintCLEMDeathTest, ChoicesWithOtherSelectorAbort) {
    EXPECT_DEATH(printCLEMChoices(nullptr, 6, "-o", "a", NULL),
                 "\\(msgSel == CLEM_OPT_CHOICE_ERR\\) \\|\\| \\(msgSel == CLEM_KWD_CHOICE_ERR\\)");
}

// -------------------------------------------------------- printCLEMErrorCode

std::string explain(int code, ClemErrorContext* ctx = nullptr, ClemHandle h = nullptr) {
    CaptureStderr();
    EXPECT_EQ(printCLEMErrorCode(h, code, ctx), 0);
    return stopCapture();
}

TEST(PrintCLEMErrorCode, Table) {
    struct Case {
        int code;
        const char* want;
    } cases[] = {
        {0, ""},
        {2, "Specified entity, such as a disk or file system, does not exist.\n"},
        {7, "Filesystem table full.\n"},
        {12, "Not enough memory to allocate internal data structure.\n"},
        {214, "Inconsistency in file system metadata.\n"},
        {234, "Inconsistency in file system metadata.\n"},
        {217, "Too many disks are unavailable.\n"},
        {218, "Too many disks are unavailable.\n"},
        {225, "Log recovery failed.\n"},
        {229, "Log recovery failed.\n"},
        {247, "Too many nodes in cluster (max 4096) or file system (max 4096).\n"},
        {323,
         "Parameter incompatibility.  File system block size is larger than maxblocksize "
         "parameter.\n"},
        {666,
         "Some file system data are inaccessible at this time.\nCheck error log for additional "
         "information.\n"},
        {695,
         "Unable to perform i/o to the disk.  This node is either fenced\nfrom accessing the disk "
         "or this node's disk lease has expired.\n"},
        {725, "File system has been renamed.\n"},
        // Others: the system's text of the converted code.
        {22, "Invalid argument\n"},
        {710, "Invalid argument\n"},
        {1013, "Permission denied\n"},
        {9999, "Unknown error 8999\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(explain(c.code), c.want) << c.code;
}

TEST(PrintCLEMErrorCode, SilentHandlePrintsNothing) {
    EXPECT_EQ(explain(2, nullptr, CLEM_HANDLE_SILENT), "");
    EXPECT_EQ(explain(9999, nullptr, CLEM_HANDLE_SILENT), "");
}

TEST(PrintCLEMErrorCode, LogRecoveryExplainsContextCode) {
    ClemErrorContext ctx{};
    ctx.logRecoveryCode = 30;
    EXPECT_EQ(explain(225, &ctx), "Log recovery failed.\nFile system is read-only.\n");
    for (int same : {225, 229, 0}) {
        ctx.logRecoveryCode = same;
        EXPECT_EQ(explain(229, &ctx), "Log recovery failed.\n") << same;
    }
    // The context is passed on: a 666 recovery code reads its flags.
    ctx.logRecoveryCode = 666;
    ctx.remountNeeded = 1;
    EXPECT_EQ(explain(225, &ctx),
              "Log recovery failed.\nSome file system data are inaccessible at this time.\n"
              "Check error log for additional information.\n"
              "After correcting the problem, the file system must be unmounted and then\n"
              "mounted again to restore normal data access.\n");
}

TEST(PrintCLEMErrorCode, InaccessibleData) {
    const std::string shortText = "Some file system data are inaccessible at this time.\n";
    const std::string plain = shortText + "Check error log for additional information.\n";
    const std::string remount =
        plain +
        "After correcting the problem, the file system must be unmounted and then\n"
        "mounted again to restore normal data access.\n";
    ClemErrorContext ctx{};
    EXPECT_EQ(explain(666, &ctx), plain);
    ctx.remountNeeded = 1;
    EXPECT_EQ(explain(666, &ctx), remount);
    EXPECT_EQ(ctx.secondaryReported, 0);

    ClemErrorContext first{};
    first.inaccessibleCode = 50;
    EXPECT_EQ(explain(666, &first), "Cannot establish connection.\n" + plain);
    EXPECT_EQ(first.secondaryReported, 1);

    ClemErrorContext again{};
    again.secondaryReported = 1;
    again.remountNeeded = 1;
    EXPECT_EQ(explain(666, &again), shortText);

    ClemErrorContext self{};
    self.inaccessibleCode = 666;
    EXPECT_EQ(explain(666, &self), plain);
    EXPECT_EQ(self.secondaryReported, 0);
}

// ------------------------------------------------------------- clempStrError

TEST(ClempStrError, AlwaysTerminated) {
    for (int e : {0, 1, 22, 116, 8999, -1, 100000}) {
        char* text = nullptr;
        ASSERT_EQ(clempStrError(nullptr, e, &text), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, strerror(e)) << e;
        free(text);
    }
}

// ------------------------------------------------------------ clemParseYesNo

TEST(ClemParseYesNo, Words) {
    struct Case {
        const char* text;
        int rc, value;
    } cases[] = {{"yes", 0, 1}, {"YES", 0, 1}, {"no", 0, 0},
                 {"No", 0, 0},  {"y", 22, -1}, {"", 22, -1}};
    for (const auto& c : cases) {
        int out = -1;
        CaptureStderr();
        EXPECT_EQ(clemParseYesNo(nullptr, "-q", c.text, &out), c.rc) << c.text;
        std::string err = stopCapture();
        EXPECT_EQ(out, c.value) << c.text;
        EXPECT_EQ(err, c.rc == 0
                           ? ""
                           : "Value for option '-q' is incorrect.  Valid values are no, yes.\n");
    }
}

// ------------------------------------------------------------- clemCheckOnce

int usageCalls = 0;
void countUsage(ClemHandle, void* arg) {
    ++usageCalls;
    EXPECT_STREQ(static_cast<const char*>(arg), "prog");
}

TEST(ClemCheckOnce, RepeatAndMissingValue) {
    char prog[] = "prog";
    int seen = 0;
    usageCalls = 0;
    CaptureStderr();
    EXPECT_EQ(clemCheckOnce(nullptr, &seen, "-a", countUsage, prog, 2), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(stopCapture(), "");
    EXPECT_EQ(usageCalls, 0);

    CaptureStderr();
    EXPECT_EQ(clemCheckOnce(nullptr, &seen, "-a", countUsage, prog, 2), 22);
    EXPECT_EQ(stopCapture(), "Option '-a' specified more than once.\n");
    EXPECT_EQ(usageCalls, 1);

    seen = 0;
    CaptureStderr();
    EXPECT_EQ(clemCheckOnce(nullptr, &seen, "-b", countUsage, prog, 1), 22);
    EXPECT_EQ(stopCapture(), "Required value for option '-b' is missing.\n");
    EXPECT_EQ(usageCalls, 2);

    seen = 0;
    EXPECT_EQ(clemCheckOnce(nullptr, &seen, "-b", countUsage, prog, -1), 0);
}

// ------------------------------------------------------------- clemSplitList

std::vector<std::string> items(const ClemListItem* l) {
    std::vector<std::string> v;
    for (; l != nullptr; l = l->next) {
        EXPECT_EQ(static_cast<size_t>(l->length), strlen(l->text));
        v.emplace_back(l->text, l->length);
    }
    return v;
}

TEST(ClemSplitList, Table) {
    const std::string max(1022, 'x');
    const std::string over(1023, 'y');
    const std::string doubledMax =
        std::string(1021, 'x') + ",,";  // 1022 characters after undoubling
    struct Case {
        std::string text;
        int rc;
        std::vector<std::string> want;
    } cases[] = {
        {"a", 0, {"a"}},
        {"a,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", 0, {"a,b", "c"}},
        {"a,,,b", 0, {"a,", "b"}},
        {",,a", 0, {",a"}},
        {"a,,", 0, {"a,"}},
        {"/x y/z,/w", 0, {"/x y/z", "/w"}},
        {max, 0, {max}},
        {max + "," + max, 0, {max, max}},
        {doubledMax, 0, {std::string(1021, 'x') + ","}},
        {"", 22, {}},
        {",a", 22, {}},
        {"a,b,", 22, {}},
        {"a,", 22, {}},
        {",", 22, {}},
        {over, 86, {}},
        {"a,b," + over, 86, {}},  // items already made are freed
        {"a," + over + ",", 86, {}},
        {"a,b,,,", 22, {}},
        {"a,,,,", 0, {"a,,"}},
    };
    for (const auto& c : cases) {
        ClemListItem* out = reinterpret_cast<ClemListItem*>(0x1);
        int rc = clemSplitList(c.text.c_str(), ',', &out);
        EXPECT_EQ(rc, c.rc) << '"' << c.text.substr(0, 40) << '"';
        if (rc == 0) {
            EXPECT_EQ(items(out), c.want) << '"' << c.text.substr(0, 40) << '"';
            clemFreeList(out);
        } else {
            EXPECT_EQ(out, reinterpret_cast<ClemListItem*>(0x1));  // nothing returned
        }
    }
}

TEST(ClemSplitList, OtherDelimiter) {
    ClemListItem* out = nullptr;
    ASSERT_EQ(clemSplitList("a:b::c", ':', &out), 0);
    EXPECT_EQ(items(out), (std::vector<std::string>{"a", "b:c"}));
    clemFreeList(out);
}

TEST(ClemListItem, SizedFromStructure) {
    ClemListItem* item = clemNewListItem("hello world", 5);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->next, nullptr);
    EXPECT_EQ(item->length, 5);
    EXPECT_STREQ(item->text, "hello");
    clemFreeList(item);
    ClemListItem* empty = clemNewListItem("", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->text, "");
    clemFreeList(empty);
    clemFreeList(nullptr);
}

// ------------------------------------------------------------ stdout printer

TEST(ClemPrint, StreamsAndCatalogueFallback) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(clemPrintOut(nullptr, 1, 9999, "out %d\n", 5), 0);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out 5\n");
    CaptureStderr();
    EXPECT_EQ(clemPrintErr(nullptr, 1, 9999, "err %s\n", "x"), 0);
    EXPECT_EQ(stopCapture(), "err x\n");
}

// The catalogue the build makes from these sources gives back every text
// unchanged (trailing blanks, embedded newlines, quotes included).
TEST(ClemCatalogue, BuiltCatalogueHoldsTheBuiltInTexts) {
    const char* old = getenv("NLSPATH");
    std::string saved = old != nullptr ? old : "";
    std::string path = std::string(TARQ_BIN_DIR) + "/%N";
    setenv("NLSPATH", path.c_str(), 1);
    nlsInit();
    ASSERT_NE(nlsCatalog, reinterpret_cast<nl_catd>(-1)) << "no trov.cat in " << TARQ_BIN_DIR;
    const char* texts[][3] = {
        {"263", "Value for option '%s' is not valid.  Valid values are ", ""},
        {"278",
         "Value '%s' for option '%s' is out of range.  Valid values are %lld through %lld.\n", ""},
        {"295",
         "Some file system data are inaccessible at this time.\nCheck error log for additional "
         "information.\n"
         "After correcting the problem, the file system must be unmounted and then\n"
         "mounted again to restore normal data access.\n",
         ""},
        {"353",
         "Unable to perform i/o to the disk.  This node is either fenced\nfrom accessing the disk "
         "or this "
         "node's disk lease has expired.\n",
         ""},
        {"298", "Error code %d", ""},
    };
    for (const auto& t : texts) {
        const char* def = t[1];
        const char* got = nlsGetMsg(1, atoi(t[0]), def);
        EXPECT_NE(got, def) << t[0] << " not in the catalogue";
        EXPECT_STREQ(got, def) << t[0];
    }
    CaptureStderr();
    int index = 0;
    clemParseChoice(nullptr, "-I", "later", &index, "yes", "defer", "test", NULL);
    EXPECT_EQ(stopCapture(),
              "Value for option '-I' is not valid.  Valid values are yes, defer, test.\n");
    nlsTerm();
    if (old != nullptr)
        setenv("NLSPATH", saved.c_str(), 1);
    else
        unsetenv("NLSPATH");
}

}  // namespace
