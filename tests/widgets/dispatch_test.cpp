// Pointer, wheel and key dispatch: hit testing, the press-release sequence, capture, hover and
// focus, and windows destroyed while events reach them.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gl/input_router.h"
#include "tests/widgets/window_test_support.h"

namespace {

using test::Events;
using test::HeadlessScreen;
using test::RecordingWindow;

using WindowDispatch = HeadlessScreen;

// Each test builds a window tree with Make (name, size, parent, position), runs Pass before
// sending input, and drives the pointer, wheel and keys through fixture helpers or
// GLWindowManager's On* entry points. It then compares the recorded event names returned by
// log_.Take() with the expected sequence. A Take just before each checked step drops the events
// that setup produced, so a check sees only what followed. The last test skips RecordingWindow and
// installs every callback on a plain GLWindow, where Heard records the window-relative arguments
// and the user value each callback receives.
TEST_F(WindowDispatch, DisabledWindowsAndPressReleaseSequence) {
    RecordingWindow *top = Make("top", 200, 200, nullptr, 0, 0);
    RecordingWindow *button = Make("button", 50, 50, top, 10, 10);
    RecordingWindow *off = Make("off", 50, 50, top, 100, 10);
    Pass();
    off->SetEnabled(false);
    // Drops the events from creation and the first pass, so the next Take holds only what this
    // test triggers.
    log_.Take();
    // Asked in the top window's own pixels: the child hit, none but the window itself, or a
    // disabled child's refusal.
    EXPECT_EQ(top->HitTestChildren(20, 20), button);
    EXPECT_EQ(top->HitTestChildren(180, 180), top);
    // (120, 20) falls inside off, which spans x 100 to 150, so the disabled child yields nullptr
    // rather than top.
    EXPECT_EQ(top->HitTestChildren(120, 20), nullptr);

    // A disabled child passes the click to its top-level window.
    Down(120, 20);
    Up(120, 20);
    // Top gains focus because the press fell through to it, and Click is recorded before Up.
    EXPECT_EQ(log_.Take(), (Events{"top.Down", "top.Focus", "top.Click", "top.Up"}));

    // Released outside: only the release; released back over it: click, then release.
    Down(20, 20);
    Up(150, 150);
    // The release at (150, 150) lies outside button but still reaches it as the pressed window,
    // with no Click. Focus moves from top to button on the press.
    EXPECT_EQ(log_.Take(), (Events{"button.Down", "top.KillFocus", "button.Focus", "button.Up"}));
    Down(20, 20);
    Up(30, 30);
    // (30, 30) is still inside button, which spans 10 to 60, so Click fires; focus is already on
    // button, so no focus events appear.
    EXPECT_EQ(log_.Take(), (Events{"button.Down", "button.Click", "button.Up"}));

    // A disabled top-level window swallows the press and leaves nothing pressed.
    top->SetEnabled(false);
    log_.Take();
    Down(20, 20);
    Up(20, 20);
    EXPECT_EQ(log_.Take(), Events{});
    // Besides sending no events, the swallowed press must not leave a pressed window behind for a
    // later release to find.
    EXPECT_EQ(GLWindowManager::GetPressedWindow(), nullptr);
}

TEST_F(WindowDispatch, LaterSiblingIsHitUntilTheOtherComesToFront) {
    RecordingWindow *top = Make("top", 200, 200, nullptr, 0, 0);
    RecordingWindow *a = Make("a", 60, 60, top, 10, 10);
    RecordingWindow *b = Make("b", 60, 60, top, 40, 40);
    Pass();
    // a spans 10 to 70 and b spans 40 to 100, so (50, 50) lies in both; b was made later and wins.
    EXPECT_EQ(GLWindowManager::WindowAt({50, 50}), b);
    a->BringToFront();
    EXPECT_EQ(GLWindowManager::WindowAt({50, 50}), a);
    a->SendToBack();
    EXPECT_EQ(GLWindowManager::WindowAt({50, 50}), b);
    // Edges are inclusive: x = 70 is a's last column and still a's.
    EXPECT_EQ(GLWindowManager::WindowAt({70, 20}), a);
    EXPECT_EQ(GLWindowManager::WindowAt({300, 300}), nullptr);

    // Top-level windows are ordered the same way among themselves.
    RecordingWindow *over = Make("over", 100, 100, nullptr, 150, 150);
    Pass();
    EXPECT_EQ(GLWindowManager::WindowAt({160, 160}), over);
    over->SendToBack();
    EXPECT_EQ(GLWindowManager::WindowAt({160, 160}), top);
    over->BringToFront();
    EXPECT_EQ(GLWindowManager::WindowAt({160, 160}), over);
}

TEST_F(WindowDispatch, HoverCaptureAndWheel) {
    RecordingWindow *top = Make("top", 300, 200, nullptr, 0, 0);
    RecordingWindow *a = Make("a", 50, 50, top, 0, 0);
    RecordingWindow *b = Make("b", 50, 50, top, 100, 0);
    RecordingWindow *off = Make("off", 50, 50, nullptr, 400, 0);
    Pass();
    off->SetEnabled(false);
    MoveTo(10, 10);
    // MoveTo(10, 10) left a hovered; dropping its events makes the next check begin from that
    // state.
    log_.Take();
    MoveTo(110, 10);
    // The old hover window hears Leave before the new one hears Enter, and the Move goes to the
    // new one.
    EXPECT_EQ(log_.Take(), (Events{"a.Leave", "b.Enter", "b.Move"}));
    // A disabled top-level window swallows moves and the wheel.
    MoveTo(410, 10);
    GLWindowManager::OnMouseWheel({410, 10}, 1, 0);
    // The pointer leaving b still produces b.Leave, but off gets no Enter or Move, and the wheel
    // is dropped.
    EXPECT_EQ(log_.Take(), (Events{"b.Leave"}));

    a->SetCapture(true);
    MoveTo(110, 10);
    GLWindowManager::OnMouseWheel({110, 10}, -2, 0);
    Down(110, 10);
    Up(110, 10);
    // Though (110, 10) lies over b, capture routes the move, wheel, press and release to a. No
    // Enter or Click is recorded for a.
    EXPECT_EQ(log_.Take(), (Events{"a.Move", "a.Wheel-2", "a.Down", "a.Up"}));
    a->SetCapture(false);
    MoveTo(110, 10);
    // With capture released, the same point hovers b again, so b is entered afresh.
    EXPECT_EQ(log_.Take(), (Events{"b.Enter", "b.Move"}));

    // Keys go to the capture window, else to the focused one.
    b->SetFocus(true);
    log_.Take();
    GLWindowManager::OnKeyDown(65, nullptr, L"a");
    a->SetCapture(true);
    GLWindowManager::OnKeyDown(66, nullptr, L"b");
    a->SetCapture(false);
    // Key 65 reaches focused b, while key 66, sent during capture, reaches a even though b still
    // holds focus.
    EXPECT_EQ(log_.Take(), (Events{"b.Key65", "a.Key66"}));
}

// The capture window is destroyed mid-drag: the next clicks must reach other windows, and a
// window built afterwards must not inherit the stale capture.
TEST_F(WindowDispatch, DestroyedCaptureWindowReleasesInput) {
    RecordingWindow *top = Make("top", 300, 200, nullptr, 0, 0);
    RecordingWindow *bar = Make("bar", 20, 100, top, 0, 0);
    Make("other", 50, 50, top, 100, 0);
    Pass();
    // (5, 5) lies in bar, which spans 0 to 20 across, so bar is the pressed window when it takes
    // capture.
    Down(5, 5);
    bar->SetCapture(true);
    bar->Destroy();
    Pass();
    // Checked after the Pass that follows Destroy, so the capture is cleared by the time input
    // resumes.
    EXPECT_EQ(GLWindowManager::GetCapture(), nullptr);
    log_.Take();
    Down(110, 10);
    Up(110, 10);
    // other gets the full click sequence, including Focus, so neither the stale press nor the
    // capture intercepted it.
    EXPECT_EQ(log_.Take(), (Events{"other.Down", "other.Focus", "other.Click", "other.Up"}));
    RecordingWindow *fresh = Make("fresh", 20, 20, top, 200, 100);
    Pass();
    log_.Take();
    MoveTo(110, 10);
    // The move reaches other, not fresh, confirming that fresh holds no capture left over from
    // bar.
    EXPECT_EQ(log_.Take(), (Events{"other.Enter", "other.Move"}));
    EXPECT_FALSE(fresh->HasCapture());
}

// What a window's callbacks heard: "event arguments", or "?event" when the window passed was
// not the one the callbacks were set on.
struct Heard {
    // Set by the test to the window whose callbacks use this Heard; events reported for any other
    // window get a "?" prefix.
    GLWindow *window = nullptr;
    Events events;
    void Add(GLWindow *w, const std::string &event) {
        events.push_back((w == window ? "" : "?") + event);
    }
    // Swaps the list out, leaving it empty for the next step.
    Events Take() {
        Events out;
        out.swap(events);
        return out;
    }
};

// Formats a point as "(x,y)"; p must be non-null.
std::string At(const Point *p) {
    return "(" + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
}

// N indexes kNames to label the event, giving a distinct static function with the right signature
// for each callback. N must lie from 0 to 14; for example, Named<14> reports "destroy".
template <int N>
struct Named {
    static constexpr const char *kNames[] = {
        "down",    "up",    "click", "altdown", "altup", "altclick",  "move",   "altmove",
        "keydown", "keyup", "enter", "leave",   "focus", "killfocus", "destroy"};
    static void Button(GLWindow *w, int button, const Point *p, int, void *user) {
        static_cast<Heard *>(user)->Add(
            w, std::string(kNames[N]) + " " + std::to_string(button) + " " + At(p));
    }
    static void Move(GLWindow *w, const Point *p, int, void *user) {
        static_cast<Heard *>(user)->Add(w, std::string(kNames[N]) + " " + At(p));
    }
    // Dereferences ascii and reads text[0], so both must be non-null. The text is printed as its
    // code unit, so L"q" appears as 113.
    static void Key(GLWindow *w, int key, const int *ascii, const wchar_t *text, void *user) {
        static_cast<Heard *>(user)->Add(w, std::string(kNames[N]) + " " + std::to_string(key) +
                                               " " + std::to_string(*ascii) + " " +
                                               std::to_string(static_cast<unsigned>(text[0])));
    }
    static void Plain(GLWindow *w, void *user) { static_cast<Heard *>(user)->Add(w, kNames[N]); }
};

void OnCreate(GLWindow *w, GLCamera *camera, void *user) {
    // A null camera gets its own label, so the expected "create" also asserts that a camera was
    // passed.
    static_cast<Heard *>(user)->Add(w, camera ? "create" : "create without camera");
}
void OnResize(GLWindow *w, GLCamera *camera, void *user) {
    static_cast<Heard *>(user)->Add(w, camera ? "resize" : "resize without camera");
}
void OnError(GLWindow *w, int code, void *user) {
    static_cast<Heard *>(user)->Add(w, "error " + std::to_string(code));
}
void OnWheel(GLWindow *w, const Point *p, int notches, int, void *user) {
    static_cast<Heard *>(user)->Add(w, "wheel " + std::to_string(notches) + " " + At(p));
}

// A window with no handlers of its own: every event reaches its callback with the window, the
// event's arguments and the callback's user value, through the dispatchers and the frame pass.
TEST_F(WindowDispatch, EveryEventReachesItsCallbackWithItsArguments) {
    Heard heard;
    RecordingWindow *other = Make("other", 50, 50, nullptr, 400, 400);
    GLWindow *w = nullptr;
    {
        GLWindowManager::Guard hold;
        w = heard.window = new GLWindow();
        // Created 100 by 100 and moved to (100, 100), so screen points map to window points by
        // subtracting 100. For example, MoveTo(110, 120) is heard as (10, 20).
        w->Create(GL_RGBA, 100, 100, false, true, true, nullptr);
        w->Move(100, 100);
        w->SetCreateCallback(&OnCreate, &heard);
        w->SetResizeCallback(&OnResize, &heard);
        w->SetErrorCallback(&OnError, &heard);
        w->SetDestroyCallback(&Named<14>::Plain, &heard);
        w->SetMouseDownCallback(&Named<0>::Button, &heard);
        w->SetMouseUpCallback(&Named<1>::Button, &heard);
        w->SetClickCallback(&Named<2>::Button, &heard);
        w->SetAltMouseDownCallback(&Named<3>::Button, &heard);
        w->SetAltMouseUpCallback(&Named<4>::Button, &heard);
        w->SetAltClickCallback(&Named<5>::Button, &heard);
        w->SetMouseMoveCallback(&Named<6>::Move, &heard);
        w->SetAltMouseMoveCallback(&Named<7>::Move, &heard);
        w->SetMouseWheelCallback(&OnWheel, &heard);
        w->SetKeyDownCallback(&Named<8>::Key, &heard);
        w->SetKeyUpCallback(&Named<9>::Key, &heard);
        w->SetMouseEnterCallback(&Named<10>::Plain, &heard);
        w->SetMouseLeaveCallback(&Named<11>::Plain, &heard);
        w->SetFocusCallback(&Named<12>::Plain, &heard);
        w->SetKillFocusCallback(&Named<13>::Plain, &heard);
    }
    const int ascii = 'q';
    // Each step runs its action and expects exactly these callbacks in this order. None may carry
    // the "?" prefix, which would mean the wrong window was passed.
    const struct {
        const char *name;
        std::function<void()> act;
        Events heard;
    } steps[] = {
        {"set up", [] { Pass(); }, {"create", "focus"}},
        {"pointer comes in", [] { MoveTo(110, 120); }, {"enter", "move (10,20)"}},
        {"wheel",
         [] {
             // (111, 121) minus the window origin (100, 100) gives (11, 21).
             GLWindowManager::OnMouseWheel({111, 121}, -2, 0);
         },
         {"wheel -2 (11,21)"}},
        {"press and release",
         [] {
             GLWindowManager::OnButtonDown({105, 106}, kInputButtonMiddle, 0);
             // Click carries the release point (7, 8) and is heard before Up.
             GLWindowManager::OnButtonUp({107, 108}, kInputButtonMiddle, 0);
         },
         {"down 4 (5,6)", "click 4 (7,8)", "up 4 (7,8)"}},
        {"second pointer",
         [] {
             GLWindowManager::OnAltButtonDown({101, 102}, kInputButtonRight, 0);
             GLWindowManager::OnAltMouseMove({103, 104}, 0);
             // (199, 199) maps to (99, 99), the window's last pixel, so the release still counts
             // as inside and altclick fires.
             GLWindowManager::OnAltButtonUp({199, 199}, kInputButtonRight, 0);
         },
         {"altdown 2 (1,2)", "altmove (3,4)", "altclick 2 (99,99)", "altup 2 (99,99)"}},
        {"second pointer released outside",
         [] {
             GLWindowManager::OnAltButtonDown({150, 150}, kInputButtonLeft, 0);
             // (300, 300) maps to (200, 200), outside the 100 by 100 window, so only altup is
             // heard, still delivered to w as the pressed window.
             GLWindowManager::OnAltButtonUp({300, 300}, kInputButtonLeft, 0);
         },
         {"altdown 1 (50,50)", "altup 1 (200,200)"}},
        {"keys",
         [&] {
             // 'Q' is key 81, and both ascii and the text give 113 for 'q'.
             GLWindowManager::OnKeyDown('Q', &ascii, L"q");
             GLWindowManager::OnKeyUp('Q', &ascii, L"q");
         },
         {"keydown 81 113 113", "keyup 81 113 113"}},
        {"pointer leaves", [] { MoveTo(300, 300); }, {"leave"}},
        {"focus moves on", [&] { other->SetFocus(true); }, {"killfocus"}},
        {"resized",
         [&] {
             // The Resize is heard only after Pass, which also reports focus again.
             w->Resize(120, 80);
             Pass();
         },
         {"resize", "focus"}},
        {"no size", [&] { w->Create(GL_RGBA, 0, 10, false, true, true, nullptr); }, {"error 1"}},
        {"destroyed",
         [&] {
             // Destroy followed by Pass yields killfocus before destroy.
             w->Destroy();
             Pass();
         },
         {"killfocus", "destroy"}},
    };
    // The step name is streamed into the failure message so a mismatch identifies its step.
    for (const auto &step : steps) {
        step.act();
        EXPECT_EQ(heard.Take(), step.heard) << step.name;
    }
}

}  // namespace
