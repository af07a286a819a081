#include "convert/srt_repair.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/tag_text.h"

namespace {

constexpr std::string_view kArrow = " -->";
// How far back from an arrow the start time is looked for.
constexpr size_t kLineLookBack = 32768;
// An advertisement appended to a file is numbered like this; in a file that really has this
// many cues, the cue before it is numbered one less.
constexpr std::string_view kAdvertCueNumber = "9999";
constexpr std::string_view kCueBeforeRealCue9999 = "9998";
// An end time before its start, or a missing one, becomes the start plus this.
constexpr int64_t kRepairedCueLengthMs = 2000;
// Subtitle files are small; anything beyond this is no subtitle file worth repairing.
constexpr int64_t kMaxSrtBytes = 32LL * 1024 * 1024;
// Keeps every part of a time far from overflowing.
constexpr int64_t kMaxTimePart = 1000000000;

constexpr int64_t kMsPerHour = 3600000;
constexpr int64_t kMsPerMinute = 60000;
constexpr int64_t kMsPerSecond = 1000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The decimal number at the start of `text` after blanks; 0 without digits.
int64_t LeadingNumber(std::string_view text, size_t *used = nullptr) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min(value * 10 + (text[i] - '0'), kMaxTimePart);
    if (used) *used = i;
    return value;
}

void AppendPadded(std::string &out, int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

struct Line {
    std::string_view content;  // without its line end
    std::string_view end;      // "\n", "\r\n", "\r", or empty for a last line without one
};

// Walks the lines of a text. Files from old Mac editors end their lines in a lone CR, so CR
// counts as a line end as well as LF and CR LF.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool Next(Line *line) {
        if (pos_ >= text_.size()) return false;
        size_t stop = pos_;
        while (stop < text_.size() && text_[stop] != '\n' && text_[stop] != '\r') ++stop;
        size_t endLength = 0;
        if (stop < text_.size())
            endLength =
                text_[stop] == '\r' && stop + 1 < text_.size() && text_[stop + 1] == '\n' ? 2 : 1;
        line->content = text_.substr(pos_, stop - pos_);
        line->end = text_.substr(stop, endLength);
        pos_ = stop + endLength;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

bool IsTimingLine(std::string_view content) {
    return content.find(kArrow) != std::string_view::npos;
}

// What a timing line says. Everything is read from the line itself: a line that stops at the
// arrow has no end time, and the cue text below it is never taken for one.
struct CueTiming {
    int64_t start = 0;
    int64_t end = 0;
    bool endMissing = false;
    // Where the end time lies in the line; cue settings after it stay.
    size_t endField = 0;
    size_t endFieldLength = 0;

    bool NeedsRepair() const { return endMissing || end < start; }
    // The end the order of the cues is judged by: as read, so that the two seconds a repaired
    // cue gets never make the cues after it look out of order; a missing end counts as the
    // cue's start.
    int64_t JudgedEnd() const { return endMissing ? start : end; }
};

CueTiming ReadTiming(std::string_view line) {
    CueTiming timing;
    const size_t arrow = line.find(kArrow);
    const size_t startFrom = arrow > kLineLookBack ? arrow - kLineLookBack : 0;
    timing.start = ParseSrtTime(line.substr(startFrom, arrow - startFrom));
    size_t field = arrow + kArrow.size();
    while (field < line.size() && IsBlank(line[field])) ++field;
    size_t fieldEnd = field;
    while (fieldEnd < line.size() && !IsBlank(line[fieldEnd])) ++fieldEnd;
    timing.endField = field;
    timing.endFieldLength = fieldEnd - field;
    timing.endMissing = timing.endFieldLength == 0;
    timing.end = ParseSrtTime(line.substr(field, timing.endFieldLength));
    return timing;
}

void AppendRepairedTimingLine(std::string &out, std::string_view line, const CueTiming &timing) {
    out.append(line.substr(0, timing.endField));
    // "00:00:05,000 -->" gets its blank back along with its end time.
    if (!IsBlank(line[timing.endField - 1])) out += ' ';
    out += FormatSrtTime(timing.start + kRepairedCueLengthMs);
    out.append(line.substr(timing.endField + timing.endFieldLength));
}

// An advertisement is a cue numbered 9999 that is not simply the cue after 9998 of a long file.
bool IsAppendedAdvert(std::string_view cueNumber, std::string_view previousCueNumber) {
    return cueNumber == kAdvertCueNumber && previousCueNumber != kCueBeforeRealCue9999;
}

}  // namespace

int64_t ParseSrtTime(std::string_view text) {
    const size_t firstColon = text.find(':');
    if (firstColon == std::string_view::npos) return 0;
    const int64_t hours = LeadingNumber(text.substr(0, firstColon));
    const size_t secondColon = text.find(':', firstColon + 1);
    if (secondColon == std::string_view::npos) return hours * kMsPerHour;
    const int64_t minutes =
        LeadingNumber(text.substr(firstColon + 1, secondColon - firstColon - 1));
    std::string_view rest = text.substr(secondColon + 1);
    size_t used = 0;
    const int64_t seconds = LeadingNumber(rest, &used);
    // The fraction, read digit by digit: "05,999" is 5999 ms, never 5998 through a float.
    int64_t fraction = 0;
    if (used < rest.size() && (rest[used] == ',' || rest[used] == '.')) {
        int64_t scale = 100;
        for (size_t i = used + 1; i < rest.size() && IsDigit(rest[i]) && scale > 0; ++i) {
            fraction += (rest[i] - '0') * scale;
            scale /= 10;
        }
    }
    return hours * kMsPerHour + minutes * kMsPerMinute + seconds * kMsPerSecond + fraction;
}

std::string FormatSrtTime(int64_t ms) {
    if (ms < 0) ms = 0;
    std::string out;
    AppendPadded(out, ms / kMsPerHour, 2);
    out += ':';
    AppendPadded(out, ms / kMsPerMinute % 60, 2);
    out += ':';
    AppendPadded(out, ms / kMsPerSecond % 60, 2);
    out += ',';
    AppendPadded(out, ms % kMsPerSecond, 3);
    return out;
}

// The repaired text is built by appending to a new string in one pass: erasing or replacing
// inside the old text would move everything after each change and make large files take
// minutes.
bool DropBlankLinesAfterTimings(std::string &text) {
    std::string out;
    out.reserve(text.size());
    bool removed = false;
    bool afterTiming = false;
    LineReader lines(text);
    Line line;
    while (lines.Next(&line)) {
        if (afterTiming && line.content.empty()) {
            removed = true;
            continue;
        }
        afterTiming = IsTimingLine(line.content);
        out.append(line.content);
        out.append(line.end);
    }
    if (removed) text = std::move(out);
    return removed;
}

bool RepairSrtText(std::string &text, int64_t durationMs) {
    bool changed = DropBlankLinesAfterTimings(text);
    std::string out;
    out.reserve(text.size());
    // The line above a timing line holds the cue's number; a cut starts there.
    bool havePreviousLine = false;
    size_t previousLineStart = 0;
    std::string_view previousLine;
    std::string_view previousCueNumber;
    int64_t highestEnd = 0;
    LineReader lines(text);
    Line line;
    while (lines.Next(&line)) {
        const size_t lineStart = out.size();
        if (IsTimingLine(line.content)) {
            const size_t cueStart = havePreviousLine ? previousLineStart : lineStart;
            const std::string_view cueNumber = havePreviousLine ? previousLine : std::string_view();
            const CueTiming timing = ReadTiming(line.content);
            const bool beyondVideo =
                durationMs > 0 && (timing.start > durationMs || timing.JudgedEnd() > durationMs);
            // From an advertisement, or from a cue out of step with the video, the rest goes.
            if (IsAppendedAdvert(cueNumber, previousCueNumber) || beyondVideo ||
                timing.JudgedEnd() < highestEnd) {
                out.resize(cueStart);
                changed = true;
                break;
            }
            if (timing.NeedsRepair()) {
                AppendRepairedTimingLine(out, line.content, timing);
                changed = true;
            } else {
                out.append(line.content);
            }
            out.append(line.end);
            highestEnd = timing.JudgedEnd();
            previousCueNumber = cueNumber;
        } else {
            out.append(line.content);
            out.append(line.end);
        }
        havePreviousLine = true;
        previousLineStart = lineStart;
        previousLine = line.content;
    }
    if (changed) text = std::move(out);
    return changed;
}

bool RepairSrtFile(const std::string &path, int64_t durationMs) {
    const int64_t length = GetFileLength(path);
    if (length <= 0 || length > kMaxSrtBytes) return false;
    TagText document;
    if (!document.LoadPlain(path)) return false;
    std::string text = document.GetText();
    // The document stops at a zero byte: such a file is no SRT text and is left as it is.
    if (static_cast<int64_t>(text.size()) != length) return false;
    if (!RepairSrtText(text, durationMs)) return false;
    document.SetText(text);
    return document.Save(path);
}
