// The device icon strip under the virtual display with the project's device list: pages and
// sizes, the first-start choice, the slide to a tab's page on the render thread, the device a tab
// or a click chooses and when that empties the queue, the icons' alphas as drawn, and a device
// list with more categories than the settings remember.

#include "ui/main_window/device_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tag_text.h"
#include "tests/support/test_support.h"
#include "tests/ui/main_window/app_screen.h"
#include "widgets/tab_panel.h"

namespace {

using test::FakeQueue;

constexpr int kScreenWidth = 800;
constexpr int kStripY = 31;

uint32_t g_now = 1000;
uint32_t FakeClock(void *) {
    return g_now;
}

class DeviceStripGl : public test::AppScreen {
protected:
    void SetUp() override {
        AppScreen::SetUp();
        if (HasFatalFailure()) return;
        g_now = 1000;
        SetDeviceStripClockForTests(FakeClock, nullptr);
    }
    // The strip from `path`, built and set up.
    void Build(const std::string &path = test::DataFile(kDeviceIconFileName)) {
        ASSERT_TRUE(EnsureDeviceIconsLoaded(path));
        BuildDeviceIconStrip(kScreenWidth, kStripY);
        Frame();
    }
    static MoIconDevice *Icon(int32_t device) {
        for (MoIconDevice *icon : GetDeviceIcons())
            if (icon->GetDeviceId() == device) return icon;
        ADD_FAILURE() << "no icon for device " << device;
        return nullptr;
    }
    static int Left(GLWindow *window) { return Origin(window).x; }
    // One frame of the render thread: the slide's step, then the windows.
    void RenderFrame(uint32_t atMs) {
        g_now = atMs;
        AnimateDeviceIconStrip();
        Frame();
    }
    static std::vector<int32_t> Selected() {
        std::vector<int32_t> out;
        for (MoIconDevice *icon : GetDeviceIcons())
            if (icon->IsSelected()) out.push_back(icon->GetDeviceId());
        return out;
    }
};

TEST_F(DeviceStripGl, PagesCentreEachCategoryAndFirstStartChoosesTheFirstIcon) {
    ASSERT_EQ(GetAppSettings().selected, 0);  // a first start reads device 0
    Build();
    EXPECT_EQ(GetAppSettings().selected, 38);
    EXPECT_EQ(Selected(), std::vector<int32_t>{38});

    struct Case {
        int32_t device;
        int left, width;
    };
    const Case cases[] = {
        {38, (800 - 5 * 96) / 2, 96},           // five phones on page 0
        {39, (800 - 5 * 96) / 2 + 96, 96},      // next to it
        {16, 800 + 256, 96},                    // three tablets: 256 + page x
        {9, 3 * 800 + (800 - 9 * 88) / 2, 88},  // every player as wide as the first
        {56, 3 * 800 + (800 - 9 * 88) / 2 + 8 * 88, 88},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        MoIconDevice *icon = Icon(c.device);
        ASSERT_TRUE(icon);
        EXPECT_EQ(Left(icon), c.left);
        EXPECT_EQ(Origin(icon).y, kStripY);
        EXPECT_EQ(icon->GetSize().first, c.width);
    }
}

TEST_F(DeviceStripGl, ARememberedDeviceIsSelectedAtStart) {
    GetAppSettings().selected = 18;
    Build();
    EXPECT_EQ(GetAppSettings().selected, 18);
    EXPECT_EQ(Selected(), std::vector<int32_t>{18});
}

TEST_F(DeviceStripGl, TabSlidesOnTheRenderThreadToItsPageAndChoosesItsDevice) {
    Build();
    MoIconDevice *tv = Icon(18);
    ASSERT_TRUE(tv);
    const int tvPageX = Left(tv);
    ASSERT_EQ(tvPageX, 1600 + (800 - 4 * 96) / 2);
    // The category tabs as the main window makes them, one per category name.
    ZTabPanel *tabs = nullptr;
    {
        GLWindowManager::Guard hold;
        const std::vector<std::string> names = GetDeviceCategoryNames();
        const int width = 80 * static_cast<int>(names.size());
        tabs = new ZTabPanel((kScreenWidth - width) / 2, width, GetSkinTabHeight());
        for (const std::string &name : names) tabs->AddTab(name, 80);
        tabs->SetTabCallback(OnCategoryTabChanged, nullptr);
    }
    Frame();

    test::PressOn(tabs->GetTab(2));
    test::ReleaseOn(tabs->GetTab(2));
    AppSettings &settings = GetAppSettings();
    EXPECT_EQ(settings.selected, 18);  // the device tab 2 remembers by default
    EXPECT_EQ(settings.last_page, 2);
    EXPECT_EQ(Selected(), std::vector<int32_t>{18});
    EXPECT_EQ(FakeQueue::Get().clears, 1);  // also in plain mode
    // The UI thread only hands the tab over; nothing moves before the next frame.
    EXPECT_EQ(Left(tv), tvPageX);

    RenderFrame(1000);
    EXPECT_TRUE(IsDeviceStripSliding());
    EXPECT_EQ(Left(tv), tvPageX);
    RenderFrame(1250);
    const int midway = Left(tv);
    EXPECT_LT(midway, tvPageX);
    EXPECT_GT(midway, tvPageX - 1600);

    // Another tab while sliding goes on from where the strip is, not from a page edge.
    MoIconDevice *player = Icon(10);
    ASSERT_TRUE(player);
    const int playerPageX = Left(player) - (midway - tvPageX);
    OnCategoryTabChanged(nullptr, 3, nullptr);
    RenderFrame(1250);
    EXPECT_EQ(Left(tv), midway);
    RenderFrame(1750);
    EXPECT_FALSE(IsDeviceStripSliding());
    EXPECT_FLOAT_EQ(GetDeviceStripOffset(), -2400.0f);
    EXPECT_EQ(Left(player), playerPageX - 2400);
    EXPECT_EQ(settings.selected, 10);
    EXPECT_EQ(FakeQueue::Get().clears, 2);

    // Back to tab 2: it ends exactly on the page after the slide's time.
    OnCategoryTabChanged(nullptr, 2, nullptr);
    RenderFrame(2000);
    RenderFrame(2500);
    EXPECT_FLOAT_EQ(GetDeviceStripOffset(), -1600.0f);
    EXPECT_EQ(Left(tv), tvPageX - 1600);
}

TEST_F(DeviceStripGl, IconClickChoosesTheDeviceAndEmptiesAnAdvancedQueueOnlyOnAChange) {
    Build();
    AppSettings &settings = GetAppSettings();
    struct Case {
        const char *what;
        int advanced;
        int32_t device;
        int clears;
    };
    const Case cases[] = {
        {"advanced, the device already chosen", 1, 38, 0},
        {"advanced, another device", 1, 39, 1},
        {"plain mode never empties on a click", 0, 40, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings.advanced = c.advanced;
        test::Click(Icon(c.device));
        EXPECT_EQ(settings.selected, c.device);
        EXPECT_EQ(settings.GetPage(0), c.device);
        EXPECT_EQ(Selected(), std::vector<int32_t>{c.device});
        EXPECT_EQ(FakeQueue::Get().clears, c.clears);
    }
    // The tab remembers the click.
    OnCategoryTabChanged(nullptr, 1, nullptr);
    OnCategoryTabChanged(nullptr, 0, nullptr);
    EXPECT_EQ(settings.selected, 40);
}

TEST_F(DeviceStripGl, HoverAndPressShowInTheDrawnAlpha) {
    Build();
    MoIconDevice *selected = Icon(38);
    MoIconDevice *other = Icon(39);
    DeviceIconRecord record;
    ASSERT_TRUE(FindDeviceIconRecord(39, &record));
    test::SkinImage atlas;
    ASSERT_TRUE(atlas.Load(test::DataFile("icons_device.zpg")));
    // The icon's picture as drawn over black at `alpha` (the outermost ring left out).
    auto expectDrawn = [&](uint8_t alpha) {
        SCOPED_TRACE(int(alpha));
        Frame();
        const Point o = Origin(other);
        const int w = record.x2 - record.x1, h = record.y2 - record.y1;
        ExpectBlock(o.x + 1, o.y + 1, w - 2, h - 2, [&](int i, int j) {
            return test::Over(atlas.Texel(record.x1 + i + 1, record.y1 + j + 1),
                              PackRgba(255, 255, 255, alpha), {0, 0, 0, 255});
        });
    };
    expectDrawn(MoIconDevice::kAlphaIdle);
    test::MoveOnto(other);
    EXPECT_EQ(other->GetAlpha(), MoIconDevice::kAlphaHover);
    expectDrawn(MoIconDevice::kAlphaHover);
    test::MovePointer(test::kOutside);
    EXPECT_EQ(other->GetAlpha(), MoIconDevice::kAlphaIdle);

    test::MoveOnto(selected);
    EXPECT_EQ(selected->GetAlpha(), MoIconDevice::kAlphaSelected);
    test::MovePointer(test::kOutside);
    EXPECT_EQ(selected->GetAlpha(), MoIconDevice::kAlphaSelected);

    // Held: full alpha, also once the pointer leaves and when it comes back; released outside:
    // dim again.
    test::PressOn(other);
    EXPECT_EQ(other->GetAlpha(), MoIconDevice::kAlphaSelected);
    test::MovePointer(test::kOutside);
    EXPECT_EQ(other->GetAlpha(), MoIconDevice::kAlphaSelected);
    test::MoveOnto(other);
    EXPECT_EQ(other->GetAlpha(), MoIconDevice::kAlphaSelected);
    test::MovePointer(test::kOutside);
    test::ReleaseAt(test::kOutside);
    EXPECT_EQ(other->GetAlpha(), MoIconDevice::kAlphaIdle);
    EXPECT_EQ(GetAppSettings().selected, 38);

    // The second pointer chooses like the first one; one icon stays selected.
    test::AltPressOn(other);
    test::AltReleaseOn(other);
    EXPECT_EQ(GetAppSettings().selected, 39);
    EXPECT_EQ(Selected(), std::vector<int32_t>{39});
    expectDrawn(MoIconDevice::kAlphaSelected);
    EXPECT_EQ(selected->GetAlpha(), MoIconDevice::kAlphaIdle);

    // Losing the selection while under the pointer (a tab choosing its remembered device), it
    // shows as hovered.
    test::MoveOnto(other);
    GetAppSettings().selected = 38;
    SelectCurrentDeviceIcon();
    EXPECT_EQ(other->GetAlpha(), MoIconDevice::kAlphaHover);
    expectDrawn(MoIconDevice::kAlphaHover);
}

// An icon made without a device is not set up until it is created, and then, having no picture
// of its own, draws nothing.
TEST_F(DeviceStripGl, AnIconWithoutADeviceWaitsForCreateAndDrawsNothing) {
    Build();
    MoIconDevice *bare = Make<MoIconDevice>();
    EXPECT_EQ(bare->GetDeviceId(), -1);
    Frame();
    EXPECT_FALSE(bare->WasSetUp());
    {
        GLWindowManager::Guard hold;
        bare->Create(GL_RGBA, 96, 206, false, true, true, nullptr);
        bare->Move(0, 250);
    }
    Frame();
    EXPECT_TRUE(bare->WasSetUp());
    ExpectBlock(0, 250, 96, 206, [](int, int) { return test::Rgba{0, 0, 0, 255}; });
}

// One device under two icons (a hand-made list): start-up and a tab's choice agree on the icon,
// the first one, so the highlight does not move between them.
TEST_F(DeviceStripGl, ADeviceListedTwiceSelectsItsFirstIcon) {
    const std::string icon = "\" x1=\"2\" y1=\"2\" x2=\"98\" y2=\"208\"/>";
    const std::string xml = "<root><gfx>" + test::DataFile("icons_device.zpg") +
                            "</gfx><icons item=\"A\"><icon dev=\"7" + icon + "<icon dev=\"8" +
                            icon + "</icons><icons item=\"B\"><icon dev=\"9" + icon +
                            "<icon dev=\"7" + icon + "</icons></root>";
    test::TempFolder folder;
    TagText doc;
    doc.SetText(xml);
    const std::string path = folder.File(kDeviceIconFileName);
    ASSERT_TRUE(doc.SaveEncoded(path));
    GetAppSettings().selected = 7;
    Build(path);
    const std::vector<MoIconDevice *> icons = GetDeviceIcons();
    ASSERT_EQ(icons.size(), 4u);
    EXPECT_EQ(GetSelectedDeviceIcon(), icons[0]);
    EXPECT_FALSE(icons[3]->IsSelected());
    SelectCurrentDeviceIcon();
    EXPECT_EQ(GetSelectedDeviceIcon(), icons[0]);
}

// A device list with a tenth category, one more than the settings remember: its tab and its
// icons get a device of their own instead of reading or writing past the page list.
TEST_F(DeviceStripGl, ACategoryPastTheRememberedPagesGetsItsFirstDevice) {
    std::string xml = "<root><gfx>" + test::DataFile("icons_device.zpg") + "</gfx>";
    for (int category = 0; category < 10; ++category) {
        const int first = 100 + 2 * category;
        xml += "<icons item=\"C" + std::to_string(category) + "\">" + "<icon dev=\"" +
               std::to_string(first) + "\" x1=\"2\" y1=\"2\" x2=\"98\" y2=\"208\"/>" +
               "<icon dev=\"" + std::to_string(first + 1) + "\"/></icons>";
    }
    xml += "</root>";
    test::TempFolder folder;
    TagText doc;
    doc.SetText(xml);
    const std::string path = folder.File(kDeviceIconFileName);
    ASSERT_TRUE(doc.SaveEncoded(path));
    Build(path);

    AppSettings &settings = GetAppSettings();
    ASSERT_EQ(settings.GetPages().size(), 10u);
    EXPECT_EQ(settings.GetPage(9), 118);

    OnCategoryTabChanged(nullptr, 9, nullptr);
    EXPECT_EQ(settings.selected, 118);
    EXPECT_EQ(Selected(), std::vector<int32_t>{118});
    RenderFrame(1000);
    RenderFrame(1500);
    EXPECT_FLOAT_EQ(GetDeviceStripOffset(), -7200.0f);
    test::Click(Icon(119));
    EXPECT_EQ(settings.selected, 119);
    EXPECT_EQ(settings.GetPage(9), 119);
    OnCategoryTabChanged(nullptr, 0, nullptr);
    OnCategoryTabChanged(nullptr, 9, nullptr);
    EXPECT_EQ(settings.selected, 119);

    // A page list cut short (an older settings file) grows on the first tab past it.
    settings.SetPages({100});
    OnCategoryTabChanged(nullptr, 6, nullptr);
    EXPECT_EQ(settings.selected, 112);
    EXPECT_EQ(settings.GetPages(), (std::vector<int32_t>{100, 102, 104, 106, 108, 110, 112}));
}

}  // namespace
