#include "sql/sqlDateTimeText.h"

#include <cstdio>

#include "foundation/fcDate.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcTime.h"
#include "foundation/fcTimestamp.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// End of the run of digits that starts at from, not beyond limit.
int32_t digitsEnd(const char* text, int32_t from, int32_t limit) {
    int32_t i = from;
    while (i < limit && isDigit(text[i])) ++i;
    return i;
}

// Value of the digits text[from, to); callers keep runs short.
int32_t digitsValue(const char* text, int32_t from, int32_t to) {
    int32_t v = 0;
    for (int32_t i = from; i < to; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

// A run of 1 or 2 digits starting at from; its end, or -1.
int32_t shortField(const char* text, int32_t from, int32_t limit) {
    const int32_t end = digitsEnd(text, from, limit);
    const int32_t n = end - from;
    return n >= 1 && n <= 2 ? end : -1;
}

void put(fcOutStream& os, const char* buf, int n) {
    if (n > 0) os.write(buf, n);
}

}  // namespace

int32_t sqlParseDate(const char* text, int32_t length, fcDate* out) {
    if (text == nullptr || length < 6) return 0;
    const int32_t limit = length < 10 ? length : 10;
    const int32_t e1 = digitsEnd(text, 0, limit);
    if (e1 >= limit) return 0;
    const char sep = text[e1];
    const int32_t s2 = e1 + 1;
    const int32_t e2 = digitsEnd(text, s2, limit);
    if (e2 >= limit || text[e2] != sep) return 0;
    const int32_t s3 = e2 + 1;
    const int32_t e3 = digitsEnd(text, s3, limit);

    // Start and end of the year, month and day runs.
    int32_t ys, ye, ms, me, ds, de;
    switch (sep) {
        case '-':
            ys = 0, ye = e1, ms = s2, me = e2, ds = s3, de = e3;
            break;
        case '/':
            ms = 0, me = e1, ds = s2, de = e2, ys = s3, ye = e3;
            break;
        case '.':
            ds = 0, de = e1, ms = s2, me = e2, ys = s3, ye = e3;
            break;
        default:
            return 0;
    }
    const int32_t yearDigits = ye - ys;
    if (yearDigits != 2 && yearDigits != 4) return 0;
    if (me - ms < 1 || me - ms > 2 || de - ds < 1 || de - ds > 2) return 0;
    int32_t year = digitsValue(text, ys, ye);
    if (yearDigits == 2) year += year < 51 ? 2000 : 1900;
    const int32_t month = digitsValue(text, ms, me);
    const int32_t day = digitsValue(text, ds, de);
    if (year < fcDate::kMinYear || year > fcDate::kMaxYear || month < 1 || month > 12 || day < 1 ||
        day > fcDate::daysInMonth(year, month)) {
        return 0;
    }
    out->set(year, month, day);
    return e3;
}

void sqlFormatDate(const fcDate& date, fcOutStream& os, int32_t style) {
    char buf[32];
    int n;
    if (style == sqlStyleUsa) {
        n = std::snprintf(buf, sizeof buf, "%2.2d/%2.2d/%4.4d", date.month(), date.day(),
                          date.year());
    } else if (style == sqlStyleEur) {
        n = std::snprintf(buf, sizeof buf, "%2.2d.%2.2d.%4.4d", date.day(), date.month(),
                          date.year());
    } else {
        n = std::snprintf(buf, sizeof buf, "%4.4d-%2.2d-%2.2d", date.year(), date.month(),
                          date.day());
    }
    put(os, buf, n);
}

int32_t sqlParseTime(const char* text, int32_t length, fcTime* out) {
    if (text == nullptr || length < 2) return 0;
    const int32_t limit = length < 18 ? length : 18;
    for (int32_t i = 0; i < limit; ++i) {
        if (isLetter(text[i])) return sqlParseUsaTime(text, limit, out);
    }
    const int32_t eh = shortField(text, 0, limit);
    if (eh < 0 || eh >= limit) return 0;
    const char sep = text[eh];
    if (sep != ':' && sep != '.' && sep != ',') return 0;
    const int32_t em = shortField(text, eh + 1, limit);
    if (em < 0) return 0;
    const int32_t hour = digitsValue(text, 0, eh);
    const int32_t minute = digitsValue(text, eh + 1, em);
    int32_t second = 0;
    int32_t micro = 0;
    int32_t consumed = limit;
    if (em < limit) {
        if (text[em] != sep) return 0;
        const int32_t es = shortField(text, em + 1, limit);
        if (es < 0) return 0;
        second = digitsValue(text, em + 1, es);
        if (es < limit && text[es] == '.') {
            const int32_t fe = digitsEnd(text, es + 1, limit);
            if (fe == es + 1) return 0;
            // The first six digits are the microseconds; fewer are padded.
            for (int32_t k = 0; k < 6; ++k) {
                const int32_t i = es + 1 + k;
                micro = micro * 10 + (i < fe ? text[i] - '0' : 0);
            }
            consumed = fe;
        }
    }
    int32_t h = hour;
    if (h == 24 && minute == 0 && second == 0 && micro == 0) h = 0;
    if (h > 23 || minute > 59 || second > 59) return 0;
    out->set(h, minute, second, micro);
    return consumed;
}

int32_t sqlParseUsaTime(const char* text, int32_t length, fcTime* out) {
    if (text == nullptr || length < 1) return 0;
    int32_t pos = shortField(text, 0, length);
    if (pos < 0 || pos >= length) return 0;
    const int32_t hour = digitsValue(text, 0, pos);
    int32_t minute = 0;
    int32_t second = 0;
    if (text[pos] == ':') {
        const int32_t em = shortField(text, pos + 1, length);
        if (em < 0 || em >= length) return 0;
        minute = digitsValue(text, pos + 1, em);
        pos = em;
        if (text[pos] == ':') {
            const int32_t es = shortField(text, pos + 1, length);
            if (es < 0 || es >= length) return 0;
            second = digitsValue(text, pos + 1, es);
            pos = es;
        }
    }
    if (text[pos] == ' ') ++pos;
    if (pos >= length) return 0;
    const char marker = text[pos];
    const bool pm = marker == 'P' || marker == 'p';
    if (!pm && marker != 'A' && marker != 'a') return 0;
    ++pos;
    if (pos < length) {
        if (text[pos] != 'M' && text[pos] != 'm') return 0;
        ++pos;
    }
    if (hour > 12) return 0;
    int32_t h = hour;
    if (pm) {
        if (h == 0) return 0;
        if (h < 12) h += 12;
    } else if (h == 12) {
        h = 0;
    }
    if (minute > 59 || second > 59) return 0;
    out->set(h, minute, second, 0);
    return pos;
}

void sqlFormatTime(const fcTime& time, fcOutStream& os, int32_t style, int32_t withFraction) {
    char buf[48];
    int n;
    const int h = time.hour();
    const int m = time.minute();
    const int s = time.second();
    const int us = time.microsecond();
    if (style == sqlStyleUsa) {
        const char* marker = h < 12 ? "AM" : "PM";
        const int h12 = h > 12 ? h - 12 : h;
        n = withFraction != 0
                ? std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d.%6.6d %s", h12, m, s, us,
                                marker)
                : std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d %s", h12, m, s, marker);
    } else if (style == sqlStyleEur) {
        n = withFraction != 0
                ? std::snprintf(buf, sizeof buf, "%2.2d.%2.2d.%2.2d.%6.6d", h, m, s, us)
                : std::snprintf(buf, sizeof buf, "%2.2d.%2.2d.%2.2d", h, m, s);
    } else {
        n = withFraction != 0
                ? std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d.%6.6d", h, m, s, us)
                : std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d", h, m, s);
    }
    put(os, buf, n);
}

int32_t sqlParseTimestamp(const char* text, int32_t length, fcTimestamp* out) {
    fcDate date;
    const int32_t n = sqlParseDate(text, length, &date);
    if (n == 0) return 0;
    if (n == length) {
        out->set(date, fcTime());
        return n;
    }
    if ((text[n] != '-' && text[n] != ' ') || n + 1 >= length) return 0;
    fcTime time;
    const int32_t m = sqlParseTime(text + n + 1, length - n - 1, &time);
    if (m < 1) return 0;
    out->set(date, time);
    return n + 1 + m;
}

void sqlFormatTimestamp(const fcTimestamp& ts, fcOutStream& os, int32_t style) {
    sqlFormatDate(ts.date(), os, style);
    os.write(" ", 1);
    sqlFormatTime(ts.time(), os, style, 1);
}

void sqlDateHex(const fcDate& date, fcOutStream& os) {
    const uint8_t b[4] = {static_cast<uint8_t>(date.year() / 100),
                          static_cast<uint8_t>(date.year() % 100),
                          static_cast<uint8_t>(date.month()), static_cast<uint8_t>(date.day())};
    os.writeHexBytes(b, 4);
}

void sqlTimeHex(const fcTime& time, fcOutStream& os) {
    const uint8_t b[3] = {static_cast<uint8_t>(time.hour()), static_cast<uint8_t>(time.minute()),
                          static_cast<uint8_t>(time.second())};
    os.writeHexBytes(b, 3);
}

void sqlTimestampHex(const fcTimestamp& ts, fcOutStream& os) {
    sqlDateHex(ts.date(), os);
    sqlTimeHex(ts.time(), os);
    const int us = ts.time().microsecond();
    const uint8_t b[3] = {static_cast<uint8_t>(us / 10000), static_cast<uint8_t>(us % 10000 / 100),
                          static_cast<uint8_t>(us % 100)};
    os.writeHexBytes(b, 3);
}

void sqlStripTextBlanks(const char** text, int32_t* length) {
    const char* t = *text;
    int32_t n = *length;
    if (t == nullptr || n < 0) n = 0;
    while (n > 0 && t[0] == ' ') ++t, --n;
    while (n > 0 && t[n - 1] == ' ') --n;
    *text = t;
    *length = n;
}
