/*
 * Converts between a local date and time held as fields and a count of 100-nanosecond ticks since
 * 1601-01-01, and reads and writes the DD/MM/YYYY HH:MM:SS texts. Now reads the clock into a
 * DateTime through FromLocalTime, and Today and TimeOfDay start from Now and rewrite part of it.
 * Every path that sets fileTime goes through LocalTimeToFileTime, which returns 0 for any field
 * out of range. The parsers reset the record, split the text at fixed separators, and then call
 * Refresh; ParseTime skips Refresh, so its fileTime stays 0.
 */
#include "platform/date_time.h"

#include <time.h>

#include <cstring>
#include <string_view>

#include "platform/small_helpers.h"

namespace {

// 10,000 ticks of 100 ns make one millisecond, and the larger units build on it, so one day is
// 864,000,000,000 ticks.
constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysFrom1601To1970 = 134774;
// Inclusive year bounds that LocalTimeToFileTime accepts.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;
// The minimum of 5 fits "HH:MM" and the maximum of 19 fits "DD/MM/YYYY HH:MM:SS"; LengthAccepted
// rejects anything outside this range before any parsing.
constexpr size_t kMinTextLength = 5;
constexpr size_t kMaxTextLength = 19;
// Seconds are only read from a date-time text longer than this.
constexpr size_t kLengthWithSeconds = 16;

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Expects a month of 1..12 because kDays is indexed by month - 1; LocalTimeToFileTime checks the
// month before calling.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // Counting March as the first month puts the leap day at the end of the year, so January and
    // February count as part of the previous year.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 Gregorian years, and 719468 moves the origin to
    // 1970-01-01. For example, 1970-01-01 gives year 1969, era 4, yearOfEra 369, dayOfYear 306 and
    // dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// Reads a number like atoi: leading white space, a sign, digits up to the first non-digit.
int ReadNumber(std::string_view field) {
    return StringToInt(std::string(field));
}

// Stores the strlen of any non-null text, even one that is then rejected; a null text gives false
// and leaves *length untouched.
bool LengthAccepted(const char *text, size_t *length) {
    if (!text) return false;
    *length = std::strlen(text);
    return *length >= kMinTextLength && *length <= kMaxTextLength;
}

// Cuts `rest` at the first `separator`: the part before it goes to *field, `rest` keeps what
// follows. False when the separator is missing.
bool SplitAt(std::string_view &rest, char separator, std::string_view *field) {
    const size_t pos = rest.find(separator);
    if (pos == std::string_view::npos) return false;
    *field = rest.substr(0, pos);
    rest.remove_prefix(pos + 1);
    return true;
}

std::string Two(int value) {
    return IntToPaddedString(value, 2);
}

// Turns the struct tm fields (months from 0, years from 1900) into a 1-based month and a full
// year. fileTime is derived with the milliseconds, and only fileTime keeps them.
DateTime FromLocalTime(const struct tm &local, int milliseconds) {
    DateTime record;
    record.day = local.tm_mday;
    record.month = local.tm_mon + 1;
    record.year = local.tm_year + 1900;
    record.hour = local.tm_hour;
    record.minute = local.tm_min;
    record.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    record.weekday = local.tm_wday;
    record.fileTime = LocalTimeToFileTime(record.year, record.month, record.day, record.hour,
                                          record.minute, record.second, milliseconds);
    return record;
}

// Recomputes fileTime from the fields with 0 milliseconds. The weekday is left as it was.
void Refresh(DateTime &record) {
    record.fileTime = LocalTimeToFileTime(record.year, record.month, record.day, record.hour,
                                          record.minute, record.second, 0);
}

}  // namespace

int64_t LocalTimeToFileTime(int year, int month, int day, int hour, int minute, int second,
                            int milliseconds) {
    // 1601-01-01 00:00:00.000 also yields 0, the same value an invalid date gives.
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12) return 0;
    if (day < 1 || day > DaysInMonth(year, month)) return 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return 0;
    if (milliseconds < 0 || milliseconds > 999) return 0;
    // Adding the 1970 offset makes 1601-01-01 day 0.
    const int64_t days = DaysFromCivil(year, month, day) + kDaysFrom1601To1970;
    const int64_t seconds = (hour * 60 + minute) * 60 + second;
    return days * kTicksPerDay + seconds * kTicksPerSecond + milliseconds * kTicksPerMillisecond;
}

// Truncating division gives whole days since 1601-01-01, which was a Monday. Day 0 therefore maps
// to 1, and day 6 (1601-01-07) maps to 0, Sunday.
int32_t WeekdayOfFileTime(int64_t fileTime) {
    const int64_t days = fileTime / kTicksPerDay;
    return static_cast<int32_t>((days + 1) % 7);
}

// The milliseconds come from the nanosecond part of the real-time clock. localtime_r fills a
// caller-owned struct tm.
DateTime DateTime::Now() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    return FromLocalTime(local, static_cast<int>(now.tv_nsec / 1000000));
}

// Zeroing the clock fields and calling Refresh also drops the milliseconds. The weekday from Now
// still fits because the date is unchanged.
DateTime DateTime::Today() {
    DateTime record = Now();
    record.hour = record.minute = record.second = 0;
    Refresh(record);
    return record;
}

// Keeps Now's hour, minute and second and moves the date to 1900-01-01. The ticks within the day,
// milliseconds included, are added to that day's start, and the weekday is recomputed for the new
// date.
DateTime DateTime::TimeOfDay() {
    DateTime record = Now();
    record.day = 1;
    record.month = 1;
    record.year = 1900;
    const int64_t timePart = record.fileTime % kTicksPerDay;
    record.fileTime = LocalTimeToFileTime(1900, 1, 1, 0, 0, 0, 0) + timePart;
    record.weekday = WeekdayOfFileTime(record.fileTime);
    return record;
}

std::string FormatDateTime(const DateTime *record) {
    if (!record) return {};
    return FormatDate(record) + " " + FormatTime(record);
}

std::string FormatDate(const DateTime *record) {
    if (!record) return {};
    return Two(record->day) + "/" + Two(record->month) + "/" + Two(record->year);
}

std::string FormatTime(const DateTime *record) {
    if (!record) return {};
    return Two(record->hour) + ":" + Two(record->minute) + ":" + Two(record->second);
}

std::string FormatDateTime() {
    const DateTime now = DateTime::Now();
    return FormatDateTime(&now);
}

std::string FormatDate() {
    const DateTime now = DateTime::Now();
    return FormatDate(&now);
}

std::string FormatTime() {
    const DateTime now = DateTime::Now();
    return FormatTime(&now);
}

// For "05/03/2024 14:30:15" this gives day 5, month 3, year 2024, hour 14 and minute 30, and,
// because the text is 19 characters long, second 15. "05/03/2024 14:30" is exactly 16 characters,
// so its second stays 0.
DateTime *ParseDateTime(const char *text, DateTime *record) {
    size_t length = 0;
    if (!record || !LengthAccepted(text, &length)) return nullptr;
    *record = DateTime();
    std::string_view rest(text, length);
    std::string_view field;
    if (!SplitAt(rest, '/', &field)) return nullptr;
    record->day = ReadNumber(field);
    if (!SplitAt(rest, '/', &field)) return nullptr;
    record->month = ReadNumber(field);
    if (!SplitAt(rest, ' ', &field)) return nullptr;
    record->year = ReadNumber(field);
    if (!SplitAt(rest, ':', &field)) return nullptr;
    record->hour = ReadNumber(field);
    if (!SplitAt(rest, ':', &field)) return nullptr;
    record->minute = ReadNumber(field);
    if (!rest.empty() && length > kLengthWithSeconds) record->second = ReadNumber(rest);
    Refresh(*record);
    return record;
}
DateTime *ParseDateTime(const std::string &text, DateTime *record) {
    return ParseDateTime(text.c_str(), record);
}

// Everything after the second '/' is the year, so "05/03/2024" gives 5, 3 and 2024. An invalid
// date leaves fileTime at 0, and the weekday becomes 1.
DateTime *ParseDate(const char *text, DateTime *record) {
    size_t length = 0;
    if (!record || !LengthAccepted(text, &length)) return nullptr;
    *record = DateTime();
    std::string_view rest(text, length);
    std::string_view field;
    if (!SplitAt(rest, '/', &field)) return nullptr;
    record->day = ReadNumber(field);
    if (!SplitAt(rest, '/', &field)) return nullptr;
    record->month = ReadNumber(field);
    if (!rest.empty()) record->year = ReadNumber(rest);
    Refresh(*record);
    record->weekday = WeekdayOfFileTime(record->fileTime);
    return record;
}

DateTime *ParseTime(const char *text, DateTime *record) {
    size_t length = 0;
    if (!record || !LengthAccepted(text, &length)) return nullptr;
    *record = DateTime();
    // The month stays 0 from the reset, so the date fields form no valid date.
    record->day = 1;
    record->year = 1900;
    const std::string_view all(text, length);
    const size_t colon = all.find(':');
    if (colon == std::string_view::npos) return nullptr;
    // When more than two characters come before the first ':', the hour is read from the two just
    // before it. In "05/03/2024 14:30" the colon is at index 13, so the hour comes from "14".
    record->hour = ReadNumber(colon > 2 ? all.substr(colon - 2, 2) : all.substr(0, colon));
    std::string_view rest = all.substr(colon + 1);
    std::string_view minute;
    // A second ':' introduces the seconds; without one, everything after the first ':' is read as
    // the minute.
    if (SplitAt(rest, ':', &minute)) {
        record->minute = ReadNumber(minute);
        if (!rest.empty()) record->second = ReadNumber(rest);
    } else {
        record->minute = ReadNumber(rest);
    }
    return record;
}
DateTime *ParseTime(const std::string &text, DateTime *record) {
    return ParseTime(text.c_str(), record);
}
