// The window tree without a display: placement and rect arithmetic, the life cycle of
// creation, resizing and destruction, and the focus rules.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/widgets/window_test_support.h"

namespace {

using test::Events;
using test::HeadlessScreen;
using test::RecordingWindow;

using WindowGeometry = HeadlessScreen;
using WindowLifeCycle = HeadlessScreen;
using WindowFocus = HeadlessScreen;

TEST_F(WindowGeometry, MoveGivesCentreAndRectInParentPixels) {
    RecordingWindow *panel = Make("panel", 714, 159, nullptr, 43, 284);
    RecordingWindow *child = Make("child", 20, 20, panel, 0, 0);
    Pass();
    const auto [x, y] = child->GetPosition();
    EXPECT_FLOAT_EQ(x, (20.0f - 714.0f) / 159.0f);
    EXPECT_FLOAT_EQ(y, (2.0f * (159 - 20 - 0 + 10)) / 159.0f - 1.0f);
    EXPECT_EQ(Rect(child), (std::vector<int>{0, 0, 20, 20}));
    EXPECT_EQ(Rect(panel), (std::vector<int>{43, 284, 757, 443}));

    RecordingWindow *top = Make("top", 100, 50, nullptr, 10, 20);
    Pass();
    EXPECT_EQ(Rect(top), (std::vector<int>{10, 20, 110, 70}));
    // The normalised centre (0, 0) is the middle of the 800 x 485 screen.
    top->SetPosition(0.0f, 0.0f);
    Pass();
    EXPECT_EQ(Rect(top), (std::vector<int>{350, 217, 450, 267}));

    // Above and left of the parent's edges, too, a window lands on the pixel it was moved to.
    RecordingWindow *raised = Make("raised", 80, 32, panel, -5, -8);
    Pass();
    EXPECT_EQ(Rect(raised), (std::vector<int>{-5, -8, 75, 24}));
}

// The layout of a queue row inside the main panel, through rects, screen rect and hit test.
TEST_F(WindowGeometry, ScreenRectHitAndLocalPointThroughTheStack) {
    RecordingWindow *panel = Make("panel", 714, 159, nullptr, 43, 284);
    RecordingWindow *row = Make("row", 690, 40, panel, 12, 4);
    row->logPoints = true;
    Pass();
    int screen[4];
    row->GetScreenRect(screen);
    EXPECT_EQ(screen[0], 55);
    EXPECT_EQ(screen[1], 288);
    EXPECT_EQ(screen[2], 745);
    EXPECT_EQ(screen[3], 328);
    EXPECT_EQ(GLWindowManager::WindowAt({60, 290}), row);
    log_.Take();
    Down(60, 290);
    EXPECT_EQ(log_.Take(), (Events{"row.Down(5,2)"}));
}

TEST_F(WindowGeometry, ParentCameraScrollsChildrenAndOddCamerasHaveNoRects) {
    RecordingWindow *parent = Make("parent", 200, 160, nullptr, 0, 0);
    RecordingWindow *child = Make("child", 20, 20, parent, 0, 40);
    Pass();
    EXPECT_EQ(Rect(child)[1], 40);
    // Eye and target moved up by 0.5 units: the children show a quarter of the height lower.
    parent->GetCamera()->SetEye(0, 0.5f, 2.4142137f);
    parent->GetCamera()->SetTarget(0, 0.5f, 0);
    Pass();
    EXPECT_EQ(Rect(child)[1], 80);

    parent->GetCamera()->SetEye(0, 0.5f, 3.0f);
    Pass();
    EXPECT_EQ(Rect(child), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(GLWindowManager::WindowAt({5, 45}), parent);
}

// The screen's camera places the top-level windows as a parent's camera places its children;
// without one set, the environment's default camera does.
TEST_F(WindowGeometry, ScreenCameraPlacesTopLevelWindows) {
    RecordingWindow *top = Make("top", 100, 50, nullptr, 10, 40);
    RecordingWindow *child = Make("child", 20, 20, top, 5, 5);
    Pass();
    GLCamera screen;
    const struct {
        const char *name;
        float eyeY, eyeZ;
        std::vector<int> rect;
    } rows[] = {
        {"straight on", 0.0f, 2.4142137f, {10, 40, 110, 90}},
        // Eye and target 0.2 units up: everything shows 0.1 of the screen's height lower.
        {"raised", 0.2f, 2.4142137f, {10, 88, 110, 138}},
        {"not straight on", 0.0f, 3.0f, {-1, -1, -1, -1}},
    };
    for (const auto &row : rows) {
        screen.SetEye(0, row.eyeY, row.eyeZ);
        screen.SetTarget(0, row.eyeY, 0);
        GLWindowManager::SetCamera(&screen);
        Pass();
        EXPECT_EQ(Rect(top), row.rect) << row.name;
        // Children are placed by their parent's camera, whatever the screen's.
        EXPECT_EQ(Rect(child), (std::vector<int>{5, 5, 25, 25})) << row.name;
    }
    GLWindowManager::SetCamera(nullptr);
    Pass();
    EXPECT_EQ(Rect(top), (std::vector<int>{10, 40, 110, 90}));
    EXPECT_EQ(GLWindowManager::WindowAt({60, 60}), top);
}

TEST_F(WindowGeometry, ClippedRectAndAbsolutePositionThreeLevelsDeep) {
    RecordingWindow *a = Make("a", 300, 300, nullptr, 100, 50);
    RecordingWindow *b = Make("b", 100, 100, a, 10, 20);
    RecordingWindow *c = Make("c", 50, 50, b, 80, 70);
    Pass();
    GLWindowManager::Guard hold;
    const Point abs = c->GetAbsPos();
    EXPECT_EQ(abs.x, 190);
    EXPECT_EQ(abs.y, 140);
    const PixelBox box = c->GetClippedRect();
    EXPECT_EQ(box.x, 190);
    EXPECT_EQ(box.y, 140);
    EXPECT_EQ(box.width, 20);
    EXPECT_EQ(box.height, 30);
}

TEST_F(WindowLifeCycle, CreateErrorsAndDeferredSetUp) {
    // Zero and negative sizes: the error and nothing else.
    for (const auto &[w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 10}}) {
        RecordingWindow *bad = Make("bad", w, h, nullptr, 0, 0);
        Pass();
        EXPECT_EQ(log_.Take(), (Events{"bad.Error1"})) << w << "x" << h;
        EXPECT_EQ(bad->GetState(), GLWindow::kIdle);
        GLWindowManager::Guard hold;
        EXPECT_FALSE(GLWindowManager::GetTopLevelLocked().Contains(bad));
    }

    RecordingWindow *w = Make("w", 100, 100, nullptr, 0, 0);
    w->Resize(300, 300);  // before the first pass: ignored
    {
        GLWindowManager::Guard hold;
        EXPECT_FALSE(GLWindowManager::GetTopLevelLocked().Contains(w));
    }
    EXPECT_EQ(w->GetState(), GLWindow::kCreatePending);
    Pass();
    EXPECT_EQ(log_.Take(), (Events{"w.Create", "w.Focus"}));
    EXPECT_EQ(w->GetSize(), (std::pair{100, 100}));
    {
        GLWindowManager::Guard hold;
        EXPECT_TRUE(GLWindowManager::GetTopLevelLocked().Contains(w));
    }

    w->Resize(100, 100);
    Pass();
    EXPECT_EQ(log_.Take(), Events{});

    // A window resized by screen fractions before its first pass still joins the tree.
    RecordingWindow *fraction = Make("fraction", 10, 10, nullptr, 0, 0);
    fraction->Resize(0.5f, 0.5f);
    Pass();
    GLWindowManager::Guard hold;
    EXPECT_TRUE(GLWindowManager::GetTopLevelLocked().Contains(fraction));
}

// Every form of Create describes the same kind of surface; the screen-fraction forms take their
// pixels from the screen (800 x 485), cut towards zero.
TEST_F(WindowLifeCycle, CreateFormsDescribeTheSurface) {
    // As unsigned, the type the forms take: a plain int format would fit both kinds of form.
    constexpr uint32_t kRgb = GL_RGB, kRgba = GL_RGBA;
    const struct {
        const char *name;
        std::function<void(GLWindow *)> create;
        std::pair<int, int> size;
        GLenum format;
        bool depth, alphaPass;
    } rows[] = {
        {"pixels",
         [](GLWindow *w) { w->Create(120, 40, nullptr); },
         {120, 40},
         GL_RGBA,
         false,
         true},
        {"pixels and format",
         [](GLWindow *w) { w->Create(GL_RGB, 120, 40, true, false, nullptr); },
         {120, 40},
         GL_RGB,
         true,
         false},
        {"fractions",
         [](GLWindow *w) { w->Create(0.25f, 0.1f, nullptr); },
         {200, 48},
         GL_RGBA,
         false,
         true},
        {"fractions and format",
         [](GLWindow *w) { w->Create(0.5f, 0.5f, kRgb, true, false, nullptr); },
         {400, 242},
         GL_RGB,
         true,
         false},
        {"fractions, format and deferred surface",
         [](GLWindow *w) { w->Create(0.1f, 0.2f, kRgba, true, true, true, nullptr); },
         {80, 97},
         GL_RGBA,
         true,
         true},
    };
    for (const auto &row : rows) {
        GLWindow *w = nullptr;
        {
            GLWindowManager::Guard hold;
            w = new GLWindow();
            row.create(w);
        }
        EXPECT_EQ(w->GetState(), GLWindow::kCreatePending) << row.name;
        Pass();
        EXPECT_EQ(w->GetSize(), row.size) << row.name;
        EXPECT_EQ(w->GetSurfaceSize(), (std::pair{800, 485})) << row.name;
        // The surface is described as asked, and only described.
        GLOffScreen &surface = w->GetOffScreen();
        EXPECT_EQ(surface.width, row.size.first) << row.name;
        EXPECT_EQ(surface.height, row.size.second) << row.name;
        EXPECT_EQ(surface.GetFormat(), row.format) << row.name;
        EXPECT_EQ(surface.HasDepth(), row.depth) << row.name;
        EXPECT_FALSE(surface.IsCreated()) << row.name;
        EXPECT_EQ(w->GetAlphaPass(), row.alphaPass) << row.name;
        w->Destroy();
        Pass();
    }
    // A fraction that comes to less than a pixel is a size of 0.
    log_.Take();
    {
        GLWindowManager::Guard hold;
        auto *thin = new RecordingWindow("thin", &log_);
        thin->Create(0.001f, 0.5f, nullptr);
    }
    EXPECT_EQ(log_.Take(), (Events{"thin.Error1"}));
}

TEST_F(WindowLifeCycle, HandlerRunsBeforeCallbackAndCallbackMayBeChangedByIt) {
    struct Probe {
        static void OnCreate(GLWindow *, GLCamera *camera, void *user) {
            static_cast<test::EventLog *>(user)->Add(camera ? "callback.Create" : "no camera");
        }
    };
    RecordingWindow *w = nullptr;
    {
        GLWindowManager::Guard hold;
        w = Make("w", 50, 50, nullptr, 0, 0);
        w->SetCreateCallback(Probe::OnCreate, &log_);
    }
    Pass();
    EXPECT_EQ(log_.Take(), (Events{"w.Create", "callback.Create", "w.Focus"}));
}

TEST_F(WindowLifeCycle, ResizeKeepsChildrenAtTheirPixelOffsets) {
    RecordingWindow *parent = Make("parent", 200, 100, nullptr, 50, 50);
    RecordingWindow *child = Make("child", 30, 20, parent, 10, 20);
    Pass();
    log_.Take();
    parent->Resize(300, 150);
    Pass();
    EXPECT_EQ(log_.Take(), (Events{"parent.Resize", "child.KillFocus", "parent.Focus"}));
    EXPECT_EQ(Rect(parent), (std::vector<int>{50, 50, 350, 200}));
    EXPECT_EQ(Rect(child), (std::vector<int>{10, 20, 40, 40}));
}

TEST_F(WindowLifeCycle, DestroyTakesTheWholeSubtreeInOnePassInConstructionOrder) {
    RecordingWindow *root = Make("root", 200, 200, nullptr, 0, 0);
    RecordingWindow *a = Make("a", 50, 50, root, 0, 0);
    RecordingWindow *b = Make("b", 20, 20, a, 0, 0);
    Pass();
    // A child whose creation is still pending when its parent goes.
    RecordingWindow *late = Make("late", 20, 20, a, 5, 5);
    // Every window is listed from its construction on, in construction order.
    EXPECT_EQ(GLWindowManager::GetWindows(), (std::vector<GLWindow *>{root, a, b, late}));
    log_.Take();
    root->Destroy();
    EXPECT_EQ(b->GetState(), GLWindow::kDestroyPending);
    EXPECT_EQ(late->GetState(), GLWindow::kDestroyPending);
    root->Destroy();  // again before the pass: harmless
    Pass();
    const Events events = log_.Take();
    EXPECT_EQ(events,
              (Events{"root.Destroy", "a.Destroy", "b.KillFocus", "b.Destroy", "late.Destroy"}));
    for (GLWindow *w : {static_cast<GLWindow *>(root), static_cast<GLWindow *>(a),
                        static_cast<GLWindow *>(b), static_cast<GLWindow *>(late)})
        EXPECT_FALSE(GLWindowManager::IsAlive(w));
    EXPECT_TRUE(GLWindowManager::GetWindows().empty());
}

TEST_F(WindowLifeCycle, WindowCreatedInOnCreateIsSetUpInTheSamePass) {
    struct Spawner : RecordingWindow {
        using RecordingWindow::RecordingWindow;
        void OnCreate(GLWindow *w, GLCamera *c) override {
            RecordingWindow::OnCreate(w, c);
            auto *popup = new RecordingWindow("popup", log);
            popup->Create(GL_RGBA, 40, 40, false, true, true, nullptr);
        }
        test::EventLog *log = nullptr;
    };
    Spawner *spawner = nullptr;
    {
        GLWindowManager::Guard hold;
        spawner = new Spawner("spawner", &log_);
        spawner->log = &log_;
        spawner->Create(GL_RGBA, 100, 100, false, true, true, nullptr);
    }
    Pass();
    const Events events = log_.Take();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "spawner.Create");
    EXPECT_NE(std::find(events.begin(), events.end(), "popup.Create"), events.end());
    GLWindowManager::Guard hold;
    EXPECT_EQ(GLWindowManager::GetTopLevelLocked().count, 2u);
}

TEST_F(WindowFocus, FocusRules) {
    RecordingWindow *a = Make("a", 50, 50, nullptr, 0, 0);
    Pass();
    EXPECT_TRUE(a->HasFocus());
    RecordingWindow *b = Make("b", 50, 50, nullptr, 100, 0);
    log_.Take();
    Pass();
    EXPECT_EQ(log_.Take(), (Events{"b.Create", "a.KillFocus", "b.Focus"}));

    a->SetVisible(false);  // not the focused one: focus stays
    EXPECT_TRUE(b->HasFocus());
    EXPECT_EQ(log_.Take(), Events{});
    b->SetEnabled(false);
    EXPECT_EQ(log_.Take(), (Events{"b.KillFocus"}));
    EXPECT_EQ(GLWindowManager::GetFocusWindow(), nullptr);

    RecordingWindow *c = Make("c", 50, 50, nullptr, 200, 0);
    c->SetFocusable(false);
    EXPECT_FALSE(c->IsFocusable());
    Pass();
    log_.Take();
    for (GLWindow *w :
         {static_cast<GLWindow *>(a), static_cast<GLWindow *>(b), static_cast<GLWindow *>(c)}) {
        w->SetFocus(true);
        EXPECT_FALSE(w->HasFocus());
    }
    EXPECT_EQ(log_.Take(), Events{});

    b->SetEnabled(true);
    b->SetFocus(true);
    b->SetVisible(false);
    EXPECT_EQ(log_.Take(), (Events{"b.Focus", "b.KillFocus"}));

    // The window manager's own focus call: a window takes the focus unless it has it already;
    // none drops it from the focused window.
    a->SetVisible(true);
    const struct {
        const char *name;
        GLWindow *window;
        Events events;
        GLWindow *focused;
    } steps[] = {
        {"to a", a, {"a.Focus"}, a},
        {"to a again", a, {}, a},
        {"to a window that cannot take it", c, {}, a},
        {"to none", nullptr, {"a.KillFocus"}, nullptr},
        {"to none again", nullptr, {}, nullptr},
    };
    for (const auto &step : steps) {
        GLWindowManager::Focus(step.window);
        EXPECT_EQ(log_.Take(), step.events) << step.name;
        EXPECT_EQ(GLWindowManager::GetFocusWindow(), step.focused) << step.name;
    }
}

// A worker builds, moves, resizes and destroys windows (some destroyed before their first
// pass, some children pending when their parent goes) while passes run; the sanitizers
// report any race or use after free, and the teardown finds nothing left.
TEST_F(WindowLifeCycle, WorkerChurnAgainstFramePasses) {
    RecordingWindow *root = Make("root", 400, 300, nullptr, 0, 0);
    Pass();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        GLWindow *previous = nullptr;
        for (int i = 0; i < 300 && !stop; ++i) {
            GLWindow *parent = nullptr;
            GLWindow *child = nullptr;
            {
                GLWindowManager::Guard hold;
                parent = new GLWindow();
                parent->Create(GL_RGBA, 100, 80, false, true, true, root);
                parent->Move(i % 50, i % 40);
                child = new GLWindow();
                child->Create(GL_RGBA, 20, 10, false, true, true, parent);
            }
            child->Move(i % 7, 3);
            parent->Resize(120, 90);
            if (previous) {
                previous->Resize(130, 95);
                previous->Destroy();
                previous = nullptr;
            }
            // Often before its first pass, with the child's creation still pending.
            if (i % 3 == 0)
                parent->Destroy();
            else
                previous = parent;
        }
        if (previous) previous->Destroy();
    });
    for (int i = 0; i < 500; ++i) Pass();
    stop = true;
    worker.join();
    Pass();
    Pass();
    GLWindowManager::Guard hold;
    EXPECT_EQ(GLWindowManager::GetWindowsLocked().count, 1u);
}

// Checked builds refuse a member that expects the window-manager lock when it is not held, and
// accept it under the lock taken on the same thread.
TEST(WindowLockCheckDeathTest, LockedMembersNeedTheLockOnTheCallingThread) {
#ifndef MORVANE_LOCK_CHECKS
    GTEST_SKIP() << "built without lock checks";
#else
    EXPECT_DEATH(GLWindowManager::GetWindowsLocked(), "GetWindowsLocked called without");
    EXPECT_FALSE(GLWindowManager::HoldsLock());
    GLWindowManager::Guard hold;
    EXPECT_TRUE(GLWindowManager::HoldsLock());
    EXPECT_EQ(GLWindowManager::GetWindowsLocked().count, 0u);
    std::thread([] { EXPECT_FALSE(GLWindowManager::HoldsLock()); }).join();
#endif
}

}  // namespace
