#pragma once
// The queue on the real main window under the virtual display: the program's render loop runs
// on its own thread with the project's skin, the queue panel and Start and Pause; the test's
// thread is the UI thread (it clicks through the window manager's dispatchers and keeps GTK
// served while it waits). The engine and everything else outside is the scripted fake.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <atomic>
#include <memory>
#include <string>

#include "gl/gl_env.h"
#include "gl/render_loop.h"
#include "gl/texture_size.h"
#include "platform/desktop/main_window.h"
#include "platform/tag_text.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/support/test_support.h"
#include "tests/ui/fake_queue_services.h"
#include "tests/widgets/widget_test_support.h"
#include "ui/queue_controller.h"
#include "ui/settings.h"
#include "ui/usage_counters.h"
#include "widgets/gfx_button.h"
#include "widgets/skin.h"
#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"
#include "widgets/window_manager_hooks.h"

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>

namespace test {

inline const bool g_xThreadsForQueue = XInitThreads() != 0;

class QueueScreen : public ::testing::Test {
protected:
    static constexpr int kDevice = 10;  // an iPod: "_ipod.m4v"

    void SetUp() override {
        REQUIRE_DISPLAY();
        SetQueueServices(FakeQueueServices::Get().Services());
        ResetQueueForTests();
        FakeQueueServices::Get().Reset();
        AppSettings &settings = GetAppSettings();
        settings.Reset();
        settings.selected = kDevice;
        settings.SetPages({39, 16, 18, 10, 22, 29, 35, 42, 52});
        settings.SetDestinationFolder(out_.Path() + "/");
        GetUsageCounters().ConversionCount = 0;
        QueueWindowHooks hooks;
        hooks.setControlsBusy = [](bool busy) { controlsBusy() = busy ? 1 : 0; };
        hooks.selectedCategory = [] { return category().load(); };
        InstallQueueWindowHooks(hooks);
        controlsBusy() = -1;
        category() = 0;

        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        const NativeSurface native = GetNativeSurface(window_);
        surface_.displayName = native.displayName;
        surface_.xid = native.window;
        surface_.visualId = native.visualId;
        surface_.width = native.width;
        surface_.height = native.height;

        env_ = std::make_unique<GLEnv>();
        loop_ = std::make_unique<RenderLoop>();
        GLInstallWindowManager(loop_.get(), nullptr);
        loop_->SetFrameHookMicros([](void *, uint32_t, uint32_t) {}, nullptr);
        loop_->SetStartHook(&QueueScreen::Build, this);
        loop_->SetEndHook(&QueueScreen::End, this);
        loop_->SetRate(33);
        ASSERT_TRUE(loop_->Start());
        ASSERT_TRUE(PumpUntil([&] { return built_.load(); }));
    }

    void TearDown() override {
        ResetQueueForTests();  // the worker goes before the windows
        if (loop_) loop_->Stop();
        loop_.reset();
        env_.reset();
        if (window_) DestroyMainWindow(window_);
        SetQueueServices(DefaultQueueServices());
        GetAppSettings().Reset();
    }

    // Render thread: what the main window's start hook does for the queue.
    static void Build(void *user) {
        auto *self = static_cast<QueueScreen *>(user);
        self->env_->Create(&self->surface_);
        GLSetClearColorOnly();
        SetNonPowerOfTwoAllowed(ProbeNonPowerOfTwo());
        LoadSkin(std::string(MORVANE_TEST_DATA_DIR) + "/skin_gfx.xml");
        const std::string data = MORVANE_TEST_DATA_DIR;
        self->appTexture_.LoadFromFile(data + "/mogfx.zpg");
        TagText skin;
        skin.LoadEncoded(data + "/mogfx.xml");
        ImageRect startUp = Rect(skin, "btn_start_conversion", "up");
        ImageRect startDown = Rect(skin, "btn_start_conversion", "down");
        ImageRect pauseUp = Rect(skin, "btn_pause_conversion", "up");
        ImageRect pauseDown = Rect(skin, "btn_pause_conversion", "down");
        const int w = startUp.x1 - startUp.x, h = startUp.y1 - startUp.y;
        {
            GLWindowManager::Guard hold;
            auto *panel = new ZScrollPanel(43, 284, 714, 159);
            panel->SetScrollMode(ZScrollPanel::kAlwaysBar);
            self->panel_ = panel;
            self->start_ = new ZGfxButton(&self->appTexture_, &startUp, (800 - w) / 2, 485 - h - 10,
                                          w, h, nullptr, &startDown);
            self->pause_ = new ZGfxButton(&self->appTexture_, &pauseUp, (800 - w) / 2, 485 - h - 10,
                                          w, h, nullptr, &pauseDown);
            self->start_->SetClickCallback(OnStartPauseClicked, nullptr);
            self->pause_->SetClickCallback(OnStartPauseClicked, nullptr);
            self->start_->SetVisible(GetAppSettings().advanced != 0);
            self->pause_->SetVisible(false);
        }
        SetStartPauseButtons(self->start_, self->pause_);
        AttachQueuePanel(self->panel_);
        self->built_ = true;
    }
    static void End(void *user) {
        auto *self = static_cast<QueueScreen *>(user);
        DetachQueueWindows();
        ResetSkinForTests();
        self->appTexture_.Release();
        self->env_->Create(nullptr);
    }
    static ImageRect Rect(TagText &skin, const char *button, const char *state) {
        TagText element;
        element.SetText(skin.GetValue(button));
        SkinRect rect;
        ReadSkinRect(&rect, element.GetValue(state));
        return {rect.x, rect.y, rect.x1, rect.y1};
    }

    // A small file that stands for a clip (the fake engine never reads it).
    std::string Source(const std::string &name) {
        const std::string path = in_.File(name);
        WriteFile(path, "source");
        return path;
    }
    std::string Output(const std::string &name) const { return out_.File(name); }

    // Waits while GTK is served, as the UI thread does.
    bool Until(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return PumpUntil(condition, timeout);
    }
    static std::string StateOf(MoConvElement *row) { return row->GetModel().StateText(); }
    bool RowShows(size_t index, const std::string &state) {
        return Until([&] {
            const std::vector<MoConvElement *> rows = GetQueueRows();
            return rows.size() > index && StateOf(rows[index]) == state;
        });
    }
    bool QueueIdle() {
        return Until([] { return GetPendingPaths().empty() && !GetCurrentRowBusy(); });
    }
    static bool GetCurrentRowBusy() { return FakeQueueServices::Get().InJob(); }
    // The row's close button, clicked through the window manager as the pointer would.
    void CloseRow(MoConvElement *row) {
        ASSERT_TRUE(Until([&] {
            GLWindowManager::Guard hold;
            return row->GetCloseButton() && row->GetCloseButton()->WasSetUp();
        }));
        Click(row->GetCloseButton());
    }
    bool WindowAlive(GLWindow *window) {
        GLWindowManager::Guard hold;
        return GLWindowManager::IsAlive(window);
    }

    // What the queue last told the main controls: 1 busy, 0 idle, -1 nothing yet.
    static std::atomic<int> &controlsBusy() {
        static std::atomic<int> busy{-1};
        return busy;
    }
    static std::atomic<int> &category() {
        static std::atomic<int> tab{0};
        return tab;
    }

    TempFolder in_, out_;
    HWND window_ = nullptr;
    NativeGLWindow surface_;
    std::unique_ptr<GLEnv> env_;
    std::unique_ptr<RenderLoop> loop_;
    GLTex appTexture_;
    std::atomic<bool> built_{false};
    ZScrollPanel *panel_ = nullptr;
    ZGfxButton *start_ = nullptr;
    ZGfxButton *pause_ = nullptr;
};

}  // namespace test
