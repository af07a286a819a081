/*
 * Checks the DateTime parsers, formatters and comparisons against a second calendar computation.
 * ReferenceFileTime turns a UTC date into seconds with timegm and rescales them to ticks from
 * 1601, so that each fileTime a parser fills can be compared exactly. One table drives
 * ParseDateTime through accepted and refused texts. The other tests cover ParseDate's weekday and
 * its handling of impossible or too-early dates, ParseTime's partial records, and the Now, Today
 * and TimeOfDay constructors.
 */
#include "platform/date_time.h"

#include <time.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The file time of a date computed another way: through the C library's UTC calendar.
int64_t ReferenceFileTime(int year, int month, int day, int hour, int minute, int second) {
    // Zero-initialised, so every field timegm reads but this function does not set starts at zero.
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // Seconds from 1601-01-01 to 1970-01-01; times 10,000,000 gives 100 ns ticks, so 1970-01-01
    // 00:00:00 maps to 116444736000000000.
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    return (static_cast<int64_t>(timegm(&fields)) + kSecondsFrom1601To1970) * 10000000;
}

// For refused texts the date fields are zeros that the loop never reads.
struct ParseCase {
    const char *text;
    bool parsed;
    int day, month, year, hour, minute, second;
};

TEST(DateTime, ParseDateTimeTable) {
    const ParseCase cases[] = {
        {"01/02/2026 03:04:05", true, 1, 2, 2026, 3, 4, 5},
        {"1/2/2026 3:4:5", true, 1, 2, 2026, 3, 4, 0},  // 14 characters: seconds ignored
        {"31/12/2025 23:59:", true, 31, 12, 2025, 23, 59, 0},
        {"01/02/2026 03:04", false, 0, 0, 0, 0, 0, 0},  // no second colon
        {"1/2/2026", false, 0, 0, 0, 0, 0, 0},          // no blank after the year
        {"1/2", false, 0, 0, 0, 0, 0, 0},
        {"01/02/2026 03:04:05 ", false, 0, 0, 0, 0, 0, 0},  // 20 characters
        {"", false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        DateTime record;
        DateTime *result = ParseDateTime(c.text, &record);
        // A refused text is checked only by its null result, not by what is left in the record.
        if (!c.parsed) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_EQ(result, &record);
        EXPECT_EQ(record.day, c.day);
        EXPECT_EQ(record.month, c.month);
        EXPECT_EQ(record.year, c.year);
        EXPECT_EQ(record.hour, c.hour);
        EXPECT_EQ(record.minute, c.minute);
        EXPECT_EQ(record.second, c.second);
        // ParseDateTime leaves the weekday at 0, unlike ParseDate below, which fills it.
        EXPECT_EQ(record.weekday, 0);
        EXPECT_EQ(record.fileTime,
                  ReferenceFileTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    }
    DateTime record;
    // The cast selects the const char* overload; a null text and a null record both give null.
    EXPECT_EQ(ParseDateTime(static_cast<const char *>(nullptr), &record), nullptr);
    EXPECT_EQ(ParseDateTime("01/02/2026 03:04:05", nullptr), nullptr);
    // The same text always gives the same record.
    DateTime again;
    // The std::string and const char* overloads must give records that compare equal.
    ParseDateTime(std::string("01/02/2026 03:04:05"), &record);
    ParseDateTime("01/02/2026 03:04:05", &again);
    EXPECT_EQ(record, again);
}

TEST(DateTime, ParseDateFillsTheWeekdayAndRejectsInvalidDates) {
    DateTime record;
    ASSERT_NE(ParseDate("05/03/2026", &record), nullptr);
    EXPECT_EQ(record.weekday, 4);  // a Thursday
    EXPECT_EQ(record.fileTime, ReferenceFileTime(2026, 3, 5, 0, 0, 0));
    EXPECT_EQ(FormatDate(&record), "05/03/2026");

    // An impossible date still parses, but its fileTime falls to 0, the first tick of 1601, and
    // its weekday becomes that day's.
    ASSERT_NE(ParseDate("31/02/2026", &record), nullptr);
    EXPECT_EQ(record.fileTime, 0);
    EXPECT_EQ(record.weekday, 1);  // 1601-01-01, a Monday
    ASSERT_NE(ParseDate("29/02/2024", &record), nullptr);
    EXPECT_EQ(record.weekday, 4);
    ASSERT_NE(ParseDate("01/01/1601", &record), nullptr);
    EXPECT_EQ(record.fileTime, 0);  // the first tick of the epoch itself
    ASSERT_NE(ParseDate("31/12/1600", &record), nullptr);
    EXPECT_EQ(record.fileTime, 0);
    EXPECT_EQ(ParseDate("05.03.2026", &record), nullptr);
}

TEST(DateTime, ParseTime) {
    DateTime record;
    ASSERT_NE(ParseTime("12:30:15", &record), nullptr);
    EXPECT_EQ(record.hour, 12);
    EXPECT_EQ(record.minute, 30);
    EXPECT_EQ(record.second, 15);
    // A time alone leaves the date part at day 1, month 0, year 1900, with fileTime 0.
    EXPECT_EQ(record.day, 1);
    EXPECT_EQ(record.month, 0);
    EXPECT_EQ(record.year, 1900);
    EXPECT_EQ(record.fileTime, 0);

    // Text before the time is skipped, and missing seconds become 0.
    ASSERT_NE(ParseTime(std::string("ab 12:30"), &record), nullptr);
    EXPECT_EQ(record.hour, 12);
    EXPECT_EQ(record.minute, 30);
    EXPECT_EQ(record.second, 0);
    ASSERT_NE(ParseTime(" 7:05", &record), nullptr);
    EXPECT_EQ(record.hour, 7);
    // Five characters but no colon: refused.
    EXPECT_EQ(ParseTime("12345", &record), nullptr);
    EXPECT_EQ(ParseTime("1:2", &record), nullptr);  // fewer than 5 characters
}

TEST(DateTime, FormatsAndComparisons) {
    DateTime record;
    record.day = 5;
    record.month = 3;
    record.year = 2026;
    record.hour = 7;
    record.minute = 5;
    EXPECT_EQ(FormatTime(&record), "07:05:00");
    EXPECT_EQ(FormatDateTime(&record), "05/03/2026 07:05:00");
    // A null record formats as an empty string.
    EXPECT_EQ(FormatDate(nullptr), "");

    DateTime earlier, later;
    ParseDateTime("01/02/2026 03:04:05", &earlier);
    ParseDateTime("01/02/2026 03:04:06", &later);
    EXPECT_LT(earlier, later);
    EXPECT_GE(later, earlier);
    EXPECT_NE(earlier, later);

    const DateTime now = DateTime::Now();
    const DateTime today = DateTime::Today();
    // A loose lower bound, so the check holds for any current clock.
    EXPECT_GT(now.fileTime, ReferenceFileTime(2020, 1, 1, 0, 0, 0));
    EXPECT_LE(today, now);
    // Today is midnight of the current date.
    EXPECT_EQ(today.fileTime, ReferenceFileTime(today.year, today.month, today.day, 0, 0, 0));
    const DateTime timeOfDay = DateTime::TimeOfDay();
    EXPECT_EQ(timeOfDay.year, 1900);
    // TimeOfDay places the current time within 1900-01-01.
    EXPECT_GE(timeOfDay.fileTime, ReferenceFileTime(1900, 1, 1, 0, 0, 0));
    EXPECT_LT(timeOfDay.fileTime, ReferenceFileTime(1900, 1, 2, 0, 0, 0));
    // Without an argument they give the fixed-width layouts: 10 characters for the date, 19 with
    // the time.
    EXPECT_EQ(FormatDate().size(), 10u);
    EXPECT_EQ(FormatDateTime().size(), 19u);
}

}  // namespace
