// The input router: message translation, hook and dispatcher order, detaching, the hook API
// and its thread safety. The router sits in the real filter chain in front of a recording
// window procedure; the window manager's side is a recording dispatcher.

#include "gl/input_router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/message_loop.h"

namespace {

// Every read and write of g_log goes through this mutex, including the hooks, the dispatcher and
// the window procedure, so lines stay whole whichever thread logs them.
std::mutex g_logMutex;
// One line per recorded call, in call order. The tests compare whole sequences, so the relative
// order of hook, dispatcher, raw hook and procedure lines is exactly what they check.
std::vector<std::string> g_log;

void Log(const std::string &entry) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(entry);
}

// Formats a point the way every expected line spells it; for example {3, -4} gives "(3,-4)".
std::string Pt(const POINT *p) {
    return "(" + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
}

// Stands at the end of the filter chain as the main window procedure and logs "proc" with the
// message number. In the routed-message tests this line is expected last, after anything the
// router did.
LRESULT RecordingProc(HWND, UINT message, WPARAM, LPARAM) {
    Log("proc " + std::to_string(message));
    return 0;
}

// Stands in for the window manager's side. Each override logs "wm" and the event name, then the
// button and point or the key fields. The modifier argument is ignored, so no expected line
// depends on it.
class RecordingDispatcher : public GLInputDispatcher {
public:
    void OnButtonDown(int b, const POINT *p, int) override { Log("wm down " + Btn(b, p)); }
    void OnButtonUp(int b, const POINT *p, int) override { Log("wm up " + Btn(b, p)); }
    void OnMouseMove(const POINT *p, int) override { Log("wm move " + Pt(p)); }
    void OnMouseWheel(const POINT *p, int, int n) override {
        Log("wm wheel " + std::to_string(n) + " " + Pt(p));
    }
    void OnAltButtonDown(int b, const POINT *p, int) override { Log("wm altdown " + Btn(b, p)); }
    void OnAltButtonUp(int b, const POINT *p, int) override { Log("wm altup " + Btn(b, p)); }
    void OnAltMouseMove(const POINT *p, int) override { Log("wm altmove " + Pt(p)); }
    void OnKeyDown(int vk, const int *ascii, const wchar_t *text) override {
        Log("wm keydown " + Key(vk, ascii, text));
    }
    void OnKeyUp(int vk, const int *ascii, const wchar_t *text) override {
        Log("wm keyup " + Key(vk, ascii, text));
    }

    // Button number, then the point; for example button 4 at {3, -4} gives "4 (3,-4)".
    static std::string Btn(int b, const POINT *p) { return std::to_string(b) + " " + Pt(p); }
    // Dereferences ascii and reads text[0], so every caller must pass a non-null ascii and a text
    // of at least one element. For example 'B', 'b' and L"b" give "66 98 98", and a zero character
    // with an empty text gives "... 0 0".
    static std::string Key(int vk, const int *ascii, const wchar_t *text) {
        return std::to_string(vk) + " " + std::to_string(*ascii) + " " +
               std::to_string(static_cast<unsigned>(text[0]));
    }
};

// One function serves all four button slots. The user value is the slot's label string, so the log
// line shows which slot actually fired, e.g. "hook altdown 2 (3,-4)".
void ButtonHook(int b, const POINT *p, int, void *user) {
    Log(std::string(static_cast<const char *>(user)) + " " + RecordingDispatcher::Btn(b, p));
}
void MoveHook(const POINT *p, int, void *user) {
    Log(std::string(static_cast<const char *>(user)) + " " + Pt(p));
}
void WheelHook(const POINT *p, int, int n, void *user) {
    Log(std::string(static_cast<const char *>(user)) + " " + std::to_string(n) + " " + Pt(p));
}
void KeyHook(int vk, const int *ascii, const wchar_t *text, void *user) {
    Log(std::string(static_cast<const char *>(user)) + " " +
        RecordingDispatcher::Key(vk, ascii, text));
}
// Ignores its user value and logs only the message number. In the translation test it runs for
// every message, after the hook and dispatcher and before the procedure.
void RawHook(UINT message, WPARAM, LPARAM, void *) {
    Log("raw " + std::to_string(message));
}

// These are non-const arrays because the hooks take a void pointer. Their addresses are distinct
// user values that the getter and compare-and-set tests compare by identity; their text is what
// the hooks log.
char kDown[] = "hook down";
char kUp[] = "hook up";
char kMove[] = "hook move";
char kWheel[] = "hook wheel";
char kKeyDown[] = "hook keydown";
char kKeyUp[] = "hook keyup";
char kAltDown[] = "hook altdown";
char kAltUp[] = "hook altup";
char kAltMove[] = "hook altmove";

using Lines = std::vector<std::string>;

// Each test starts with a clear log, RecordingProc as the window procedure, and the router
// connected, attached and routing to the recording dispatcher, with no hooks set.
struct RouterFixture : ::testing::Test {
    RouterFixture() {
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        SetWindowProc(&RecordingProc);
        router.Connect();
        router.Attach();
        router.SetDispatcher(&dispatcher);
    }
    // Disconnects the router and then clears the procedure, so no later test meets this router or
    // RecordingProc in the chain.
    ~RouterFixture() override {
        router.Disconnect();
        SetWindowProc(nullptr);
    }
    // Gives every slot its own label, so a hook raised through the wrong slot shows up as a wrong
    // line. The raw hook gets a null user value, which RawHook never reads.
    void SetAllHooks() {
        router.SetButtonDownHook(&ButtonHook, kDown);
        router.SetButtonUpHook(&ButtonHook, kUp);
        router.SetMoveHook(&MoveHook, kMove);
        router.SetWheelHook(&WheelHook, kWheel);
        router.SetKeyDownHook(&KeyHook, kKeyDown);
        router.SetKeyUpHook(&KeyHook, kKeyUp);
        router.SetAltButtonDownHook(&ButtonHook, kAltDown);
        router.SetAltButtonUpHook(&ButtonHook, kAltUp);
        router.SetAltMoveHook(&MoveHook, kAltMove);
        router.SetRawHook(&RawHook, nullptr);
    }
    // Swaps the log out under the lock: it returns every line since the last call and leaves the
    // log empty. Calling it and dropping the result just clears.
    static Lines Take() {
        std::lock_guard<std::mutex> lock(g_logMutex);
        Lines out;
        out.swap(g_log);
        return out;
    }
    // Clears the log, passes the message through the whole chain with a null window handle, and
    // returns a copy of just the lines that message produced.
    std::vector<std::string> Send(UINT message, WPARAM wParam, LPARAM lParam) {
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        DispatchWindowMessage(nullptr, message, wParam, lParam);
        std::lock_guard<std::mutex> lock(g_logMutex);
        return g_log;
    }

    // Declared before the router, so the router, which was given this object's address by
    // SetDispatcher, is destroyed first.
    RecordingDispatcher dispatcher;
    GLInputRouter router;
};

TEST_F(RouterFixture, TranslatesMessagesToToolkitEvents) {
    // The second set's hooks are set too: no window message raises them.
    SetAllHooks();
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::string hook;        // empty: no hook call expected
        std::string dispatcher;  // empty: no dispatcher call expected
    };
    // Buttons map to 1, 2 and 4 for left, right and middle. Wheel notches are the delta divided by
    // 120, truncated toward zero: 120 gives 1, -240 gives -2, 40 gives 0 and -200 gives -1.
    const Case cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 20), "hook down 1 (10,20)",
         "wm down 1 (10,20)"},
        {WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(1, 2), "hook down 2 (1,2)", "wm down 2 (1,2)"},
        {WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(3, 4), "hook down 4 (3,4)", "wm down 4 (3,4)"},
        {WM_LBUTTONUP, 0, MakeLParam(5, 6), "hook up 1 (5,6)", "wm up 1 (5,6)"},
        {WM_RBUTTONUP, 0, MakeLParam(5, 6), "hook up 2 (5,6)", "wm up 2 (5,6)"},
        {WM_MBUTTONUP, 0, MakeLParam(5, 6), "hook up 4 (5,6)", "wm up 4 (5,6)"},
        // Released outside the window after a press inside: negative and large coordinates.
        {WM_LBUTTONUP, 0, MakeLParam(-15, 900), "hook up 1 (-15,900)", "wm up 1 (-15,900)"},
        {WM_MOUSEMOVE, 0, MakeLParam(799, 484), "hook move (799,484)", "wm move (799,484)"},
        {WM_MOUSEWHEEL, MakeWParam(0, 120), MakeLParam(7, 8), "hook wheel 1 (7,8)",
         "wm wheel 1 (7,8)"},
        {WM_MOUSEWHEEL, MakeWParam(0, -120), MakeLParam(7, 8), "hook wheel -1 (7,8)",
         "wm wheel -1 (7,8)"},
        {WM_MOUSEWHEEL, MakeWParam(0, -240), MakeLParam(7, 8), "hook wheel -2 (7,8)",
         "wm wheel -2 (7,8)"},
        // A touchpad's part notch: 0 notches, still delivered to both.
        {WM_MOUSEWHEEL, MakeWParam(0, 40), MakeLParam(7, 8), "hook wheel 0 (7,8)",
         "wm wheel 0 (7,8)"},
        {WM_MOUSEWHEEL, MakeWParam(0, -200), MakeLParam(7, 8), "hook wheel -1 (7,8)",
         "wm wheel -1 (7,8)"},
        // Outside a GTK key event there is no character to report, only the key.
        {WM_KEYDOWN, 'A', 1, "hook keydown 65 0 0", "wm keydown 65 0 0"},
        {WM_KEYUP, 0x25, 1, "hook keyup 37 0 0", "wm keyup 37 0 0"},
        // Double clicks and everything else: only the raw hook and the main procedure.
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(1, 1), "", ""},
        {WM_CHAR, 'a', 1, "", ""},
        {WM_CLOSE, 0, 0, "", ""},
    };
    // For each message the expected order is the hook line, the dispatcher line, the raw hook
    // line, then the procedure line. Empty entries are dropped, so unrouted messages expect only
    // the raw and procedure lines.
    for (const Case &c : cases) {
        Lines expected;
        if (!c.hook.empty()) expected.push_back(c.hook);
        if (!c.dispatcher.empty()) expected.push_back(c.dispatcher);
        expected.push_back("raw " + std::to_string(c.message));
        expected.push_back("proc " + std::to_string(c.message));
        EXPECT_EQ(Send(c.message, c.wParam, c.lParam), expected) << "message " << c.message;
    }
}

// Each entry point runs its own hook with its own user value, then the dispatcher of the same
// name; the second pointer set, which no window message raises, included.
TEST_F(RouterFixture, EachEntryPointRunsItsOwnHookThenItsDispatcher) {
    // The entry points are called directly rather than through the chain, so neither the raw hook
    // nor the procedure appears; only the hook and then the dispatcher do.
    SetAllHooks();
    const POINT p{3, -4};
    const int ascii = 'b';
    const wchar_t text[] = L"b";
    const struct {
        const char *name;
        std::function<void()> call;
        Lines expected;
    } rows[] = {
        {"button down",
         [&] { router.OnButtonDown(4, &p, 0); },
         {"hook down 4 (3,-4)", "wm down 4 (3,-4)"}},
        {"button up", [&] { router.OnButtonUp(1, &p, 0); }, {"hook up 1 (3,-4)", "wm up 1 (3,-4)"}},
        {"move", [&] { router.OnMouseMove(&p, 0); }, {"hook move (3,-4)", "wm move (3,-4)"}},
        {"wheel",
         [&] { router.OnMouseWheel(&p, 0, -3); },
         {"hook wheel -3 (3,-4)", "wm wheel -3 (3,-4)"}},
        {"second button down",
         [&] { router.OnAltButtonDown(2, &p, 0); },
         {"hook altdown 2 (3,-4)", "wm altdown 2 (3,-4)"}},
        {"second button up",
         [&] { router.OnAltButtonUp(4, &p, 0); },
         {"hook altup 4 (3,-4)", "wm altup 4 (3,-4)"}},
        {"second move",
         [&] { router.OnAltMouseMove(&p, 0); },
         {"hook altmove (3,-4)", "wm altmove (3,-4)"}},
        {"key down",
         [&] { router.OnKeyDown('B', &ascii, text); },
         {"hook keydown 66 98 98", "wm keydown 66 98 98"}},
        {"key up",
         [&] { router.OnKeyUp('B', &ascii, text); },
         {"hook keyup 66 98 98", "wm keyup 66 98 98"}},
    };
    for (const auto &row : rows) {
        // Take here discards lines left by earlier rows, so each row is compared against only what
        // its own call logged.
        Take();
        row.call();
        EXPECT_EQ(Take(), row.expected) << row.name;
    }
    // Without their hooks the second set still reaches the dispatcher.
    router.SetAltButtonUpHook(nullptr, nullptr);
    // With its hook cleared, each second-set entry point must still reach the dispatcher, and it
    // logs only the "wm" line.
    router.SetAltMoveHook(nullptr, nullptr);
    Take();
    router.OnAltButtonUp(1, &p, 0);
    router.OnAltMouseMove(&p, 0);
    EXPECT_EQ(Take(), (Lines{"wm altup 1 (3,-4)", "wm altmove (3,-4)"}));
}

TEST_F(RouterFixture, DispatcherRunsWithoutHooksAndDetachLeavesOnlyTheProcedure) {
    // With no hooks set, only the dispatcher and the procedure log anything; no raw line appears
    // because no raw hook is installed.
    EXPECT_EQ(Send(WM_LBUTTONDOWN, 0, MakeLParam(1, 2)),
              (Lines{"wm down 1 (1,2)", "proc " + std::to_string(WM_LBUTTONDOWN)}));
    // An lParam of 0 gives the point (0,0), and a delta of 40 rounds to 0 notches, which is still
    // delivered.
    EXPECT_EQ(Send(WM_MOUSEWHEEL, MakeWParam(0, 40), 0),
              (Lines{"wm wheel 0 (0,0)", "proc " + std::to_string(WM_MOUSEWHEEL)}));

    SetAllHooks();
    // Every hook, the raw hook included, is set before detaching. The loop then shows that a
    // detached router passes each message straight to the procedure without calling any of them.
    router.Detach();
    EXPECT_FALSE(router.IsAttached());
    for (UINT message : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_KEYDOWN, WM_CLOSE}) {
        EXPECT_EQ(Send(message, 0, 0), (Lines{"proc " + std::to_string(message)})) << message;
    }
    // Attaching again (as the environment does on re-creation) resumes routing.
    router.Attach(NativeGLWindow{});
    // Four lines prove routing resumed: hook move, wm move, raw and proc.
    EXPECT_EQ(Send(WM_MOUSEMOVE, 0, MakeLParam(4, 4)).size(), 4u);
}

TEST_F(RouterFixture, ModifiersFromFlagWords) {
    struct Case {
        WPARAM flags;
        bool alt;
        int expected;
    };
    // Each row pairs a flag word and the alt flag with the modifier value the router must return.
    // The last three rows expect back the very number they pass in.
    const Case cases[] = {
        {0, false, 0},
        {MK_LBUTTON, false, 1},
        {MK_RBUTTON, false, 2},
        {MK_MBUTTON, false, 4},
        {MK_SHIFT, false, 0x10},
        {MK_CONTROL | MK_LBUTTON, false, 0x11},
        {MK_SHIFT | MK_RBUTTON, false, 0x12},
        {0, true, 0x12},
        {8, false, 8},  // passed on unchanged
        {13, false, 13},
        {46, true, 46},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GLInputRouter::ModifiersFromFlags(c.flags, c.alt), c.expected)
            << "flags " << c.flags << " alt " << c.alt;
    }
}

using ButtonGetter = void (GLInputRouter::*)(InputButtonHook *, void **) const;
using MoveGetter = void (GLInputRouter::*)(InputMoveHook *, void **) const;
using KeyGetter = void (GLInputRouter::*)(InputKeyHook *, void **) const;

// Reads a pair through the given getter member and calls its function with the user value it came
// with, so the logged label shows which slot the getter really read. The ASSERT returns only from
// this helper.
void CallButton(const GLInputRouter &router, ButtonGetter get, const POINT &p) {
    InputButtonHook fn = nullptr;
    void *user = nullptr;
    (router.*get)(&fn, &user);
    ASSERT_NE(fn, nullptr);
    fn(1, &p, 0, user);
}
void CallMove(const GLInputRouter &router, MoveGetter get, const POINT &p) {
    InputMoveHook fn = nullptr;
    void *user = nullptr;
    (router.*get)(&fn, &user);
    ASSERT_NE(fn, nullptr);
    fn(&p, 0, user);
}
void CallKey(const GLInputRouter &router, KeyGetter get, const int *ascii, const wchar_t *text) {
    InputKeyHook fn = nullptr;
    void *user = nullptr;
    (router.*get)(&fn, &user);
    ASSERT_NE(fn, nullptr);
    fn(7, ascii, text, user);
}

// Destroys a router while it is connected and hooked, then sends a move. Only the procedure line
// may appear, proving destruction took the router out of the chain.
TEST(InputRouter, DestroyedRouterLeavesTheChain) {
    SetWindowProc(&RecordingProc);
    {
        GLInputRouter router;
        router.Connect();
        router.Attach();
        router.SetMoveHook(&MoveHook, kMove);
    }
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.clear();
    }
    DispatchWindowMessage(nullptr, WM_MOUSEMOVE, 0, 0);
    SetWindowProc(nullptr);
    std::lock_guard<std::mutex> lock(g_logMutex);
    EXPECT_EQ(g_log, (Lines{"proc " + std::to_string(WM_MOUSEMOVE)}));
}

// For an unset pair, a getter writes null into both places, overwriting the non-null values put
// there first.
TEST(InputRouter, SettersReplacePairsAndGettersSkipNullPlaces) {
    GLInputRouter router;
    InputButtonHook fn = &ButtonHook;
    void *user = kUp;
    router.GetButtonDownHook(&fn, &user);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(user, nullptr);

    router.SetButtonDownHook(&ButtonHook, kDown);
    router.SetAltButtonDownHook(&ButtonHook, kUp);
    // A null place is skipped, so one half of a pair can be read alone.
    router.GetButtonDownHook(&fn, nullptr);
    EXPECT_EQ(fn, &ButtonHook);
    router.GetButtonDownHook(nullptr, &user);
    EXPECT_EQ(user, kDown);
    // With both places null there is nothing to write, and the call must still be accepted.
    router.GetButtonDownHook(nullptr, nullptr);

    // Setting a null pair clears the slot, and the getter reads it back as null in both places.
    router.SetButtonDownHook(nullptr, nullptr);
    router.GetButtonDownHook(&fn, &user);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(user, nullptr);
    // The second set is its own pair.
    router.GetAltButtonDownHook(&fn, &user);
    EXPECT_EQ(fn, &ButtonHook);
    EXPECT_EQ(user, kUp);

    InputWheelHook wheel = nullptr;
    router.SetWheelHook(&WheelHook, kWheel);
    router.GetWheelHook(&wheel, &user);
    EXPECT_EQ(wheel, &WheelHook);
    EXPECT_EQ(user, kWheel);
}

// A widget that borrows a hook saves it through its getter: each getter must read its own pair,
// never a neighbour's.
TEST(InputRouter, EachGetterReadsItsOwnPair) {
    // Every slot holds its own label. A getter that read a neighbour's pair would log that
    // neighbour's label, and its row would fail.
    GLInputRouter router;
    router.SetButtonDownHook(&ButtonHook, kDown);
    router.SetButtonUpHook(&ButtonHook, kUp);
    router.SetMoveHook(&MoveHook, kMove);
    router.SetWheelHook(&WheelHook, kWheel);
    router.SetAltButtonDownHook(&ButtonHook, kAltDown);
    router.SetAltButtonUpHook(&ButtonHook, kAltUp);
    router.SetAltMoveHook(&MoveHook, kAltMove);
    router.SetKeyDownHook(&KeyHook, kKeyDown);
    router.SetKeyUpHook(&KeyHook, kKeyUp);
    // Each getter's pair, called as the router would call it: the hook logs its user value.
    const POINT p{1, 1};
    const int ascii = 0;
    const wchar_t text[] = L"";
    const struct {
        const char *name;
        std::function<void()> callGotten;
        std::string expected;
    } rows[] = {
        {"button down", [&] { CallButton(router, &GLInputRouter::GetButtonDownHook, p); },
         "hook down 1 (1,1)"},
        {"button up", [&] { CallButton(router, &GLInputRouter::GetButtonUpHook, p); },
         "hook up 1 (1,1)"},
        {"second button down", [&] { CallButton(router, &GLInputRouter::GetAltButtonDownHook, p); },
         "hook altdown 1 (1,1)"},
        {"second button up", [&] { CallButton(router, &GLInputRouter::GetAltButtonUpHook, p); },
         "hook altup 1 (1,1)"},
        {"move", [&] { CallMove(router, &GLInputRouter::GetMoveHook, p); }, "hook move (1,1)"},
        {"second move", [&] { CallMove(router, &GLInputRouter::GetAltMoveHook, p); },
         "hook altmove (1,1)"},
        {"wheel",
         [&] {
             InputWheelHook fn = nullptr;
             void *user = nullptr;
             router.GetWheelHook(&fn, &user);
             ASSERT_NE(fn, nullptr);
             fn(&p, 0, 2, user);
         },
         "hook wheel 2 (1,1)"},
        {"key down", [&] { CallKey(router, &GLInputRouter::GetKeyDownHook, &ascii, text); },
         "hook keydown 7 0 0"},
        {"key up", [&] { CallKey(router, &GLInputRouter::GetKeyUpHook, &ascii, text); },
         "hook keyup 7 0 0"},
    };
    for (const auto &row : rows) {
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        row.callGotten();
        std::lock_guard<std::mutex> lock(g_logMutex);
        EXPECT_EQ(g_log, Lines{row.expected}) << row.name;
    }
}

// A widget that borrowed the button-down hooks puts the old pair back only over its own pair:
// a pair another owner installed meanwhile stays.
TEST(InputRouter, CompareAndSetReplacesOnlyTheExpectedPair) {
    // The primary pair is (ButtonHook, kDown) and the second set holds (ButtonHook, kUp). A
    // compare-and-set replaces a pair only when both the function and the user value match.
    GLInputRouter router;
    router.SetButtonDownHook(&ButtonHook, kDown);
    router.SetAltButtonDownHook(&ButtonHook, kUp);
    const struct {
        InputButtonHook expectFn;
        void *expectUser;
        bool replaced;
    } rows[] = {
        {&ButtonHook, kUp, false},   // right function, someone else's user value
        {nullptr, kDown, false},     // right user value, another function
        {&ButtonHook, kDown, true},  // its own pair
    };
    // The first two rows fail and leave (ButtonHook, kDown) in place. Because of that the third
    // row still matches and installs (ButtonHook, kMove), which the getter then reads back.
    for (const auto &row : rows) {
        EXPECT_EQ(
            router.CompareAndSetButtonDownHook(row.expectFn, row.expectUser, &ButtonHook, kMove),
            row.replaced);
    }
    InputButtonHook fn = nullptr;
    void *user = nullptr;
    router.GetButtonDownHook(&fn, &user);
    EXPECT_EQ(fn, &ButtonHook);
    EXPECT_EQ(user, kMove);
    // Each set is its own pair: the second set still holds what it held.
    EXPECT_FALSE(router.CompareAndSetAltButtonDownHook(&ButtonHook, kDown, nullptr, nullptr));
    EXPECT_TRUE(router.CompareAndSetAltButtonDownHook(&ButtonHook, kUp, nullptr, nullptr));
    router.GetAltButtonDownHook(&fn, &user);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(user, nullptr);
}

// Two hooks that check they got their own user value, as a combo box's close hook and the
// preview player's hook would: one swapped for the other must never run with the other's value.
struct Owner {
    // HookA expects tag 1 and HookB expects tag 2. Any other tag means a hook ran with the other
    // owner's user value.
    int tag;
};
Owner g_ownerA{1};
Owner g_ownerB{2};
// g_mixed counts calls where a hook saw the wrong owner; g_calls counts every call. The test
// resets both before it starts.
std::atomic<int> g_mixed{0};
std::atomic<int> g_calls{0};

void HookA(int, const POINT *, int, void *user) {
    ++g_calls;
    if (static_cast<Owner *>(user)->tag != 1) ++g_mixed;
}
void HookB(int, const POINT *, int, void *user) {
    ++g_calls;
    if (static_cast<Owner *>(user)->tag != 2) ++g_mixed;
}

// A pair is set before the thread starts and every later set installs a full pair, never null. So
// each dispatched press must call exactly one hook (g_calls equals dispatched) with its own user
// value (g_mixed stays 0).
TEST(InputRouter, ConcurrentSetAndDispatchNeverMixHookAndUserValue) {
    GLInputRouter router;
    router.SetButtonDownHook(&HookA, &g_ownerA);
    g_mixed = 0;
    g_calls = 0;
    // The setter thread writes this flag and the main loop reads it.
    std::atomic<bool> done{false};
    // The render thread installs and swaps hooks while the UI thread routes presses.
    std::thread setter([&] {
        // Alternates between the two pairs 200000 times while presses are being routed.
        for (int i = 0; i < 200000; ++i) {
            if (i % 2) {
                router.SetButtonDownHook(&HookA, &g_ownerA);
            } else {
                router.SetButtonDownHook(&HookB, &g_ownerB);
            }
        }
        done = true;
    });
    const POINT point{1, 1};
    int dispatched = 0;
    // Keeps pressing until the setter has finished and at least 1000 presses were routed, so the
    // check has presses to count even if the setter finishes first.
    while (!done.load() || dispatched < 1000) {
        router.OnButtonDown(1, &point, 0);
        ++dispatched;
    }
    // Joined before the counters are read, so no set can still be running when they are checked.
    setter.join();
    EXPECT_EQ(g_mixed.load(), 0);
    EXPECT_EQ(g_calls.load(), dispatched);
}

}  // namespace
