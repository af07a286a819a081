// The main window as the program builds it, under the virtual display: where every control
// stands, the destination chooser and the folder beside it, the shortened folder text, the
// background and the drop hint as drawn, a category change with files waiting, and the
// preferences over the queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/image_file.h"
#include "platform/text_encoding.h"
#include "tests/ui/main_window/main_window_screen.h"
#include "ui/main_window/mo_window.h"
#include "ui/main_window/pref_button.h"
#include "widgets/check_box.h"

namespace {

using test::Click;
using test::FakeQueueServices;
using test::Rgba;

class MainWindowOnScreen : public test::MainWindowScreen {};

TEST_F(MainWindowOnScreen, EveryControlStandsInItsPlace) {
    Build();
    const MainWindowParts p = GetMainWindowParts();
    // Nine categories of 80 pixels, centred.
    EXPECT_EQ(p.categoryTabs->GetTabCount(), 9);
    EXPECT_EQ(ScreenRect(p.categoryTabs), (std::vector<int>{40, 0, 760, GetSkinTabHeight()}));
    EXPECT_EQ(ScreenRect(p.destinationCombo), (std::vector<int>{108, 244, 248, 266}));
    EXPECT_EQ(ScreenRect(p.queuePanel), (std::vector<int>{43, 284, 757, 443}));
    const AppSkin &skin = GetAppSkin();
    EXPECT_EQ(ScreenRect(p.preferencesButton),
              (std::vector<int>{654, 245, 758, 245 + AppSkinRectHeight(skin.settingsUp)}));
    // Start and Pause share one place, centred, 10 pixels above the bottom; plain mode shows
    // neither.
    const int w = AppSkinRectWidth(skin.startUp), h = AppSkinRectHeight(skin.startUp);
    const std::vector<int> startPlace{(800 - w) / 2, 475 - h, (800 - w) / 2 + w, 475};
    EXPECT_EQ(ScreenRect(p.startButton), startPlace);
    EXPECT_EQ(ScreenRect(p.pauseButton), startPlace);
    EXPECT_FALSE(p.startButton->IsVisible());
    EXPECT_FALSE(p.pauseButton->IsVisible());
    // Info: the left half of its picture in the bottom-right corner.
    ImageData help;
    ASSERT_TRUE(LoadImageFile(&help, (DataFolder() + "btnhelp.zpg").c_str()));
    const int iw = static_cast<int>(help.width) / 2, ih = static_cast<int>(help.height);
    EXPECT_EQ(ScreenRect(p.infoButton), (std::vector<int>{800 - iw - 4, 485 - ih - 2, 796, 483}));
    // A first start chooses the first device of the first category.
    EXPECT_EQ(GetAppSettings().selected, GetDeviceIconRecords().front().deviceId);
    EXPECT_EQ(p.categoryTabs->GetSelected(), 0);
}

std::string g_pickedFolder;
std::vector<std::string> g_pickStarts;
bool Pick(const std::string &start, std::string *folder) {
    g_pickStarts.push_back(start);
    *folder = g_pickedFolder;
    return !g_pickedFolder.empty();
}

TEST_F(MainWindowOnScreen, TheDestinationChooserShowsTheStoredChoiceAndChecksANewFolder) {
    SetFolderPickerForTests(Pick);
    g_pickStarts.clear();
    const std::string videos = home_.File("Videos") + "/";
    // A long folder, shown shortened from the left.
    const std::string deep = home_.File(
                                 "a rather long folder name/with another long name/and "
                                 "then one more level/converted videos") +
                             "/";
    struct Stored {
        int dest;
        std::string destPath;
        int shown;
        std::string destination;
    };
    const Stored cases[] = {
        {7, "", kDestMovies, videos},
        {-1, "", kDestMovies, videos},
        {kDestChosenFolder, "", kDestMovies, videos},  // nothing to show for it
        {kDestSourceFolder, "", kDestSourceFolder, ""},
        {kDestChosenFolder, deep, kDestChosenFolder, deep},
    };
    for (const Stored &c : cases) {
        GetAppSettings().dest = c.dest;
        GetAppSettings().SetDestPath(c.destPath);
        Build();
        EXPECT_EQ(GetMainWindowParts().destinationCombo->GetSelected(), c.shown) << c.dest;
        EXPECT_EQ(GetAppSettings().dest, c.shown) << c.dest;
        EXPECT_EQ(GetAppSettings().GetDestinationFolder(), c.destination) << c.dest;
        Close();
    }
    // The last one is still built: its folder beside the chooser, no dialog at start-up.
    GetAppSettings().dest = kDestChosenFolder;
    GetAppSettings().SetDestPath(deep);
    Build();
    EXPECT_TRUE(g_pickStarts.empty());
    int width = 0;
    const std::wstring shown = GetFolderText(&width);
    EXPECT_LE(width, kFolderTextMaxWidth);
    EXPECT_GT(width, kFolderTextMaxWidth - 20);
    EXPECT_EQ(shown.substr(0, 3), L"...");
    EXPECT_EQ(shown.back(), L'/');

    ZComboBox *combo = GetMainWindowParts().destinationCombo;
    // A cancelled dialog falls back to "Movies"; so does a folder the settings cannot store.
    g_pickedFolder.clear();
    combo->Select(kDestChosenFolder);
    EXPECT_EQ(combo->GetSelected(), kDestMovies);
    EXPECT_EQ(GetAppSettings().dest, kDestMovies);
    EXPECT_TRUE(GetFolderText().empty());
    g_pickedFolder = home_.File("<odd>");
    combo->Select(kDestChosenFolder);
    EXPECT_EQ(combo->GetSelected(), kDestMovies);
    EXPECT_EQ(FakeQueueServices::Get().Notices(), std::vector<std::string>{"Choose Path"});
    EXPECT_EQ(GetAppSettings().GetDestPath(), deep);
    // A good one becomes the destination and is shown whole.
    g_pickedFolder = home_.File("out");
    combo->Select(kDestChosenFolder);
    // Each dialog opened on the folder the outputs went to at that moment.
    EXPECT_EQ(g_pickStarts, (std::vector<std::string>{deep, videos, videos}));
    EXPECT_EQ(GetAppSettings().dest, kDestChosenFolder);
    EXPECT_EQ(GetAppSettings().GetDestPath(), home_.File("out") + "/");
    EXPECT_EQ(GetAppSettings().GetDestinationFolder(), home_.File("out") + "/");
    EXPECT_EQ(GetFolderText(), Utf8ToWString(home_.File("out") + "/"));
    combo->Select(kDestDesktop);
    EXPECT_EQ(GetAppSettings().GetDestinationFolder(), home_.File("Desktop") + "/");
    EXPECT_TRUE(GetFolderText().empty());
    // Outputs beside their sources have no folder to start in: the dialog picks its own.
    g_pickedFolder.clear();
    combo->Select(kDestChosenFolder);
    combo->Select(kDestSourceFolder);
    combo->Select(kDestChosenFolder);
    EXPECT_EQ(g_pickStarts,
              (std::vector<std::string>{deep, videos, videos, home_.File("Desktop") + "/", ""}));
}

TEST_F(MainWindowOnScreen, FolderTextsAreShortenedFromTheLeftAndAlwaysEnd) {
    Build();
    const std::wstring fits = L"/home/ana/Videos/";
    const std::wstring longer =
        L"/home/ana/Videos/Converted for the living room/2024/summer holidays/beach/";
    struct Case {
        const wchar_t *what;
        std::wstring text;
        int limit;
    };
    const Case cases[] = {
        {L"fits", fits, kFolderTextMaxWidth},
        {L"too wide", longer, kFolderTextMaxWidth},
        {L"nothing fits", longer, 1},
        {L"short and nothing fits", L"ab", 1},
    };
    for (const Case &c : cases) {
        std::wstring text = c.text;
        const int width = ElideTextLeft(&text, c.limit);
        if (text == c.text) {
            EXPECT_TRUE(c.text.size() <= 3 || width <= c.limit) << c.what;
            continue;
        }
        EXPECT_EQ(text.substr(0, 3), L"...") << c.what;
        // What is kept is the end of the text.
        EXPECT_EQ(c.text.substr(c.text.size() - (text.size() - 3)), text.substr(3)) << c.what;
        EXPECT_TRUE(width <= c.limit || text == L"...") << c.what;
    }
    std::wstring fitting = fits;
    ElideTextLeft(&fitting, kFolderTextMaxWidth);
    EXPECT_EQ(fitting, fits);
}

TEST_F(MainWindowOnScreen, TheBackgroundAndTheDropHintShowUntilAFileIsTaken) {
    Build();
    test::SkinImage desk;
    ASSERT_TRUE(desk.Load(DataFolder() + "desk.zpg"));
    const std::vector<uint8_t> before = Capture();
    // Places no control covers show the background as drawn.
    for (const auto &[x, y] : {std::pair{20, 300}, {400, 232}, {600, 460}, {300, 272}}) {
        EXPECT_TRUE(test::Near(At(before, x, y), desk.Texel(x, y), 8)) << x << "," << y;
    }
    // The hint's dark blue letters in the middle of the queue panel.
    auto hintInk = [&](const std::vector<uint8_t> &pixels) {
        int ink = 0;
        for (int y = 355; y < 375; ++y)
            for (int x = 300; x < 500; ++x)
                ink += test::Near(At(pixels, x, y), {0, 0, 80, 255}, 40);
        return ink;
    };
    EXPECT_GT(hintInk(before), 100);
    FakeQueueServices::Get().HoldJobs(true);
    AddFileToQueue(Source("clip.avi"), true);
    ASSERT_FALSE(IsDropHintShown());
    EXPECT_EQ(hintInk(Capture()), 0);
}

// The drop frame: green along all four edges while shown, and never shown while a popup holds
// the main controls (asking meanwhile is not remembered).
TEST_F(MainWindowOnScreen, TheDropFrameRunsAlongTheEdgesOnlyWhileNoPopupIsOpen) {
    Build();
    // Places beside each edge that no control covers, each with the rows or columns that the
    // frame's two lines may fall on.
    struct Spot {
        int x, y, dx, dy;
    };
    const Spot spots[] = {{0, 300, 1, 0},
                          {kMainWindowWidth - 1, 300, -1, 0},
                          {20, 0, 0, 1},
                          {20, kMainWindowHeight - 1, 0, -1}};
    const auto framed = [&spots](const std::vector<uint8_t> &pixels) {
        std::vector<bool> edges;
        for (const Spot &s : spots) {
            bool green = false;
            for (int step = 0; step < 3; ++step) {
                const Rgba c = At(pixels, s.x + step * s.dx, s.y + step * s.dy);
                green = green || (c.g > c.r + 80 && c.g > c.b + 80);
            }
            edges.push_back(green);
        }
        return edges;
    };
    const std::vector<bool> none(4, false), all(4, true);
    EXPECT_EQ(framed(Capture()), none);

    SetMainControlsEnabledFlag(false);  // as an open popup holds them
    ShowDropFrame();
    SetMainControlsEnabledFlag(true);
    EXPECT_EQ(framed(Capture()), none);

    ShowDropFrame();
    EXPECT_EQ(framed(Capture()), all);
    HideDropFrame();
    EXPECT_EQ(framed(Capture()), none);
}

TEST_F(MainWindowOnScreen, ACategoryChangeSlidesToItsPageAndEmptiesTheWaitingQueue) {
    GetAppSettings().advanced = 1;
    Build();
    const MainWindowParts p = GetMainWindowParts();
    EXPECT_TRUE(p.startButton->IsVisible());
    AddFileToQueue(Source("a.avi"), true);
    AddFileToQueue(Source("b.avi"), true);
    ASSERT_EQ(GetQueueRows().size(), 2u);
    ZTabButton *tab = p.categoryTabs->GetTab(2);
    ASSERT_TRUE(Until([&] {
        GLWindowManager::Guard hold;
        return tab->WasSetUp();
    }));
    Click(tab);
    EXPECT_TRUE(GetQueueRows().empty());
    EXPECT_EQ(GetAppSettings().last_page, 2);
    EXPECT_EQ(GetAppSettings().selected, kDefaultDevicePages[2]);
    // The strip comes to rest on the third page: its four icons of 96 centred on the screen
    // (the slide's end offset is -2 x 800), every other page's off it.
    ASSERT_TRUE(Until([] {
        GLWindowManager::Guard hold;
        int firstOfPage = -1;
        for (MoIconDevice *icon : GetDeviceIcons()) {
            int r[4];
            icon->GetScreenRect(r);
            const bool onScreen = r[2] > 0 && r[0] < kMainWindowWidth;
            if (onScreen != (icon->GetCategory() == 2)) return false;
            if (onScreen && firstOfPage < 0) firstOfPage = r[0];
        }
        return firstOfPage == (kMainWindowWidth - 4 * 96) / 2;
    }));
    EXPECT_EQ(GetSelectedDeviceIcon()->GetDeviceId(), kDefaultDevicePages[2]);
    EXPECT_TRUE(FakeQueueServices::Get().Jobs().empty());
}

TEST_F(MainWindowOnScreen, PreferencesOverTheQueueHoldTheControlsAndTheirChoicesApply) {
    Build();
    const MainWindowParts p = GetMainWindowParts();
    FakeQueueServices::Get().HoldJobs(true);
    AddFileToQueue(Source("waiting.avi"), true);
    FakeQueueServices::Get().Release();
    ASSERT_TRUE(Until([] {
        const std::vector<MoConvElement *> rows = GetQueueRows();
        return rows.size() == 1 && rows[0]->GetModel().StateText() == "100.00%";
    }));
    ASSERT_TRUE(Until([&] { return p.destinationCombo->IsEnabled(); }));
    ASSERT_TRUE(Until([&] {
        GLWindowManager::Guard hold;
        return p.preferencesButton->WasSetUp();
    }));

    Click(p.preferencesButton);
    MoSettingsWindow *preferences = GetOpenSettingsWindow();
    ASSERT_NE(preferences, nullptr);
    ASSERT_TRUE(Until([&] {
        GLWindowManager::Guard hold;
        return preferences->GetCheckBox(MoSettingsWindow::kAdvanced) &&
               preferences->GetCheckBox(MoSettingsWindow::kAdvanced)->WasSetUp() &&
               preferences->GetCloseButton() && preferences->GetCloseButton()->WasSetUp();
    }));
    // While it is open, drops are refused and the controls wait.
    EXPECT_FALSE(p.destinationCombo->IsEnabled());
    EXPECT_FALSE(p.categoryTabs->GetTab(0)->IsEnabled());
    AddFileToQueue(Source("refused.avi"), true);
    EXPECT_EQ(GetQueueRows().size(), 1u);

    Click(preferences->GetCheckBox(MoSettingsWindow::kAdvanced));
    Click(preferences->GetCloseButton());
    EXPECT_EQ(GetAppSettings().advanced, 1);
    // Closing it shows Start for advanced mode and empties the queue, finished rows too.
    ASSERT_TRUE(Until([&] { return p.startButton->IsVisible() && GetQueueRows().empty(); }));
    ASSERT_TRUE(Until([&] { return p.destinationCombo->IsEnabled(); }));
    EXPECT_EQ(GetOpenSettingsWindow(), nullptr);
}

}  // namespace
