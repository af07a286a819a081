// The preview player: its decisions as pure functions, then the whole preview in the real main
// window under the virtual display with the null sound driver: the render thread draws the
// player after the window manager's pass, the test thread is the UI thread and drives the
// pointer through the input router, as the main window's messages do.

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gl/font_registry.h"
#include "gl/gl_env.h"
#include "gl/gl_state.h"
#include "gl/render_loop.h"
#include "media/al_device.h"
#include "platform/desktop/main_window.h"
#include "platform/micro_clock.h"
#include "tests/media/media_fixtures.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "ui/preview/preview_player.h"
#include "widgets/window_manager.h"
#include "widgets/window_manager_hooks.h"

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>

namespace {

// ---- Decisions ----

TEST(PreviewDecisions, PacketTimestampsOnlyForTheContainersThatNeedThem) {
    const std::pair<const char *, bool> cases[] = {
        {"/v/X.MTS", true},         {"/v/x.mkv", false},         {"/v/a.AVI", true},
        {"clip.m2ts", true},        {"clip.Wmv", true},          {"clip.mp4", false},
        {"/v/avi", false},          {"/my.avi/clip.mkv", false}, {"/my.mkv/clip", false},
        {"/v/clip.avi.mp4", false},
    };
    for (const auto &[path, packet] : cases)
        EXPECT_EQ(PreviewUsesPacketTimestamps(path), packet) << path;
}

TEST(PreviewDecisions, PixelAspectIsCountedOnce) {
    struct Case {
        float codec, stream, shown;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f},
        {1.5f, 1.0f, 1.5f},              // only the codec says so: the picture widens
        {1.0f, 1.5f, 1.5f},              // only the container
        {4.0f / 3, 4.0f / 3, 4.0f / 3},  // both say the same: once, not squared
        {1.2f, 0.9f, 0.9f},              // they differ: the container's wins
        {0.0f, 0.0f, 1.0f},              // nothing usable
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(PreviewPixelAspect(c.codec, c.stream), c.shown)
            << c.codec << " " << c.stream;
    // 720 pixels with pixel aspect 1.5 are shown 1080 wide.
    EXPECT_EQ(static_cast<int>(720 * PreviewPixelAspect(1.5f, 1.0f)), 1080);
}

TEST(PreviewDecisions, PictureFillsTheScreenWithoutDistortion) {
    const double a = 800.0 / 485.0;
    struct Case {
        const char *name;
        double width, height;
        float halfWidth, halfHeight;
    };
    const Case cases[] = {
        {"2.35:1 fills the width, bars above and below", 2350, 1000, float(a), float(a / 2.35)},
        {"4:3 fills the height", 640, 480, 4.0f / 3.0f, 1.0f},
        {"the screen's own shape fills both", 800, 485, float(a), 1.0f},
        {"upright phone video", 1080, 1920, 0.5625f, 1.0f},
        {"nothing to show", 0, 480, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewExtent e = PreviewQuadExtent(c.width, c.height, a);
        EXPECT_NEAR(e.halfWidth, c.halfWidth, 1e-5);
        EXPECT_NEAR(e.halfHeight, c.halfHeight, 1e-5);
    }
}

// ---- The preview on screen ----

const bool g_xThreadsReady = XInitThreads() != 0;
const bool g_nullSoundDriver = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

constexpr int kW = 800, kH = 485;
constexpr uint8_t kBackground = 204;  // what the screen shows where nothing is drawn
constexpr int kTrackY = kH - 10;
constexpr int64_t kPictureUs = 40000;  // the clips' 25 pictures a second

// 64x48 pictures at 25 per second whose colour tells their number (as media_test::CountedClip's
// do), with a tone when `sound`; `aspect` sets the display aspect.
std::string NumberedClip(const std::string &seconds, bool sound, const std::string &aspect = "") {
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "color=c=black:s=64x48:r=25:d=" + seconds +
            ",format=rgb24,geq=r=20+mod(N\\,10)*23:g=20+mod(trunc(N/10)\\,10)*23:b=128+trunc(N/"
            "100)*23"};
    if (sound) args = media_test::Join({args, media_test::Sine(seconds), {"-c:a", "aac"}});
    args = media_test::Join({args,
                             {"-c:v", "libx264", "-crf", "0", "-preset", "ultrafast", "-g", "5",
                              "-bf", "0", "-pix_fmt", "yuv420p", "-shortest"}});
    if (!aspect.empty()) args = media_test::Join({args, {"-aspect", aspect}});
    std::string name = "preview_" + std::string(sound ? "av_" : "v_") + seconds;
    if (!aspect.empty()) name += "_wide";
    return media_test::MakeFixture(name + ".mp4", args);
}

std::string SoundOnly() {
    return media_test::MakeFixture("preview_sine.m4a",
                                   media_test::Join({media_test::Sine("1"), {"-c:a", "aac"}}));
}

// The picture number a pixel shows, -1 when it shows no picture.
int FrameNumber(uint32_t rgb) {
    return media_test::CountedFrame(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

class PreviewOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(InitALDevice());
        FontRegistry::Init();
        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        surface_ = ToNativeGLWindow(GetNativeSurface(window_));

        env_ = std::make_unique<GLEnv>();
        env_->SetInputRouter(&router_);
        loop_ = std::make_unique<RenderLoop>();
        loop_->SetStartHook(&Start, this);
        loop_->SetFrameHookMicros([](void *, uint32_t, uint32_t) {}, nullptr);
        loop_->SetPostHookMicros(&Post, this);
        loop_->SetEndHook(&End, this);
        loop_->SetRate(33.0f);
        GLInstallWindowManager(loop_.get(), &router_);
        InitPreviewPlayer();
        player_ = GetPreviewPlayer();
        ASSERT_NE(player_, nullptr);

        // Windows in every state, away from the pixels the tests read.
        {
            GLWindowManager::Guard hold;
            panel_ = Make(nullptr, 20, 60, 200, 120, true, true);
            windows_ = {panel_, Make(panel_, 10, 10, 50, 30, false, true),
                        Make(panel_, 70, 10, 50, 30, true, false),
                        Make(nullptr, 560, 300, 120, 60, false, false),
                        Make(nullptr, 560, 60, 120, 60, true, true)};
            doomed_ = Make(panel_, 130, 10, 50, 30, true, true);
        }
        ASSERT_TRUE(loop_->Start());
        ASSERT_TRUE(test::PumpUntil([&] { return player_->IsSkinReady() && frames_ > 3; }));
        ASSERT_TRUE(player_->GetBar().IsSkinLoaded());
    }

    void TearDown() override {
        if (loop_) {
            loop_->Stop();  // the end hook stops the player on the render thread
            if (player_) {
                // Nothing is left that needs OpenGL: a later stop, without any context, is free.
                EXPECT_FALSE(player_->IsSkinReady());
                EXPECT_EQ(player_->GetVideo().GetTextureId(), 0u);
                EXPECT_EQ(player_->GetVideo().GetTexture(0), 0u);
                StopPreviewPlayer();
            }
        }
        ExitPreviewPlayer();
        EXPECT_EQ(GetPreviewPlayer(), nullptr);
        router_.SetDispatcher(nullptr);
        loop_.reset();
        env_.reset();
        FontRegistry::Shutdown();
        if (window_) DestroyMainWindow(window_);
        ExitALDevice();
    }

    static GLWindow *Make(GLWindow *parent, int x, int y, int w, int h, bool enabled,
                          bool visible) {
        auto *window = new GLWindow();
        window->Create(GL_RGBA, w, h, false, true, true, parent);
        window->Move(x, y);
        window->SetEnabled(enabled);
        window->SetVisible(visible);
        return window;
    }

    // ---- render thread ----
    static void Start(void *user) {
        auto *self = static_cast<PreviewOnScreen *>(user);
        self->env_->Create(&self->surface_);
        GLSetClearColorOnly();
        GLSetClearColor(kBackground / 255.0f, kBackground / 255.0f, kBackground / 255.0f, 1.0f);
        self->env_->SetDepthTest(false);
        self->env_->DefaultCamera().Apply();
        InitPlayerSkin(MORVANE_TEST_DATA_DIR);
    }
    static void Post(void *user, uint32_t seconds, uint32_t microseconds) {
        auto *self = static_cast<PreviewOnScreen *>(user);
        const uint32_t drawFromMs = TimeGetTime();
        DrawPreviewPlayer(nullptr, seconds, microseconds);
        const uint32_t drawToMs = TimeGetTime();
        self->centre_ = ReadRgb(kW / 2, kH / 2);
        self->nearTop_ = ReadRgb(kW / 2, 30);
        // Only a frame of the showing preview has a picture: the fades pass through greys that
        // would read as picture numbers.
        self->shown_ = self->player_->GetPhase() == PreviewPlayer::Phase::kShowing
                           ? FrameNumber(self->centre_.load())
                           : -1;
        self->top_ = ReadRgb(kW / 2, 8);
        if (self->player_->GetPhase() == PreviewPlayer::Phase::kShowing) {
            const int64_t position = self->player_->GetVideo().GetPosition();
            if (position > self->shownPosition_.load()) self->shownPosition_.store(position);
        }
        if (self->player_->GetPhase() == PreviewPlayer::Phase::kFadingIn) {
            std::lock_guard<std::mutex> hold(self->fadeMutex_);
            self->fade_.push_back(
                {drawFromMs, drawToMs, static_cast<int>(self->centre_.load() & 0xFF)});
        }
        {
            std::lock_guard<std::mutex> hold(self->framesMutex_);
            self->frameSpans_.emplace_back(uint64_t{seconds} * 1000000 + microseconds,
                                           GetMicroClock());
        }
        self->frames_.fetch_add(1);
    }
    static void End(void *user) {
        auto *self = static_cast<PreviewOnScreen *>(user);
        StopPreviewPlayer();
        self->env_->Create(nullptr);
    }
    // The back buffer at (x, y) from the top-left corner, as 0xBBGGRR.
    static uint32_t ReadRgb(int x, int y) {
        uint8_t rgba[4] = {};
        glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t{rgba[0]} | uint32_t{rgba[1]} << 8 | uint32_t{rgba[2]} << 16;
    }

    // ---- UI thread ----
    void Press(int x, int y) {
        POINT p;
        p.x = x;
        p.y = y;
        router_.OnButtonDown(kInputButtonLeft, &p, 0);
    }
    void Release(int x, int y) {
        POINT p;
        p.x = x;
        p.y = y;
        router_.OnButtonUp(kInputButtonLeft, &p, 0);
    }
    void MoveTo(int x, int y) {
        POINT p;
        p.x = x;
        p.y = y;
        router_.OnMouseMove(&p, 0);
    }
    // A click on a control. On a slow machine the controls may have hidden themselves, and then
    // a press only brings them back; they may also hide between a look and the press. So a click
    // beside the controls comes first, which only shows them, or keeps them shown.
    void ClickControl(int x, int y) {
        Press(kW / 2, kH / 2);
        Release(kW / 2, kH / 2);
        Press(x, y);
        Release(x, y);
    }
    int Shown() const { return shown_.load(); }
    // The render thread began and finished a whole frame between `from` and `to` (process
    // clock): nothing held it up for all of that time, however few frames a busy host lets it
    // draw.
    bool FrameDrawnWithin(uint64_t from, uint64_t to) {
        std::lock_guard<std::mutex> hold(framesMutex_);
        for (const auto &[begun, ended] : frameSpans_)
            if (begun >= from && ended <= to) return true;
        return false;
    }
    // Waits until the render thread has finished two more frames: the first may have been under
    // way already, the second began after this call and shows what was set before it.
    bool NextWholeFrame() {
        const int now = frames_.load();
        return test::PumpUntil([&] { return frames_.load() >= now + 2; });
    }
    bool WaitFor(PreviewPlayer::Phase phase) {
        return test::PumpUntil([&] { return player_->GetPhase() == phase; });
    }
    void PumpFor(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        test::PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }
    // Waits until pictures show and move on.
    bool Plays() {
        int first = -1;
        return test::PumpUntil([&] { return (first = Shown()) >= 0; }) &&
               test::PumpUntil([&] { return Shown() > first + 2; });
    }
    std::vector<std::pair<bool, bool>> States() const {
        std::vector<std::pair<bool, bool>> out;
        for (GLWindow *w : windows_) out.emplace_back(w->IsEnabled(), w->IsVisible());
        return out;
    }
    bool Alive(GLWindow *w) {
        GLWindowManager::Guard hold;
        return GLWindowManager::IsAlive(w);
    }

    HWND window_ = nullptr;
    NativeGLWindow surface_;
    GLInputRouter router_;
    std::unique_ptr<GLEnv> env_;
    std::unique_ptr<RenderLoop> loop_;
    PreviewPlayer *player_ = nullptr;
    GLWindow *panel_ = nullptr;
    GLWindow *doomed_ = nullptr;
    std::vector<GLWindow *> windows_;

    std::atomic<uint32_t> centre_{0}, nearTop_{0}, top_{0};
    std::atomic<int> shown_{-1};  // the picture number at the centre, -1 for none
    // The furthest position a frame of the showing preview drew, microseconds.
    std::atomic<int64_t> shownPosition_{0};
    std::atomic<int> frames_{0};
    std::mutex framesMutex_;
    std::vector<std::pair<uint64_t, uint64_t>> frameSpans_;  // guarded: each frame's begin, end
    // A frame drawn while fading in: when the fade was sampled (TimeGetTime, the animators'
    // clock) and the centre's red it gave.
    struct FadeFrame {
        uint32_t fromMs, toMs;
        int grey;
    };
    std::mutex fadeMutex_;
    std::vector<FadeFrame> fade_;  // guarded by fadeMutex_
};

TEST_F(PreviewOnScreen, FadesInPlaysPausesSeeksAndGivesEveryWindowBack) {
    // Ten seconds: a busy host reaches the pause and the seek below long before its end.
    const std::string clip = NumberedClip("10", true);
    const test::TempFolder dir;
    EXPECT_FALSE(OpenInPlayer(SoundOnly(), player_, -1));
    EXPECT_FALSE(OpenInPlayer(dir.File("missing.mp4"), player_, -1));
    EXPECT_FALSE(OpenInPlayer(std::string(), player_, -1));
    EXPECT_FALSE(OpenInPlayer(static_cast<const char *>(nullptr), player_, -1));
    BeginPreview(player_);  // nothing opened: nothing begins
    EXPECT_FALSE(player_->IsActive());

    ASSERT_TRUE(OpenInPlayer(clip, player_, -1));
    EXPECT_TRUE(player_->GetVideo().HasAudio());
    EXPECT_FALSE(player_->GetVideo().UsesTimestamps());  // mp4 counts frame durations
    EXPECT_EQ(player_->GetBar().GetAspectIndex(), 1);    // 64x48 is 4:3
    const auto before = States();
    EXPECT_EQ(loop_->GetRate(), 33.0f);

    const uint32_t beginFromMs = TimeGetTime();
    BeginPreview(player_);
    const uint32_t beginToMs = TimeGetTime();
    EXPECT_TRUE(player_->IsActive());
    EXPECT_EQ(loop_->GetRate(), PreviewPlayer::kPreviewRate);
    EXPECT_EQ(loop_->GetPeriod(), 10000);
    for (GLWindow *w : windows_) EXPECT_FALSE(w->IsEnabled());
    EXPECT_EQ(panel_->IsVisible(), true);  // only disabled while the picture fades in

    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kShowing));
    {
        // The screen went from the background to black through the shades between. The fade
        // runs on the clock from BeginPreview, so each frame is judged by the part of the fade
        // it can have drawn: a busy host that draws few frames, or none early on, leaves fewer
        // to judge but none judged wrongly.
        std::lock_guard<std::mutex> hold(fadeMutex_);
        ASSERT_FALSE(fade_.empty());
        for (const FadeFrame &f : fade_) {
            const double fade = PreviewPlayer::kFadeMs;
            const double earliest = TimeGetTimeDiff(f.fromMs, beginToMs) / fade;
            const double latest = TimeGetTimeDiff(f.toMs, beginFromMs) / fade;
            if (latest <= 0.03) {
                EXPECT_GE(f.grey, kBackground - 60) << "at the start of the fade";
            }
            if (earliest >= 0.3 && latest <= 0.6) {
                EXPECT_TRUE(f.grey > 20 && f.grey < kBackground - 20)
                    << f.grey << " halfway: no shade between the background and black";
            }
        }
    }
    for (GLWindow *w : windows_) EXPECT_FALSE(w->IsVisible());
    ASSERT_TRUE(Plays());

    // Pause and play by the bar's button.
    ClickControl(50, kH - 21);
    EXPECT_TRUE(player_->IsPaused());
    EXPECT_FALSE(player_->GetBar().IsPlaying());
    // A frame under way at the pause may still show the picture before it; the next one shows
    // the picture the pause holds, however long a busy host takes to draw it.
    ASSERT_TRUE(NextWholeFrame());
    const int held = Shown();
    EXPECT_GE(held, 0);
    PumpFor(std::chrono::milliseconds(400));
    EXPECT_EQ(Shown(), held);
    ClickControl(50, kH - 21);
    EXPECT_FALSE(player_->IsPaused());
    ASSERT_TRUE(Plays());
    ClickControl(50, kH - 21);
    ASSERT_TRUE(player_->IsPaused());

    // Windows come and go while the preview runs.
    doomed_->Destroy();
    GLWindow *late = nullptr;
    {
        GLWindowManager::Guard hold;
        late = Make(nullptr, 600, 200, 60, 40, true, true);
    }
    ASSERT_TRUE(test::PumpUntil([&] { return !Alive(doomed_); }));

    // Seek by dragging along the track to its middle, from the paused state: the seek plays.
    const int64_t duration = player_->GetVideo().GetDuration();
    Press(150, kTrackY);
    MoveTo(300, kTrackY);
    MoveTo(kW / 2, kTrackY);
    EXPECT_EQ(player_->GetBar().GetDraggedTime(), duration / 2);
    const uint64_t seekFrom = GetMicroClock();
    Release(kW / 2, kTrackY);
    // The render thread drew on while the seek settled and waited for the sound.
    EXPECT_TRUE(FrameDrawnWithin(seekFrom, GetMicroClock()));
    EXPECT_FALSE(player_->IsPaused());
    // The clock starts again at the key picture at or before the middle and runs on from
    // there, for as long as the seek took and no longer; the pictures follow it.
    const auto sinceSeek = [&] { return static_cast<int64_t>(GetMicroClock() - seekFrom); };
    const int64_t position = player_->GetVideo().GetPosition();
    EXPECT_GE(position, duration / 2 - 6 * kPictureUs);
    EXPECT_LE(position, duration / 2 + kPictureUs + sinceSeek());
    const int target = static_cast<int>(duration / 2 / kPictureUs);
    int landed = -1;
    ASSERT_TRUE(test::PumpUntil([&] {
        landed = Shown();
        return landed >= target - 6 && landed <= target + 1 + sinceSeek() / kPictureUs;
    }));
    ASSERT_TRUE(test::PumpUntil([&] { return Shown() > landed; }));

    // Close: the windows are back as they were at once; the picture fades out after.
    const uint64_t closeFrom = GetMicroClock();
    ClickControl(50, 21);
    EXPECT_TRUE(FrameDrawnWithin(closeFrom, GetMicroClock()));
    EXPECT_EQ(player_->GetPhase(), PreviewPlayer::Phase::kFadingOut);
    EXPECT_EQ(States(), before);
    EXPECT_TRUE(late->IsVisible());
    EXPECT_TRUE(late->IsEnabled());
    InputButtonHook down = nullptr, up = nullptr;
    InputMoveHook move = nullptr;
    router_.GetButtonDownHook(&down, nullptr);
    router_.GetButtonUpHook(&up, nullptr);
    router_.GetMoveHook(&move, nullptr);
    EXPECT_EQ(down, nullptr);
    EXPECT_EQ(up, nullptr);
    EXPECT_EQ(move, nullptr);
    EXPECT_FALSE(player_->GetVideo().IsVisible());

    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kIdle));
    EXPECT_FALSE(player_->IsActive());
    EXPECT_EQ(loop_->GetRate(), 33.0f);
    EXPECT_EQ(loop_->GetPeriod(), 30303);
    EXPECT_TRUE(test::PumpUntil([&] { return (centre_.load() & 0xFF) == kBackground; }));
    EXPECT_EQ(States(), before);
}

TEST_F(PreviewOnScreen, SilentClipPlaysASeekToTheEndReopensAndTheEndCloses) {
    // Four seconds: long enough that a busy host that draws a few frames a second still sees
    // it play, and start again, before its own end closes it.
    const std::string clip = NumberedClip("4", false);
    ASSERT_TRUE(OpenInPlayer(clip, player_, -1));
    EXPECT_FALSE(player_->GetVideo().HasAudio());
    const auto before = States();
    BeginPreview(player_);
    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kShowing));
    ASSERT_TRUE(test::PumpUntil([&] { return Shown() >= 25; }));

    // Asking for the very end shows the file again from its start: an earlier picture than
    // any shown so far, where going on or holding the last one would only show later ones.
    const int reached = Shown();
    Press(kW / 2, kTrackY);
    MoveTo(kW - 60, kTrackY);
    Release(kW - 60, kTrackY);
    ASSERT_TRUE(test::PumpUntil([&] {
        const int shown = Shown();
        return shown >= 0 && shown < reached;
    }));
    EXPECT_EQ(player_->GetPhase(), PreviewPlayer::Phase::kShowing);
    EXPECT_TRUE(player_->GetVideo().IsVisible());
    EXPECT_FALSE(player_->IsClosing());

    // Played to its end without a seek, the preview closes by itself.
    ASSERT_TRUE(
        test::PumpUntil([&] { return player_->GetPhase() != PreviewPlayer::Phase::kShowing; }));
    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kIdle));
    EXPECT_EQ(States(), before);
    EXPECT_EQ(loop_->GetRate(), 33.0f);

    // And the player takes the next file.
    ASSERT_TRUE(OpenInPlayer(clip, player_, -1));
    BeginPreview(player_);
    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kShowing));
    ASSERT_TRUE(Plays());
    ClickControl(50, 21);
    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kIdle));
    EXPECT_EQ(States(), before);
}

TEST_F(PreviewOnScreen, AClickPastTheEndOfTheSoundPlaysOnFromThere) {
    // Ten seconds of pictures with four of sound; an .mp4, so the picture times are counted.
    ASSERT_TRUE(OpenInPlayer(media_test::CountedClip("10", "4"), player_, -1));
    EXPECT_TRUE(player_->GetVideo().HasAudio());
    BeginPreview(player_);
    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kShowing));
    ASSERT_TRUE(test::PumpUntil([&] { return Shown() >= 0; }));
    // Paused, so that a busy host cannot reach the clip's end before the click; the seek plays.
    player_->Command(PlayerControlBar::kCommandPause);
    ASSERT_TRUE(player_->IsPaused());

    // A click on the track at 7 s, a key picture three seconds after the sound's end (with a
    // click beside the controls first, as ClickControl does).
    const int x = 100 + (kW - 200) * 7 / 10;
    Press(kW / 2, kH / 2);
    Release(kW / 2, kH / 2);
    Press(x, kTrackY);
    ASSERT_TRUE(player_->GetBar().IsDragging());
    EXPECT_EQ(player_->GetBar().GetDraggedTime(), 7000000);
    const uint64_t seekFrom = GetMicroClock();
    Release(x, kTrackY);
    EXPECT_FALSE(player_->IsPaused());
    const auto sinceSeek = [&] { return static_cast<int64_t>(GetMicroClock() - seekFrom); };
    // The seek has returned; the picture from before it may still be on the screen.
    const int held = Shown();
    // The bar shows 00:00:07 and on: the clock starts at the key picture.
    const int64_t position = player_->GetVideo().GetPosition();
    EXPECT_GE(position, 7000000 - 100000);
    EXPECT_LE(position, 7000000 + sinceSeek() + 100000);
    // The pictures play on from there: neither the end of the media nor the file again from
    // its start in between.
    int lowest = INT_MAX, highest = -1;
    ASSERT_TRUE(test::PumpUntil([&] {
        const int shown = Shown();
        if (shown >= 0 && shown != held) {
            lowest = std::min(lowest, shown);
            highest = std::max(highest, shown);
        }
        return highest >= 175 + 5;
    }));
    EXPECT_GE(lowest, 175);
    EXPECT_EQ(player_->GetPhase(), PreviewPlayer::Phase::kShowing);
    EXPECT_TRUE(player_->GetVideo().IsVisible());
    ClickControl(50, 21);
    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kIdle));
}

// MPEG-TS recordings, previewed as the per-file window's Preview button previews them (it opens
// the file and begins the preview): each plays to its end, with its sound when the sound decodes
// (also after the sound changed its layout half-way) and with its pictures alone when it does
// not, and then the preview closes, once, by itself.
TEST_F(PreviewOnScreen, MpegTsRecordingsPlayToTheirEnd) {
    struct Case {
        const char *name;
        std::string path;
        bool sound;
    };
    const Case cases[] = {
        {"MP2 sound", media_test::TsMp2Recording(), true},
        {"AC-3 sound turning from 2.0 to 5.1 at 4 s",
         media_test::JoinedRecording({{"ac3", 2, 48000, "4"}, {"ac3", 6, 48000, "4"}}), true},
        {"sound that cannot be decoded", media_test::TsUndecodableSound(), false},
    };
    // Both recordings with sound are 8 s long: sound is still queued between 5 and 7 s (a
    // second after the change of layout). The joined one tells the length of one part, 4 s: its
    // times start again where the second part starts.
    constexpr int64_t kLateSoundFromUs = 5000000, kLateSoundToUs = 7000000;
    const auto before = States();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenInPlayer(c.path, player_, -1));
        GLVideo &video = player_->GetVideo();
        EXPECT_FALSE(video.UsesTimestamps());  // .ts counts its picture times
        EXPECT_EQ(video.HasAudio(), c.sound);
        if (c.sound) {
            EXPECT_GT(video.GetBuffersQueued(), 0);
        }
        const int64_t duration = video.GetDuration();
        shownPosition_.store(0);
        BeginPreview(player_);
        ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kShowing));
        EXPECT_EQ(video.GetFeederState().audioRunning.load(), c.sound);
        const auto playing = std::chrono::milliseconds(30000 + duration / 1000);
        int lateBuffers = 0;
        ASSERT_TRUE(test::PumpUntil(
            [&] {
                const int64_t position = video.GetPosition();
                if (position >= kLateSoundFromUs && position < kLateSoundToUs)
                    lateBuffers = std::max(lateBuffers, video.GetBuffersQueued());
                return player_->GetPhase() != PreviewPlayer::Phase::kShowing;
            },
            playing));
        // The bar went to the end: the last picture shows 80 ms before it, a busy host may
        // have drawn it later, or missed the last few.
        EXPECT_GE(shownPosition_.load(), duration - 500000);
        if (c.sound) {
            EXPECT_GT(lateBuffers, 0);
        }
        ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kIdle));
        // Ended once: neither closed again nor opened again from its start.
        PumpFor(std::chrono::milliseconds(300));
        EXPECT_EQ(player_->GetPhase(), PreviewPlayer::Phase::kIdle);
        EXPECT_FALSE(video.IsVisible());
        EXPECT_EQ(States(), before);
    }
}

TEST_F(PreviewOnScreen, WidePixelsWidenThePictureOnce) {
    // 64x48 pictures of 4:3 pixels: a 16:9 picture, as wide as the screen with thin bars.
    // Ten seconds: a busy host reaches the pause long before its end.
    ASSERT_TRUE(OpenInPlayer(NumberedClip("10", false, "16:9"), player_, -1));
    EXPECT_EQ(player_->GetBar().GetAspectIndex(), 4);
    EXPECT_EQ(player_->GetBar().GetAspectLower(), "16:9 - 1.78:1");
    const auto before = States();
    BeginPreview(player_);
    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kShowing));
    ASSERT_TRUE(Plays());
    // Paused, the picture stays on screen however slowly a busy host reads it: its own end
    // cannot close the preview in between.
    ClickControl(50, kH - 21);
    ASSERT_TRUE(player_->IsPaused());
    ASSERT_TRUE(NextWholeFrame());
    // The bars are (485 - 800 / (16 / 9)) / 2 = 17.5 rows high.
    EXPECT_GE(FrameNumber(nearTop_.load()), 0) << "the picture does not reach row 30";
    EXPECT_EQ(top_.load() & 0xFFFFFF, 0u) << "row 8 should be black";
    // Ended from outside the bar, as its close button ends it: the windows are back at once,
    // the pointer is the windows' again, and the picture fades out.
    EndPreview(player_);
    EXPECT_EQ(States(), before);
    InputButtonHook down = nullptr;
    router_.GetButtonDownHook(&down, nullptr);
    EXPECT_EQ(down, nullptr);
    EXPECT_FALSE(player_->GetVideo().IsVisible());
    ASSERT_TRUE(WaitFor(PreviewPlayer::Phase::kIdle));
    EXPECT_EQ(loop_->GetRate(), 33.0f);
}

}  // namespace
