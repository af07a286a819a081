#include "mp4box_args.h"

#include <charconv>

namespace mp4box {
namespace {

constexpr const char *kHandlerKey = "hdlr";
constexpr const char *kLanguageKey = "lang";
constexpr const char *kGroupKey = "group";
// The only track kind this tool adds.
constexpr const char *kSubtitleHandler = "sbtl";
constexpr size_t kExtractSuffixCut = 4;  // ".srt"

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A positive decimal number without sign or blanks; 0 when the text is anything else.
int PositiveNumber(const std::string &text) {
    int value = 0;
    const char *end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end || value <= 0) return 0;
    return value;
}

// Two or three ASCII letters, lower-cased (the container stores ISO 639 codes in lower case).
bool NormaliseLanguage(const std::string &code, std::string &result) {
    if (code.size() < 2 || code.size() > 3) return false;
    result.clear();
    for (char c : code) {
        if (!IsAsciiLetter(c)) return false;
        result += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return true;
}

// "PATH:hdlr=sbtl[:lang=xx]:group=N", read from the right: the path itself may hold ':'.
// The handler option comes first in this form, so the cut stops there and never eats a part of
// the path that happens to look like an option.
bool ParseAddValue(const std::string &value, Request &request, std::string &error) {
    std::string rest = value;
    std::string handler, language, group;
    bool sawLanguage = false;
    while (handler.empty()) {
        size_t colon = rest.rfind(':');
        if (colon == std::string::npos) break;
        std::string option = rest.substr(colon + 1);
        size_t equals = option.find('=');
        if (equals == std::string::npos) break;
        std::string key = option.substr(0, equals);
        std::string optionValue = option.substr(equals + 1);
        if (key == kGroupKey && group.empty() && !sawLanguage) {
            group = optionValue;
        } else if (key == kLanguageKey && !sawLanguage && !group.empty()) {
            language = optionValue;
            sawLanguage = true;
        } else if (key == kHandlerKey && !group.empty()) {
            handler = optionValue;
        } else {
            break;
        }
        rest.erase(colon);
    }
    if (handler != kSubtitleHandler) {
        error = "-add needs \":hdlr=sbtl\" after the subtitle file";
        return false;
    }
    if (PositiveNumber(group) == 0) {
        error = "-add needs \":group=N\" at its end";
        return false;
    }
    if (sawLanguage && !NormaliseLanguage(language, request.language)) {
        error = "the language must be two or three letters";
        return false;
    }
    if (rest.empty()) {
        error = "-add names no subtitle file";
        return false;
    }
    request.subtitlePath = rest;
    return true;
}

// "N=NAME": the name of the track that is added.
bool ParseNameValue(const std::string &value, Request &request, std::string &error) {
    size_t equals = value.find('=');
    if (equals == std::string::npos || PositiveNumber(value.substr(0, equals)) == 0 ||
        equals + 1 >= value.size()) {
        error = "-name needs \"N=NAME\"";
        return false;
    }
    request.trackName = value.substr(equals + 1);
    return true;
}

}  // namespace

bool ParseArguments(const std::vector<std::string> &args, Request &request, std::string &error) {
    request = Request();
    bool sawTmp = false, sawAdd = false, sawName = false, sawSrt = false, sawOut = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool takesValue =
            arg == "-tmp" || arg == "-add" || arg == "-name" || arg == "-srt" || arg == "-out";
        if (takesValue && i + 1 >= args.size()) {
            error = "an option has no value";
            return false;
        }
        if (arg == "-tmp" && !sawTmp) {
            // Scratch space: the remux writes straight into the -out file, so none is needed.
            sawTmp = true;
            ++i;
        } else if (arg == "-add" && !sawAdd) {
            sawAdd = true;
            if (!ParseAddValue(args[++i], request, error)) return false;
        } else if (arg == "-name" && !sawName) {
            sawName = true;
            if (!ParseNameValue(args[++i], request, error)) return false;
        } else if (arg == "-srt" && !sawSrt) {
            sawSrt = true;
            request.track = PositiveNumber(args[++i]);
            if (request.track == 0) {
                error = "-srt needs a track number of 1 or more";
                return false;
            }
        } else if (arg == "-out" && !sawOut) {
            sawOut = true;
            request.out = args[++i];
        } else if (arg == "-ipod" && !request.ipod) {
            // Text tracks are always written in the form iPods read, so this changes nothing.
            request.ipod = true;
        } else if (!arg.empty() && arg[0] != '-' && request.input.empty()) {
            request.input = arg;
        } else {
            error = "unexpected argument";
            return false;
        }
    }
    if (request.input.empty() || request.out.empty()) {
        error = "a source file and -out are needed";
        return false;
    }
    if (sawAdd && sawName && !sawSrt) {
        request.mode = Request::Mode::Embed;
        return true;
    }
    if (sawSrt && !sawAdd && !sawName && !sawTmp && !request.ipod) {
        if (ExtractedFileName(request.out, request.track).empty()) {
            error = "the -out name is too short";
            return false;
        }
        request.mode = Request::Mode::Extract;
        return true;
    }
    error = "use either -add with -name, or -srt";
    return false;
}

std::string ExtractedFileName(const std::string &out, int track) {
    if (out.size() <= kExtractSuffixCut || track <= 0) return std::string();
    return out.substr(0, out.size() - kExtractSuffixCut) + "_" + std::to_string(track) +
           "_text.srt";
}

}  // namespace mp4box
