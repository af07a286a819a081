/*
 * Tests the path and text helpers. The path functions split at the last '/' and the last '.'
 * anywhere in the text, so a dot in a folder name counts as the extension start:
 * "/a/my.folder/clip" yields "folder/clip". Case folding changes only ASCII letters, in both
 * narrow and wide strings. The in-place forms return their argument and pass null through. Trim
 * removes spaces only.
 */
#include "platform/string_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
    std::string path, folder, name, extension, stripped;
};

TEST(StringHelpers, PathPartsUseTheLastOccurrenceInTheWholeText) {
    const PathCase cases[] = {
        {"/home/u/b.avi", "/home/u", "b.avi", "avi", "/home/u/b"},
        {"b.avi", "", "b.avi", "avi", "b"},
        {"/x.avi", "/", "x.avi", "avi", "/x"},
        {"/home/u/", "/home/u", "", "/home/u/", "/home/u/"},
        {"/a/my.folder/clip", "/a/my.folder", "clip", "folder/clip", "/a/my"},
        {"clip", "", "clip", "clip", "clip"},
        {"a\\b.c", "", "a\\b.c", "c", "a\\b"},  // a backslash is an ordinary character
        {"", "", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFolderPath(c.path), c.folder);
        EXPECT_EQ(GetFileName(c.path), c.name);
        EXPECT_EQ(GetFileExtension(c.path), c.extension);
        EXPECT_EQ(StripExtension(c.path), c.stripped);
    }
}

TEST(StringHelpers, TextBeforeAndAfterLastSeparator) {
    EXPECT_EQ(GetTextBeforeLast(",", "a,b,c"), "a,b");
    EXPECT_EQ(GetTextAfterLast(",", "a,b,c"), "c");
    EXPECT_EQ(GetTextBeforeLast(",", "abc"), "");
    EXPECT_EQ(GetTextAfterLast(",", "abc"), "abc");
    // An empty separator gives "" on both sides.
    EXPECT_EQ(GetTextBeforeLast("", "abc"), "");
    EXPECT_EQ(GetTextAfterLast("", "abc"), "");
    EXPECT_EQ(GetTextBeforeLast("::", "a::b::c"), "a::b");
    EXPECT_EQ(GetTextAfterLast("::", "a::b::c"), "c");
}

TEST(StringHelpers, TrailingSlash) {
    // No slash is added to an empty string or doubled, and a trailing backslash does not count as
    // one. AddTrailingBackslash appends '/' as well.
    EXPECT_EQ(AddTrailingSlash(std::string()), "");
    EXPECT_EQ(AddTrailingSlash(std::string("/")), "/");
    EXPECT_EQ(AddTrailingSlash(std::string("a")), "a/");
    EXPECT_EQ(AddTrailingSlash(std::string("a\\")), "a\\/");
    EXPECT_EQ(AddTrailingBackslash(std::string("/tmp")), "/tmp/");
    EXPECT_EQ(AddTrailingSlash(std::wstring(L"/t\u00E9")), L"/t\u00E9/");
    EXPECT_EQ(AddTrailingSlash(std::wstring()), L"");
}

TEST(StringHelpers, CaseFoldingTouchesOnlyAsciiLetters) {
    // "ÄVI.AVI" in UTF-8: the Ä keeps its case and its bytes.
    EXPECT_EQ(ToLower(std::string("\xC3\x84VI.AVI")), "\xC3\x84vi.avi");
    // '@', '[', '`' and '{' lie just outside the ASCII letter ranges, so they must stay unchanged.
    EXPECT_EQ(ToUpper(std::string("\xC3\xA4vi.avi z@[`{")), "\xC3\xA4VI.AVI Z@[`{");
    EXPECT_EQ(ToLower(std::wstring(L"\u00C4VI.AVI")), L"\u00C4vi.avi");
    EXPECT_EQ(ToUpper(std::wstring(L"\u00E4vi")), L"\u00E4VI");

    char narrow[] = "MiXeD";
    EXPECT_EQ(ToLowerInPlace(narrow), narrow);
    EXPECT_STREQ(narrow, "mixed");
    wchar_t wide[] = L"MiXeD";
    EXPECT_EQ(ToUpperInPlace(wide), wide);
    EXPECT_STREQ(wide, L"MIXED");
    // The other two in-place forms, with letters outside ASCII that keep their case.
    char utf8[] = "\xC3\xA4vi.avi z@[`{";
    EXPECT_EQ(ToUpperInPlace(utf8), utf8);
    EXPECT_STREQ(utf8, "\xC3\xA4VI.AVI Z@[`{");
    wchar_t accented[] = L"\u00C4VI.AVI";
    EXPECT_EQ(ToLowerInPlace(accented), accented);
    EXPECT_STREQ(accented, L"\u00C4vi.avi");
    EXPECT_EQ(ToUpperInPlace(static_cast<char *>(nullptr)), nullptr);
    EXPECT_EQ(ToLowerInPlace(static_cast<wchar_t *>(nullptr)), nullptr);
    EXPECT_EQ(ToLowerInPlace(static_cast<char *>(nullptr)), nullptr);
    EXPECT_EQ(ToUpperInPlace(static_cast<wchar_t *>(nullptr)), nullptr);
}

TEST(StringHelpers, TrimRemovesBlanksOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a b  ", "a b"}, {"\ta ", "\ta"}, {"a\r\n", "a\r\n"}, {"    ", ""}, {"", ""}, {"x", "x"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(Trim(in), out) << '"' << in << '"';
    EXPECT_EQ(Trim(std::wstring(L"  \u00E9 ")), L"\u00E9");
}

}  // namespace
