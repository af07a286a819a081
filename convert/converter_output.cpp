#include "convert/converter_output.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kMsPerHour = 3600000;
constexpr double kMsPerMinute = 60000;
constexpr double kMsPerSecond = 1000;
// One past the largest number of milliseconds the parsers can return.
constexpr double kLargestResult = static_cast<double>(std::numeric_limits<int>::max()) + 1;
constexpr char kEscape = 27;
// Some converter builds colour the figure: a colour sequence of this length starts with ESC.
constexpr size_t kColourSequenceLength = 11;

// The converter's clock carries no sign; a part with one is a negative time, which counts as
// no time at all (it prints one before the first frame of some sources).
bool IsSigned(std::string_view s) {
    return !s.empty() && s.front() == '-';
}

bool ReadInt(std::string_view s, int64_t *out) {
    if (s.empty() || IsSigned(s)) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), *out);
    return res.ec == std::errc() && res.ptr != s.data();
}

bool ReadDouble(std::string_view s, double *out) {
    if (s.empty() || IsSigned(s)) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), *out, std::chars_format::fixed);
    return res.ec == std::errc() && res.ptr != s.data() && std::isfinite(*out);
}

// "hh:mm:ss.ss" in milliseconds; 0 when either colon or a part is missing, or when the time
// does not fit the result. The sum is taken in floating point: hours and minutes straight from
// the output can be large enough to overflow any integer product.
int ParseClock(std::string_view field) {
    size_t c1 = field.find(':');
    if (c1 == std::string_view::npos) return 0;
    size_t c2 = field.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return 0;
    int64_t h = 0, m = 0;
    double s = 0;
    if (!ReadInt(field.substr(0, c1), &h) || !ReadInt(field.substr(c1 + 1, c2 - c1 - 1), &m) ||
        !ReadDouble(field.substr(c2 + 1), &s))
        return 0;
    const double ms = static_cast<double>(h) * kMsPerHour + static_cast<double>(m) * kMsPerMinute +
                      s * kMsPerSecond;
    if (!(ms > 0) || ms >= kLargestResult) return 0;
    return static_cast<int>(ms);
}

}  // namespace

std::string ParseVideoLine(std::string_view text) {
    size_t at = text.find(kVideoMarker);
    if (at == std::string_view::npos) return {};
    std::string_view rest = text.substr(at + kVideoMarker.size());
    size_t tbr = rest.find(" tbr");
    if (tbr == std::string_view::npos) return {};
    size_t fps = rest.find(" fps");
    size_t end = (fps != std::string_view::npos && fps < tbr) ? fps : tbr;
    return std::string(rest.substr(0, end)) + " fps";
}

int ParseDuration(std::string_view text) {
    size_t at = text.find(kDurationMarker);
    if (at == std::string_view::npos) return 0;
    size_t start = at + kDurationMarker.size();
    size_t colon = text.find(':', start);
    size_t comma = text.find(',', start);
    if (colon == std::string_view::npos || comma == std::string_view::npos || colon > comma)
        return 0;
    // Hours are two digits wide in the converter's clock; a sign in front of them makes the
    // whole duration negative.
    size_t from = colon >= start + 2 ? colon - 2 : start;
    if (text.substr(start, from - start).find('-') != std::string_view::npos) return 0;
    return ParseClock(text.substr(from, comma - from));
}

int ParseTimePosition(std::string_view text) {
    size_t at = text.find(kTimeMarker);
    if (at == std::string_view::npos) return 0;
    size_t start = at + kTimeMarker.size();
    size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) return 0;
    return ParseClock(text.substr(start, blank - start));
}

bool IsProtectedVideoLine(std::string_view videoLine) {
    std::string lower(videoLine);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("drm") != std::string::npos;
}

ErrorLineResult FindErrorLine(std::string_view chunk, std::string *text) {
    for (std::string_view word : {"Error", "error", "swScaler: Unknown"}) {
        size_t at = chunk.find(word);
        if (at != std::string_view::npos) {
            if (text) *text = std::string(chunk.substr(at));
            return ErrorLineResult::Text;
        }
    }
    size_t prefix = chunk.find("@ 0x");
    if (prefix == std::string_view::npos) return ErrorLineResult::None;
    size_t close = chunk.find(']', prefix);
    if (close == std::string_view::npos) return ErrorLineResult::NoText;
    size_t from = std::min(close + 2, chunk.size());
    if (text) *text = std::string(chunk.substr(from));
    return ErrorLineResult::Text;
}

int ParseProbeBitrate(std::string_view text) {
    constexpr std::string_view kMarker = "bitrate: ";
    size_t at = text.find(kMarker);
    if (at == std::string_view::npos) return -1;
    size_t pos = at + kMarker.size();
    if (pos < text.size() && text[pos] == kEscape) pos += kColourSequenceLength;
    if (pos >= text.size()) return -1;
    std::string_view rest = text.substr(pos);
    int value = 0;
    auto res = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (res.ec != std::errc() || res.ptr == rest.data()) return -1;
    std::string_view after(res.ptr, static_cast<size_t>(rest.data() + rest.size() - res.ptr));
    if (after.substr(0, 5) != " kb/s") return -1;
    return value;
}
