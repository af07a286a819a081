/*
 * Turns the build's dotted project version into the display text once, and keeps it for the whole
 * run.
 */
#include "platform/app_version.h"

#include <charconv>

#ifndef MORVANE_PROJECT_VERSION
#error "the build must define MORVANE_PROJECT_VERSION"
#endif

namespace {

constexpr char kVersionSuffix[] = " for Linux";
constexpr int kVersionParts = 3;

}  // namespace

std::string FormatVersionText(const std::string &dottedVersion) {
    std::string text;
    const char *cursor = dottedVersion.data();
    const char *end = cursor + dottedVersion.size();
    for (int part = 0; part < kVersionParts; ++part) {
        if (part > 0) {
            // Each later part must follow a single dot: "2.1" reaches the third part at the end of
            // the text and gives empty text.
            if (cursor == end || *cursor != '.') return std::string();
            ++cursor;
        }
        unsigned number = 0;
        auto [next, error] = std::from_chars(cursor, end, number);
        if (error != std::errc()) return std::string();
        if (part > 0) text += '.';
        text += std::to_string(number);
        cursor = next;
    }
    return text + kVersionSuffix;
}

const std::string &VersionText() {
    // The function-local static is built once, on the first call.
    static const std::string text = FormatVersionText(MORVANE_PROJECT_VERSION);
    return text;
}
