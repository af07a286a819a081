#include "convert/srt_repair.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/tag_text.h"

namespace {

constexpr std::string_view kArrow = " -->";
// The end time starts after " --> ": the arrow and one blank.
constexpr size_t kEndTimeOffset = kArrow.size() + 1;
// How far back from an arrow the start of its line is looked for.
constexpr size_t kLineLookBack = 32768;
// A cue numbered like this at the end of a file is an advertisement, not part of the film.
constexpr std::string_view kAdvertCueNumber = "9999";
// An end time before its start becomes the start plus this.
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

// The decimal number at the start of `text` after blanks; 0 without digits.
int64_t LeadingNumber(std::string_view text, size_t *used = nullptr) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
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

// Where the line that holds `pos` starts, looking back at most kLineLookBack bytes.
size_t LineStartBefore(const std::string &text, size_t pos) {
    const size_t limit = pos > kLineLookBack ? pos - kLineLookBack : 0;
    for (size_t i = pos; i > limit; --i)
        if (text[i - 1] == '\n') return i;
    return limit;
}

// The start of the line above the line that starts at `lineStart` (the cue's number line).
size_t PreviousLineStart(const std::string &text, size_t lineStart) {
    if (lineStart < 2) return 0;
    size_t newline = text.rfind('\n', lineStart - 2);
    return newline == std::string::npos ? 0 : newline + 1;
}

// The end of the end-time field: the first blank or line end after it (cue position settings
// that may follow the time are kept).
size_t TimeFieldEnd(const std::string &text, size_t from) {
    size_t i = from;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
           text[i] != '\n')
        ++i;
    return i;
}

// The offset of the first line that is exactly "9999" (a CR before its LF allowed), or npos.
size_t FindAdvertLine(const std::string &text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == kAdvertCueNumber) return start;
        start = end + 1;
    }
    return std::string::npos;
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

bool DropBlankLinesAfterTimings(std::string &text) {
    bool removed = false;
    size_t from = 0;
    for (;;) {
        const size_t arrow = text.find(kArrow, from);
        if (arrow == std::string::npos) break;
        // Only bytes after the timing line's own line end go; a timing line without one is the
        // file's last line and has nothing after it.
        const size_t lineEnd = text.find('\n', arrow);
        if (lineEnd == std::string::npos) break;
        size_t blankEnd = lineEnd + 1;
        while (blankEnd < text.size() && (text[blankEnd] == '\r' || text[blankEnd] == '\n'))
            ++blankEnd;
        if (blankEnd > lineEnd + 1) {
            text.erase(lineEnd + 1, blankEnd - lineEnd - 1);
            removed = true;
        }
        from = lineEnd + 1;
    }
    return removed;
}

bool RepairSrtText(std::string &text, int64_t durationMs) {
    bool changed = DropBlankLinesAfterTimings(text);
    const size_t advert = FindAdvertLine(text);
    if (advert != std::string::npos) {
        text.erase(advert);
        changed = true;
    }

    int64_t highestEnd = 0;
    size_t from = 0;
    for (;;) {
        const size_t arrow = text.find(kArrow, from);
        if (arrow == std::string::npos) break;
        const size_t lineStart = LineStartBefore(text, arrow);
        const int64_t start =
            ParseSrtTime(std::string_view(text.data() + lineStart, arrow - lineStart));
        const size_t fieldStart = std::min(arrow + kEndTimeOffset, text.size());
        const size_t fieldEnd = TimeFieldEnd(text, fieldStart);
        int64_t end =
            ParseSrtTime(std::string_view(text.data() + fieldStart, fieldEnd - fieldStart));
        const bool beyondVideo = durationMs > 0 && (start > durationMs || end > durationMs);
        if (end < start && !beyondVideo) {
            // Only the time itself is replaced: the line keeps its own end (CR LF stays CR LF).
            const std::string repaired = FormatSrtTime(start + kRepairedCueLengthMs);
            text.replace(fieldStart, fieldEnd - fieldStart, repaired);
            changed = true;
        }
        // The order is judged by the end as it was read: the two seconds a repaired cue gets
        // must not make the cues after it look out of order.
        if (beyondVideo || end < highestEnd) {
            // From this cue on the file is out of step with the video: drop the rest.
            text.erase(PreviousLineStart(text, lineStart));
            changed = true;
            break;
        }
        highestEnd = end;
        const size_t lineEnd = text.find('\n', arrow);
        if (lineEnd == std::string::npos) break;
        from = lineEnd + 1;
    }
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
