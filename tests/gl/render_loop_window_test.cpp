// The render loop drawing into the real main window under Xvfb: the start hook creates the
// OpenGL environment on the window's surface, frames are drawn at the rate, a pause stops
// drawing, the end hook releases the environment on the render thread, and the loop starts
// again afterwards.

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <atomic>
#include <cstdint>

#include "gl/gl_env.h"
#include "gl/render_loop.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_loop.h"
#include "platform/micro_clock.h"
#include "tests/platform/desktop/gtk_test_helpers.h"

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>

namespace {

// The program makes Xlib thread-safe before any other X call, as the render thread and the UI
// thread each use it; the test program does the same before main.
const bool g_xThreadsReady = XInitThreads() != 0;

struct WindowRun {
    GLEnv *env = nullptr;
    RenderLoop *loop = nullptr;
    NativeGLWindow surface;
    std::atomic<int> starts{0};
    std::atomic<int> ends{0};
    std::atomic<int> frames{0};
    std::atomic<uint64_t> lastFrameStartUs{0};  // the process clock when the last frame began
    std::atomic<bool> startedWithContext{false};
    std::atomic<bool> endOnRenderThread{false};
    std::atomic<bool> releasedAtEnd{false};
    std::atomic<uint32_t> centre{0};  // RGBA read back from the last frame

    static void Start(void *user) {
        auto *self = static_cast<WindowRun *>(user);
        self->env->Create(&self->surface);
        self->startedWithContext = self->env->HasContext();
        ++self->starts;
    }
    static void Frame(void *user, uint32_t seconds, uint32_t micros) {
        auto *self = static_cast<WindowRun *>(user);
        self->lastFrameStartUs = uint64_t{seconds} * 1000000 + micros;
        glClearColor(0.0f, 0.8f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        uint8_t rgba[4] = {};
        glReadPixels(400, 242, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        self->centre = uint32_t{rgba[0]} | uint32_t{rgba[1]} << 8 | uint32_t{rgba[2]} << 16;
        ++self->frames;
    }
    static void End(void *user) {
        auto *self = static_cast<WindowRun *>(user);
        self->endOnRenderThread = self->loop->IsRenderThread();
        self->env->Create(nullptr);
        self->releasedAtEnd = !self->env->HasContext();
        ++self->ends;
    }
};

class RenderLoopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveDisplay()) GTEST_SKIP() << "no X display";
        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        run_.surface = ToNativeGLWindow(GetNativeSurface(window_));
    }
    void TearDown() override {
        if (window_) DestroyMainWindow(window_);
    }

    bool PumpFrames(int count) {
        return test::PumpUntil([&] { return run_.frames >= count; });
    }
    // Waits `us` of the process clock while the UI thread keeps serving GTK.
    void PumpFor(uint64_t us) {
        const uint64_t until = GetMicroClock() + us;
        test::PumpUntil([&] { return GetMicroClock() >= until; });
    }

    HWND window_ = nullptr;
    WindowRun run_;
};

TEST_F(RenderLoopWindow, DrawsAtTheRatePausesAndStartsAgain) {
    GLEnv env;
    RenderLoop loop;
    run_.env = &env;
    run_.loop = &loop;
    loop.SetFrameHookMicros(&WindowRun::Frame, &run_);
    loop.SetStartHook(&WindowRun::Start, &run_);
    loop.SetEndHook(&WindowRun::End, &run_);
    loop.SetRate(50);

    for (int cycle = 1; cycle <= 2; ++cycle) {
        run_.frames = 0;
        ASSERT_TRUE(loop.Start()) << "cycle " << cycle;
        ASSERT_TRUE(PumpFrames(3)) << "cycle " << cycle;
        EXPECT_TRUE(run_.startedWithContext) << "cycle " << cycle;
        EXPECT_EQ(run_.centre.load(), 0x66CC00u) << "cycle " << cycle;  // read back the clear

        if (cycle == 1) {
            // Frames over about a second, loosely: a busy loop would give thousands, and a
            // software renderer under a sanitizer may draw far fewer than the rate.
            const int first = run_.frames;
            const uint64_t from = GetMicroClock();
            PumpFor(1000000);
            const double seconds = static_cast<double>(GetMicroClock() - from) / 1e6;
            const int drawn = run_.frames - first;
            EXPECT_LE(drawn, static_cast<int>(50 * seconds * 1.1) + 2);
            EXPECT_GE(drawn, static_cast<int>(50 * seconds * 0.2));

            // A frame under way when pausing may still finish, however long a busy host makes
            // it; none may begin after the pause. Ten periods give a loop that ignores the
            // pause time to show it.
            loop.Pause();
            const uint64_t pausedAt = GetMicroClock();
            PumpFor(200000);
            EXPECT_LE(run_.lastFrameStartUs.load(), pausedAt) << "a frame began while paused";

            const uint64_t restartedAt = GetMicroClock();
            EXPECT_TRUE(loop.Start());
            ASSERT_TRUE(test::PumpUntil([&] { return run_.lastFrameStartUs > restartedAt; }));
            const uint64_t firstAgain = run_.lastFrameStartUs;
            ASSERT_TRUE(test::PumpUntil([&] { return run_.lastFrameStartUs > firstAgain; }));
        }
        loop.Stop();
        EXPECT_EQ(run_.starts.load(), cycle);
        EXPECT_EQ(run_.ends.load(), cycle);
        EXPECT_TRUE(run_.endOnRenderThread);
        EXPECT_TRUE(run_.releasedAtEnd);
        EXPECT_FALSE(env.HasContext());
    }
}

}  // namespace
