/*
 * Converts text among UTF-8, wide text (one code point per unit), UTF-16 and single-byte form,
 * built on two cores: DecodeOne reads one well-formed UTF-8 sequence, and AppendUtf8 writes one
 * code point. Every UTF-8 decoding path goes through DecodeUtf8, which is all-or-nothing. The
 * encoding paths go through NextCodePoint, which joins surrogate pairs and substitutes U+FFFD, so
 * they never fail. Pointer forms wrap the string forms and copy their result into a new[] array
 * through NewWideArray or NewCharArray; nothing is kept between calls.
 */
#include "platform/text_encoding.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateLast = 0xDFFF;

bool IsSurrogate(char32_t c) {
    return c >= kSurrogateFirst && c <= kSurrogateLast;
}
bool IsHighSurrogate(char32_t c) {
    return c >= kSurrogateFirst && c < kLowSurrogateFirst;
}
bool IsLowSurrogate(char32_t c) {
    return c >= kLowSurrogateFirst && c <= kSurrogateLast;
}

// Decodes one well-formed sequence at text[pos]. On success stores the code point, advances pos
// and returns true. The accepted ranges are those of the Unicode standard's table of well-formed
// byte sequences, which rules out overlongs, surrogates and values above U+10FFFF by the second
// byte's range.
bool DecodeOne(std::string_view text, size_t &pos, char32_t &out) {
    // Bytes are read as unsigned so the range tests below work whatever the signedness of char.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        out = b0;
        ++pos;
        return true;
    }
    size_t length = 0;
    // The default range for a continuation byte; only the leads E0, ED, F0 and F4 narrow it.
    unsigned char secondMin = 0x80, secondMax = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) secondMin = 0xA0;  // below: overlong
        if (b0 == 0xED) secondMax = 0x9F;  // above: surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) secondMin = 0x90;  // below: overlong
        if (b0 == 0xF4) secondMax = 0x8F;  // above: beyond U+10FFFF
    } else {
        return false;  // continuation byte, C0/C1 overlong lead, or F5..FF
    }
    // Callers keep pos below the size, so this subtraction cannot wrap; a sequence cut off by the
    // end of the text is rejected before any byte past the end is read.
    if (text.size() - pos < length) return false;
    const unsigned char b1 = byte(pos + 1);
    if (b1 < secondMin || b1 > secondMax) return false;
    // Keeps the lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC.
    char32_t c = b0 & (0xFF >> (length + 1));
    c = (c << 6) | (b1 & 0x3F);
    // Bytes after the second need only the 10xxxxxx shape, because the second byte's range has
    // already excluded overlongs, surrogates and values above U+10FFFF.
    for (size_t i = 2; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    out = c;
    pos += length;
    return true;
}

void AppendUtf8(std::string &out, char32_t c) {
    // Substituting here means the output is always well-formed UTF-8, whatever the caller passes.
    if (c > kMaxCodePoint || IsSurrogate(c)) c = kReplacementChar;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+1F600 gives F0 9F 98 80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads the code point at units[i], joining a surrogate pair; advances i. Anything that is not a
// scalar value comes back as U+FFFD.
template <typename Unit>
char32_t NextCodePoint(const Unit *units, size_t size, size_t &i) {
    const char32_t c = static_cast<char32_t>(units[i++]);
    // A high unit joins only with a directly following low unit: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600. Otherwise the next unit is left unread and the lone surrogate
    // becomes U+FFFD below.
    if (IsHighSurrogate(c) && i < size && IsLowSurrogate(static_cast<char32_t>(units[i]))) {
        const char32_t low = static_cast<char32_t>(units[i++]);
        return 0x10000 + ((c - kSurrogateFirst) << 10) + (low - kLowSurrogateFirst);
    }
    if (IsSurrogate(c) || c > kMaxCodePoint) return kReplacementChar;
    return c;
}

template <typename Unit>
std::string UnitsToUtf8(const Unit *units, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size;) AppendUtf8(out, NextCodePoint(units, size, i));
    return out;
}

bool DecodeUtf8(std::string_view text, std::wstring *out) {
    // Cleared first and again on failure, so a false return always leaves the output empty.
    out->clear();
    out->reserve(text.size());
    size_t pos = 0;
    char32_t c = 0;
    while (pos < text.size()) {
        if (!DecodeOne(text, pos, c)) {
            out->clear();
            return false;
        }
        // Every decoded value is a scalar value no greater than U+10FFFF, which fits the 32-bit
        // wchar_t.
        out->push_back(static_cast<wchar_t>(c));
    }
    return true;
}

wchar_t *NewWideArray(const std::wstring &text) {
    wchar_t *result = new wchar_t[text.size() + 1];
    std::wmemcpy(result, text.data(), text.size());
    result[text.size()] = L'\0';
    return result;
}

char *NewCharArray(const std::string &text) {
    char *result = new char[text.size() + 1];
    std::memcpy(result, text.data(), text.size());
    result[text.size()] = '\0';
    return result;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t pos = 0;
    char32_t c = 0;
    while (pos < text.size())
        if (!DecodeOne(text, pos, c)) return false;
    return true;
}

wchar_t *Utf8ToWide(const char *text) {
    if (!text) return nullptr;
    std::wstring wide;
    // The pointer becomes a string_view that ends at the first zero byte.
    if (!DecodeUtf8(text, &wide)) return nullptr;
    return NewWideArray(wide);
}

std::wstring Utf8ToWString(const char *text) {
    if (!text) return {};
    // The failure flag is dropped, so ill-formed input and empty input give the same empty result.
    return Utf8ToWString(std::string_view(text));
}

std::wstring Utf8ToWString(std::string_view text) {
    std::wstring wide;
    DecodeUtf8(text, &wide);
    return wide;
}

std::unique_ptr<wchar_t[]> Utf8ToWideNew(const char *text) {
    return std::unique_ptr<wchar_t[]>(Utf8ToWide(text));
}

char *WideToUtf8(const wchar_t *text) {
    if (!text) return nullptr;
    return NewCharArray(WideToUtf8String(std::wstring_view(text)));
}

std::string WideToUtf8String(const wchar_t *text) {
    if (!text) return {};
    return WideToUtf8String(std::wstring_view(text));
}

std::string WideToUtf8String(std::wstring_view text) {
    return UnitsToUtf8(text.data(), text.size());
}

wchar_t *AnsiToWide(const char *text) {
    if (!text) return nullptr;
    return NewWideArray(AnsiToWString(std::string_view(text)));
}

std::wstring AnsiToWString(const char *text) {
    if (!text) return {};
    return AnsiToWString(std::string_view(text));
}

std::wstring AnsiToWString(std::string_view text) {
    std::wstring wide(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return wide;
}

std::unique_ptr<wchar_t[]> AnsiToWideNew(const char *text) {
    return std::unique_ptr<wchar_t[]>(AnsiToWide(text));
}

char *WideToAnsi(const wchar_t *text) {
    if (!text) return nullptr;
    return NewCharArray(WideToAnsiString(std::wstring_view(text)));
}

std::string WideToAnsiString(const wchar_t *text) {
    if (!text) return {};
    return WideToAnsiString(std::wstring_view(text));
}

std::string WideToAnsiString(std::wstring_view text) {
    std::string narrow(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        // Each unit gives exactly one byte, so the output length always equals the input length.
        narrow[i] = c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return narrow;
}

std::wstring Utf8OrLatin1ToWString(std::string_view text) {
    std::wstring wide;
    if (DecodeUtf8(text, &wide)) return wide;
    return AnsiToWString(text);
}

std::string Utf8OrLatin1ToUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    // A byte at or above 0x80 takes two UTF-8 bytes (0xE9 gives C3 A9), so twice the input size is
    // an upper bound.
    out.reserve(text.size() * 2);
    for (const char ch : text) AppendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

bool Utf8ToUtf16(std::string_view text, std::u16string *out) {
    out->clear();
    std::wstring wide;
    if (!DecodeUtf8(text, &wide)) return false;
    *out = WideToUtf16(wide);
    return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return UnitsToUtf8(text.data(), text.size());
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text.data(), text.size(), i);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // U+1F600 gives v = 0xF600, a high unit of D800 + 0x3D = D83D and a low unit of DC00 +
            // 0x200 = DE00.
            const char32_t v = c - 0x10000;
            out += static_cast<char16_t>(kSurrogateFirst + (v >> 10));
            out += static_cast<char16_t>(kLowSurrogateFirst + (v & 0x3FF));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        out += static_cast<wchar_t>(NextCodePoint(text.data(), text.size(), i));
    return out;
}
