// The window manager behind the real render loop and input router: a close button whose click
// destroys its row and waits for the render thread, and the loop's final teardown.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "gl/input_router.h"
#include "gl/render_loop.h"
#include "tests/support/test_support.h"
#include "tests/widgets/window_test_support.h"
#include "widgets/window_manager_hooks.h"

namespace {

using test::Events;
using test::RecordingWindow;

// Frames without a display: the window manager's pass is the only work.
class NoSurface : public RenderSurface {
public:
    bool Exists() override { return true; }
    void Present() override {}
    void Clear() override {}
};

class WindowRenderLoop : public test::HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        loop_.SetSurface(&surface_);
        loop_.SetFrameHookMicros([](void *, uint32_t, uint32_t) {}, nullptr);
        loop_.SetRate(33.0f);
        GLInstallWindowManager(&loop_, &router_);
    }
    void TearDown() override {
        loop_.Stop();
        router_.SetDispatcher(nullptr);
        HeadlessScreen::TearDown();
    }
    // Through the router, as the main window's button messages arrive.
    void Click(int x, int y) {
        POINT p;
        p.x = x;
        p.y = y;
        router_.OnButtonDown(kInputButtonLeft, &p, 0);
        router_.OnButtonUp(kInputButtonLeft, &p, 0);
    }

    NoSurface surface_;
    RenderLoop loop_;
    GLInputRouter router_;
};

TEST_F(WindowRenderLoop, CloseButtonDestroysItsRowAndWaitsForTheRenderThread) {
    RecordingWindow *panel = Make("panel", 400, 300, nullptr, 0, 0);
    RecordingWindow *row = Make("row", 300, 40, panel, 0, 0);
    RecordingWindow *close = Make("close", 20, 20, row, 270, 10);
    struct Closer {
        static void OnDown(GLWindow *button, int, const Point *, int, void *) {
            button->SetCapture(true);
        }
        static void OnClick(GLWindow *button, int, const Point *, int, void *user) {
            auto *self = static_cast<Closer *>(user);
            button->GetParent()->Destroy();
            // As closing a queue row does: wait, taking and leaving the lock, until it is gone.
            self->removed = test::WaitFor(
                [&] {
                    GLWindowManager::Guard hold;
                    return !GLWindowManager::IsAlive(self->row);
                },
                std::chrono::seconds(20));
            // Pinned by the dispatch: gone from the tree but not freed.
            self->stateAfter = button->GetState();
        }
        GLWindow *row = nullptr;
        bool removed = false;
        int stateAfter = -1;
    } closer;
    {
        GLWindowManager::Guard hold;
        closer.row = row;
        close->SetMouseDownCallback(Closer::OnDown, nullptr);
        close->SetClickCallback(Closer::OnClick, &closer);
    }
    ASSERT_TRUE(loop_.Start());
    ASSERT_TRUE(test::WaitFor([&] {
        GLWindowManager::Guard hold;
        return close->WasSetUp();
    }));
    Click(280, 20);
    EXPECT_TRUE(closer.removed);
    EXPECT_EQ(closer.stateAfter, GLWindow::kDestroyPending);
    EXPECT_EQ(GLWindowManager::GetCapture(), nullptr);
    EXPECT_TRUE(test::WaitFor([] { return GLWindowManager::ZombieCount() == 0; }));
    log_.Take();
    Click(100, 200);
    EXPECT_EQ(log_.Take(), (Events{"panel.Down", "panel.Focus", "panel.Click", "panel.Up"}));

    // Stopping the loop destroys every window on the render thread.
    loop_.Stop();
    GLWindowManager::Guard hold;
    EXPECT_EQ(GLWindowManager::GetWindowsLocked().count, 0u);
}

}  // namespace
