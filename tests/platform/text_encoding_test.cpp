/*
 * Checks the text conversions between UTF-8, wide strings, UTF-16 and single-byte Latin-1 text
 * against fixed byte sequences, a seeded random round trip, and null or empty input. Strict UTF-8
 * decoding must reject each ill-formed class that the cases list, while the Latin-1 fallback and
 * the single-byte forms must keep every byte value. Wide or UTF-16 units that UTF-8 cannot encode
 * must become U+FFFD. The results must also not depend on the C locale.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <random>
#include <string>

namespace {

// An empty expected string means the bytes must be rejected, except for the "empty" case, whose
// valid result is itself empty.
struct Utf8Case {
    const char *name;
    std::string bytes;
    std::wstring expected;  // empty: the text is not UTF-8
};

TEST(TextEncoding, StrictUtf8DecodingAcceptsWellFormedAndRejectsEveryIllFormedClass) {
    const Utf8Case cases[] = {
        {"empty", "", L""},
        {"ascii", "abc", L"abc"},
        {"two bytes", "Vid\xC3\xA9o", L"Vid\u00E9o"},
        {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
        {"four bytes", "\xF0\x9F\x8E\xAC", L"\U0001F3AC"},
        {"highest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {"last before surrogates", "\xED\x9F\xBF", L"\uD7FF"},
        {"stray continuation", "a\x80z", L""},
        {"truncated two-byte", "a\xC3", L""},
        {"truncated three-byte", "\xE2\x82", L""},
        {"truncated before ascii", "\xF0\x9F\x8E!", L""},
        {"overlong C0", "\xC0\xAF", L""},
        {"overlong C1", "\xC1\xBF", L""},
        {"overlong E0", "\xE0\x80\xAF", L""},
        {"overlong F0", "\xF0\x8F\xBF\xBF", L""},
        {"surrogate", "\xED\xA0\x80", L""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L""},
        {"F5 lead", "\xF5\x80\x80\x80", L""},
        {"FF byte", "ok\xFF", L""},
        {"latin-1 e acute", "Vid\xE9o", L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Validity comes from the table. For "empty", the bytes are empty, so it counts as valid.
        // For "stray continuation", the bytes are present but the expected text is empty, so it
        // counts as invalid.
        const bool valid = c.bytes.empty() || !c.expected.empty();
        EXPECT_EQ(IsValidUtf8(c.bytes), valid);
        EXPECT_EQ(Utf8ToWString(c.bytes), c.expected);
        // The unique_ptr<wchar_t[]> takes the returned array. It must be null exactly when the
        // bytes are rejected, and otherwise hold the same text as the string form.
        std::unique_ptr<wchar_t[]> wide(Utf8ToWide(c.bytes.c_str()));
        if (valid) {
            ASSERT_NE(wide, nullptr);
            EXPECT_EQ(std::wstring(wide.get()), c.expected);
        } else {
            EXPECT_EQ(wide, nullptr);
        }
    }
}

// Null input gives a null pointer from the pointer forms and an empty string from the string
// forms.
TEST(TextEncoding, NullAndEmptyInputs) {
    EXPECT_EQ(Utf8ToWide(nullptr), nullptr);
    EXPECT_EQ(WideToUtf8(nullptr), nullptr);
    EXPECT_EQ(AnsiToWide(nullptr), nullptr);
    EXPECT_EQ(WideToAnsi(nullptr), nullptr);
    EXPECT_EQ(Utf8ToWString(static_cast<const char *>(nullptr)), L"");
    EXPECT_EQ(WideToUtf8String(static_cast<const wchar_t *>(nullptr)), "");

    // An empty text gives a terminator-only array, not null.
    std::unique_ptr<wchar_t[]> wide(Utf8ToWide(""));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], L'\0');
    std::unique_ptr<char[]> narrow(WideToUtf8(L""));
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow[0], '\0');
}

TEST(TextEncoding, RandomCodePointsSurviveUtf32ToUtf8AndBack) {
    // The fixed seed makes every run draw the same 5000 code points, so a failure can be repeated.
    std::mt19937 random(12345);
    std::uniform_int_distribution<uint32_t> any(1, 0x10FFFF);
    std::wstring text;
    while (text.size() < 5000) {
        const uint32_t c = any(random);
        // Surrogate code points cannot be encoded in UTF-8 or UTF-16, so they are skipped rather
        // than expected to round-trip.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The cast keeps values up to 0x10FFFF only where wchar_t is at least 21 bits wide.
        text += static_cast<wchar_t>(c);
    }
    const std::string utf8 = WideToUtf8String(text);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToWString(utf8), text);

    std::u16string utf16;
    // The conversion reports success as a bool and fills the out-parameter.
    ASSERT_TRUE(Utf8ToUtf16(utf8, &utf16));
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
    EXPECT_EQ(Utf16ToWide(utf16), text);
    EXPECT_EQ(WideToUtf16(text), utf16);
}

TEST(TextEncoding, UnencodableUnitsBecomeReplacementCharacter) {
    // A lone high surrogate has no UTF-8 form, so it becomes EF BF BD (U+FFFD), and the characters
    // around it are kept.
    EXPECT_EQ(WideToUtf8String(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8String(std::wstring{L'a', static_cast<wchar_t>(0xDC00), L'b'}),
              "a\xEF\xBF\xBD"
              "b");
    // 0x110000 is one above the highest code point, so it is replaced too.
    EXPECT_EQ(WideToUtf8String(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    // A surrogate pair that was widened unit by unit is joined.
    EXPECT_EQ(
        WideToUtf8String(std::wstring{static_cast<wchar_t>(0xD83C), static_cast<wchar_t>(0xDFAC)}),
        "\xF0\x9F\x8E\xAC");
    // Unpaired surrogates in UTF-16 input.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', static_cast<char16_t>(0xDBFF)}), "x\xEF\xBF\xBD");
    std::u16string utf16 = u"keep";
    // The truncated two-byte sequence fails, and the output is cleared even though it held "keep"
    // before.
    EXPECT_FALSE(Utf8ToUtf16("bad\xC3", &utf16));
    EXPECT_TRUE(utf16.empty());
}

TEST(TextEncoding, Latin1FallbackAndSingleByteConversions) {
    const std::string latin1 = "Vid\xE9o";
    // The byte E9 starts no valid UTF-8 sequence, so strict decoding gives nothing, while the
    // Latin-1 reading maps the byte to U+00E9.
    EXPECT_EQ(Utf8ToWString(latin1), L"");
    EXPECT_EQ(AnsiToWString(latin1), L"Vid\u00E9o");
    EXPECT_EQ(Utf8OrLatin1ToWString(latin1), L"Vid\u00E9o");
    // Input that is valid UTF-8 is decoded as UTF-8, not byte by byte, so both spellings give the
    // same text.
    EXPECT_EQ(Utf8OrLatin1ToWString("Vid\xC3\xA9o"), L"Vid\u00E9o");
    EXPECT_EQ(Utf8OrLatin1ToUtf8(latin1), "Vid\xC3\xA9o");
    // The single-allocation forms behind the file opens: the same two conversions.
    std::unique_ptr<wchar_t[]> viaUtf8 = Utf8ToWideNew("Vid\xC3\xA9o");
    ASSERT_NE(viaUtf8, nullptr);
    EXPECT_STREQ(viaUtf8.get(), L"Vid\u00E9o");
    // Like Utf8ToWide, the New form gives null for text that is not UTF-8.
    EXPECT_EQ(Utf8ToWideNew(latin1.c_str()), nullptr);
    std::unique_ptr<wchar_t[]> viaLatin1 = AnsiToWideNew(latin1.c_str());
    ASSERT_NE(viaLatin1, nullptr);
    EXPECT_STREQ(viaLatin1.get(), L"Vid\u00E9o");
    EXPECT_EQ(Utf8ToWideNew(nullptr), nullptr);
    EXPECT_EQ(AnsiToWideNew(nullptr), nullptr);

    std::string allBytes;
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    // All bytes 1..255 survive the single-byte round trip, which shows that each byte maps to the
    // code point of the same value.
    EXPECT_EQ(WideToAnsiString(AnsiToWString(allBytes)), allBytes);
    // No single-byte form above U+00FF: '?', and the rest is kept.
    EXPECT_EQ(WideToAnsiString(L"a\u20ACb\u00FF"), "a?b\xFF");
    // U+0100 is the first code point with no single-byte form.
    std::unique_ptr<char[]> ansi(WideToAnsi(L"\u0100z"));
    EXPECT_STREQ(ansi.get(), "?z");
}

TEST(TextEncoding, ConversionsIgnoreTheLocale) {
    // setlocale returns static storage that the next call may overwrite, so the name is copied
    // before the locale is changed and then restored at the end.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // The "C" locale has no mapping for é, so matching results show the conversions do not use the
    // locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(WideToUtf8String(L"Vid\u00E9o"), "Vid\xC3\xA9o");
    EXPECT_EQ(Utf8ToWString("Vid\xC3\xA9o"), L"Vid\u00E9o");
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
