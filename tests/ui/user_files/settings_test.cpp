/*
 * Tests how preset files are read and written. LoadSettings fills an AppSettings from a missing,
 * damaged, legacy or rotated file, and keeps defaults for every entry the file lacks. SaveSettings
 * writes the entries in a fixed order in the legacy form. The overloads that take only a path work
 * on the shared object from GetAppSettings(). SetDestPath refuses folders that would break the tag
 * text, and SetPage grows the page list, filling gaps with kNoDevice.
 */
#include "ui/user_files/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/tag_text.h"
#include "tests/support/test_support.h"

namespace {

// A vector copy of the default device pages, so it compares directly with what GetPages() returns.
const std::vector<int32_t> kDefaults(kDefaultDevicePages.begin(), kDefaultDevicePages.end());

// The shapes a preset file can have on disk. Missing writes nothing, so the load has to fall back
// to defaults on its own.
enum class Form { Missing, Legacy, Rotated, Damaged };

// Returns true for Missing without creating a file, so the caller's ASSERT passes and LoadSettings
// finds no file at the path.
bool WriteSettingsFile(const std::string &path, Form form, const std::string &text) {
    TagText doc;
    doc.SetText(text);
    switch (form) {
        case Form::Missing:
            return true;
        case Form::Legacy:
            return doc.SaveLegacy(path);
        case Form::Rotated:
            return doc.SaveEncoded(path);
        // Damaged ignores the text and writes raw bytes that neither encoded form produces.
        case Form::Damaged:
            // Four bytes that are no byte's image in the legacy form.
            return test::WriteFile(path, "\x01\x02\x03\x04");
    }
    // Gives every path through the function a return value; it is only reached for a value outside
    // the enum.
    return false;
}

// One load scenario: what is written and how, then every field LoadSettings is expected to
// produce.
struct LoadCase {
    const char *what;
    Form form;
    std::string text;
    int32_t selected;
    int32_t remux;
    int32_t dest;
    std::string destPath;
    // The complete page list after the load, not only the entries the file names.
    std::vector<int32_t> pages;
};

TEST(SettingsTest, LoadReadsEachFormOfThePresetFile) {
    const std::string utf8Folder = "/home/b\xC3\xA9la/Vid\xC3\xA9os \xE2\x98\x85/";
    // Two cases read differently. A missing or damaged file gives remux 1, but an existing file
    // without a remux entry gives 0. A folder holding '<' is dropped to an empty path, while its
    // dest of 4 is still kept. With four pages, the entries from the fifth on keep the default
    // list's values, 22 through 52, so the list still has nine entries.
    const LoadCase cases[] = {
        {"missing file", Form::Missing, "", 0, 1, 0, "", kDefaults},
        {"damaged file", Form::Damaged, "", 0, 1, 0, "", kDefaults},
        {"old form: the device id alone", Form::Legacy, "23", 23, 1, 0, "", kDefaults},
        {"four pages: tabs 4 to 8 get their own defaults",
         Form::Legacy,
         "<root><remux>1</remux><selected>9</selected><page>1</page><page>2</page>"
         "<page>3</page><page>4</page></root>",
         9,
         1,
         0,
         "",
         {1, 2, 3, 4, 22, 29, 35, 42, 52}},
        {"no remux entry reads as off", Form::Legacy, "<root><selected>12</selected></root>", 12, 0,
         0, "", kDefaults},
        {"chosen folder", Form::Legacy,
         "<root>\r\n<dest>4</dest>\r\n<dest_path>" + utf8Folder +
             "</dest_path>\r\n<remux>1</remux>\r\n</root>\r\n",
         0, 1, 4, utf8Folder, kDefaults},
        {"rotated form", Form::Rotated, "<root><dest>2</dest><selected>48</selected></root>", 48, 0,
         2, "", kDefaults},
        {"hand-edited folder the file cannot hold", Form::Legacy,
         "<root><dest>4</dest><dest_path>/a<b/</dest_path></root>", 0, 0, 4, "", kDefaults},
    };
    // Each case gets its own TempFolder, so a file written by one case never shows up in the next.
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder tmp;
        const std::string path = tmp.File(kPresetFileName);
        ASSERT_TRUE(WriteSettingsFile(path, c.form, c.text));
        AppSettings settings;
        // LoadSettings returns true even for missing and damaged files. A fallback shows in the
        // values, never in the result.
        EXPECT_TRUE(LoadSettings(settings, path));
        EXPECT_EQ(settings.selected, c.selected);
        EXPECT_EQ(settings.remux, c.remux);
        EXPECT_EQ(settings.dest, c.dest);
        EXPECT_EQ(settings.GetDestPath(), c.destPath);
        EXPECT_EQ(settings.GetPages(), c.pages);
    }
}

TEST(SettingsTest, SaveWritesTheEntriesInOrderAndLoadReadsThemBack) {
    test::TempFolder tmp;
    const std::string path = tmp.File(kPresetFileName);
    // A folder name need not be valid UTF-8 on Linux: every byte must come back as it was.
    const std::string folder = "/media/\xC3\xBC\xFF\x80 clips/";

    // Every field is set away from its default, so a field that fails to round-trip shows up
    // below.
    AppSettings saved;
    saved.dest = kDestChosenFolder;
    ASSERT_TRUE(saved.SetDestPath(folder));
    saved.send_itunes = 1;
    saved.audio_sync = 1;
    saved.remux = 0;
    saved.advanced = 1;
    saved.selected = 31;
    saved.last_page = 7;
    // Ten pages, one more than the defaults hold, so SaveSettings must write every entry and not
    // stop at the default count.
    saved.SetPages({39, 16, 18, 10, 22, 29, 35, 31, 52, 5});
    ASSERT_TRUE(SaveSettings(saved, path));

    // LoadEncoded decodes the written file back to text, so the exact entry order and the CRLF
    // after each tag can be compared.
    TagText file;
    ASSERT_TRUE(file.LoadEncoded(path));
    EXPECT_EQ(file.GetText(),
              "<root>\r\n<dest>4</dest>\r\n<dest_path>" + folder +
                  "</dest_path>\r\n<send_itunes>1</send_itunes>\r\n<audio_sync>1</audio_sync>\r\n"
                  "<remux>0</remux>\r\n<advanced>1</advanced>\r\n<selected>31</selected>\r\n"
                  "<last_page>7</last_page>\r\n<page>39</page>\r\n<page>16</page>\r\n"
                  "<page>18</page>\r\n<page>10</page>\r\n<page>22</page>\r\n<page>29</page>\r\n"
                  "<page>35</page>\r\n<page>31</page>\r\n<page>52</page>\r\n<page>5</page>\r\n"
                  "</root>\r\n");
    // The legacy form: four bytes per byte of text, no rotated-form magic.
    const std::string bytes = test::ReadFile(path);
    // Each byte of text becomes four bytes on disk: a text of N characters gives a file of 4N
    // bytes.
    EXPECT_EQ(bytes.size(), file.GetText().size() * 4);
    // The first four bytes must not be the rotated form's marker, which shows that SaveSettings
    // chose the legacy form.
    EXPECT_NE(bytes.substr(0, 4), "ZEN2");

    AppSettings loaded;
    loaded.SetPages({1, 2, 3});  // a second load replaces the pages, never appends to them
    ASSERT_TRUE(LoadSettings(loaded, path));
    EXPECT_EQ(loaded.dest, kDestChosenFolder);
    EXPECT_EQ(loaded.GetDestPath(), folder);
    EXPECT_EQ(loaded.send_itunes, 1);
    EXPECT_EQ(loaded.audio_sync, 1);
    EXPECT_EQ(loaded.remux, 0);
    EXPECT_EQ(loaded.advanced, 1);
    EXPECT_EQ(loaded.selected, 31);
    EXPECT_EQ(loaded.last_page, 7);
    // Ten pages come back unchanged, and none of the three pages set before the load remain.
    EXPECT_EQ(loaded.GetPages(), saved.GetPages());

    // Any other destination leaves the folder out of the file.
    saved.dest = kDestDesktop;
    // The same object is saved with only dest changed, so any difference in the file comes from
    // that field.
    ASSERT_TRUE(SaveSettings(saved, path));
    ASSERT_TRUE(file.LoadEncoded(path));
    EXPECT_EQ(file.GetText().find("dest_path"), std::string::npos);
    AppSettings again;
    ASSERT_TRUE(LoadSettings(again, path));
    EXPECT_EQ(again.dest, kDestDesktop);
    // The path comes back empty even though the saved object still holds it in memory, because no
    // dest_path entry was written.
    EXPECT_EQ(again.GetDestPath(), "");
    EXPECT_EQ(again.selected, 31);
}

// The program's own settings, which start-up reads and shutdown writes, go through the same file
// whichever form the path comes in; a null path is no file.
TEST(SettingsTest, TheProgramsSettingsTakeThePathInEitherForm) {
    // Pairs the char-pointer and std::string overloads of the program-wide save and load. This
    // local Form hides the file's enum of the same name inside the test.
    struct Form {
        const char *what;
        bool (*save)(const std::string &path);
        bool (*load)(const std::string &path);
    };
    // The lambdas capture nothing, so they convert to the plain function pointers the struct
    // holds.
    const Form forms[] = {
        {"text", [](const std::string &p) { return SaveSettings(p.c_str()); },
         [](const std::string &p) { return LoadSettings(p.c_str()); }},
        {"string", [](const std::string &p) { return SaveSettings(p); },
         [](const std::string &p) { return LoadSettings(p); }},
    };
    // The program's shared settings. The test resets them between steps and at its end, so later
    // tests start from defaults.
    AppSettings &settings = GetAppSettings();
    for (const Form &f : forms) {
        SCOPED_TRACE(f.what);
        test::TempFolder tmp;
        const std::string path = tmp.File(kPresetFileName);
        settings.Reset();
        settings.dest = kDestChosenFolder;
        ASSERT_TRUE(settings.SetDestPath("/home/u/out/"));
        settings.selected = 31;
        settings.SetPages(kDefaults);
        // Saves the shared settings. Reading them back into a separate object then checks the file
        // itself, not the memory.
        ASSERT_TRUE(f.save(path));
        AppSettings written;
        ASSERT_TRUE(LoadSettings(written, path));
        EXPECT_EQ(written.selected, 31);
        EXPECT_EQ(written.GetDestPath(), "/home/u/out/");

        // The reset comes before the load, so the values checked below can only come from the
        // file.
        settings.Reset();
        EXPECT_TRUE(f.load(path));
        EXPECT_EQ(settings.selected, 31);
        EXPECT_EQ(settings.dest, kDestChosenFolder);
        EXPECT_EQ(settings.GetDestPath(), "/home/u/out/");
        EXPECT_EQ(settings.GetPages(), kDefaults);
    }
    // A null path gives the save nowhere to write, so it fails.
    EXPECT_FALSE(SaveSettings(static_cast<const char *>(nullptr)));
    settings.selected = 31;
    // Loading from a null path succeeds and sets defaults, as a first start does. The selected
    // value of 31 becomes 0.
    EXPECT_TRUE(LoadSettings(static_cast<const char *>(nullptr)));  // a first start
    EXPECT_EQ(settings.selected, 0);
    EXPECT_EQ(settings.GetPages(), kDefaults);
    // Leaves the shared settings at defaults for whatever runs next.
    settings.Reset();
}

TEST(SettingsTest, AFolderTheFileCannotHoldIsNeverStored) {
    // Parentheses and an entity-like text are accepted. Every refused example below holds '<' or
    // '>'.
    EXPECT_TRUE(IsStorableFolder("/home/u/Videos (old)/&amp;/"));
    EXPECT_TRUE(IsStorableFolder(""));
    AppSettings settings;
    ASSERT_TRUE(settings.SetDestPath("/home/u/kept/"));
    for (const char *folder : {"/home/u/</dest_path>/", "/x/</root>/", "/a>b/", "/a<b/"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(IsStorableFolder(folder));
        // A refused folder leaves the earlier path in place rather than clearing it.
        EXPECT_FALSE(settings.SetDestPath(folder));
        EXPECT_EQ(settings.GetDestPath(), "/home/u/kept/");
    }

    // So a saved "preset" always reads back whole.
    test::TempFolder tmp;
    settings.dest = kDestChosenFolder;
    settings.selected = 44;
    settings.SetPages(kDefaults);
    // dest is the chosen-folder value, so the kept path is written and must parse back whole.
    ASSERT_TRUE(SaveSettings(settings, tmp.File(kPresetFileName)));
    AppSettings loaded;
    ASSERT_TRUE(LoadSettings(loaded, tmp.File(kPresetFileName)));
    EXPECT_EQ(loaded.GetDestPath(), "/home/u/kept/");
    EXPECT_EQ(loaded.selected, 44);
}

// Setting index 4 on a two-entry list fills indices 2 and 3 with kNoDevice. A negative index
// changes nothing, and reading a negative index or one past the end gives kNoDevice.
TEST(SettingsTest, PagesGrowForTabsPastTheList) {
    AppSettings settings;
    settings.SetPages({39, 16});
    settings.SetPage(4, 23);
    settings.SetPage(-1, 5);  // ignored
    EXPECT_EQ(settings.GetPages(), (std::vector<int32_t>{39, 16, kNoDevice, kNoDevice, 23}));
    EXPECT_EQ(settings.GetPage(4), 23);
    EXPECT_EQ(settings.GetPage(5), kNoDevice);
    EXPECT_EQ(settings.GetPage(-1), kNoDevice);
}

}  // namespace
