/*
 * Implements the path, case and trim helpers with small templates, so each narrow and wide
 * overload pair shares one body. Case folding touches only ASCII letters, path searches use rfind
 * over the whole text, and nothing here keeps state.
 */
#include "platform/string_helpers.h"

#include <utility>

namespace {

template <typename Char>
Char AsciiLower(Char c) {
    // Only 'A' to 'Z' change, so UTF-8 continuation bytes and non-ASCII wide units pass through
    // untouched.
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
Char AsciiUpper(Char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename Char, typename Fold>
Char *FoldInPlace(Char *text, Fold fold) {
    // Null gives null; otherwise each unit up to the terminating zero is folded, and the same
    // pointer is returned.
    if (!text) return nullptr;
    for (Char *p = text; *p; ++p) *p = fold(*p);
    return text;
}

template <typename String, typename Fold>
String FoldCopy(String text, Fold fold) {
    // The copy taken by value is folded, so the caller's string is untouched unless it was moved
    // in.
    for (auto &c : text) c = fold(c);
    return text;
}

template <typename String>
String TrimBlanks(const String &text) {
    // Looking for the last non-blank first handles empty and all-blank text, where npos gives an
    // empty result. For "  a b ", first is 2 and last is 4, so substr(2, 3) is "a b".
    const auto last = text.find_last_not_of(' ');
    if (last == String::npos) return String();
    const auto first = text.find_first_not_of(' ');
    return text.substr(first, last - first + 1);
}

template <typename String>
String WithTrailingSlash(const String &path) {
    if (path.empty() || path.back() == kPathSep) return path;
    // kPathSep is cast to the string's unit type, so the same body serves std::wstring.
    return path + static_cast<typename String::value_type>(kPathSep);
}

}  // namespace

std::string GetFolderPath(const std::string &path) {
    const auto pos = path.rfind(kPathSep);
    if (pos == std::string::npos) return {};
    // Separator position 0 would give an empty substr, so the root itself is returned instead.
    if (pos == 0) return std::string(1, kPathSep);
    return path.substr(0, pos);
}

std::string GetFileName(const std::string &path) {
    const auto pos = path.rfind(kPathSep);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string GetFileExtension(const std::string &path) {
    const auto pos = path.rfind('.');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string StripExtension(const std::string &path) {
    const auto pos = path.rfind('.');
    return pos == std::string::npos ? path : path.substr(0, pos);
}

std::string GetTextBeforeLast(const std::string &separator, const std::string &text) {
    // rfind of an empty separator matches at the end of the text and would return the whole text,
    // so an empty separator is refused first.
    if (separator.empty()) return {};
    const auto pos = text.rfind(separator);
    return pos == std::string::npos ? std::string() : text.substr(0, pos);
}

std::string GetTextAfterLast(const std::string &separator, const std::string &text) {
    if (separator.empty()) return {};
    const auto pos = text.rfind(separator);
    // Skipping pos plus the separator length drops all of it: "::" in "a::b::c" is found at 4,
    // giving "c".
    return pos == std::string::npos ? text : text.substr(pos + separator.size());
}

std::string AddTrailingSlash(const std::string &path) {
    return WithTrailingSlash(path);
}
std::wstring AddTrailingSlash(const std::wstring &path) {
    return WithTrailingSlash(path);
}

char *ToLowerInPlace(char *text) {
    return FoldInPlace(text, AsciiLower<char>);
}
wchar_t *ToLowerInPlace(wchar_t *text) {
    return FoldInPlace(text, AsciiLower<wchar_t>);
}
char *ToUpperInPlace(char *text) {
    return FoldInPlace(text, AsciiUpper<char>);
}
wchar_t *ToUpperInPlace(wchar_t *text) {
    return FoldInPlace(text, AsciiUpper<wchar_t>);
}

std::string ToLower(std::string text) {
    return FoldCopy(std::move(text), AsciiLower<char>);
}
std::wstring ToLower(std::wstring text) {
    return FoldCopy(std::move(text), AsciiLower<wchar_t>);
}
std::string ToUpper(std::string text) {
    return FoldCopy(std::move(text), AsciiUpper<char>);
}
std::wstring ToUpper(std::wstring text) {
    return FoldCopy(std::move(text), AsciiUpper<wchar_t>);
}

std::string Trim(const std::string &text) {
    return TrimBlanks(text);
}
std::wstring Trim(const std::wstring &text) {
    return TrimBlanks(text);
}
