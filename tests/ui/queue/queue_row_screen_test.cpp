// Queue rows drawn under the virtual display with the project's own skins and font: where each
// widget and text sits, the texts and colours of every state, the red state under the pointer,
// the advanced row's settings button, the report and error mail behind a click on the state, a
// long Unicode name shortened on whole characters, and a worker thread reporting into a row
// while frames are drawn. (Closing the converting row while the engine reports into it is the
// queue's part: tests/ui/queue/queue_test.cpp.)

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "app/report_dialog.h"
#include "convert/convert_for_device.h"
#include "gl/text_static.h"
#include "platform/app_version.h"
#include "platform/desktop/uri_launch.h"
#include "platform/tag_text.h"
#include "platform/text_encoding.h"
#include "tests/gl/image_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/widgets/widget_test_support.h"
#include "ui/queue/mo_conv_element.h"
#include "widgets/gfx_button.h"
#include "widgets/label.h"
#include "widgets/progress_bar.h"

namespace {

using test::Rgba;

// The panel sits at (43, 20) on the screen and each row at x 12 inside it. Pixel checks take
// window coordinates and convert them through Origin, so these offsets move only the whole
// picture.
constexpr int kPanelX = 43, kPanelY = 20;
constexpr int kRowX = 12;

// ---- fakes behind the hooks ----

std::atomic<uint32_t> g_now{0};
// Rows read time through this clock. g_now is atomic because the worker test writes it from a
// second thread while the main thread draws.
uint32_t FakeClock() {
    return g_now.load();
}

struct ReportCall {
    std::string text;
    bool offerMail;
};
// Each call to the report hook is kept so a test can check its text and whether mail was offered.
// g_reportAnswer is the fake dialog's answer; in the cases below, 1 leads to a mail only when mail
// was offered.
std::vector<ReportCall> g_reportCalls;
int g_reportAnswer = 0;
int FakeReport(const std::string &text, bool offerMail) {
    g_reportCalls.push_back({text, offerMail});
    return g_reportAnswer;
}

// Records each URI the row asks to open, as the mail step does, and reports success so no real
// program starts.
std::vector<std::string> g_openedUris;
bool FakeOpener(const std::string &uri) {
    g_openedUris.push_back(uri);
    return true;
}

// Settings requests are only recorded. The test later calls the request's own result callback to
// play the settings window.
std::vector<QueueRowSettingsRequest> g_settingsRequests;
void FakeOpenSettings(const QueueRowSettingsRequest &request) {
    g_settingsRequests.push_back(request);
}

// These do nothing; the settings test checks only that their addresses come through in the
// request.
void PopupCreated(GLWindow *, void *) {}
void PopupDestroyed(GLWindow *, void *) {}

// Fixed answers for the advanced-mode and audio-sync hooks and for the device id. Device 13 makes
// the mail read Selected device: 13.
bool Yes() {
    return true;
}
bool No() {
    return false;
}
int Device13() {
    return 13;
}

// Holds what the close hook received, including the user pointer, so the test can compare it with
// &closed.
struct Closed {
    MoConvElement *row = nullptr;
    void *user = nullptr;
    int calls = 0;
};
void OnClosed(MoConvElement *row, void *user) {
    auto *closed = static_cast<Closed *>(user);
    closed->row = row;
    closed->user = user;
    ++closed->calls;
}

// ---- what a block of the screen shows ----

// Pixels that differ from the white background.
struct Ink {
    // left starts at INT_MAX and right at -1 so the first inked pixel sets both. strongest starts
    // white so any inked pixel replaces it.
    int left = INT_MAX, right = -1, count = 0;
    Rgba strongest{255, 255, 255, 255};
    bool Empty() const { return count == 0; }
};

// The sum of the absolute channel differences, with alpha ignored. Measured from white it ranges
// from 0 to 765.
int Distance(const Rgba &a, const Rgba &b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Copies the corner form of a skin rectangle (x, y, x1, y1) into the form the application skin
// takes.
ImageRect ToImageRect(const SkinRect &rect) {
    return {rect.x, rect.y, rect.x1, rect.y1};
}

// Rows on a plain panel over a white screen, with the project's widget skin and the
// application skin's pictures for the settings button.
class QueueRowScreen : public test::SkinnedScreen {
protected:
    void SetUp() override {
        SkinnedScreen::SetUp();
        // Stops here if the base setup failed, so the checks below never run on an unusable
        // screen.
        if (HasFatalFailure()) return;
        const std::string data = MORVANE_TEST_DATA_DIR;
        // The same picture file is loaded twice: as the texture the rows draw from, and as an
        // image whose texels the settings-button check compares against.
        ASSERT_TRUE(appTexture_.LoadFromFile(data + "/mogfx.zpg"));
        ASSERT_TRUE(appImage_.Load(data + "/mogfx.zpg"));
        // The skin text nests: the settings button's entry holds its own up and down rectangles,
        // while background is read from the top level. The background's size becomes the settings
        // window's size in the request.
        TagText skin;
        ASSERT_TRUE(skin.LoadEncoded(data + "/mogfx.xml"));
        TagText button;
        button.SetText(skin.GetValue("btn_video_settings"));
        ASSERT_TRUE(ReadSkinRect(&settingsUp_, button.GetValue("up")));
        ASSERT_TRUE(ReadSkinRect(&settingsDown_, button.GetValue("down")));
        ASSERT_TRUE(ReadSkinRect(&background_, skin.GetValue("background")));
        appSkin_.texture = &appTexture_;
        appSkin_.settingsUp = ToImageRect(settingsUp_);
        appSkin_.settingsDown = ToImageRect(settingsDown_);
        appSkin_.background = ToImageRect(background_);

        // The global fakes outlive any one test, so they are reset here before each test.
        g_now = 0;
        g_reportCalls.clear();
        g_reportAnswer = 0;
        g_openedUris.clear();
        g_settingsRequests.clear();
        // The panel is created and placed while the window manager's guard is held, the same as
        // when AddRow makes a row.
        GLWindowManager::Guard hold;
        panel_ = new GLWindow;
        panel_->Create(GL_RGBA, 714, 300, false, true, true, nullptr);
        panel_->Move(kPanelX, kPanelY);
    }
    void TearDown() override {
        // Default hooks and skin and null accessors undo whatever a test installed, so later tests
        // never see these fakes.
        InstallQueueRowHooks(QueueRowHooks());
        SetQueueRowAppSkin(QueueRowAppSkin());
        SetDeviceIdAccessor(nullptr);
        SetUriLauncherForTest(nullptr);
        SetMailHandlerProbeForTest(nullptr);
        FreeMailSupport();
        SkinnedScreen::TearDown();
    }

    MoConvElement *AddRow(int index, const std::string &path) {
        GLWindowManager::Guard hold;
        // Rows stack down the panel by index times the row height, 4 pixels from its top. Each row
        // gets the fake clock before its name, so any timing follows g_now.
        auto *row = new MoConvElement(kRowX, 4 + index * MoConvElement::kHeight,
                                      MoConvElement::kWidth, MoConvElement::kHeight, panel_);
        row->SetClock(FakeClock);
        row->SetFileName(path);
        return row;
    }
    void WhiteFrame() {
        // Clearing to white first means only what the windows paint in this pass differs from the
        // background.
        harness_.Clear(255, 255, 255);
        GLWindowManager::FramePass();
    }
    // Ink inside the block (x, y, w, h) given in a window's own pixels.
    Ink InkIn(GLWindow *window, int x, int y, int w, int h) {
        // ReadPixels works in screen pixels while callers pass window pixels, so the window's
        // origin is added. The left and right found are given back in window pixels as x + i.
        const Point o = Origin(window);
        const std::vector<uint8_t> px = harness_.ReadPixels(o.x + x, o.y + y, w, h);
        const Rgba white{255, 255, 255, 255};
        Ink ink;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                // Four bytes per pixel, in rows of w pixels; alpha is ignored by forcing it to
                // 255.
                const uint8_t *p = &px[(static_cast<size_t>(j) * w + i) * 4];
                const Rgba c{p[0], p[1], p[2], 255};
                // Pixels within 60 of white count as background, so only clearly coloured pixels
                // are ink.
                if (Distance(c, white) < 60) continue;
                ++ink.count;
                ink.left = std::min(ink.left, x + i);
                ink.right = std::max(ink.right, x + i);
                // Keeps the pixel farthest from white, so strongest gives a text's core colour
                // rather than its blended edge.
                if (Distance(c, white) > Distance(ink.strongest, white)) ink.strongest = c;
            }
        }
        return ink;
    }
    Ink InkOf(GLWindow *window) {
        const auto [w, h] = window->GetSize();
        return InkIn(window, 0, 0, w, h);
    }
    // A child's top-left corner and size in its row's pixels.
    static PixelBox Place(GLWindow *child) {
        int r[4];
        // GetRect fills left, top, right and bottom in the parent's pixels; width and height are
        // their differences.
        child->GetRect(r);
        return {r[0], r[1], r[2] - r[0], r[3] - r[1]};
    }
    void SaveScreen(const std::string &name) {
        // Saves the top 800 by 485 screen pixels as a PNG in the work folder to look at by hand;
        // nothing reads it back.
        const std::vector<uint8_t> px = harness_.ReadPixels(0, 0, 800, 485);
        test::WritePng(std::string(MORVANE_TEST_WORK_DIR) + "/" + name, 800, 485, 4, px);
    }

    GLWindow *panel_ = nullptr;
    GLTex appTexture_;
    test::SkinImage appImage_;
    SkinRect settingsUp_, settingsDown_, background_;
    QueueRowAppSkin appSkin_;
};

// The same, run again on the fixed-function path.
class QueueRowGl : public QueueRowScreen {};

bool IsStateBlue(const Rgba &c) {
    // Within 40 of (40, 40, 180), the colour of state words.
    return test::Near(c, Rgba{40, 40, 180, 255}, 40);
}
bool IsRed(const Rgba &c) {
    // Strong red with little green or blue, as on a failed bar's back and a hovered state with a
    // report.
    return c.r > 150 && c.g < 60 && c.b < 60;
}
bool IsNeutralDark(const Rgba &c) {
    // Dark grey or black: red under 140 and all channels within 20 of each other, for the name and
    // the status line.
    return c.r < 140 && std::abs(c.r - c.g) < 20 && std::abs(c.r - c.b) < 20;
}

TEST_F(QueueRowGl, EachStateShowsItsTextsAndColoursInPlace) {
    // end 1.0 is neither 0 nor negative, so the first row gets no calls and stays queued. redBar,
    // statusLine and timeText say whether the back turns red and whether each text shows.
    struct Row {
        const char *name;
        float end;  // 0: converting, else an end state
        const char *state;
        bool redBar, statusLine, timeText;
    } rows[] = {
        {"queued.avi", 1.0f, "queued", false, false, false},
        {"converting.avi", 0.0f, "45.67%", false, true, true},
        {"failed.avi", kRowStateError, "error", true, true, false},
        {"subtitles.mkv", kRowStateSubtitleExtractFailed, "warning", false, true, false},
        {"protected.m4v", kRowStateProtected, "protected", true, true, false},
        {"full.avi", kRowStateLowSpace, "low space", true, false, false},
    };
    std::vector<MoConvElement *> made;
    for (int i = 0; i < 6; ++i) {
        MoConvElement *row = AddRow(i, std::string("/videos/") + rows[i].name);
        if (rows[i].end == 0.0f) {
            row->SetStatusText("Converting ...");
            row->SetProgress(0.1f);
            // The first report, 0.1 at time 0, starts the timer. At 30 s with 45.67% done, the
            // estimate is 30 × (1 − 0.4567) / 0.4567 ≈ 35.7 s, shown as 00:00:35. What is left is
            // scaled by the whole progress, not by the 0.3567 gained since the start.
            g_now = 30000;
            row->SetProgress(0.4567f);
        } else if (rows[i].end < 0.0f) {
            // Only the end-state rows get a report, which later decides which rows turn red under
            // the pointer.
            row->SetReportText("Encoder said no");
            row->SetProgress(rows[i].end);
        }
        made.push_back(row);
    }
    WhiteFrame();
    WhiteFrame();

    const int S = GetSkinFontSize();
    const auto [closeW, closeH] = ZSimpleGfxButton::GetSkinSize();
    const int barH = ZProgressBar::GetSkinSize().second;
    const int H = MoConvElement::kHeight, W = MoConvElement::kWidth;
    // The status line and the time left use a font a third smaller than the skin font. textTop
    // puts their bottom 3 pixels above the bar.
    const int small = static_cast<int>(S / 1.5f);
    const int textTop = (H - barH) / 2 - 3 - small;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].name);
        MoConvElement *row = made[i];
        ZLabel *label = row->GetStateLabel();
        ZProgressBar *bar = row->GetProgressBar();
        ASSERT_TRUE(label && bar && row->GetCloseButton());
        EXPECT_EQ(row->GetSettingsButton(), nullptr);

        // Where the widgets sit.
        const PixelBox b = Place(bar), l = Place(label), c = Place(row->GetCloseButton());
        // The bar is at x 339, 237 wide and centred in height. The state label starts at 578 and
        // stops 4 pixels before the close button (578 + width = W − closeW − 4). The close button
        // sits on the right edge.
        EXPECT_EQ(b.x, 339);
        EXPECT_EQ(b.y, (H - barH) / 2);
        EXPECT_EQ(b.width, 237);
        EXPECT_EQ(l.x, 578);
        EXPECT_EQ(l.width, W - closeW - 582);
        EXPECT_EQ(l.height, S + 7);
        EXPECT_EQ(l.y, (H - (S + 7)) / 2);
        EXPECT_EQ(c.x, W - closeW);
        EXPECT_EQ(c.y, (H - closeH) / 2);

        // The state word, right-aligned in the state blue.
        EXPECT_EQ(label->GetText(), rows[i].state);
        const Ink state = InkOf(label);
        ASSERT_FALSE(state.Empty());
        EXPECT_TRUE(IsStateBlue(state.strongest));
        // Right-aligned: the text's rightmost ink is within 3 pixels of the label's right edge, in
        // the label's own pixels.
        EXPECT_GE(state.right, l.width - 3);

        // The bar's back, right of any fill: red for the failed states.
        const Ink back = InkIn(bar, b.width - 12, barH / 2, 8, 1);
        EXPECT_EQ(IsRed(back.strongest), rows[i].redBar);

        // The name from the row's left edge, black; the status line above the bar from x 343,
        // black; the time left from x 531, in the state blue.
        const Ink name = InkIn(row, 0, 0, 336, H);
        ASSERT_FALSE(name.Empty());
        EXPECT_LE(name.left, 2);
        EXPECT_TRUE(IsNeutralDark(name.strongest));
        const Ink status = InkIn(row, 340, 0, 531 - 340, textTop + small + 2);
        EXPECT_EQ(!status.Empty(), rows[i].statusLine);
        if (!status.Empty()) {
            EXPECT_GE(status.left, 343);
            EXPECT_TRUE(IsNeutralDark(status.strongest));
        }
        const Ink time = InkIn(row, 529, 0, 576 - 529, textTop + small + 2);
        EXPECT_EQ(!time.Empty(), rows[i].timeText);
        if (!time.Empty()) {
            EXPECT_GE(time.left, 531);
            // Blue well above red marks the state colour without requiring its exact shade.
            EXPECT_GT(time.strongest.b, time.strongest.r + 60);
        }
    }
    EXPECT_EQ(made[1]->GetModel().TimeText(), "00:00:35\n");  // 30 s for 45.67%
    SaveScreen(test::GLHarness::FixedFunctionRun() ? "queue_rows_fixed.png" : "queue_rows.png");

    // The row's colours reach its bar and close button, in either form. The bar's fill runs from
    // colour 1 (empty) to colour 2 (full): half way it holds both.
    struct BarColours {
        const char *what;
        std::function<void(MoConvElement *)> set;
        std::function<bool(const Rgba &)> fill;
    };
    // A row's colours can be given as four bytes or as a packed RowRgba value passed by pointer.
    // The check reads one pixel 20 pixels into the fill at mid-height. In the packed case colour 1
    // is red and colour 2 blue, so that pixel must show both over green.
    const BarColours bars[] = {
        {"bytes",
         [](MoConvElement *row) {
             row->SetProgressColour1(0, 200, 0, 255);
             row->SetProgressColour2(0, 200, 0, 255);
         },
         [](const Rgba &c) { return c.g > c.r + 50 && c.g > c.b + 50; }},
        {"packed",
         [](MoConvElement *row) {
             const uint32_t red = RowRgba(200, 0, 0, 255), blue = RowRgba(0, 0, 200, 255);
             row->SetProgressColour1(&red);
             row->SetProgressColour2(&blue);
         },
         [](const Rgba &c) { return c.r > c.g + 40 && c.b > c.g + 40; }},
    };
    for (const BarColours &b : bars) {
        b.set(made[1]);
        WhiteFrame();
        const Rgba fill = InkIn(made[1]->GetProgressBar(), 20, barH / 2, 1, 1).strongest;
        EXPECT_TRUE(b.fill(fill)) << b.what << ": " << int(fill.r) << " " << int(fill.g) << " "
                                  << int(fill.b);
    }
    ZSimpleGfxButton *close = made[1]->GetCloseButton();
    // The close button takes its hover and pressed colours from the row, and GetCurrentColour
    // tells which one it uses at each step.
    const uint32_t hover = RowRgba(255, 0, 255, 255), pressed = RowRgba(0, 255, 255, 255);
    made[1]->SetCloseHoverColour(&hover);
    made[1]->SetClosePressedColour(&pressed);
    test::MoveOnto(close);
    WhiteFrame();
    EXPECT_EQ(close->GetCurrentColour(), hover);
    test::PressOn(close);
    EXPECT_EQ(close->GetCurrentColour(), pressed);
    // Let go away from it: no click, the row stays.
    test::MovePointer(test::kOutside);
    test::ReleaseAt(test::kOutside);

    // The state turns red under the pointer only where there is a report to show.
    for (int i : {0, 1, 2, 3}) {
        ZLabel *label = made[i]->GetStateLabel();
        test::MoveOnto(label);
        WhiteFrame();
        // Only rows 2 and 3 were given a report in the setup loop, so rows 0 and 1 stay blue under
        // the pointer. Every row is blue again once the pointer leaves.
        const bool hasReport = i >= 2;
        EXPECT_EQ(IsRed(InkOf(label).strongest), hasReport) << rows[i].name;
        test::MovePointer(test::kOutside);
        WhiteFrame();
        EXPECT_TRUE(IsStateBlue(InkOf(label).strongest)) << rows[i].name;
    }
}

TEST_F(QueueRowGl, AdvancedRowOpensTheSettingsWindowUntilItsJobStarts) {
    QueueRowHooks hooks;
    // The advanced-mode hook is what gives a row its settings button, whose picture needs the
    // application skin installed next.
    hooks.advancedMode = Yes;
    hooks.openSettings = FakeOpenSettings;
    hooks.popupCreate = PopupCreated;
    hooks.popupDestroy = PopupDestroyed;
    InstallQueueRowHooks(hooks);
    SetQueueRowAppSkin(appSkin_);
    const std::string path = "/videos/very long folder.name/holiday.mkv";
    MoConvElement *row = AddRow(0, path);
    // A selection made earlier is stored on the row and must come back unchanged in the settings
    // request.
    QueueRowTrackSelection earlier;
    earlier.choice.audioStream = 2;
    earlier.audioIndex = 3;
    row->SetTrackSelection(earlier);
    row->SetStatusText("Converting ...");
    row->SetProgress(0.1f);
    // As in the first test, this leaves a time-left text, so the test can show that it moves with
    // the state label.
    g_now = 10000;
    row->SetProgress(0.5f);
    WhiteFrame();
    WhiteFrame();

    const int sw = settingsUp_.width, sh = settingsUp_.height;
    const int W = MoConvElement::kWidth, H = MoConvElement::kHeight;
    const int closeW = ZSimpleGfxButton::GetSkinSize().first;
    ZGfxButton *button = row->GetSettingsButton();
    ASSERT_NE(button, nullptr);
    const PixelBox s = Place(button);
    // The button sits 3 pixels left of the close button and one pixel below centre. To make room,
    // the bar loses the button's width plus 10 and the label moves left by that width plus 2.
    EXPECT_EQ(s.x, W - 3 - closeW - sw);
    EXPECT_EQ(s.y, (H - sh) / 2 + 1);
    EXPECT_EQ(s.width, sw);
    EXPECT_EQ(s.height, sh);
    EXPECT_EQ(Place(row->GetProgressBar()).width, 237 - 10 - sw);
    const PixelBox l = Place(row->GetStateLabel());
    EXPECT_EQ(l.x, 578 - sw - 2);
    EXPECT_EQ(l.width, W - closeW - sw - 568);
    // The time left moves left with the state.
    const Ink time = InkIn(row, 490, 0, 560 - 490, 12);
    ASSERT_FALSE(time.Empty());
    // The time text now starts between 501 and 530, left of where it sits on a row without the
    // button.
    EXPECT_GE(time.left, 501);
    EXPECT_LT(time.left, 531);

    // The application skin's picture, at its own size.
    const Point o = Origin(button);
    // Compares the button's inside, one pixel in from each edge, with what test::Over makes of the
    // matching texels of the up picture.
    ExpectBlock(o.x + 1, o.y + 1, sw - 2, sh - 2, [&](int i, int j) {
        return test::Over(appImage_.Texel(settingsUp_.x + i + 1, settingsUp_.y + j + 1),
                          test::kOpaqueWhite, Rgba{255, 255, 255, 255});
    });

    test::Click(button);
    ASSERT_EQ(g_settingsRequests.size(), 1u);
    const QueueRowSettingsRequest &request = g_settingsRequests[0];
    // The request carries the source path, a place and the background's size for the window, the
    // popup hooks as installed, and the row's current selection.
    EXPECT_EQ(request.sourcePath, path);
    EXPECT_EQ(request.x, 40);
    EXPECT_EQ(request.y, 281);
    EXPECT_EQ(request.width, background_.width);
    EXPECT_EQ(request.height, background_.height);
    EXPECT_EQ(request.popupCreate, &PopupCreated);
    EXPECT_EQ(request.popupDestroy, &PopupDestroyed);
    EXPECT_EQ(request.selection.choice.audioStream, 2);
    EXPECT_EQ(request.selection.audioIndex, 3);

    // The window hands its choices back when it is applied.
    QueueRowTrackSelection chosen;
    chosen.choice.audioStream = 1;
    chosen.choice.subtitle = kSubtitleExternalFile;
    chosen.choice.subtitlePath = "/videos/holiday.srt";
    chosen.choice.language = "ita";
    chosen.audioIndex = 2;
    chosen.subtitleIndex = 1;
    ASSERT_NE(request.result, nullptr);
    // Plays the settings window: calling the result callback with its user value stores the new
    // choice and indices on the row.
    request.result(chosen, request.resultUser);
    EXPECT_EQ(row->GetTrackChoice().subtitlePath, "/videos/holiday.srt");
    EXPECT_EQ(row->GetTrackChoice().language, "ita");
    EXPECT_EQ(row->GetTrackSelection().subtitleIndex, 1);

    // Once its job starts the button goes half transparent and opens nothing.
    row->DisableSettingsButton();
    WhiteFrame();
    EXPECT_FALSE(button->IsEnabled());
    test::Click(button);
    // Calling the click handler directly must do nothing as well, not just a pointer click.
    row->OnSettingsClick();
    EXPECT_EQ(g_settingsRequests.size(), 1u);
}

TEST_F(QueueRowScreen, ClickingTheStateShowsTheReportAndMailsAnErrorOnlyOnRequest) {
    QueueRowHooks hooks;
    hooks.report = FakeReport;
    // The mail hook is the real MailErrorReport, so the mail body and mailto URI are really
    // composed; only the URI launcher and the mail-handler probe are fakes.
    hooks.mail = MailErrorReport;
    hooks.advancedMode = No;
    hooks.audioSyncMode = Yes;
    InstallQueueRowHooks(hooks);
    SetDeviceIdAccessor(Device13);
    SetMailHandlerProbeForTest(Yes);
    SetUriLauncherForTest(FakeOpener);
    LoadMailSupport();
    ASSERT_TRUE(IsMailAvailable());

    const std::string report = "Video codec: h264\n- Encoder msg -\nError while decoding";
    const std::string line = "\n" + std::string(100, '-') + "\n";
    // Advanced Mode 0 and Audio sync mode 2: 1 follow the No and Yes hooks, File extension takes
    // MKV from the source path, and the row's report follows unchanged.
    const std::string mail = "Morvane v" + VersionText() + " report:" + line +
                             "Selected device: 13 (iPod Classic)\nAdvanced Mode: 0\n"
                             "Audio sync mode 2: 1\nFile extension: MKV\n" +
                             report + line;
    // hookCalls says whether clicking the state shows anything. A row needs a report, except the
    // subtitle-embed warning, which shows kRowReportEmbedFailed by itself. Mail is offered only in
    // the error state with a report, and it is sent only on the answer 1.
    const struct Case {
        const char *what;
        float state;  // 0: none
        bool withReport;
        int answer;
        size_t hookCalls;
        bool offerMail;
        bool mailed;
    } cases[] = {
        {"queued, no report", 0.0f, false, 1, 0, false, false},
        {"error, send", kRowStateError, true, 1, 1, true, true},
        {"error, ok", kRowStateError, true, 0, 1, true, false},
        {"error without a report", kRowStateError, false, 1, 0, false, false},
        {"warning, send", kRowStateSubtitleEmbedFailed, false, 1, 1, false, false},
        {"protected, send", kRowStateProtected, true, 1, 1, false, false},
    };
    std::vector<MoConvElement *> made;
    for (size_t i = 0; i < std::size(cases); ++i) {
        MoConvElement *row = AddRow(static_cast<int>(i), "/home/ann/my.videos/holiday.MKV");
        if (cases[i].withReport) row->SetReportText(report);
        if (cases[i].state != 0.0f) row->SetProgress(cases[i].state);
        made.push_back(row);
    }
    WhiteFrame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        g_reportCalls.clear();
        g_openedUris.clear();
        g_reportAnswer = c.answer;
        // Each row is clicked on its own state label, and the fakes were cleared just before, so
        // the counts belong to this row alone.
        test::Click(made[i]->GetStateLabel());
        ASSERT_EQ(g_reportCalls.size(), c.hookCalls);
        if (c.hookCalls) {
            EXPECT_EQ(g_reportCalls[0].text, c.state == kRowStateSubtitleEmbedFailed
                                                 ? std::string(kRowReportEmbedFailed)
                                                 : report);
            EXPECT_EQ(g_reportCalls[0].offerMail, c.offerMail);
        }
        ASSERT_EQ(g_openedUris.size(), c.mailed ? 1u : 0u);
        if (c.mailed) {
            // The URI is built from the report address, a fixed subject and the body above, and
            // must start with mailto:.
            EXPECT_EQ(g_openedUris[0],
                      BuildMailtoUri(GetReportMailAddress(), "Morvane error report", mail));
            EXPECT_EQ(g_openedUris[0].rfind("mailto:", 0), 0u);
        }
    }

    // The close button hands the row and its user value to the close hook.
    Closed closed;
    // The close button hands the hook the row itself and the exact user pointer given here.
    made[0]->SetCloseHook(OnClosed, &closed);
    test::Click(made[0]->GetCloseButton());
    EXPECT_EQ(closed.calls, 1);
    EXPECT_EQ(closed.row, made[0]);
    EXPECT_EQ(closed.user, &closed);
}

TEST_F(QueueRowScreen, LongUnicodeNameIsShortenedOnWholeCharacters) {
    const std::string longName =
        "\xc3\x89t\xc3\xa9 \xc3\xa0 Z\xc3\xbcrich \xe2\x80\x94 \xce\x94\xce\xb5\xce\xbb\xcf\x86"
        "\xce\xbf\xce\xaf \xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0 \xe2\x82\xac\xc2\xbd "
        "Stra\xc3\x9f\xc3\xa9 \xc5\x81\xc3\xb3"
        "d\xc5\xba \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 "
        "\xd0\x96\xd1\x83\xd0\xba \xc3\x86\xc3\x98\xc3\x85 final cut, part two.mkv";
    // Both names sit under a folder whose name has a dot, and only the last path component is
    // shown.
    MoConvElement *longRow = AddRow(0, "/videos/fest.2024/" + longName);
    MoConvElement *shortRow = AddRow(1, "/videos/fest.2024/Zug.avi");
    // Not UTF-8: shown byte by byte as Latin-1 rather than dropped.
    MoConvElement *latin1Row = AddRow(2, "/videos/caf\xe9.avi");
    EXPECT_EQ(longRow->GetShownName(), L"") << "measured only when painted";
    WhiteFrame();

    // The shown text must be a strict prefix of the whole name's wide form followed by three dots.
    const std::wstring wide = Utf8ToWString(longName);
    const std::wstring shown = longRow->GetShownName();
    ASSERT_GT(shown.size(), 3u);
    ASSERT_LT(shown.size(), wide.size());
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    const std::wstring kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(wide.compare(0, kept.size(), kept), 0);
    // Its UTF-8 is the start of the name's, cut between characters.
    const std::string keptUtf8 = WideToUtf8String(kept);
    EXPECT_TRUE(IsValidUtf8(keptUtf8));
    EXPECT_EQ(longName.compare(0, keptUtf8.size(), keptUtf8), 0);

    // No wider than the limit in the skin font, and one more character would not have fitted.
    GLTextStatic measure;
    ASSERT_TRUE(measure.SetFont(GetSkinFontName().c_str(), GetSkinFontSize(), 0));
    // Both are measured in the skin font. The shown text fits kNameMaxWidth, and keeping one more
    // character before the dots would pass it, so the cut is as late as it can be.
    EXPECT_LE(measure.TextWidthW(shown), MoConvElement::kNameMaxWidth);
    EXPECT_GT(measure.TextWidthW(wide.substr(0, kept.size() + 1) + L"..."),
              MoConvElement::kNameMaxWidth);
    const Ink ink = InkIn(longRow, 0, 0, 338, MoConvElement::kHeight);
    // The painted ink ends at most 40 pixels short of the limit, so what is drawn matches the
    // measured text.
    EXPECT_LE(ink.right, MoConvElement::kNameMaxWidth);
    EXPECT_GT(ink.right, MoConvElement::kNameMaxWidth - 40);

    EXPECT_EQ(shortRow->GetShownName(), L"Zug.avi");
    EXPECT_EQ(latin1Row->GetShownName(), L"caf\u00e9.avi");

    // A new name is shortened again at the next paint.
    longRow->SetFileName("/videos/short.avi");
    WhiteFrame();
    EXPECT_EQ(longRow->GetShownName(), L"short.avi");
    // Ink ending before 150 shows that none of the old, longer text was left on screen.
    EXPECT_LT(InkIn(longRow, 0, 0, 338, MoConvElement::kHeight).right, 150);
}

TEST_F(QueueRowScreen, AWorkerReportingIntoARowWhileFramesAreDrawnLeavesItsLastState) {
    MoConvElement *current = AddRow(0, "/videos/first.avi");
    MoConvElement *second = AddRow(1, "/videos/second.avi");
    WhiteFrame();

    // The worker calls every row setter on current from a second thread while the main thread
    // paints frames. Afterwards the row must draw exactly like one given the same last state on
    // the main thread.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        for (int i = 0; !stop; ++i) {
            // The stage text alternates every 40 rounds, every 13th round jumps to an end state,
            // every 7th shows paused, and the report changes every round.
            if (i % 40 == 0)
                current->SetStatusText(i % 80 ? "Converting ..." : "Embedding subtitles...");
            current->SetProgress(static_cast<float>(i % 100) / 100.0f);
            if (i % 13 == 0) current->SetProgress(kRowStateSubtitleExtractFailed);
            current->ShowPaused(i % 7 == 0);
            current->SetReportText("report " + std::to_string(i));
            (void)current->GetModel();
            rounds = i;
        }
        // The last state, from this thread like every other.
        current->SetStatusText("Converting ...");
        // g_now moves from 1000 to 31000 between the two reports, so 30 s for 25% gives 30 × 0.75
        // / 0.25 = 90 s left, the 00:01:30 checked at the end.
        g_now = 1000;
        current->SetProgress(0.1f);
        g_now = 31000;
        current->SetProgress(0.25f);
    });
    int frames = 0;
    // Frames are drawn until at least 100 have passed and the worker has done more than 200
    // rounds, so the two threads surely overlapped; overlapped is false if WaitFor gives up first.
    const bool overlapped = test::WaitFor([&] {
        WhiteFrame();
        return ++frames >= 100 && rounds.load() > 200;
    });
    stop = true;
    // Joining before the rows are read or drawn again makes sure the worker's last calls are done.
    worker.join();
    EXPECT_TRUE(overlapped) << frames << " frames, " << rounds.load() << " rounds";
    WhiteFrame();

    // The same row told its last state on this thread draws the same pixels.
    second->SetFileName("/videos/first.avi");
    // The same calls in the same order as the worker's last ones, here on the main thread.
    second->SetStatusText("Converting ...");
    g_now = 1000;
    second->SetProgress(0.1f);
    g_now = 31000;
    second->SetProgress(0.25f);
    WhiteFrame();
    WhiteFrame();
    const int W = MoConvElement::kWidth, H = MoConvElement::kHeight;
    const Point a = Origin(current), b = Origin(second);
    // The two row blocks, each read at its own screen origin, must be equal pixel for pixel.
    EXPECT_EQ(harness_.ReadPixels(a.x, a.y, W, H), harness_.ReadPixels(b.x, b.y, W, H));
    EXPECT_EQ(current->GetModel().TimeText(), "00:01:30\n");
}

}  // namespace
