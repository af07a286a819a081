#include "ui/main_window/device_list_check.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr size_t kNone = std::string_view::npos;

// The parser's blanks: isspace in the C locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The parser takes ASCII letters, '_' and every byte from 127 up as the start of a name.
bool StartsName(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 127;
}

bool InName(unsigned char c) {
    return StartsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bytes the parser takes as one character from its first byte.
size_t CharacterLength(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

bool HasCharacterCutShort(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = CharacterLength(static_cast<unsigned char>(text[i]));
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= text.size()) return true;
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return true;
        }
        i += length;
    }
    return false;
}

// The parser reads "&#" by finding the next ';' and walking back from it to the nearest '#' (or
// 'x' after "&#x"), reading digits; from a found one it jumps past the ';'. So "&#x</a>x;" is
// one character to it, and a '<' or a quote inside would be hidden from the scan. Only plain
// references are let through: digits, or 'x' and hex digits, up to the ';'.
bool HasLooseCharacterReference(std::string_view text) {
    for (size_t at = text.find("&#"); at != kNone; at = text.find("&#", at + 2)) {
        size_t i = at + 2;
        const bool hex = i < text.size() && text[i] == 'x';
        if (hex) ++i;
        while (i < text.size() && (hex ? IsHexDigit(text[i]) : IsDigit(text[i]))) ++i;
        if (i == text.size() || text[i] != ';') return true;
    }
    return false;
}

// The three byte-order marks the parser skips as blanks.
bool IsSkippedMark(std::string_view text, size_t at) {
    const std::string_view rest = text.substr(at);
    return rest.starts_with("\xEF\xBB\xBF") || rest.starts_with("\xEF\xBF\xBE") ||
           rest.starts_with("\xEF\xBF\xBF");
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size()) {
        if (IsSkippedMark(text, at)) {
            at += 3;
        } else if (IsBlank(text[at])) {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

// `word` (lower-case ASCII) at `at`, compared as the parser does when it ignores case.
bool StartsWithWordAnyCase(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - std::min(at, text.size()) < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
        char c = text[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

// Past the value of one declaration attribute ("name = value") that starts at `at`, or kNone
// where the parser gives up reading the document. A quoted value runs to the same quote (no
// reference can hide one, see HasLooseCharacterReference); the parser also gives up when that
// quote is the last byte. An unquoted value runs to a blank, '/' or '>', and a quote in it is
// an error.
size_t DeclarationAttributeEnd(std::string_view text, size_t at) {
    size_t p = SkipBlanks(text, at);
    if (p == text.size() || !StartsName(text[p])) return kNone;
    while (p < text.size() && InName(text[p])) ++p;
    p = SkipBlanks(text, p);
    if (p == text.size() || text[p] != '=') return kNone;
    p = SkipBlanks(text, p + 1);
    if (p == text.size()) return kNone;
    const char quote = text[p];
    if (quote == '"' || quote == '\'') {
        const size_t close = text.find(quote, p + 1);
        if (close == kNone || close + 1 == text.size()) return kNone;
        return close + 1;
    }
    for (; p < text.size() && !IsBlank(text[p]) && text[p] != '/' && text[p] != '>'; ++p)
        if (text[p] == '"' || text[p] == '\'') return kNone;
    return p;
}

// Past the '>' that ends the declaration "<?xml" at `at` as the parser reads it, or kNone where
// it gives up reading the document. Quotes count only around the values of version, encoding
// and standalone (any case, and names that begin so); anything else is read over up to a blank
// or a '>'. So in <?xml a="b version='c" >'> the declaration ends at the last '>'.
size_t DeclarationEnd(std::string_view text, size_t at) {
    size_t p = at + 5;
    while (p < text.size()) {
        if (text[p] == '>') return p + 1;
        p = SkipBlanks(text, p);
        if (StartsWithWordAnyCase(text, p, "version") ||
            StartsWithWordAnyCase(text, p, "encoding") ||
            StartsWithWordAnyCase(text, p, "standalone")) {
            p = DeclarationAttributeEnd(text, p);
            if (p == kNone) return kNone;
            continue;
        }
        while (p < text.size() && text[p] != '>' && !IsBlank(text[p])) ++p;
    }
    return kNone;
}

// Past `end` searched from `from`; the end of the text when it is missing (the parser reads to
// the end of the text then, and nothing follows).
size_t Past(std::string_view text, std::string_view end, size_t from) {
    const size_t at = text.find(end, from);
    return at == kNone ? text.size() : at + end.size();
}

// An element's tag: the first '>' after `from` outside quoted values, or kNone; counts the '='
// before it, one for each attribute. Where the parser reads the tag through, its quotes are
// exactly the values' quotes, so it ends there too; where it cannot, it stops reading the
// document.
size_t TagEnd(std::string_view text, size_t from, int *equals) {
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            ++*equals;
        } else if (c == '>') {
            return i;
        }
    }
    return kNone;
}

}  // namespace

int DeviceListDepthBound(std::string_view xml, int limit) {
    xml = xml.substr(0, xml.find('\0'));
    if (HasCharacterCutShort(xml) || HasLooseCharacterReference(xml)) return -1;
    int depth = 0, deepest = 0;
    for (size_t at = xml.find('<'); at != kNone; at = xml.find('<', at)) {
        const std::string_view rest = xml.substr(at);
        // The kinds of markup in the order the parser tells them apart.
        if (StartsWithWordAnyCase(xml, at, "<?xml")) {
            at = DeclarationEnd(xml, at);
            if (at == kNone) return -1;
            continue;
        }
        if (rest.starts_with("<!--")) {
            at = Past(xml, "-->", at + 4);
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            at = Past(xml, "]]>", at + 9);
            continue;
        }
        const unsigned char first = rest.size() > 1 ? rest[1] : 0;
        if (first == '/') {
            // An end tag the parser accepts holds no quote; outside every element it is unknown
            // markup, read to its first '>'.
            depth = std::max(depth - 1, 0);
            at = Past(xml, ">", at + 1);
            continue;
        }
        if (!StartsName(first)) {
            // Other "<!...>", "<?...>" and anything else unknown: up to the first '>', whatever
            // the quotes.
            at = Past(xml, ">", at + 1);
            continue;
        }
        // An element is one level deeper than its parent even when it is empty or its tag is
        // cut short.
        deepest = std::max(deepest, depth + 1);
        if (deepest > limit) return deepest;
        int equals = 0;
        const size_t end = TagEnd(xml, at + 1, &equals);
        if (xml.find('<', at + 1) < end) return -1;
        if (equals > kMaxDeviceListAttributes) return -1;
        if (end == kNone) return deepest;
        if (xml[end - 1] != '/') ++depth;
        at = end + 1;
    }
    return deepest;
}

bool DeviceListFitsParser(std::string_view xml) {
    const int depth = DeviceListDepthBound(xml, kMaxDeviceListDepth);
    return depth >= 0 && depth <= kMaxDeviceListDepth;
}
