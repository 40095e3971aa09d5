// The computations behind the date and time function nodes: the calendar
// functions over a date, the weekday and month names, and the style a
// FORMATDATETIME style text chooses.
#pragma once

#include <cstdint>

class fcDate;

// Calendar functions of sqlDateUtilFunction.
enum sqlDateUtilKind : int32_t {
    sqlDateUtilDayName = 0,
    sqlDateUtilDays = 1,
    sqlDateUtilDayOfWeek = 2,
    sqlDateUtilDayOfYear = 3,
    sqlDateUtilDaysInMonth = 4,
    sqlDateUtilDaysInYear = 5,
    sqlDateUtilMonthName = 6,
    sqlDateUtilQuarter = 7,
    sqlDateUtilWeek = 8,
};

// Weekday names from Monday; month names by month (index 0 is "").
extern const char* const sqlWeekdayNames[7];
extern const char* const sqlMonthNames[13];

// The number a numeric calendar function gives for d: DAYS (0001-01-01 is
// 1), DAYOFWEEK (1 Sunday .. 7 Saturday: the weekday the date carries when
// known, else from the day number), DAYOFYEAR, DAYSINMONTH, DAYSINYEAR,
// QUARTER ((month + 2) / 3), WEEK ((day of year + 6) / 7). 0 for the two
// name functions.
int32_t sqlDateUtilNumber(int32_t function, const fcDate& d);

// DAYNAME or MONTHNAME of d ("" for the other functions).
const char* sqlDateUtilName(int32_t function, const fcDate& d);

// The date-time style a style text's first byte chooses (E EUR, I ISO,
// J JIS, L LOCAL, U USA, either case), or -1.
int32_t sqlStyleFromText(const char* text, int32_t length);
