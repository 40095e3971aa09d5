#include "sql/sqlIntervalFields.h"

#include "foundation/fcOutStream.h"

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr u128 pow10(int n) {
    u128 v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

constexpr u128 kMaxMagnitude = pow10(36) - 1;
constexpr unsigned long long kTen18 = 1000000000000000000ULL;

constexpr u128 kPow10[39] = {
    pow10(0),  pow10(1),  pow10(2),  pow10(3),  pow10(4),  pow10(5),  pow10(6),  pow10(7),
    pow10(8),  pow10(9),  pow10(10), pow10(11), pow10(12), pow10(13), pow10(14), pow10(15),
    pow10(16), pow10(17), pow10(18), pow10(19), pow10(20), pow10(21), pow10(22), pow10(23),
    pow10(24), pow10(25), pow10(26), pow10(27), pow10(28), pow10(29), pow10(30), pow10(31),
    pow10(32), pow10(33), pow10(34), pow10(35), pow10(36), pow10(37), pow10(38)};

// m /= d, giving the remainder; in 64 bits while m fits there.
u128 divSmall(u128& m, unsigned long long d) {
    if ((m >> 64) == 0) {
        const unsigned long long x = static_cast<unsigned long long>(m);
        m = x / d;
        return x % d;
    }
    const u128 r = m % d;
    m /= d;
    return r;
}

struct QualifierInfo {
    int32_t start;
    int32_t end;
};

constexpr QualifierInfo kQualifiers[13] = {
    {5, 5}, {5, 4}, {4, 4},                  // YEAR, YEAR TO MONTH, MONTH
    {3, 3}, {3, 2}, {3, 1}, {3, 0},          // DAY ..
    {2, 2}, {2, 1}, {2, 0}, {1, 1}, {1, 0},  // HOUR .., MINUTE ..
    {0, 0},                                  // SECOND
};

const QualifierInfo& info(int32_t q) { return kQualifiers[q >= 0 && q <= 12 ? q : 12]; }

uint32_t familyOfField(int32_t field) {
    return field >= sqlFieldMonth ? sqlFamilyYearMonth : sqlFamilyDayTime;
}

// Units of field - 1 in one unit of field: 12 months a year, 24 hours a
// day, 60 minutes an hour, 60 seconds a minute.
unsigned long long radixBelow(int32_t field) {
    switch (field) {
        case sqlFieldYear:
            return 12;
        case sqlFieldDay:
            return 24;
        default:
            return 60;
    }
}

// a * b within 36 digits, else false.
bool mulChecked(u128 a, u128 b, u128* out) {
    if ((a >> 64) == 0 && (b >> 64) == 0) {
        // Two 64-bit factors: the exact product fits 128 bits.
        *out = a * b;
        return *out <= kMaxMagnitude;
    }
    if (b != 0 && a > kMaxMagnitude / b) return false;
    *out = a * b;
    return *out <= kMaxMagnitude;
}

bool addChecked(u128 a, u128 b, u128* out) {
    *out = a + b;
    return *out <= kMaxMagnitude;
}

u128 magnitudeOf(i128 x) { return x < 0 ? static_cast<u128>(-x) : static_cast<u128>(x); }

// The packed magnitude m of (start, end) as a count of end-field units;
// the fraction must have been split off.
u128 unpackToUnits(u128 m, int32_t start, int32_t end) {
    u128 pieces[5] = {};
    for (int32_t i = 0; i < start - end; ++i) pieces[i] = divSmall(m, 100);
    u128 total = m;
    for (int32_t f = start; f > end; --f) total = total * radixBelow(f) + pieces[f - 1 - end];
    return total;
}

int32_t clampFraction(int32_t endField, int32_t fraction) {
    if (endField != sqlFieldSecond || fraction < 0) return 0;
    return fraction > 6 ? 6 : fraction;
}

// Writes the decimal digits of m (at least "0").
void writeUnsigned(fcOutStream& os, u128 m) {
    char buf[40];
    int n = 0;
    do {
        buf[sizeof buf - 1 - n] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
        ++n;
    } while (m != 0);
    os.write(buf + sizeof buf - n, n);
}

void writeDigits(fcOutStream& os, u128 m, int32_t width) {
    char buf[8];
    for (int32_t i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    }
    os.write(buf, width);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t sqlIntervalStartField(int32_t qualifier) { return info(qualifier).start; }
int32_t sqlIntervalEndField(int32_t qualifier) { return info(qualifier).end; }
uint32_t sqlIntervalFamily(int32_t qualifier) { return familyOfField(info(qualifier).start); }

int32_t sqlIntervalQualifierFor(int32_t startField, int32_t endField) {
    switch (startField) {
        case sqlFieldYear:
            return endField == sqlFieldYear ? sqlIntervalYear : sqlIntervalYearToMonth;
        case sqlFieldMonth:
            return sqlIntervalMonth;
        case sqlFieldDay:
            if (endField == sqlFieldDay) return sqlIntervalDay;
            if (endField == sqlFieldHour) return sqlIntervalDayToHour;
            if (endField == sqlFieldMinute) return sqlIntervalDayToMinute;
            return sqlIntervalDayToSecond;
        case sqlFieldHour:
            if (endField == sqlFieldHour) return sqlIntervalHour;
            if (endField == sqlFieldMinute) return sqlIntervalHourToMinute;
            return sqlIntervalHourToSecond;
        case sqlFieldMinute:
            return endField == sqlFieldMinute ? sqlIntervalMinute : sqlIntervalMinuteToSecond;
        default:
            return sqlIntervalSecond;
    }
}

i128 sqlDecIntToInt128(const fcDecInt& v) {
    if (v.isZero()) return 0;
    // Two halves of 18 digits in 64 bits each.
    const uint8_t* pairs = v.pairs();
    unsigned long long hi = 0;
    unsigned long long lo = 0;
    for (int i = 0; i < fcDecInt::kPairs / 2; ++i) hi = hi * 100 + pairs[i];
    for (int i = fcDecInt::kPairs / 2; i < fcDecInt::kPairs; ++i) lo = lo * 100 + pairs[i];
    const u128 m = hi == 0 ? static_cast<u128>(lo) : static_cast<u128>(hi) * kTen18 + lo;
    return v.sign() < 0 ? -static_cast<i128>(m) : static_cast<i128>(m);
}

int32_t sqlDecIntFromInt128(fcDecInt& v, i128 x) {
    if (x >= INT64_MIN && x <= INT64_MAX) {
        v.set(static_cast<long long>(x));
        return 0;
    }
    u128 m = magnitudeOf(x);
    if (m > kMaxMagnitude) return -1;
    uint8_t digits[fcDecInt::kMaxDigits];
    for (int i = fcDecInt::kMaxDigits - 1; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(m % 10);
        m /= 10;
    }
    return v.setDigits(digits, fcDecInt::kMaxDigits, x < 0 ? -1 : 1);
}

namespace {

// The packed value x of (sourceQualifier, sourceFraction) as a count of
// endField units at targetFraction; false past 36 digits.
bool unitsCore(i128 x, int32_t sourceQualifier, int32_t sourceFraction, int32_t endField,
               int32_t targetFraction, int32_t round, i128* out) {
    const QualifierInfo& src = info(sourceQualifier);
    if (familyOfField(src.start) != familyOfField(endField)) {
        *out = x;
        return true;
    }
    const int32_t fs = clampFraction(src.end, sourceFraction);
    const int32_t ft = clampFraction(endField, targetFraction);
    u128 m = magnitudeOf(x);
    const u128 fraction = fs > 0 ? divSmall(m, kPow10[fs]) : 0;
    u128 total = unpackToUnits(m, src.start, src.end);
    if (endField > src.end) {
        // Coarser target: the finer fields and the fraction are dropped.
        for (int32_t f = src.end + 1; f <= endField; ++f) divSmall(total, radixBelow(f));
    } else {
        for (int32_t f = src.end; f > endField; --f) {
            if (!mulChecked(total, radixBelow(f), &total)) return false;
        }
        if (endField == sqlFieldSecond) {
            // The source's fraction digits at the target's count of digits.
            u128 frac = fraction;
            if (ft > fs) {
                frac *= kPow10[ft - fs];
            } else if (ft < fs) {
                const unsigned long long div = kPow10[fs - ft];
                const u128 dropped = divSmall(frac, div);
                if (round != 0 && dropped >= div / 2) ++frac;
            }
            if (!mulChecked(total, kPow10[ft], &total) || !addChecked(total, frac, &total)) {
                return false;
            }
        }
    }
    *out = x < 0 ? -static_cast<i128>(total) : static_cast<i128>(total);
    return true;
}

// A count of the target qualifier's end-field units (with fraction digits
// for a SECOND end) as the target's packed value; false past 36 digits.
bool packCore(i128 count, int32_t fraction, int32_t targetQualifier, i128* out) {
    const QualifierInfo& t = info(targetQualifier);
    if (t.start == t.end) {
        *out = count;
        return true;
    }
    const int32_t f = clampFraction(t.end, fraction);
    u128 m = magnitudeOf(count);
    const u128 frac = f > 0 ? divSmall(m, kPow10[f]) : 0;
    u128 pieces[5] = {};
    for (int32_t field = t.end; field < t.start; ++field) {
        pieces[field - t.end] = divSmall(m, radixBelow(field + 1));
    }
    u128 packed = m;
    for (int32_t field = t.start - 1; field >= t.end; --field) {
        if (!mulChecked(packed, 100, &packed) ||
            !addChecked(packed, pieces[field - t.end], &packed))
            return false;
    }
    if (!mulChecked(packed, kPow10[f], &packed) || !addChecked(packed, frac, &packed)) return false;
    *out = count < 0 ? -static_cast<i128>(packed) : static_cast<i128>(packed);
    return true;
}

}  // namespace

int32_t sqlIntervalToUnits(fcDecInt& v, int32_t sourceQualifier, int32_t sourceFraction,
                           int32_t endField, int32_t targetFraction, int32_t round) {
    i128 units = 0;
    if (!unitsCore(sqlDecIntToInt128(v), sourceQualifier, sourceFraction, endField, targetFraction,
                   round, &units)) {
        return -1;
    }
    return sqlDecIntFromInt128(v, units);
}

int32_t sqlIntervalPack(fcDecInt& count, int32_t fraction, int32_t targetQualifier) {
    i128 packed = 0;
    if (!packCore(sqlDecIntToInt128(count), fraction, targetQualifier, &packed)) return -1;
    return sqlDecIntFromInt128(count, packed);
}

int32_t sqlIntervalUnits128(const fcDecInt& v, int32_t sourceQualifier, int32_t sourceFraction,
                            int32_t endField, int32_t targetFraction, int32_t round, i128* out) {
    return unitsCore(sqlDecIntToInt128(v), sourceQualifier, sourceFraction, endField,
                     targetFraction, round, out)
               ? 0
               : -1;
}

int32_t sqlIntervalPack128(i128 count, int32_t fraction, int32_t targetQualifier, i128* out) {
    if (magnitudeOf(count) > kMaxMagnitude) return -1;
    return packCore(count, fraction, targetQualifier, out) ? 0 : -1;
}

int32_t sqlIntervalConvert(fcDecInt& v, int32_t sourceQualifier, int32_t sourceFraction,
                           int32_t targetQualifier, int32_t targetFraction, int32_t round) {
    i128 units = 0;
    i128 packed = 0;
    if (!unitsCore(sqlDecIntToInt128(v), sourceQualifier, sourceFraction, info(targetQualifier).end,
                   targetFraction, round, &units) ||
        !packCore(units, targetFraction, targetQualifier, &packed)) {
        return -1;
    }
    return sqlDecIntFromInt128(v, packed);
}

int32_t sqlInt128Digits(i128 x) {
    const u128 m = magnitudeOf(x);
    int32_t n = 0;
    while (n < 39 && m >= kPow10[n]) ++n;
    return n;
}

int32_t sqlIntervalReadLiteral(const char* text, int32_t length, int32_t startField,
                               fcDecInt* packed, int32_t* endField, int32_t* fractionDigits) {
    if (text == nullptr || length < 1 || startField < sqlFieldSecond || startField > sqlFieldYear)
        return -1;
    int32_t pos = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        pos = 1;
    }
    // The leading field: at least one digit, at most 15 significant ones.
    const int32_t leadStart = pos;
    u128 value = 0;
    int32_t significant = 0;
    while (pos < length && isDigit(text[pos])) {
        const int d = text[pos] - '0';
        if (significant > 0 || d != 0) ++significant;
        if (significant > 15) return -1;
        value = value * 10 + static_cast<u128>(d);
        ++pos;
    }
    if (pos == leadStart) return -1;

    int32_t field = startField;
    int32_t digits = 0;
    while (pos < length) {
        if (field == sqlFieldSecond) {
            // The fraction: digits only, the first six kept; none is no fraction.
            if (text[pos] != '.') return -1;
            ++pos;
            while (pos < length) {
                if (!isDigit(text[pos])) return -1;
                if (digits < 6) {
                    value = value * 10 + static_cast<u128>(text[pos] - '0');
                    ++digits;
                }
                ++pos;
            }
            break;
        }
        char separator;
        int32_t maximum;
        switch (field) {
            case sqlFieldYear:
                separator = '-', maximum = 11;
                break;
            case sqlFieldDay:
                separator = ' ', maximum = 23;
                break;
            case sqlFieldHour:
            case sqlFieldMinute:
                separator = ':', maximum = 59;
                break;
            default:  // nothing may follow a month
                return -1;
        }
        if (text[pos] != separator) return -1;
        ++pos;
        const int32_t from = pos;
        int32_t piece = 0;
        while (pos < length && isDigit(text[pos])) {
            piece = piece * 10 + (text[pos] - '0');
            ++pos;
            if (pos - from > 2) return -1;
        }
        if (pos == from || piece > maximum) return -1;
        value = value * 100 + static_cast<u128>(piece);
        field = field == sqlFieldYear ? sqlFieldMonth : field - 1;
    }
    if (sqlDecIntFromInt128(*packed,
                            negative ? -static_cast<i128>(value) : static_cast<i128>(value)) < 0)
        return -1;
    *endField = field;
    *fractionDigits = digits;
    return 0;
}

void sqlIntervalFormat(const fcDecInt& packed, int32_t qualifier, int32_t fraction,
                       fcOutStream& os) {
    const QualifierInfo& q = info(qualifier);
    const int32_t f = clampFraction(q.end, fraction);
    const i128 x = sqlDecIntToInt128(packed);
    u128 m = magnitudeOf(x);
    u128 frac = 0;
    if (f > 0) {
        frac = divSmall(m, kPow10[f]);
    }
    u128 pieces[5] = {};
    for (int32_t i = 0; i < q.start - q.end; ++i) {
        pieces[i] = divSmall(m, 100);
    }
    if (x < 0) os.write("-", 1);
    writeUnsigned(os, m);
    for (int32_t field = q.start - 1; field >= q.end; --field) {
        const char separator = q.start == sqlFieldYear ? '-' : field == sqlFieldHour ? ' ' : ':';
        os.write(&separator, 1);
        writeDigits(os, pieces[field - q.end], 2);
    }
    if (f > 0) {
        os.write(".", 1);
        writeDigits(os, frac, f);
    }
}

fcDecInt sqlIntervalField(const fcDecInt& packed, int32_t qualifier, int32_t fraction,
                          int32_t field) {
    const QualifierInfo& q = info(qualifier);
    fcDecInt result;
    if (field < q.end || field > q.start) return result;
    const int32_t f = clampFraction(q.end, fraction);
    const i128 x = sqlDecIntToInt128(packed);
    u128 m = magnitudeOf(x);
    u128 frac = 0;
    if (f > 0) {
        frac = divSmall(m, kPow10[f]);
    }
    // Skip the fields below the one asked for; the start field takes the rest.
    for (int32_t i = q.end; i < field; ++i) divSmall(m, 100);
    u128 v = field == q.start ? m : m % 100;
    if (field == sqlFieldSecond) v = v * kPow10[f] + frac;
    sqlDecIntFromInt128(result, x < 0 ? -static_cast<i128>(v) : static_cast<i128>(v));
    return result;
}

i128 sqlIntervalCount(const sqlValueBase& interval, int32_t qualifier, int32_t fraction,
                      int32_t negate) {
    const i128 x = sqlDecIntToInt128(interval.intervalValue(qualifier, fraction));
    return negate != 0 ? -x : x;
}
