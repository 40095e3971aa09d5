#include "policyrun/SharedSettings.h"

SharedSettings prShared;

unsigned reportFlagsForLevel(int level) {
    unsigned flags = 0;
    if (level >= 1) flags |= REPORT_SUMMARY;
    if (level >= 2) flags |= REPORT_ACTIONS | REPORT_VANISHED;
    if (level >= 3) flags |= REPORT_DECISIONS;
    if (level >= 4) flags |= REPORT_EXCLUDES;
    if (level >= 5) flags |= REPORT_ATTRIBUTES;
    if (level >= 6) flags |= REPORT_NO_RULE;
    return flags;
}
