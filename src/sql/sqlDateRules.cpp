#include "sql/sqlDateRules.h"

#include "foundation/fcDate.h"
#include "sql/sqlValue.h"

const char* const sqlWeekdayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
const char* const sqlMonthNames[13] = {"",        "January",  "February", "March",  "April",
                                       "May",     "June",     "July",     "August", "September",
                                       "October", "November", "December"};

int32_t sqlDateUtilNumber(int32_t function, const fcDate& d) {
    switch (function) {
        case sqlDateUtilDays:
            return ucDayOfEpoch(d);
        case sqlDateUtilDayOfWeek:
            if (d.weekday() >= 1 && d.weekday() <= 7) return d.weekday();
            return (ucDayOfWeek(d) + 1) % 7 + 1;
        case sqlDateUtilDayOfYear:
            return ucDayOfYear(d);
        case sqlDateUtilDaysInMonth:
            return d.daysInMonth();
        case sqlDateUtilDaysInYear:
            return ucDaysInYear(d);
        case sqlDateUtilQuarter:
            return (d.month() + 2) / 3;
        case sqlDateUtilWeek:
            return (ucDayOfYear(d) + 6) / 7;
        default:
            return 0;
    }
}

const char* sqlDateUtilName(int32_t function, const fcDate& d) {
    if (function == sqlDateUtilDayName) {
        const int w = ucDayOfWeek(d);
        return w >= 0 && w < 7 ? sqlWeekdayNames[w] : "";
    }
    if (function == sqlDateUtilMonthName)
        return d.month() >= 1 && d.month() <= 12 ? sqlMonthNames[d.month()] : "";
    return "";
}

int32_t sqlStyleFromText(const char* text, int32_t length) {
    if (text == nullptr || length < 1) return -1;
    switch (text[0]) {
        case 'E':
        case 'e':
            return sqlStyleEur;
        case 'I':
        case 'i':
            return sqlStyleIso;
        case 'J':
        case 'j':
            return sqlStyleJis;
        case 'L':
        case 'l':
            return sqlStyleLocal;
        case 'U':
        case 'u':
            return sqlStyleUsa;
        default:
            return -1;
    }
}
