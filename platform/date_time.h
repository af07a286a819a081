#pragma once
// A local date and time record with its texts (DD/MM/YYYY HH:MM:SS). Any thread: no shared
// state; nothing depends on the process locale.
//
// `fileTime` counts 100-nanosecond ticks since 1601-01-01 00:00 of the same local time (no time
// zone or daylight-saving adjustment). It is 0 when the fields form no valid date: year
// 1601..30827, month 1..12, day within the month, hour < 24, minute < 60, second < 60.

#include <compare>
#include <cstdint>
#include <string>

struct DateTime {
    int32_t day = 0;
    int32_t month = 0;  // 1..12
    int32_t year = 0;   // in full
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t weekday = 0;  // 0 Sunday .. 6 Saturday
    int64_t fileTime = 0;

    // The local date and time now (milliseconds kept in fileTime).
    static DateTime Now();
    // Today at 00:00:00.
    static DateTime Today();
    // The current time of day on 1 January 1900.
    static DateTime TimeOfDay();

    // Records compare by their file time.
    friend bool operator==(const DateTime &a, const DateTime &b) {
        return a.fileTime == b.fileTime;
    }
    friend std::strong_ordering operator<=>(const DateTime &a, const DateTime &b) {
        return a.fileTime <=> b.fileTime;
    }
};

// The file time of the given local date and time, or 0 when it is no valid date.
int64_t LocalTimeToFileTime(int year, int month, int day, int hour, int minute, int second,
                            int milliseconds);
// The weekday (0 Sunday .. 6 Saturday) of a file time; 0 gives 1 (1601-01-01 was a Monday).
int32_t WeekdayOfFileTime(int64_t fileTime);

// Texts of the local time now.
std::string FormatDateTime();  // DD/MM/YYYY HH:MM:SS
std::string FormatDate();      // DD/MM/YYYY
std::string FormatTime();      // HH:MM:SS
// The same texts from a record; "" for null.
std::string FormatDateTime(const DateTime *record);
std::string FormatDate(const DateTime *record);
std::string FormatTime(const DateTime *record);

// Each parse takes a text of 5 to 19 characters, fills `record` and returns it, or returns null
// for a null record, a null text or a malformed one (fields read before the fault stay).
// DD/MM/YYYY HH:MM[:SS]; the seconds are read only when the text is longer than 16 characters.
// The weekday stays 0.
DateTime *ParseDateTime(const char *text, DateTime *record);
DateTime *ParseDateTime(const std::string &text, DateTime *record);
// DD/MM/YYYY; the weekday is filled in (1 when the date is invalid).
DateTime *ParseDate(const char *text, DateTime *record);
// HH:MM or HH:MM:SS. The hour is read from the two characters just before the first ":" when
// more precede it. The record's date becomes day 1, month 0, year 1900 (no valid date).
DateTime *ParseTime(const char *text, DateTime *record);
DateTime *ParseTime(const std::string &text, DateTime *record);
