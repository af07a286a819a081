#include "platform/tag_text.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <clocale>
#include <csignal>
#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using namespace std::string_literals;

TEST(TagTextTest, GetValueWalksEntriesOfOneNameAndRestartsOnAnother) {
    struct Step {
        const char *name;
        const char *expected;
    };
    struct Case {
        const char *text;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"<a>1</a><b>2</b><a>3</a>", {{"a", "1"}, {"a", "3"}, {"a", ""}, {"a", "1"}}},
        {"<a>1</a><b>2</b><a>3</a>", {{"a", "1"}, {"b", "2"}, {"a", "1"}}},
        {"<a>1</a><b>2</b><a>3</a>", {{"c", ""}, {"a", "1"}, {"b", "2"}, {"b", ""}}},
        // A missing closing tag gives "" and the next call starts over.
        {"<a>1</a><a>2", {{"a", "1"}, {"a", ""}, {"a", "1"}}},
        // Names are matched whole and case-sensitively.
        {"<ab>x</ab><A>y</A><a>z</a>", {{"a", "z"}, {"A", "y"}}},
        {"<a></a><a>v</a>", {{"a", ""}, {"a", "v"}}},
    };
    for (const Case &c : cases) {
        TagText doc;
        doc.SetText(c.text);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(std::string(c.text) + " step " + std::to_string(i));
            EXPECT_EQ(doc.GetValue(c.steps[i].name), c.steps[i].expected);
        }
    }
}

TEST(TagTextTest, NestedValueKeepsItsTagsAndCanBeDescendedInto) {
    TagText doc;
    doc.SetText("<page><x>y</x><z>w</z></page><x>outer</x>");
    std::string page = doc.GetValue("page");
    EXPECT_EQ(page, "<x>y</x><z>w</z>");
    TagText inner;
    inner.SetText(page);
    EXPECT_EQ(inner.GetValue("x"), "y");
    EXPECT_EQ(inner.GetValue(std::string("z")), "w");
    EXPECT_EQ(doc.GetValue("x"), "y");  // a new name restarts from the top

    // FindFrom searches from the cursor and moves it.
    TagText find;
    find.SetText("abcabc");
    EXPECT_EQ(find.FindFrom("bc"), 1);
    EXPECT_EQ(find.FindFrom("a"), 3);
    EXPECT_EQ(find.FindFrom("zz"), -1);
    EXPECT_EQ(find.FindFrom("a"), 0);
}

TEST(TagTextTest, WritersBuildExactLines) {
    TagText doc;
    doc.AddEntry("dest", "2");
    EXPECT_EQ(doc.GetText(), "<dest>2</dest>\r\n");
    doc.SetText("");
    doc.AddOpenTag("page");
    doc.AddEntry(std::string("k"), std::string("v"));
    doc.AddCloseTag(std::string("page"));
    EXPECT_EQ(doc.GetText(), "<page>\r\n<k>v</k>\r\n</page>\r\n");
    EXPECT_EQ(doc.GetValue("k"), "v");
    EXPECT_STREQ(doc.GetTextData(), doc.GetText().c_str());
}

TEST(TagTextTest, FromWideIsUtf8WhateverTheLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(TagText::FromWide(L"Vid\u00e9o"), "Vid\xc3\xa9o");
    EXPECT_EQ(TagText::FromWide(std::wstring(L"\U0001F600")), "\xf0\x9f\x98\x80");
    EXPECT_EQ(TagText::FromWide(static_cast<const wchar_t *>(nullptr)), "");
    TagText doc;
    doc.SetTextUtf16(L"\ufeff<a>\u00e9</a>");
    EXPECT_EQ(doc.GetText(), "<a>\xc3\xa9</a>");
}

// Every byte value 1..255, a few multi-byte UTF-8 characters and the entry syntax.
std::string AllBytesText() {
    std::string text;
    for (int b = 1; b < 256; ++b) text.push_back(static_cast<char>(b));
    return text + "<n>Vid\xc3\xa9o \xe2\x82\xac \xf0\x9f\x98\x80</n>\r\n";
}

TEST(TagTextTest, EncodedFormsRoundTripEveryByte) {
    test::TempFolder tmp;
    using Saver = bool (TagText::*)(const std::string &) const;
    for (Saver save :
         {static_cast<Saver>(&TagText::SaveLegacy), static_cast<Saver>(&TagText::SaveEncoded)}) {
        TagText out;
        out.SetText(AllBytesText());
        std::string path = tmp.File("doc");
        ASSERT_TRUE((out.*save)(path));
        std::string file = test::ReadFile(path);
        EXPECT_EQ(file.find("Vid"), std::string::npos) << "stored in the clear";

        TagText in;
        ASSERT_TRUE(in.LoadEncoded(path));
        EXPECT_EQ(in.GetText(), AllBytesText());
        EXPECT_EQ(in.GetValue("n"), "Vid\xc3\xa9o \xe2\x82\xac \xf0\x9f\x98\x80");
    }
    TagText empty;
    EXPECT_FALSE(empty.SaveEncoded(tmp.File("empty")));
}

TEST(TagTextTest, LoadEncodedDetectsTheFormAndRefusesBrokenFiles) {
    // Fixed vectors: the data files shipped with the program depend on these exact forms.
    // Rotated "ab": 'a' 0x61 turned left by 1 = 0xC2, 'b' 0x62 turned right by 3 = 0x4C.
    // Legacy 'a': 0x4D000056 | (0x61^0xA7)<<16 | ((0x61*29+0x5B)&0xFF)<<8 = 0x4DC65856.
    struct Case {
        std::string file;
        bool loads;
        std::string text;
    };
    const Case cases[] = {
        {"", false, ""},
        {"ZEN", false, ""},
        {"ZEN2", false, ""},
        {"ZEN2\xc2\x4c", true, "ab"},
        {"\x56\x58\xc6\x4d", true, "a"},
        {"\x56\x58\xc6\x4d\x56\x58", true, "a"},  // a trailing partial word is ignored
        {"\x56\x58\xc6\x4e", false, ""},          // no byte's image
        {"ZEN1", false, ""},                      // not the magic: legacy, and corrupt
        {"plain <a>text</a>", false, ""},
    };
    test::TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        ASSERT_TRUE(test::WriteFile(tmp.File("f"), c.file));
        TagText doc;
        doc.SetText("<k>old</k><k>next</k>");
        EXPECT_EQ(doc.GetValue("k"), "old");
        EXPECT_EQ(doc.LoadEncoded(tmp.File("f")), c.loads);
        if (c.loads) {
            EXPECT_EQ(doc.GetText(), c.text);
        } else {
            // Text and cursor untouched.
            EXPECT_EQ(doc.GetValue("k"), "next");
        }
    }
    TagText doc;
    EXPECT_FALSE(doc.LoadEncoded(tmp.Path()));  // a folder is no file
    EXPECT_FALSE(doc.LoadPlain(tmp.Path()));
    EXPECT_FALSE(doc.LoadPlain(tmp.File("missing")));
    EXPECT_FALSE(doc.LoadUtf16(""));
    EXPECT_FALSE(doc.LoadEncoded(static_cast<const char *>(nullptr)));
}

TEST(TagTextTest, PlainAndUtf16Files) {
    test::TempFolder tmp;
    TagText doc;
    doc.SetText("<a>Vid\xc3\xa9o</a>");
    ASSERT_TRUE(doc.Save(tmp.File("plain")));
    EXPECT_EQ(test::ReadFile(tmp.File("plain")), "<a>Vid\xc3\xa9o</a>");
    ASSERT_TRUE(doc.SaveWithNewline(tmp.File("plain")));
    EXPECT_EQ(test::ReadFile(tmp.File("plain")), "<a>Vid\xc3\xa9o</a>\n");

    ASSERT_TRUE(doc.SaveUtf16(tmp.File("utf16")));
    EXPECT_EQ(test::ReadFile(tmp.File("utf16")),
              "\xff\xfe<\0a\0>\0V\0i\0d\0\xe9\0o\0<\0/\0a\0>\0"s);

    TagText in;
    ASSERT_TRUE(in.LoadUtf16(tmp.File("utf16")));
    EXPECT_EQ(in.GetText(), doc.GetText());

    // No mark, typographic quotes, a character outside the basic plane, a stop at a zero unit.
    ASSERT_TRUE(
        test::WriteFile(tmp.File("quotes"), "\x18\x20i\0t\0\x19\x20s\0\x3d\xd8\x00\xde\0\0x\0"s));
    ASSERT_TRUE(in.LoadUtf16(tmp.File("quotes")));
    EXPECT_EQ(in.GetText(), "'it's\xf0\x9f\x98\x80");

    // Text that is not UTF-8 is written byte by byte as ISO 8859-1 rather than lost.
    doc.SetText("caf\xe9");
    ASSERT_TRUE(doc.SaveUtf16(tmp.File("latin1")));
    EXPECT_EQ(test::ReadFile(tmp.File("latin1")),
              "\xff\xfe"
              "c\0a\0f\0\xe9\0"s);

    // A plain load stops at a zero byte.
    ASSERT_TRUE(test::WriteFile(tmp.File("zero"), "ab\0cd"s));
    ASSERT_TRUE(in.LoadPlain(tmp.File("zero")));
    EXPECT_EQ(in.GetText(), "ab");
}

TEST(TagTextTest, WritersReportAFullDevice) {
    struct stat before {};
    ASSERT_EQ(stat("/dev/full", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    TagText doc;
    doc.SetText("<a>1</a>");
    EXPECT_FALSE(doc.Save("/dev/full"));
    EXPECT_FALSE(doc.SaveWithNewline("/dev/full"));
    EXPECT_FALSE(doc.SaveUtf16("/dev/full"));
    EXPECT_FALSE(doc.SaveLegacy("/dev/full"));
    EXPECT_FALSE(doc.SaveEncoded("/dev/full"));
    // The device was written in place, never replaced by a file.
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_FALSE(doc.Save(""));
    EXPECT_FALSE(doc.Save("/nonexistent-folder/x"));
}

TEST(TagTextTest, FailedWriteKeepsTheOldFile) {
    test::TempFolder tmp;
    std::string path = tmp.File("preset");
    TagText old;
    old.AddEntry("dest", "old");
    ASSERT_TRUE(old.SaveLegacy(path));
    std::string oldBytes = test::ReadFile(path);

    TagText big;
    big.AddEntry("dest", std::string(100000, 'x'));
    // A child with a small file-size limit: its writes past the limit fail like a full disk.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(big.SaveLegacy(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
    EXPECT_EQ(test::ReadFile(path), oldBytes);
    // No temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()),
                            std::filesystem::directory_iterator()),
              1);

    // A replaced file keeps its mode, and a write through a link updates the link's target.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(symlink(path.c_str(), tmp.File("link").c_str()), 0);
    ASSERT_TRUE(big.SaveLegacy(tmp.File("link")));
    struct stat st {};
    ASSERT_EQ(lstat(tmp.File("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TagText in;
    ASSERT_TRUE(in.LoadEncoded(path));
    EXPECT_EQ(in.GetText(), big.GetText());
    EXPECT_FALSE(big.Save(tmp.Path()));  // never replaces a folder
}

}  // namespace
