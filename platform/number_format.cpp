#include "platform/number_format.h"

#include <charconv>
#include <limits>

namespace {

// More digits than a float carries only repeats noise; it also bounds the text's length.
constexpr int kMaxDecimals = 60;

}  // namespace

std::string FormatFloat(float value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    // Sign, the integer digits of the largest float, the point and the decimals.
    char buffer[1 + std::numeric_limits<float>::max_exponent10 + 1 + 1 + kMaxDecimals + 8];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                      std::chars_format::fixed, decimals);
    if (error != std::errc()) return std::string();
    return std::string(buffer, end);
}
