#pragma once
// Text conversions between UTF-8, wide text, UTF-16 and single-byte (ISO 8859-1) text.
// Any thread: nothing here keeps state, and nothing depends on the process locale.
//
// Program text and paths are UTF-8 in narrow strings. Wide text (`wchar_t`, `std::wstring`) holds
// one Unicode code point per unit (UTF-32), because wchar_t is 32 bits here. UTF-16 exists only
// where a file format asks for it (std::u16string).
//
// Pointer forms return a new zero-terminated array made with array new; the caller frees it with
// delete[]. A null input gives null and allocates nothing. An empty input gives an array that
// holds only the terminator.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The code point that stands for anything that cannot be encoded (an unpaired surrogate, a value
// above U+10FFFF).
inline constexpr char32_t kReplacementChar = 0xFFFD;

// True when the whole text is well-formed UTF-8: no stray continuation bytes, no truncated
// sequences, no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Strict UTF-8 -> wide. One ill-formed sequence anywhere and nothing is converted: the pointer
// form returns null, the string form an empty string.
wchar_t *Utf8ToWide(const char *text);
std::wstring Utf8ToWString(const char *text);
std::wstring Utf8ToWString(std::string_view text);
// The same conversion as Utf8ToWide with the result owned by a smart pointer.
std::unique_ptr<wchar_t[]> Utf8ToWideNew(const char *text);

// Wide -> UTF-8; never fails. A unit that is no Unicode scalar value (a surrogate, a value above
// U+10FFFF) becomes U+FFFD, except that a high surrogate directly followed by a low one (UTF-16
// that was widened unit by unit) is joined into the code point they encode.
char *WideToUtf8(const wchar_t *text);
std::string WideToUtf8String(const wchar_t *text);
std::string WideToUtf8String(std::wstring_view text);

// Single-byte (ISO 8859-1) -> wide: byte n becomes U+00nn. Never fails.
wchar_t *AnsiToWide(const char *text);
std::wstring AnsiToWString(const char *text);
std::wstring AnsiToWString(std::string_view text);
std::unique_ptr<wchar_t[]> AnsiToWideNew(const char *text);

// Wide -> single-byte: U+0000..U+00FF become the byte of the same value; anything above has no
// single-byte form and becomes '?', the rest of the text is kept.
char *WideToAnsi(const wchar_t *text);
std::string WideToAnsiString(const wchar_t *text);
std::string WideToAnsiString(std::wstring_view text);

// The rule for text that must reach something demanding Unicode (GTK labels, dialogs): valid
// UTF-8 is taken as UTF-8, anything else byte by byte as ISO 8859-1. File-system calls do not need
// it: they take a path's bytes as they are.
std::wstring Utf8OrLatin1ToWString(std::string_view text);
// The same rule, giving valid UTF-8 (the text itself when it already is).
std::string Utf8OrLatin1ToUtf8(std::string_view text);

// UTF-8 <-> UTF-16, for file formats that store UTF-16. Utf8ToUtf16 is strict like Utf8ToWide and
// returns false (leaving *out empty) on ill-formed input; Utf16ToUtf8 never fails (an unpaired
// surrogate becomes U+FFFD).
bool Utf8ToUtf16(std::string_view text, std::u16string *out);
std::string Utf16ToUtf8(std::u16string_view text);

// Wide (UTF-32) <-> UTF-16. Never fail; unencodable units become U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);
