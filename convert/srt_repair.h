#pragma once
// Repairs an SRT subtitle file before it is added to a converted file: end times before their
// start or missing, cues beyond the video's end or out of order, blank lines right after timing
// lines, and an advertisement cue numbered 9999 appended to the file. The text is handled as
// bytes (no character set conversion); a line ends in LF, CR LF or a lone CR and keeps its own
// line end. Work grows linearly with the text. Any thread; no state.

#include <cstdint>
#include <string>
#include <string_view>

// Milliseconds of an SRT time "HH:MM:SS,mmm": hours before the first ':', minutes before the
// second, then seconds with ',' (or '.') as the decimal point, truncated to the millisecond.
// No first colon gives 0; no second colon gives the hours only. Hours may have any number of
// digits; a value too large for the result is clamped.
int64_t ParseSrtTime(std::string_view text);

// "HH:MM:SS,mmm" (12 characters; more for 100 hours and beyond). Negative times give 0.
std::string FormatSrtTime(int64_t ms);

// Removes the empty lines that directly follow each timing line (a line holding " -->"), so no
// cue starts with an empty line. True when something was removed.
bool DropBlankLinesAfterTimings(std::string &text);

// The whole repair on text in memory: true when the text changed. Only timing lines are
// rewritten, and only their end time: an end before the start, or a missing one, becomes the
// start plus two seconds. The text is cut from a cue's number line on at the first cue that
// lies beyond the video, that ends before an earlier cue ended, or that is numbered 9999
// without following cue 9998. `durationMs` <= 0 means the video's length is unknown and no cue
// is cut for lying beyond it.
bool RepairSrtText(std::string &text, int64_t durationMs);

// Loads the file, repairs it and writes it back only when something changed; a file that holds
// zero bytes (UTF-16 text, not SRT at all) or is absurdly large is left alone. Returns true when
// the file was rewritten.
bool RepairSrtFile(const std::string &path, int64_t durationMs);
