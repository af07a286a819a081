#pragma once
// Reading the converter's console output: the stream line, the duration, the position while it
// converts, error lines and the bit rate of the probe run. Pure functions; any thread.

#include <string>
#include <string_view>

// Markers the converter prints (checked against FFmpeg 5.1 with a piped input).
inline constexpr std::string_view kDurationMarker = "Duration: ";
inline constexpr std::string_view kVideoMarker = "Video: ";
inline constexpr std::string_view kTimeMarker = "time=";
inline constexpr std::string_view kReadyMarker = "Press [q]";

// The text of the "Video: " stream line up to its frame rate, ending in " fps"; empty when the
// output has no video line with " tbr".
std::string ParseVideoLine(std::string_view text);

// "Duration: hh:mm:ss.ss," in milliseconds; 0 when missing, malformed or negative, or when the
// time is too long for an int of milliseconds (some 596 hours).
int ParseDuration(std::string_view text);

// "time=hh:mm:ss.ss " in milliseconds; 0 when missing, not in that form or negative, or too long
// for an int of milliseconds.
int ParseTimePosition(std::string_view text);

// A protected source: its video line mentions "drm" in any letter case.
bool IsProtectedVideoLine(std::string_view videoLine);

enum class ErrorLineResult {
    None,    // nothing that looks like an error
    Text,    // *text holds the error text
    NoText,  // a log prefix without its closing "]": an error, but no text to keep
};

// Looks for an error in one chunk of output: the first of "Error", "error" and
// "swScaler: Unknown" gives the chunk from that word on; otherwise a log prefix "@ 0x...]" gives
// the chunk from two characters after the "]".
ErrorLineResult FindErrorLine(std::string_view chunk, std::string *text);

// The number before " kb/s" after "bitrate: " in the probe's output, or -1.
int ParseProbeBitrate(std::string_view text);
