#include "platform/small_helpers.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The "C" locale, made once: strtod_l then reads "." as the point even after the desktop has
// switched the process to a locale with a decimal comma.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

void *AlignedAlloc(size_t n) {
    void *p = nullptr;
    // posix_memalign may answer a zero size with null; a caller asking for 0 still gets a block.
    if (posix_memalign(&p, kBufferAlignment, std::max<size_t>(n, 1)) != 0) return nullptr;
    return p;
}

void AlignedFree(void *p) {
    free(p);
}

std::string IntToString(int value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string IntToPaddedString(int value, int width) {
    std::string text = IntToString(value);
    if (width <= 0 || static_cast<size_t>(width) <= text.size()) return text;
    // The zeros go after the sign, as printf puts them.
    const size_t signLength = value < 0 ? 1 : 0;
    text.insert(signLength, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

int StringToInt(const char *text) {
    if (!text) return 0;
    while (IsSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Accumulate as a magnitude in 64 bits and stop growing once past the int range.
    constexpr int64_t kLimit = static_cast<int64_t>(INT_MAX) + 1;
    int64_t magnitude = 0;
    for (; IsDigit(*text); ++text) magnitude = std::min(magnitude * 10 + (*text - '0'), kLimit);
    if (negative) return static_cast<int>(-magnitude);  // -kLimit is INT_MIN
    return static_cast<int>(std::min<int64_t>(magnitude, INT_MAX));
}
int StringToInt(const std::string &text) {
    return StringToInt(text.c_str());
}

float StringToFloat(const char *text) {
    if (!text || !*text) return 0.0f;
    double value = 0.0;
    if (const locale_t locale = CLocale()) {
        value = strtod_l(text, nullptr, locale);
    } else {
        while (IsSpace(*text)) ++text;
        if (*text == '+') ++text;
        std::from_chars(text, text + std::char_traits<char>::length(text), value);
    }
    // A double beyond float's range has no float value; give the infinity the hardware would.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(value);
}
float StringToFloat(const std::string &text) {
    return StringToFloat(text.c_str());
}

bool ReplaceAll(std::string &subject, const std::string &find, const std::string &replacement) {
    if (find.empty()) return false;
    bool replaced = false;
    size_t position = 0;
    while ((position = subject.find(find, position)) != std::string::npos) {
        subject.replace(position, find.size(), replacement);
        position += replacement.size();
        replaced = true;
    }
    return replaced;
}

std::string SubString(const std::string &text, size_t position, size_t count) {
    if (position > text.size()) return {};
    return text.substr(position, count);
}
