// The per-file settings window under the virtual display, opened from a real queue row on a
// Matroska file made at test time: its lists show the file's tracks with their languages, what
// the user picks goes back to the row and from there into the next conversion (the converter's
// stream map, and a subtitle file of the user's embedded with its language by the real tools),
// reopening a row puts its choices back, an unreadable file changes nothing, the subtitle file
// dialog runs with no lock held, and the window may go while its file is still being read.
// The test thread plays the UI thread and the render thread; the window's loader is a real
// thread.

#include "ui/file_settings/file_settings_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <initializer_list>
#include <string>
#include <vector>

#include "convert/convert_for_device.h"
#include "convert/subtitles.h"
#include "tests/convert/engine_test_support.h"
#include "tests/convert/subtitle_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/ui/main_window/app_screen.h"
#include "ui/file_settings/language_tags.h"
#include "ui/queue/mo_conv_element.h"
#include "widgets/combo_box.h"
#include "widgets/gfx_button.h"

namespace {

using test::FakeQueue;

constexpr int kPhone = 12;  // H.264 in MP4: its output takes a subtitle track

// Video, two audio tracks and four subtitle tracks, each subtitle tagged differently: a
// bibliographic code the language list does not hold, two tags no track may carry, and a code
// of the list.
std::string TracksFixture() {
    const std::string srt =
        std::string(MORVANE_TEST_WORK_DIR) + "/file-settings-" + std::to_string(getpid()) + ".srt";
    if (!test::WriteFile(srt, subtitle_test::kSampleSrt)) return std::string();
    std::vector<std::string> args;
    const auto add = [&args](std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
    };
    add({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2"});
    add({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2"});
    add({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=22050:duration=2"});
    add({"-i", srt, "-i", srt, "-i", srt, "-i", srt});
    for (const char *input : {"0", "1", "2", "3", "4", "5", "6"}) add({"-map", input});
    add({"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    add({"-c:a", "aac", "-ac", "1", "-c:s", "srt"});
    add({"-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main mix"});
    add({"-metadata:s:a:1", "language=fra", "-metadata:s:a:1", "title=Commentary"});
    add({"-metadata:s:s:0", "language=ger", "-metadata:s:s:0", "title=Deutsch"});
    add({"-metadata:s:s:1", "language=a:b", "-metadata:s:s:2", "language=engl"});
    add({"-metadata:s:s:3", "language=spa", "-metadata:s:s:3", "title=Espa\xC3\xB1ol"});
    add({"-f", "matroska"});
    const std::string path = subtitle_test::Make("file-settings-tracks-2.mkv", args);
    RemoveFile(srt);
    return path;
}

// Stream indexes in the fixture.
constexpr int kSecondAudioStream = 2;
constexpr int kGermanSubtitleStream = 3;
// List positions in the window.
constexpr int kFirstAudioItem = 1, kSecondAudioItem = 2;
constexpr int kGermanItem = 2, kColonTagItem = 3, kFourLetterItem = 4, kSpanishItem = 5;

int g_device = kPhone;
int SelectedDevice() {
    return g_device;
}
bool Advanced() {
    return true;
}

// The subtitle dialog's stand-in: answers as told and notes what the window held meanwhile.
struct Picker {
    bool answer = false;
    std::string path;
    MoVideoSetWindow *window = nullptr;
    int calls = 0;
    bool heldWindowManagerLock = false;
    bool windowLockFree = false;
    // Finished after the dialog returns, should the window lock have been held across it.
    std::future<std::string> probe;
};
Picker g_picker;

bool ScriptedPicker(std::string *path, void *) {
    ++g_picker.calls;
    g_picker.heldWindowManagerLock = GLWindowManager::HoldsLock();
    if (g_picker.window) {
        // The render thread paints the window's status lines under the window lock while a
        // real dialog is up; another thread must get that lock now.
        MoVideoSetWindow *window = g_picker.window;
        g_picker.probe =
            std::async(std::launch::async, [window] { return window->GetAudioStatus(); });
        g_picker.windowLockFree =
            g_picker.probe.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    if (g_picker.answer) *path = g_picker.path;
    return g_picker.answer;
}

struct PreviewCall {
    std::string path;
    int audioStream;
    bool heldWindowManagerLock;
};
std::vector<PreviewCall> g_previews;
void RecordPreview(const std::string &path, int audioStream, void *) {
    g_previews.push_back({path, audioStream, GLWindowManager::HoldsLock()});
}

std::vector<std::string> Items(ZComboBox *combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->GetItemCount(); ++i) items.push_back(combo->GetItemText(i));
    return items;
}

void ExpectSameSelection(const QueueRowTrackSelection &seen, const QueueRowTrackSelection &want) {
    EXPECT_EQ(seen.audioIndex, want.audioIndex);
    EXPECT_EQ(seen.subtitleIndex, want.subtitleIndex);
    EXPECT_EQ(seen.choice.videoStream, want.choice.videoStream);
    EXPECT_EQ(seen.choice.audioStream, want.choice.audioStream);
    EXPECT_EQ(seen.choice.subtitle, want.choice.subtitle);
    EXPECT_EQ(seen.choice.subtitlePath, want.choice.subtitlePath);
    EXPECT_EQ(seen.choice.language, want.choice.language);
}

class FileSettingsWindowOnScreen : public test::AppScreen {
protected:
    void SetUp() override {
        AppScreen::SetUp();
        if (HasFatalFailure()) return;
        QueueRowHooks hooks;
        hooks.advancedMode = Advanced;
        hooks.popupCreate = DisableMainControls;
        hooks.popupDestroy = EnableMainControls;
        InstallQueueRowHooks(hooks);
        InstallFileSettingsWindow();
        const AppSkin &skin = GetAppSkin();
        SetQueueRowAppSkin(
            {GetAppSkinTexture(), skin.videoSettingsUp, skin.videoSettingsDown, skin.background});
        g_device = kPhone;
        SetDeviceIdAccessor(SelectedDevice);
        g_picker = Picker();
        g_previews.clear();
        MoVideoSetWindow::SetSubtitlePicker(ScriptedPicker, nullptr);
        MoVideoSetWindow::SetPreviewStarter(RecordPreview, nullptr);
        userSrt_ = folder_.File("Mine.SRT");
        ASSERT_TRUE(test::WriteFile(userSrt_, subtitle_test::kSampleSrt));
    }
    void TearDown() override {
        StopFileSettingsLoader();
        MoVideoSetWindow::SetSubtitlePicker(nullptr, nullptr);
        MoVideoSetWindow::SetPreviewStarter(nullptr, nullptr);
        SetDeviceIdAccessor(nullptr);
        InstallQueueRowHooks({});
        SetQueueRowAppSkin({});
        AppScreen::TearDown();
    }

    MoConvElement *MakeRow(const std::string &path) {
        MoConvElement *row =
            Make<MoConvElement>(12, 4, MoConvElement::kWidth, MoConvElement::kHeight, nullptr);
        row->SetFileName(path);
        Frame();
        return row;
    }
    // The row's settings button clicked, the window set up and its file read.
    MoVideoSetWindow *Open(MoConvElement *row) {
        if (!row->GetSettingsButton()) return nullptr;
        test::Click(row->GetSettingsButton());
        auto *window = dynamic_cast<MoVideoSetWindow *>(GetOpenFileSettingsWindow());
        if (!window) return nullptr;
        Frame();
        EXPECT_TRUE(test::WaitFor([window] { return !window->IsLoaderRunning(); }));
        Frame();
        return window;
    }
    void Close(MoVideoSetWindow *window) {
        ASSERT_TRUE(window->GetCloseButton());
        test::Click(window->GetCloseButton());
        Frame();
        test::PumpUi();
    }

    test::TempFolder folder_;
    std::string userSrt_;
};

TEST_F(FileSettingsWindowOnScreen, ListsTheTracksAndTheChoiceReachesTheNextConversion) {
    const std::string source = TracksFixture();
    ASSERT_FALSE(source.empty());
    MoConvElement *row = MakeRow(source);
    ASSERT_TRUE(row->GetSettingsButton());
    // A second click before the first frame opens nothing more.
    test::Click(row->GetSettingsButton());
    MoVideoSetWindow *w = Open(row);
    ASSERT_TRUE(w);
    int windows = 0;
    for (GLWindow *top : GLWindowManager::GetTopLevel())
        windows += dynamic_cast<MoVideoSetWindow *>(top) != nullptr;
    EXPECT_EQ(windows, 1);
    EXPECT_FALSE(AreMainControlsEnabled());

    ZComboBox *audio = w->GetAudioCombo();
    ZComboBox *subtitle = w->GetSubtitleCombo();
    ZComboBox *language = w->GetLanguageCombo();
    ASSERT_TRUE(audio && subtitle && language && w->GetPlayButton());
    EXPECT_EQ(Items(audio), (std::vector<std::string>{"Auto", "Track 0 - eng", "Track 1 - fra"}));
    EXPECT_EQ(Items(subtitle),
              (std::vector<std::string>{"None", "Load subtitle file", "Track 0 - ger",
                                        "Track 1 - a:b", "Track 2 - engl", "Track 3 - spa"}));
    EXPECT_EQ(language->GetItemCount(), LanguageTagCount());
    for (GLWindow *control :
         {static_cast<GLWindow *>(audio), static_cast<GLWindow *>(subtitle),
          static_cast<GLWindow *>(language), static_cast<GLWindow *>(w->GetPlayButton())})
        EXPECT_TRUE(control->IsEnabled());
    EXPECT_FALSE(w->IsLoading());
    EXPECT_EQ(w->GetAudioStatus(), "Auto");
    EXPECT_EQ(w->GetSubtitleStatus(), "None");
    EXPECT_EQ(w->GetShownAudioStatus(), L"Auto");

    // Each track's description; the second one is the choice.
    audio->Select(kFirstAudioItem);
    EXPECT_EQ(w->GetAudioStatus(), "Main mix - Language: eng");
    audio->Select(kSecondAudioItem);
    EXPECT_EQ(w->GetAudioStatus(), "Commentary - Language: fra");
    EXPECT_EQ(w->GetTrackChoice().audioStream, kSecondAudioStream);

    // The preview plays the chosen sound, asked for with no lock held.
    test::Click(w->GetPlayButton());
    ASSERT_EQ(g_previews.size(), 1u);
    EXPECT_EQ(g_previews[0].path, source);
    EXPECT_EQ(g_previews[0].audioStream, kSecondAudioStream);
    EXPECT_FALSE(g_previews[0].heldWindowManagerLock);

    // A subtitle file of the user's, tagged Italian.
    g_picker.answer = true;
    g_picker.path = userSrt_;
    g_picker.window = w;
    subtitle->Select(kSubtitleItemFile);
    EXPECT_EQ(g_picker.calls, 1);
    EXPECT_FALSE(g_picker.heldWindowManagerLock);
    EXPECT_TRUE(g_picker.windowLockFree);
    EXPECT_EQ(subtitle->GetSelected(), kSubtitleItemFile);
    EXPECT_EQ(w->GetSubtitleStatus(), "Mine.SRT");
    language->Select(FindLanguageIndex("ita"));
    Frame();
    EXPECT_EQ(w->GetShownSubtitleStatus(), L"Mine.SRT");

    Close(w);
    EXPECT_EQ(GetOpenFileSettingsWindow(), nullptr);
    EXPECT_TRUE(AreMainControlsEnabled());
    EXPECT_EQ(FakeQueue::Get().clears, 0);
    const QueueRowTrackSelection chosen = row->GetTrackSelection();
    EXPECT_EQ(chosen.audioIndex, kSecondAudioItem);
    EXPECT_EQ(chosen.subtitleIndex, kSubtitleItemFile);
    EXPECT_EQ(chosen.choice.videoStream, 0);
    EXPECT_EQ(chosen.choice.audioStream, kSecondAudioStream);
    EXPECT_EQ(chosen.choice.subtitle, kSubtitleExternalFile);
    EXPECT_EQ(chosen.choice.subtitlePath, userSrt_);
    EXPECT_EQ(chosen.choice.language, "ita");

    // The row's next job: the converter maps the chosen sound, and the real tools embed the
    // file as a text track tagged with the language.
    enginetest::Reports reports;
    test::TempFolder temp, outputs;
    enginetest::ResetEngine(&reports, subtitle_test::DataTool("ffmpeg"), temp.Path() + "/");
    SetSubtitleToolPaths(subtitle_test::DataTool("MP4Box").c_str(),
                         subtitle_test::DataTool("mkvextract").c_str());
    InstallSubtitleOperations();
    TrackChoice choice = row->GetTrackChoice();
    const std::string output = outputs.File("result.mp4");
    EXPECT_EQ(
        ConvertForDevice(nullptr, source.c_str(), output.c_str(), false, false, nullptr, &choice),
        kConvertSuccess)
        << GetLastErrorText();
    InstallSubtitleTools(SubtitleTools());
    const std::vector<std::string> args = GetLastConverterArgs();
    const std::vector<std::string> map = {"-map", "0:0", "-map", "0:2"};
    EXPECT_NE(std::search(args.begin(), args.end(), map.begin(), map.end()), args.end());
    auto streams = subtitle_test::ProbeStreams(output);
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[1]["codec_type"], "audio");
    EXPECT_EQ(streams[2]["codec_type"], "subtitle");
    EXPECT_EQ(streams[2]["codec_name"], "mov_text");
    EXPECT_EQ(streams[2]["tag:language"], "ita");
}

TEST_F(FileSettingsWindowOnScreen, ReopeningARowPutsBackItsPositionsAndLanguage) {
    const std::string source = TracksFixture();
    ASSERT_FALSE(source.empty());
    MoConvElement *row = MakeRow(source);
    MoVideoSetWindow *w = Open(row);
    ASSERT_TRUE(w);
    ZComboBox *subtitle = w->GetSubtitleCombo();
    ZComboBox *language = w->GetLanguageCombo();

    // A track's tag becomes the language when it is a plain code, even one the list does not
    // hold; other tags clear it.
    struct Pick {
        int item;
        const char *language;
        int shown;
    };
    const Pick picks[] = {{kGermanItem, "ger", 0},
                          {kColonTagItem, "", 0},
                          {kFourLetterItem, "", 0},
                          {kGermanItem, "ger", 0}};
    language->Select(FindLanguageIndex("spa"));
    for (const Pick &p : picks) {
        subtitle->Select(p.item);
        EXPECT_EQ(w->GetTrackChoice().language, p.language) << p.item;
        EXPECT_EQ(language->GetSelected(), p.shown) << p.item;
    }
    EXPECT_EQ(w->GetTrackChoice().subtitle, kGermanSubtitleStream);
    EXPECT_EQ(w->GetSubtitleStatus(), "Deutsch - Language: ger");
    w->GetAudioCombo()->Select(kFirstAudioItem);
    Close(w);

    // Back as it was: the code the list does not hold, shown as "None".
    w = Open(row);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetAudioCombo()->GetSelected(), kFirstAudioItem);
    EXPECT_EQ(w->GetSubtitleCombo()->GetSelected(), kGermanItem);
    EXPECT_EQ(w->GetLanguageCombo()->GetSelected(), 0);
    EXPECT_EQ(w->GetAudioStatus(), "Main mix - Language: eng");
    EXPECT_EQ(w->GetSubtitleStatus(), "Deutsch - Language: ger");
    ExpectSameSelection(w->GetSelection(), row->GetTrackSelection());

    // A language the user gave the track outlives the track's own tag.
    w->GetLanguageCombo()->Select(FindLanguageIndex("fra"));
    Close(w);
    w = Open(row);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetSubtitleCombo()->GetSelected(), kGermanItem);
    EXPECT_EQ(w->GetLanguageCombo()->GetSelected(), FindLanguageIndex("fra"));
    EXPECT_EQ(w->GetTrackChoice().language, "fra");

    // Taking the language off a track whose tag the list holds shows "None" again next time.
    w->GetSubtitleCombo()->Select(kSpanishItem);
    EXPECT_EQ(w->GetSubtitleStatus(), "Espa\xC3\xB1ol - Language: spa");
    EXPECT_EQ(w->GetLanguageCombo()->GetSelected(), FindLanguageIndex("spa"));
    w->GetLanguageCombo()->Select(0);
    Close(w);
    w = Open(row);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetSubtitleCombo()->GetSelected(), kSpanishItem);
    EXPECT_EQ(w->GetLanguageCombo()->GetSelected(), 0);
    EXPECT_EQ(w->GetTrackChoice().language, "");

    // A file of the user's comes back without asking again.
    g_picker.answer = true;
    g_picker.path = userSrt_;
    w->GetSubtitleCombo()->Select(kSubtitleItemFile);
    Close(w);
    w = Open(row);
    ASSERT_TRUE(w);
    EXPECT_EQ(g_picker.calls, 1);
    EXPECT_EQ(w->GetSubtitleCombo()->GetSelected(), kSubtitleItemFile);
    EXPECT_EQ(w->GetSubtitleStatus(), "Mine.SRT");
    EXPECT_EQ(w->GetTrackChoice().subtitle, kSubtitleExternalFile);

    // Asking again and cancelling leaves no subtitle at all, not the old file.
    g_picker.answer = false;
    w->GetSubtitleCombo()->Select(kSubtitleItemFile);
    EXPECT_EQ(g_picker.calls, 2);
    EXPECT_EQ(w->GetSubtitleCombo()->GetSelected(), kSubtitleItemNone);
    EXPECT_EQ(w->GetSubtitleStatus(), "None");
    Close(w);
    EXPECT_EQ(row->GetTrackSelection().subtitleIndex, kSubtitleItemNone);
    EXPECT_EQ(row->GetTrackChoice().subtitle, kSubtitleNone);
}

TEST_F(FileSettingsWindowOnScreen, AnUnreadableFileKeepsEverythingOffAndChangesNothing) {
    const std::string broken = folder_.File("broken.mkv");
    ASSERT_TRUE(test::WriteFile(broken, std::string(4096, 'x')));
    MoConvElement *row = MakeRow(broken);
    QueueRowTrackSelection previous;
    previous.choice.videoStream = 1;
    previous.choice.audioStream = 3;
    previous.choice.subtitle = kSubtitleExternalFile;
    previous.choice.subtitlePath = "/music/" + std::string(2000, 'p') + ".srt";
    previous.choice.language = "spa";
    previous.audioIndex = 4;
    previous.subtitleIndex = kSubtitleItemFile;
    row->SetTrackSelection(previous);

    MoVideoSetWindow *w = Open(row);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetAudioStatus(), "Error Loading video!");
    EXPECT_EQ(w->GetSubtitleStatus(), "Error Loading video!");
    EXPECT_EQ(w->GetShownSubtitleStatus(), L"Error Loading video!");
    EXPECT_TRUE(w->IsLoading());
    for (GLWindow *control : {static_cast<GLWindow *>(w->GetAudioCombo()),
                              static_cast<GLWindow *>(w->GetSubtitleCombo()),
                              static_cast<GLWindow *>(w->GetLanguageCombo()),
                              static_cast<GLWindow *>(w->GetPlayButton())})
        EXPECT_FALSE(control->IsEnabled());
    Close(w);
    // The long path comes back whole.
    ExpectSameSelection(row->GetTrackSelection(), previous);
}

// Resized, the window lays out its pictures again: the background covers the new size and no
// more, and the corner picture keeps to the right edge.
TEST_F(FileSettingsWindowOnScreen, AResizedWindowLaysOutItsPicturesAgain) {
    const std::string broken = folder_.File("broken.avi");
    ASSERT_TRUE(test::WriteFile(broken, "x"));
    MoVideoSetWindow *w = Open(MakeRow(broken));
    ASSERT_TRUE(w);
    const AppSkinRect corner = GetAppSkin().videoSettingsUp;
    const int cw = AppSkinRectWidth(corner), ch = AppSkinRectHeight(corner);
    ASSERT_GT(cw, 2);
    test::SkinImage art;
    ASSERT_TRUE(art.Load(test::DataFile("mogfx.zpg")));
    // The corner picture's opaque pixels (its outermost ring left out) at the top-right of a
    // window whose right edge is at `right`: the share of them drawn as the picture has them.
    const Point o = Origin(w);
    const auto cornerShown = [&](int right) {
        const int x = right - 5 - cw, y = o.y + 5;
        int opaque = 0, same = 0;
        for (int j = 1; j + 1 < ch; ++j) {
            for (int i = 1; i + 1 < cw; ++i) {
                const test::Rgba texel = art.Texel(corner.x + i, corner.y + j);
                if (texel.a != 255) continue;
                ++opaque;
                same += test::Near(At(x + i, y + j), texel, 3);
            }
        }
        return opaque > 0 ? static_cast<double>(same) / opaque : 0.0;
    };
    const auto [width, height] = w->GetSize();
    const int narrower = width - 120;
    const test::Rgba black{0, 0, 0, 255};
    Frame();
    EXPECT_EQ(cornerShown(o.x + width), 1.0);
    EXPECT_FALSE(test::Near(At(o.x + width - 60, o.y + height / 2), black, 3));

    {
        GLWindowManager::Guard hold;
        w->Resize(narrower, height);
    }
    Frame();
    EXPECT_EQ(cornerShown(o.x + narrower), 1.0);
    EXPECT_LT(cornerShown(o.x + width), 0.5);
    // What the window gave up shows the cleared screen; what it kept, its background.
    EXPECT_TRUE(test::Near(At(o.x + width - 60, o.y + height / 2), black, 3));
    EXPECT_FALSE(test::Near(At(o.x + narrower - 60, o.y + height / 2), black, 3));
    Close(w);
}

TEST_F(FileSettingsWindowOnScreen, ADeviceWithoutSubtitlesLeavesOnlyTheSoundToChoose) {
    const std::string source = TracksFixture();
    ASSERT_FALSE(source.empty());
    g_device = 27;
    MoVideoSetWindow *w = Open(MakeRow(source));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->GetAudioCombo()->IsEnabled());
    EXPECT_TRUE(w->GetPlayButton()->IsEnabled());
    EXPECT_FALSE(w->GetSubtitleCombo()->IsEnabled());
    EXPECT_FALSE(w->GetLanguageCombo()->IsEnabled());
    Close(w);
}

TEST_F(FileSettingsWindowOnScreen, TheWindowMayGoWhileItsFileIsRead) {
    const std::string source = TracksFixture();
    ASSERT_FALSE(source.empty());
    MoConvElement *row = MakeRow(source);
    const QueueRowTrackSelection before = row->GetTrackSelection();
    // Destroyed by the frame pass while the loader reads the file, waits for the window, or is
    // about to fill the lists: the render thread stops the loader, and never waits for a
    // loader that waits for the render thread. (A regression hangs here.)
    for (int step = 0; step < 4; ++step) {
        test::Click(row->GetSettingsButton());
        auto *w = dynamic_cast<MoVideoSetWindow *>(GetOpenFileSettingsWindow());
        ASSERT_TRUE(w) << step;
        if (step == 3) {
            GLWindowManager::Guard frame;
            Frame();
            // The file is read and the loader is at the lists, which it fills only with the
            // window-manager lock, held here as the frame pass holds it.
            ASSERT_TRUE(test::WaitFor([w] { return w->GetAudioStatus() == "Auto"; }));
            w->Destroy();
            Frame();
        } else {
            for (int i = 0; i < step; ++i) Frame();
            w->Destroy();
            Frame();
        }
        test::PumpUi();
        EXPECT_EQ(GetOpenFileSettingsWindow(), nullptr) << step;
        EXPECT_TRUE(AreMainControlsEnabled()) << step;
    }
    // Shutdown's order: the loader first, on the UI thread, then the window.
    test::Click(row->GetSettingsButton());
    auto *w = dynamic_cast<MoVideoSetWindow *>(GetOpenFileSettingsWindow());
    ASSERT_TRUE(w);
    StopFileSettingsLoader();
    EXPECT_FALSE(w->IsLoaderRunning());
    w->Destroy();
    Frame();
    test::PumpUi();
    EXPECT_EQ(GetOpenFileSettingsWindow(), nullptr);
    // None of it was applied.
    ExpectSameSelection(row->GetTrackSelection(), before);
}

}  // namespace
