// The popups over the main window under the virtual display, with the project's skins: the
// preferences mirror and store the settings, an open popup disables the main controls and
// refuses drops, closing gives them back on the UI thread (never under the window-manager lock,
// and not while a job holds them) and empties the queue only for the preferences, a pending
// popup refuses a second one, the preferences opened only when idle, and the Preferences
// button's pictures and label as drawn.

#include "ui/main_window/popups.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/main_window/app_screen.h"
#include "ui/main_window/pref_button.h"
#include "widgets/combo_box.h"
#include "widgets/gfx_button.h"
#include "widgets/tab_panel.h"

namespace {

using test::FakeQueue;

constexpr int kPrefX = 654, kPrefY = 245, kPrefWidth = 104;

// What the per-file settings window does towards this module: it names itself when set up and
// when applied.
class FileSettingsStandIn : public MoWindow {
public:
    explicit FileSettingsStandIn(int *applied) : applied_(applied) {
        const AppSkin &skin = GetAppSkin();
        CreateAt(kPopupX, kPopupY, AppSkinRectWidth(skin.background),
                 AppSkinRectHeight(skin.background));
        SetCreateCallback(DisableMainControlsOnCreate, nullptr);
        SetDestroyCallback(EnableMainControls, nullptr);
    }
    void OnCreate(GLWindow *window, GLCamera *camera) override {
        MoWindow::OnCreate(window, camera);
        OnFileSettingsOpened(this, nullptr);
    }
    void Apply() override {
        ++*applied_;
        OnFileSettingsClosed(this, nullptr);
    }

private:
    int *applied_;  // outlives the window, which the frame pass frees
};

class PopupsGl : public test::AppScreen {
protected:
    void SetUp() override {
        AppScreen::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(EnsureDeviceIconsLoaded(test::DataFile(kDeviceIconFileName)));
        BuildDeviceIconStrip(800, 31);
        const AppSkin &skin = GetAppSkin();
        {
            GLWindowManager::Guard hold;
            pref_ =
                new MoPrefButton(kPrefX, kPrefY, kPrefWidth, AppSkinRectHeight(skin.settingsUp));
            pref_->SetClickCallback(OnPreferencesClicked, nullptr);
            const int w = AppSkinRectWidth(skin.startUp), h = AppSkinRectHeight(skin.startUp);
            controls_.startButton =
                new ZGfxButton(GetAppSkinTexture(), &skin.startUp, (800 - w) / 2, 485 - h - 10, w,
                               h, nullptr, &skin.startDown);
            controls_.pauseButton =
                new ZGfxButton(GetAppSkinTexture(), &skin.pauseUp, (800 - w) / 2, 485 - h - 10, w,
                               h, nullptr, &skin.pauseDown);
            controls_.startButton->SetVisible(false);
            controls_.pauseButton->SetVisible(false);
            controls_.destinationCombo =
                new ZComboBox(108, 244, 140, GetSkinComboButtonHeight(), "Movies", nullptr);
            tabs_ = new ZTabPanel(40, 720, GetSkinTabHeight());
            for (const std::string &name : GetDeviceCategoryNames()) tabs_->AddTab(name, 80);
            controls_.categoryTabs = tabs_;
            controls_.preferencesButton = pref_;
        }
        SetMainControls(controls_);
        Frame();
    }

    // The popup made by the last click, set up with its children.
    MoSettingsWindow *OpenPreferences() {
        test::Click(pref_);
        Frame();
        Frame();
        return GetOpenSettingsWindow();
    }
    void Close(MoWindow *popup) {
        ASSERT_TRUE(popup->GetCloseButton());
        test::Click(popup->GetCloseButton());
        Frame();
    }
    // Every main control's enabled state, icons first.
    std::vector<bool> Enabled() {
        std::vector<bool> out;
        for (MoIconDevice *icon : GetDeviceIcons()) out.push_back(icon->IsEnabled());
        // The strip passes its state to its tabs.
        for (GLWindow *control :
             {static_cast<GLWindow *>(tabs_->GetTab(8)), controls_.destinationCombo,
              controls_.preferencesButton, controls_.startButton, controls_.pauseButton})
            out.push_back(control->IsEnabled());
        return out;
    }
    std::vector<bool> Expected(bool controls, bool start) {
        std::vector<bool> out(GetDeviceIcons().size() + 3, controls);
        out.push_back(start);
        out.push_back(false);  // Pause is disabled whenever the controls change
        return out;
    }
    static int SettingsWindows() {
        int count = 0;
        for (GLWindow *window : GLWindowManager::GetTopLevel())
            if (dynamic_cast<MoSettingsWindow *>(window)) ++count;
        return count;
    }

    MoPrefButton *pref_ = nullptr;
    ZTabPanel *tabs_ = nullptr;
    MainControls controls_;
};

TEST_F(PopupsGl, PreferencesMirrorTheSettingsAndClosingStoresThemAndEmptiesTheQueue) {
    AppSettings &settings = GetAppSettings();
    settings.send_itunes = 0;
    settings.remux = 1;
    settings.audio_sync = 1;
    settings.advanced = 0;
    MoSettingsWindow *prefs = OpenPreferences();
    ASSERT_TRUE(prefs);
    const bool want[MoSettingsWindow::kBoxCount] = {false, true, true, false};
    for (int box = 0; box < MoSettingsWindow::kBoxCount; ++box) {
        ZCheckBox *check = prefs->GetCheckBox(static_cast<MoSettingsWindow::Box>(box));
        ASSERT_TRUE(check);
        EXPECT_EQ(check->IsChecked(), want[box]) << check->GetText();
    }

    test::Click(prefs->GetCheckBox(MoSettingsWindow::kAdvanced));
    test::Click(prefs->GetCheckBox(MoSettingsWindow::kRemux));
    Close(prefs);
    EXPECT_EQ(settings.advanced, 1);
    EXPECT_EQ(settings.remux, 0);
    EXPECT_EQ(settings.audio_sync, 1);
    EXPECT_EQ(GetOpenSettingsWindow(), nullptr);
    // The queue is emptied on the UI thread, after the frame pass let go of its lock.
    EXPECT_EQ(FakeQueue::Get().clears, 0);
    test::PumpUi();
    EXPECT_EQ(FakeQueue::Get().clears, 1);
    EXPECT_EQ(FakeQueue::Get().clearsUnderLock, 0);
    EXPECT_EQ(FakeQueue::Get().clearsTakingDrops, 0);
    EXPECT_TRUE(controls_.startButton->IsVisible());
    EXPECT_FALSE(controls_.pauseButton->IsVisible());
    EXPECT_EQ(Enabled(), Expected(true, true));

    // Turning advanced mode off hides Start again.
    prefs = OpenPreferences();
    ASSERT_TRUE(prefs);
    test::Click(prefs->GetCheckBox(MoSettingsWindow::kAdvanced));
    Close(prefs);
    test::PumpUi();
    EXPECT_EQ(settings.advanced, 0);
    EXPECT_FALSE(controls_.startButton->IsVisible());
    EXPECT_EQ(FakeQueue::Get().clears, 2);
}

TEST_F(PopupsGl, AnOpenPopupHoldsTheControlsAndRefusesASecondOne) {
    // Two clicks before the first frame make one window.
    test::Click(pref_);
    test::Click(pref_);
    EXPECT_TRUE(IsPopupOpen());
    Frame();
    Frame();
    EXPECT_EQ(SettingsWindows(), 1);
    MoSettingsWindow *prefs = GetOpenSettingsWindow();
    ASSERT_TRUE(prefs);
    EXPECT_FALSE(AreMainControlsEnabled());
    EXPECT_EQ(Enabled(), Expected(false, false));
    EXPECT_FALSE(IsPreferencesEnabled());

    Close(prefs);
    // Drops stay refused until the UI thread has done the rest of the closing.
    EXPECT_FALSE(AreMainControlsEnabled());
    test::PumpUi();
    EXPECT_TRUE(AreMainControlsEnabled());
    EXPECT_EQ(Enabled(), Expected(true, true));
    EXPECT_TRUE(IsPreferencesEnabled());
}

TEST_F(PopupsGl, WithStartPressedTheControlsStayDisabledButTheWindowIsForgotten) {
    MoSettingsWindow *prefs = OpenPreferences();
    ASSERT_TRUE(prefs);
    FakeQueue::Get().startPressed = true;
    Close(prefs);
    test::PumpUi();
    EXPECT_EQ(GetOpenSettingsWindow(), nullptr);
    EXPECT_FALSE(IsPopupOpen());
    EXPECT_EQ(Enabled(), Expected(false, false));
    EXPECT_EQ(FakeQueue::Get().clears, 0);
    // Once the queue ran dry the preferences open again.
    FakeQueue::Get().startPressed = false;
    SetMainControlsBusy(false);
    EXPECT_TRUE(OpenPreferences());
}

TEST_F(PopupsGl, ClosingAPerFileWindowKeepsTheQueue) {
    FileSettingsStandIn *popup = nullptr;
    int applied = 0;
    {
        GLWindowManager::Guard hold;
        popup = new FileSettingsStandIn(&applied);
    }
    OnFileSettingsOpened(popup, nullptr);  // the opener names it at once
    // The Preferences button still takes clicks before the popup's first frame.
    test::Click(pref_);
    Frame();
    Frame();
    EXPECT_EQ(GetOpenSettingsWindow(), nullptr);
    EXPECT_EQ(SettingsWindows(), 0);
    EXPECT_EQ(GetOpenFileSettingsWindow(), popup);
    EXPECT_EQ(Enabled(), Expected(false, false));
    // The queue running dry meanwhile leaves the controls to the popup.
    SetMainControlsBusy(false);
    EXPECT_EQ(Enabled(), Expected(false, false));

    GetAppSettings().advanced = 1;  // Start's visibility is the preferences' business
    Close(popup);
    test::PumpUi();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(GetOpenFileSettingsWindow(), nullptr);
    EXPECT_EQ(FakeQueue::Get().clears, 0);
    EXPECT_FALSE(controls_.startButton->IsVisible());
    EXPECT_EQ(Enabled(), Expected(true, true));
}

// A job holds the controls from taking it until its run ends, in either mode (in advanced mode
// Start is not pressed after a Pause with no file waiting, while the job stays).
TEST_F(PopupsGl, ClosingAPopupLeavesTheControlsToARunningJob) {
    for (bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced mode" : "plain mode");
        GetAppSettings().advanced = advanced ? 1 : 0;
        SetMainControlsBusy(true);  // the queue took a job
        int applied = 0;
        FileSettingsStandIn *popup = nullptr;
        {
            GLWindowManager::Guard hold;
            popup = new FileSettingsStandIn(&applied);
        }
        OnFileSettingsOpened(popup, nullptr);
        Frame();
        Close(popup);
        test::PumpUi();
        ASSERT_EQ(applied, 1);
        // Drops are taken again, but the job keeps the controls until its run ends.
        EXPECT_TRUE(AreMainControlsEnabled());
        EXPECT_EQ(Enabled(), Expected(false, false));
        EXPECT_FALSE(IsPreferencesEnabled());
        SetMainControlsBusy(false);
        EXPECT_EQ(Enabled(), Expected(true, true));
    }
}

// The run after Start ends while a popup closes, after each of the closing's looks at the
// queue in turn (or after the closing): whichever of the two lets go last gives the controls
// back.
TEST_F(PopupsGl, ARunEndingWhileAPopupClosesLeavesTheControlsFree) {
    GetAppSettings().advanced = 1;
    for (int reads = 1; reads <= 4; ++reads) {
        SCOPED_TRACE("the run ends after read " + std::to_string(reads));
        FakeQueue::Get().startPressed = true;
        SetMainControlsBusy(true);  // the worker took a job after Start
        int applied = 0;
        FileSettingsStandIn *popup = nullptr;
        {
            GLWindowManager::Guard hold;
            popup = new FileSettingsStandIn(&applied);
        }
        OnFileSettingsOpened(popup, nullptr);
        Frame();
        FakeQueue::Get().readsBeforeRunEnds = reads;
        Close(popup);
        test::PumpUi();
        ASSERT_EQ(applied, 1);
        if (FakeQueue::Get().readsBeforeRunEnds.exchange(0) > 0) {
            // The closing looked fewer times: the run ends after it.
            FakeQueue::Get().startPressed = false;
            SetMainControlsBusy(false);
        }
        EXPECT_TRUE(AreMainControlsEnabled());
        EXPECT_EQ(Enabled(), Expected(true, true));
    }
}

// The preferences leave the rest of their closing to the UI thread; a per-file window opened
// before that runs must not cancel it.
TEST_F(PopupsGl, ThePreferencesCloseFullyWhenAPerFileWindowOpensBeforeTheirClosingRuns) {
    GetAppSettings().advanced = 0;
    MoSettingsWindow *prefs = OpenPreferences();
    ASSERT_TRUE(prefs);
    test::Click(prefs->GetCheckBox(MoSettingsWindow::kAdvanced));
    Close(prefs);
    ASSERT_FALSE(IsPopupOpen());

    // The UI thread has not done the rest of the closing yet when a per-file window opens.
    int applied = 0;
    FileSettingsStandIn *popup = nullptr;
    {
        GLWindowManager::Guard hold;
        popup = new FileSettingsStandIn(&applied);
    }
    OnFileSettingsOpened(popup, nullptr);
    Frame();
    test::PumpUi();
    EXPECT_EQ(FakeQueue::Get().clears, 1);
    EXPECT_TRUE(controls_.startButton->IsVisible());
    EXPECT_FALSE(controls_.pauseButton->IsVisible());
    // The per-file window holds the controls until it closes in turn.
    EXPECT_FALSE(AreMainControlsEnabled());
    EXPECT_EQ(Enabled(), Expected(false, false));

    Close(popup);
    test::PumpUi();
    EXPECT_EQ(FakeQueue::Get().clears, 1);
    EXPECT_TRUE(controls_.startButton->IsVisible());
    EXPECT_EQ(Enabled(), Expected(true, true));
}

TEST_F(PopupsGl, OpenPreferencesIfIdleActsAsAClickOnTheButton) {
    struct Case {
        const char *what;
        bool startPressed;
        bool queueHolds;  // a job holds the controls
        bool opens;
    };
    const Case cases[] = {
        {"idle", false, false, true},
        {"Start pressed", true, false, false},
        {"a job holds the controls", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeQueue::Get().startPressed = c.startPressed;
        SetMainControlsBusy(c.queueHolds);
        OpenPreferencesIfIdle();
        Frame();
        Frame();
        MoSettingsWindow *prefs = GetOpenSettingsWindow();
        EXPECT_EQ(prefs != nullptr, c.opens);
        EXPECT_EQ(SettingsWindows(), c.opens ? 1 : 0);
        if (prefs) {
            EXPECT_FALSE(AreMainControlsEnabled());
            Close(prefs);
            test::PumpUi();
        }
        FakeQueue::Get().startPressed = false;
        SetMainControlsBusy(false);
        EXPECT_EQ(Enabled(), Expected(true, true));
    }
}

TEST_F(PopupsGl, ShutdownLeavesTheControlsAlone) {
    MoSettingsWindow *prefs = OpenPreferences();
    ASSERT_TRUE(prefs);
    FakeQueue::Get().shuttingDown = true;
    GLWindowManager::DestroyAll();
    test::PumpUi();
    EXPECT_EQ(GetOpenSettingsWindow(), nullptr);
    EXPECT_EQ(FakeQueue::Get().clears, 0);
    EXPECT_FALSE(AreMainControlsEnabled());
}

TEST_F(PopupsGl, PreferencesButtonPressesAndDimsAsDrawn) {
    const AppSkin &skin = GetAppSkin();
    test::SkinImage art;
    ASSERT_TRUE(art.Load(test::DataFile("mogfx.zpg")));
    const int iw = AppSkinRectWidth(skin.settingsUp), ih = AppSkinRectHeight(skin.settingsUp);
    const Point o = Origin(pref_);
    ASSERT_EQ(o.x, kPrefX);
    pref_->SetClickCallback(nullptr, nullptr);  // the presses below open nothing
    // The picture at the button's right edge, drawn over black at `alpha`.
    auto expectPicture = [&](const AppSkinRect &rect, uint8_t alpha) {
        Frame();
        const int left = o.x + kPrefWidth - iw;
        ExpectBlock(left + 1, o.y + 1, iw - 2, ih - 2, [&](int i, int j) {
            return test::Over(art.Texel(rect.x + i + 1, rect.y + j + 1),
                              PackRgba(255, 255, 255, alpha), {0, 0, 0, 255});
        });
    };
    // The brightest label pixel left of the picture.
    auto labelPeak = [&] {
        Frame();
        const std::vector<uint8_t> px = harness_.ReadPixels(o.x, o.y, kPrefWidth - iw, ih);
        int peak = 0;
        for (size_t i = 0; i < px.size(); i += 4) peak = std::max<int>(peak, px[i]);
        return peak;
    };

    expectPicture(skin.settingsUp, 255);
    EXPECT_GT(labelPeak(), 200);

    struct Case {
        const char *what;
        bool alt;
        int button;
        bool pressed;
    };
    const Case cases[] = {
        {"left press", false, kInputButtonLeft, true},
        {"right press", false, kInputButtonRight, false},
        {"right press of the second pointer", true, kInputButtonRight, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.alt)
            test::AltPressOn(pref_, c.button);
        else
            test::PressOn(pref_, c.button);
        EXPECT_EQ(pref_->ShowsPressed(), c.pressed);
        expectPicture(c.pressed ? skin.settingsDown : skin.settingsUp, 255);
        if (c.alt)
            test::AltReleaseOn(pref_, c.button);
        else
            test::ReleaseOn(pref_, c.button);
        EXPECT_FALSE(pref_->ShowsPressed());
    }

    pref_->SetEnabled(false);
    expectPicture(skin.settingsUp, MoPrefButton::kDisabledAlpha);
    const int dimmed = labelPeak();
    EXPECT_LT(dimmed, 160);
    EXPECT_GT(dimmed, 90);
    pref_->SetEnabled(true);
    EXPECT_GT(labelPeak(), 200);

    // Resized, the picture keeps to the right edge and the middle of the new size.
    const int width = kPrefWidth + 30, height = ih + 10;
    {
        GLWindowManager::Guard hold;
        pref_->Resize(width, height);
    }
    Frame();
    ExpectBlock(
        o.x + width - iw + 1, o.y + (height - ih) / 2 + 1, iw - 2, ih - 2, [&](int i, int j) {
            return test::Over(art.Texel(skin.settingsUp.x + i + 1, skin.settingsUp.y + j + 1),
                              test::kOpaqueWhite, {0, 0, 0, 255});
        });
}

}  // namespace
