// Date, time and timestamp texts: the three reading orders, the
// two-digit-year window, the time's digit runs and fraction, the USA clock,
// and the writers of every style.
#include "sql/sqlDateTimeText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/fcDate.h"
#include "foundation/fcOutStream.h"
#include "foundation/fcTime.h"
#include "foundation/fcTimestamp.h"

namespace {

// What a writer puts into a stream.
template <typename Writer>
std::string temporalText(Writer write) {
    char buf[128];
    fcBufOutStream os(buf, sizeof buf);
    write(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

int32_t len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

std::string dateText(const fcDate& d) {
    return temporalText([&](fcOutStream& os) { sqlFormatDate(d, os, sqlStyleIso); });
}
std::string timeText(const fcTime& t) {
    return temporalText([&](fcOutStream& os) { sqlFormatTime(t, os, sqlStyleIso, 1); });
}

}  // namespace

TEST(SqlDateText, ParseTable) {
    struct Case {
        const char* text;
        int32_t consumed;  // 0: invalid
        const char* date;
    };
    const Case cases[] = {
        {"2004-01-15", 10, "2004-01-15"},
        {"2004-1-5", 8, "2004-01-05"},
        {"1/5/2004", 8, "2004-01-05"},
        {"5.1.2004", 8, "2004-01-05"},
        {"04-01-05", 8, "2004-01-05"},
        {"50-01-01", 8, "2050-01-01"},
        {"51-01-01", 8, "1951-01-01"},
        {"00-02-29", 8, "2000-02-29"},
        {"29.02.2000", 10, "2000-02-29"},
        {"12/31/9999", 10, "9999-12-31"},
        {"0001-01-01", 10, "0001-01-01"},
        // Only the first ten bytes are examined; the caller checks the rest.
        {"2004-01-05x", 10, "2004-01-05"},
        {"2004-01-15 13:30", 10, "2004-01-15"},
        {"2004-02-30", 0, nullptr},
        {"1900-02-29", 0, nullptr},
        {"2004/01/05", 0, nullptr},  // '/' reads the month first
        {"2004.01.05", 0, nullptr},  // '.' reads the day first
        {"004-01-05", 0, nullptr},
        {"12345-1-1", 0, nullptr},
        {"0000-01-01", 0, nullptr},
        {"2004-13-01", 0, nullptr},
        {"2004-00-01", 0, nullptr},
        {"2004-01-00", 0, nullptr},
        {"2004-001-05", 0, nullptr},
        {"2004-01/05", 0, nullptr},
        {"2004:01:05", 0, nullptr},
        {"2004-1", 0, nullptr},  // shorter than 6 bytes
        {"-2004-01-05", 0, nullptr},
        {"\xd9\xa1/5/2004", 0, nullptr},  // a non-ASCII digit is no digit
    };
    for (const Case& c : cases) {
        fcDate d(7, 7, 7);
        const int32_t n = sqlParseDate(c.text, len(c.text), &d);
        EXPECT_EQ(n, c.consumed) << c.text;
        EXPECT_EQ(dateText(d), c.date != nullptr ? c.date : "0007-07-07") << c.text;
        EXPECT_FALSE(d.isClamped()) << c.text;
    }
}

TEST(SqlTimeText, ParseTable) {
    struct Case {
        const char* text;
        int32_t consumed;  // 0: invalid
        const char* time;
    };
    const Case cases[] = {
        {"13:30:45", 8, "13:30:45.000000"},
        {"13.30.45", 8, "13:30:45.000000"},
        {"13,30,45", 8, "13:30:45.000000"},
        {"7:5", 3, "07:05:00.000000"},
        {"24:00:00", 8, "00:00:00.000000"},
        {"24:00", 5, "00:00:00.000000"},
        {"24:00:01", 0, nullptr},
        {"24:00:00.000001", 0, nullptr},
        {"12:30:45.1234567", 16, "12:30:45.123456"},
        {"12:30:45.5", 10, "12:30:45.500000"},
        {"12:30:45.", 0, nullptr},
        // After the seconds, another byte ends the time: all examined bytes
        // count as read.
        {"12:30:45+01", 11, "12:30:45.000000"},
        {"12:30:45.5-", 10, "12:30:45.500000"},
        {"12:30:45.1234567890", 18, "12:30:45.123456"},  // 19 bytes: 18 examined
        {"12:30:456", 0, nullptr},
        {"12:345", 0, nullptr},
        {"123:30", 0, nullptr},
        {"12:30.45", 0, nullptr},
        {"12:30x", 0, nullptr},
        {"12:60", 0, nullptr},
        {"23:59:60", 0, nullptr},
        {"12", 0, nullptr},
        {"1", 0, nullptr},
        {":30", 0, nullptr},
        // The USA clock.
        {"1:30 pm", 7, "13:30:00.000000"},
        {"1:30pm", 6, "13:30:00.000000"},
        {"12 AM", 5, "00:00:00.000000"},
        {"12 PM", 5, "12:00:00.000000"},
        {"00:00:00 AM", 11, "00:00:00.000000"},
        {"11:05:00 PM", 11, "23:05:00.000000"},
        {"10:30 A", 7, "10:30:00.000000"},
        {"0:30 PM", 0, nullptr},
        {"13:00 PM", 0, nullptr},
        {"10:30 Ax", 0, nullptr},
        {"10:30  AM", 0, nullptr},
        {"10:61 AM", 0, nullptr},
        {"100:30 AM", 0, nullptr},
        {"10:30", 5, "10:30:00.000000"},
        {"10:30 XM", 0, nullptr},
        // The USA form does not read a fraction.
        {"01:30:45.000000 PM", 0, nullptr},
    };
    for (const Case& c : cases) {
        fcTime t(7, 7, 7, 7);
        const int32_t n = sqlParseTime(c.text, len(c.text), &t);
        EXPECT_EQ(n, c.consumed) << c.text;
        EXPECT_EQ(timeText(t), c.time != nullptr ? c.time : "07:07:07.000007") << c.text;
    }
}

TEST(SqlTimestampText, ParseTable) {
    struct Case {
        const char* text;
        int32_t consumed;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"2004-01-15", 10, "2004-01-15", "00:00:00.000000"},
        {"2004-01-15 13:30", 16, "2004-01-15", "13:30:00.000000"},
        {"2004-01-15-13.30.45.123456", 26, "2004-01-15", "13:30:45.123456"},
        {"01/15/2004 01:30 PM", 19, "2004-01-15", "13:30:00.000000"},
        {"15.01.2004 13.30.45", 19, "2004-01-15", "13:30:45.000000"},
        {"2004-01-15 13:30:45 +0100", 25, "2004-01-15", "13:30:45.000000"},
        {"2004-01-15 13:30:45.5 +1", 21, "2004-01-15", "13:30:45.500000"},
        // A letter anywhere in the examined bytes means the USA clock.
        {"2004-01-15 13:30:45 x", 0, nullptr, nullptr},
        {"04-01-15 10:00", 14, "2004-01-15", "10:00:00.000000"},
        {"2004-01-15T10:00", 0, nullptr, nullptr},
        {"2004-01-15 ", 0, nullptr, nullptr},
        {"2004-01-15-", 0, nullptr, nullptr},
        {"2004-01-15 25:00", 0, nullptr, nullptr},
        {"2004-02-30 10:00", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        fcTimestamp ts(fcDate(7, 7, 7), fcTime(7, 7, 7, 7));
        const int32_t n = sqlParseTimestamp(c.text, len(c.text), &ts);
        EXPECT_EQ(n, c.consumed) << c.text;
        EXPECT_EQ(dateText(ts.date()), c.date != nullptr ? c.date : "0007-07-07") << c.text;
        EXPECT_EQ(timeText(ts.time()), c.time != nullptr ? c.time : "07:07:07.000007") << c.text;
    }
}

TEST(SqlDateTimeText, WritersByStyle) {
    const fcDate d(2004, 1, 15);
    const char* dates[5] = {"2004-01-15", "01/15/2004", "15.01.2004", "2004-01-15", "2004-01-15"};
    for (int32_t style = 0; style < 5; ++style) {
        EXPECT_EQ(temporalText([&](fcOutStream& os) { sqlFormatDate(d, os, style); }), dates[style])
            << style;
    }
    EXPECT_EQ(temporalText([&](fcOutStream& os) { sqlFormatDate(fcDate(1, 2, 3), os, 0); }),
              "0001-02-03");

    struct TimeCase {
        fcTime time;
        int32_t style;
        int32_t fraction;
        const char* text;
    };
    const TimeCase times[] = {
        {fcTime(0, 0, 0, 0), sqlStyleUsa, 0, "00:00:00 AM"},
        {fcTime(0, 15, 0, 0), sqlStyleUsa, 0, "00:15:00 AM"},
        {fcTime(11, 59, 59, 0), sqlStyleUsa, 0, "11:59:59 AM"},
        {fcTime(12, 15, 0, 0), sqlStyleUsa, 0, "12:15:00 PM"},
        {fcTime(23, 5, 0, 0), sqlStyleUsa, 0, "11:05:00 PM"},
        {fcTime(13, 30, 45, 7), sqlStyleUsa, 1, "01:30:45.000007 PM"},
        {fcTime(13, 30, 45, 7), sqlStyleEur, 0, "13.30.45"},
        {fcTime(13, 30, 45, 7), sqlStyleEur, 1, "13.30.45.000007"},
        {fcTime(13, 30, 45, 7), sqlStyleIso, 0, "13:30:45"},
        {fcTime(13, 30, 45, 7), sqlStyleJis, 1, "13:30:45.000007"},
        {fcTime(13, 30, 45, 7), sqlStyleLocal, 0, "13:30:45"},
    };
    for (const TimeCase& c : times) {
        EXPECT_EQ(
            temporalText([&](fcOutStream& os) { sqlFormatTime(c.time, os, c.style, c.fraction); }),
            c.text)
            << c.style;
    }

    // The longest text: the USA timestamp fills the display width of 29.
    const fcTimestamp ts(fcDate(2004, 1, 15), fcTime(13, 30, 45, 0));
    const std::string usa =
        temporalText([&](fcOutStream& os) { sqlFormatTimestamp(ts, os, sqlStyleUsa); });
    EXPECT_EQ(usa, "01/15/2004 01:30:45.000000 PM");
    EXPECT_EQ(usa.size(), 29u);
    EXPECT_EQ(temporalText([&](fcOutStream& os) { sqlFormatTimestamp(ts, os, sqlStyleIso); }),
              "2004-01-15 13:30:45.000000");
}

TEST(SqlDateTimeText, HexFormsAreTheByteValues) {
    EXPECT_EQ(temporalText([](fcOutStream& os) { sqlDateHex(fcDate(2004, 1, 15), os); }),
              "1404010F");
    EXPECT_EQ(temporalText([](fcOutStream& os) { sqlDateHex(fcDate(9999, 12, 31), os); }),
              "63630C1F");
    EXPECT_EQ(temporalText([](fcOutStream& os) { sqlTimeHex(fcTime(13, 30, 45, 999), os); }),
              "0D1E2D");
    const fcTimestamp ts(fcDate(2004, 1, 15), fcTime(13, 30, 45, 123456));
    EXPECT_EQ(temporalText([&](fcOutStream& os) { sqlTimestampHex(ts, os); }),
              "1404010F0D1E2D0C2238");
}

TEST(SqlDateTimeText, EveryStyleReadsBackWhatItWrites) {
    const fcDate dates[] = {fcDate(1, 1, 1), fcDate(2004, 2, 29), fcDate(1999, 12, 31),
                            fcDate(9999, 12, 31)};
    for (const fcDate& d : dates) {
        for (int32_t style = 0; style < 5; ++style) {
            const std::string s =
                temporalText([&](fcOutStream& os) { sqlFormatDate(d, os, style); });
            fcDate back;
            ASSERT_EQ(sqlParseDate(s.data(), static_cast<int32_t>(s.size()), &back), 10) << s;
            EXPECT_EQ(back, d) << s;
        }
    }
    const fcTime times[] = {fcTime(0, 0, 0, 0), fcTime(0, 30, 0, 0), fcTime(12, 0, 1, 0),
                            fcTime(23, 59, 59, 0)};
    for (const fcTime& t : times) {
        for (int32_t style = 0; style < 5; ++style) {
            const std::string s =
                temporalText([&](fcOutStream& os) { sqlFormatTime(t, os, style, 0); });
            fcTime back(7, 7, 7, 7);
            ASSERT_EQ(sqlParseTime(s.data(), static_cast<int32_t>(s.size()), &back),
                      static_cast<int32_t>(s.size()))
                << s;
            EXPECT_EQ(back, t) << s;
        }
    }
}
