#pragma once
// The real main window under the virtual display: the program's data folder, its render loop on
// a thread of its own with the main window's start, per-frame and end hooks, and the queue and
// the main window wired as start-up wires them. The test's thread is the UI thread. The engine
// and everything else outside is the scripted fake, and the user's folders are a temporary home.
// What the window shows can be read back after any frame.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gl/gl_env.h"
#include "gl/render_loop.h"
#include "platform/app_folders.h"
#include "platform/desktop/main_window.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/support/test_support.h"
#include "tests/ui/queue/fake_queue_services.h"
#include "tests/widgets/widget_test_support.h"
#include "ui/main_window/app_skin.h"
#include "ui/main_window/device_icons.h"
#include "ui/main_window/device_strip.h"
#include "ui/main_window/main_controls.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/popups.h"
#include "ui/queue/queue_controller.h"
#include "ui/user_files/settings.h"
#include "widgets/skin.h"
#include "widgets/window_manager.h"
#include "widgets/window_manager_hooks.h"

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>

namespace test {

inline const bool g_xThreadsForMainWindow = XInitThreads() != 0;

class MainWindowScreen : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        AppFolderOptions folders;
        folders.programPath = std::string(MORVANE_TEST_BIN_DIR) + "/morvane";
        folders.configHome = home_.File(".config");
        folders.homeFolder = home_.Path();
        InitApplicationFolders(folders);
        SetQueueServices(FakeQueueServices::Get().Services());
        ResetQueueForTests();
        FakeQueueServices::Get().Reset();
        InstallMainWindowHooks();
        GetAppSettings().Reset();
        LoadSettings(GetAppSettings(), "");  // a first start

        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        surface_ = ToNativeGLWindow(GetNativeSurface(window_));
        env_ = std::make_unique<GLEnv>();
        loop_ = std::make_unique<RenderLoop>();
        GLInstallWindowManager(loop_.get(), nullptr);
        loop_->SetFrameHookMicros(&MainWindowScreen::DrawFrame, this);
        loop_->SetPostHookMicros(&MainWindowScreen::AfterFrame, this);
        loop_->SetStartHook(&MainWindowScreen::Start, this);
        loop_->SetEndHook(&MainWindowScreen::End, this);
        loop_->SetRate(33);
    }

    void TearDown() override {
        ResetQueueForTests();
        if (loop_) loop_->Stop();
        loop_.reset();
        env_.reset();
        if (window_) DestroyMainWindow(window_);
        SetFolderPickerForTests(nullptr);
        SetQueueServices(DefaultQueueServices());
        GetAppSettings().Reset();
    }

    // Builds the window from the settings as they are now and waits until every control is set
    // up.
    void Build() {
        built_ = false;
        ASSERT_TRUE(loop_->Start());
        ASSERT_TRUE(PumpUntil([&] { return built_.load(); }));
        ASSERT_TRUE(PumpUntil([] {
            const MainWindowParts p = GetMainWindowParts();
            GLWindowManager::Guard hold;
            return p.queuePanel && p.queuePanel->WasSetUp() && p.destinationCombo->WasSetUp() &&
                   p.categoryTabs && p.categoryTabs->WasSetUp();
        }));
    }
    // Takes the window down (its end hook runs) so that it can be built again.
    void Close() {
        ResetQueueForTests();
        loop_->Stop();
        InstallMainWindowHooks();
    }

    // The whole window as the next frame begun after this call shows it, rows from the top:
    // the frame being drawn now may have read the state from before the call.
    std::vector<uint8_t> Capture() {
        {
            std::lock_guard<std::mutex> hold(captureLock_);
            pixels_.clear();
            captureWanted_ = true;
            captureAfter_ = framesBegun_;
        }
        PumpUntil([&] {
            std::lock_guard<std::mutex> hold(captureLock_);
            return !pixels_.empty();
        });
        std::lock_guard<std::mutex> hold(captureLock_);
        return pixels_;
    }
    static Rgba At(const std::vector<uint8_t> &pixels, int x, int y) {
        const uint8_t *p = &pixels[(static_cast<size_t>(y) * kMainWindowWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    static std::vector<int> ScreenRect(GLWindow *window) {
        int r[4];
        window->GetScreenRect(r);
        return {r[0], r[1], r[2], r[3]};
    }
    bool Until(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return PumpUntil(condition, timeout);
    }
    std::string Source(const std::string &name) {
        const std::string path = home_.File(name);
        WriteFile(path, "source");
        return path;
    }

    // Render thread.
    static void Start(void *user) {
        auto *self = static_cast<MainWindowScreen *>(user);
        self->env_->Create(&self->surface_);
        BuildMainWindow(nullptr);
        self->built_ = true;
    }
    static void DrawFrame(void *user, uint32_t seconds, uint32_t microseconds) {
        auto *self = static_cast<MainWindowScreen *>(user);
        {
            std::lock_guard<std::mutex> hold(self->captureLock_);
            ++self->framesBegun_;
        }
        DrawMainOverlay(nullptr, seconds, microseconds);
    }
    static void AfterFrame(void *user, uint32_t, uint32_t) {
        auto *self = static_cast<MainWindowScreen *>(user);
        std::lock_guard<std::mutex> hold(self->captureLock_);
        if (!self->captureWanted_ || self->framesBegun_ <= self->captureAfter_) return;
        self->captureWanted_ = false;
        const int w = kMainWindowWidth, h = kMainWindowHeight;
        std::vector<uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        self->pixels_.resize(bottomUp.size());
        for (int y = 0; y < h; ++y)
            std::copy_n(&bottomUp[static_cast<size_t>(h - 1 - y) * w * 4], w * 4,
                        &self->pixels_[static_cast<size_t>(y) * w * 4]);
    }
    static void End(void *user) {
        auto *self = static_cast<MainWindowScreen *>(user);
        OnMainWindowClose(nullptr);
        // The next build loads everything again, into the next context.
        ResetDeviceStripForTests();
        ResetDeviceIconsForTests();
        ResetAppSkinForTests();
        ResetSkinForTests();
        ResetPopupsForTests();
        ForgetMainControls();
        self->env_->Create(nullptr);
    }

    TempFolder home_;
    HWND window_ = nullptr;
    NativeGLWindow surface_;
    std::unique_ptr<GLEnv> env_;
    std::unique_ptr<RenderLoop> loop_;
    std::atomic<bool> built_{false};
    std::mutex captureLock_;
    bool captureWanted_ = false;
    uint64_t framesBegun_ = 0;   // captureLock_
    uint64_t captureAfter_ = 0;  // captureLock_
    std::vector<uint8_t> pixels_;
};

}  // namespace test
