// Pointer, wheel and key dispatch: hit testing, the press-release sequence, capture, hover and
// focus, and windows destroyed while events reach them.

#include <gtest/gtest.h>

#include "tests/widgets/window_test_support.h"

namespace {

using test::Events;
using test::HeadlessScreen;
using test::RecordingWindow;

using WindowDispatch = HeadlessScreen;

TEST_F(WindowDispatch, DisabledWindowsAndPressReleaseSequence) {
    RecordingWindow *top = Make("top", 200, 200, nullptr, 0, 0);
    Make("button", 50, 50, top, 10, 10);
    RecordingWindow *off = Make("off", 50, 50, top, 100, 10);
    Pass();
    off->SetEnabled(false);
    log_.Take();

    // A disabled child passes the click to its top-level window.
    Down(120, 20);
    Up(120, 20);
    EXPECT_EQ(log_.Take(), (Events{"top.Down", "top.Focus", "top.Click", "top.Up"}));

    // Released outside: only the release; released back over it: click, then release.
    Down(20, 20);
    Up(150, 150);
    EXPECT_EQ(log_.Take(), (Events{"button.Down", "top.KillFocus", "button.Focus", "button.Up"}));
    Down(20, 20);
    Up(30, 30);
    EXPECT_EQ(log_.Take(), (Events{"button.Down", "button.Click", "button.Up"}));

    // A disabled top-level window swallows the press and leaves nothing pressed.
    top->SetEnabled(false);
    log_.Take();
    Down(20, 20);
    Up(20, 20);
    EXPECT_EQ(log_.Take(), Events{});
    EXPECT_EQ(GLWindowManager::GetPressedWindow(), nullptr);
}

TEST_F(WindowDispatch, LaterSiblingIsHitUntilTheOtherComesToFront) {
    RecordingWindow *top = Make("top", 200, 200, nullptr, 0, 0);
    RecordingWindow *a = Make("a", 60, 60, top, 10, 10);
    RecordingWindow *b = Make("b", 60, 60, top, 40, 40);
    Pass();
    EXPECT_EQ(GLWindowManager::WindowAt({50, 50}), b);
    a->BringToFront();
    EXPECT_EQ(GLWindowManager::WindowAt({50, 50}), a);
    a->SendToBack();
    EXPECT_EQ(GLWindowManager::WindowAt({50, 50}), b);
    // Edges are inclusive: x = 70 is a's last column and still a's.
    EXPECT_EQ(GLWindowManager::WindowAt({70, 20}), a);
    EXPECT_EQ(GLWindowManager::WindowAt({300, 300}), nullptr);
}

TEST_F(WindowDispatch, HoverCaptureAndWheel) {
    RecordingWindow *top = Make("top", 300, 200, nullptr, 0, 0);
    RecordingWindow *a = Make("a", 50, 50, top, 0, 0);
    RecordingWindow *b = Make("b", 50, 50, top, 100, 0);
    RecordingWindow *off = Make("off", 50, 50, nullptr, 400, 0);
    Pass();
    off->SetEnabled(false);
    MoveTo(10, 10);
    log_.Take();
    MoveTo(110, 10);
    EXPECT_EQ(log_.Take(), (Events{"a.Leave", "b.Enter", "b.Move"}));
    // A disabled top-level window swallows moves and the wheel.
    MoveTo(410, 10);
    GLWindowManager::OnMouseWheel({410, 10}, 1, 0);
    EXPECT_EQ(log_.Take(), (Events{"b.Leave"}));

    a->SetCapture(true);
    MoveTo(110, 10);
    GLWindowManager::OnMouseWheel({110, 10}, -2, 0);
    Down(110, 10);
    Up(110, 10);
    EXPECT_EQ(log_.Take(), (Events{"a.Move", "a.Wheel-2", "a.Down", "a.Up"}));
    a->SetCapture(false);
    MoveTo(110, 10);
    EXPECT_EQ(log_.Take(), (Events{"b.Enter", "b.Move"}));

    // Keys go to the capture window, else to the focused one.
    b->SetFocus(true);
    log_.Take();
    GLWindowManager::OnKeyDown(65, nullptr, L"a");
    a->SetCapture(true);
    GLWindowManager::OnKeyDown(66, nullptr, L"b");
    a->SetCapture(false);
    EXPECT_EQ(log_.Take(), (Events{"b.Key65", "a.Key66"}));
}

// The capture window is destroyed mid-drag: the next clicks must reach other windows, and a
// window built afterwards must not inherit the stale capture.
TEST_F(WindowDispatch, DestroyedCaptureWindowReleasesInput) {
    RecordingWindow *top = Make("top", 300, 200, nullptr, 0, 0);
    RecordingWindow *bar = Make("bar", 20, 100, top, 0, 0);
    Make("other", 50, 50, top, 100, 0);
    Pass();
    Down(5, 5);
    bar->SetCapture(true);
    bar->Destroy();
    Pass();
    EXPECT_EQ(GLWindowManager::GetCapture(), nullptr);
    log_.Take();
    Down(110, 10);
    Up(110, 10);
    EXPECT_EQ(log_.Take(), (Events{"other.Down", "other.Focus", "other.Click", "other.Up"}));
    RecordingWindow *fresh = Make("fresh", 20, 20, top, 200, 100);
    Pass();
    log_.Take();
    MoveTo(110, 10);
    EXPECT_EQ(log_.Take(), (Events{"other.Enter", "other.Move"}));
    EXPECT_FALSE(fresh->HasCapture());
}

}  // namespace
