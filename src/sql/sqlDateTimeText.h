// Text forms of SQL dates, times and timestamps: the readers that accept
// the ISO (2004-01-15, 13:30:45), USA (01/15/2004, 01:30 PM) and EUR
// (15.01.2004, 13.30.45) forms, and the writers of those forms by
// date-time style. Letters and digits are ASCII bytes in every locale.
// Nothing here allocates: writers format on the stack into the caller's
// stream.
#pragma once

#include <cstdint>

#include "sql/sqlValue.h"  // the date-time styles; JIS and LOCAL write ISO

class fcDate;
class fcTime;
class fcTimestamp;
class fcOutStream;

// Reads a date at the start of text (at most its first 10 bytes). The
// separator of the first two fields chooses the order: '-' year-month-day,
// '/' month/day/year, '.' day.month.year. Years have 2 or 4 digits (2 digits
// below 51 are 20yy, else 19yy), month and day 1 or 2. Returns the bytes
// read, 0 when the text does not start with a valid date (*out unchanged).
int32_t sqlParseDate(const char* text, int32_t length, fcDate* out);

// Writes the date: USA mm/dd/yyyy, EUR dd.mm.yyyy, otherwise yyyy-mm-dd.
void sqlFormatDate(const fcDate& date, fcOutStream& os, int32_t style);

// Reads a time at the start of text (at most its first 18 bytes):
// h:m[:s[.ffffff]] with ':', '.' or ',' as separator, or the USA form when a
// letter occurs. 24:00:00 reads as 00:00:00. After the seconds, a byte other
// than '.' ends the time and the examined bytes count as read. Returns the
// bytes read, 0 when invalid (*out unchanged).
int32_t sqlParseTime(const char* text, int32_t length, fcTime* out);

// Reads h[:m[:s]] [AM|PM] (one optional blank; A, a, P or p with an optional
// M or m). Returns the bytes read up to the end of the marker, 0 when
// invalid (*out unchanged).
int32_t sqlParseUsaTime(const char* text, int32_t length, fcTime* out);

// Writes the time: USA hh:mm:ss AM/PM (12-hour clock), EUR hh.mm.ss,
// otherwise hh:mm:ss; withFraction adds six digits of microseconds after
// the seconds.
void sqlFormatTime(const fcTime& time, fcOutStream& os, int32_t style, int32_t withFraction);

// Reads a date, then optionally '-' or a blank and a time. Returns the bytes
// read, 0 when invalid (*out unchanged).
int32_t sqlParseTimestamp(const char* text, int32_t length, fcTimestamp* out);

// The date, a blank and the time with its fraction, in the style.
void sqlFormatTimestamp(const fcTimestamp& ts, fcOutStream& os, int32_t style);

// The internal forms in hexadecimal, two digits per byte: a date as
// year / 100, year % 100, month, day; a time as hour, minute, second; a
// timestamp as the date, the time and the microseconds in three base-100
// bytes.
void sqlDateHex(const fcDate& date, fcOutStream& os);
void sqlTimeHex(const fcTime& time, fcOutStream& os);
void sqlTimestampHex(const fcTimestamp& ts, fcOutStream& os);

// Text with the blanks at both ends removed (may be empty).
void sqlStripTextBlanks(const char** text, int32_t* length);
