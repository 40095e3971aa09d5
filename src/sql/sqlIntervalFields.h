// The field arithmetic of SQL intervals.
//
// An interval is one signed decimal integer (the packed form): the leading
// field takes the high digits, every further field two digits, and the
// fraction of seconds the last digits. So DAY TO SECOND(6) 3 days
// 04:05:06.5 is 3040506500000. Thirteen qualifiers (0 YEAR .. 12 SECOND)
// name the field ranges; qualifiers 0-2 form the year-month family, 3-12
// the day-time family.
//
// A unit converter turns a packed value into a count of one field's units
// (months, days, hours, minutes, or seconds carrying a fraction); a packer
// turns such a count back into the packed form of a qualifier. Both run on
// 128-bit integers, which hold every 36-digit value exactly; nothing
// allocates.
#pragma once

#include <cstdint>

#include "foundation/fcDecInt.h"
#include "sql/sqlValue.h"

class fcOutStream;

// Interval qualifiers; the SQL type code is 14 + qualifier.
enum sqlIntervalQualifierCode : int32_t {
    sqlIntervalYear = 0,
    sqlIntervalYearToMonth = 1,
    sqlIntervalMonth = 2,
    sqlIntervalDay = 3,
    sqlIntervalDayToHour = 4,
    sqlIntervalDayToMinute = 5,
    sqlIntervalDayToSecond = 6,
    sqlIntervalHour = 7,
    sqlIntervalHourToMinute = 8,
    sqlIntervalHourToSecond = 9,
    sqlIntervalMinute = 10,
    sqlIntervalMinuteToSecond = 11,
    sqlIntervalSecond = 12,
};

// Start field, end field and family of a qualifier (0..12; anything else is
// read as SECOND).
int32_t sqlIntervalStartField(int32_t qualifier);
int32_t sqlIntervalEndField(int32_t qualifier);
uint32_t sqlIntervalFamily(int32_t qualifier);
// The qualifier of a field range; unknown ranges give SECOND.
int32_t sqlIntervalQualifierFor(int32_t startField, int32_t endField);

// v, packed under (sourceQualifier, sourceFraction), becomes a count of
// endField units; a SECOND count carries targetFraction fraction digits,
// the source's fraction rounded half away from zero (round set) or
// truncated. Finer fields are dropped. A source of the other family is left
// unchanged. -1 (v unchanged) when the count needs more than 36 digits.
int32_t sqlIntervalToUnits(fcDecInt& v, int32_t sourceQualifier, int32_t sourceFraction,
                           int32_t endField, int32_t targetFraction, int32_t round);

// count, in units of the target qualifier's end field with fraction digits
// for a SECOND end, becomes the packed form of the target qualifier. The
// leading field takes whatever is left (HOUR TO MINUTE 100:00). -1 (count
// unchanged) past 36 digits.
int32_t sqlIntervalPack(fcDecInt& count, int32_t fraction, int32_t targetQualifier);

// Both steps at once: v, packed under (sourceQualifier, sourceFraction),
// becomes the packed value of (targetQualifier, targetFraction) of the same
// family. -1 (v unchanged) past 36 digits.
int32_t sqlIntervalConvert(fcDecInt& v, int32_t sourceQualifier, int32_t sourceFraction,
                           int32_t targetQualifier, int32_t targetFraction, int32_t round);

// The unit converter and the packer on 128-bit integers, for callers that
// calculate on the counts: 0, or -1 past 36 digits.
int32_t sqlIntervalUnits128(const fcDecInt& v, int32_t sourceQualifier, int32_t sourceFraction,
                            int32_t endField, int32_t targetFraction, int32_t round, __int128* out);
int32_t sqlIntervalPack128(__int128 count, int32_t fraction, int32_t targetQualifier,
                           __int128* out);
// Significant decimal digits of x (0 for zero).
int32_t sqlInt128Digits(__int128 x);

// Reads an interval literal whose first field is startField: an optional
// sign, the leading field (at most 15 significant digits), then the further
// fields the text has, each 1 or 2 digits within its range, with the
// separators of the start field's form (Y-M; D H:M:S.F; H:M:S.F; M:S.F; S.F).
// Gives the packed value of the fields read, the last field reached and the
// count of fraction digits kept (at most 6). 0, or -1 for invalid text.
int32_t sqlIntervalReadLiteral(const char* text, int32_t length, int32_t startField,
                               fcDecInt* packed, int32_t* endField, int32_t* fractionDigits);

// Writes the packed value of (qualifier, fraction): sign, the leading field,
// the further fields in two digits ("3 04:05:06.500000", "2-06", "-1:30").
void sqlIntervalFormat(const fcDecInt& packed, int32_t qualifier, int32_t fraction,
                       fcOutStream& os);

// One field of a packed value as a signed number (a SECOND field keeps its
// fraction digits); 0 for a field outside the qualifier.
fcDecInt sqlIntervalField(const fcDecInt& packed, int32_t qualifier, int32_t fraction,
                          int32_t field);

// 128-bit images of a decimal integer (every 36-digit value fits).
__int128 sqlDecIntToInt128(const fcDecInt& v);
// -1 (v unchanged) when the magnitude needs more than 36 digits.
int32_t sqlDecIntFromInt128(fcDecInt& v, __int128 x);

// The count of an interval value in units of a qualifier's end field at
// the fraction (the interval's intervalValue), negated when negate is set.
__int128 sqlIntervalCount(const sqlValueBase& interval, int32_t qualifier, int32_t fraction,
                          int32_t negate);
