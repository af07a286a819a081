// The input router in front of the real main window under Xvfb: GDK events, delivered the way
// the X server's would be, reach the hooks and the dispatcher with the toolkit's arguments.

#include <gtest/gtest.h>

// Xlib after gtest: its macros (None, Bool) would break gtest's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <mutex>
#include <string>
#include <vector>

#include "gl/input_router.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_loop.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/platform/desktop/private_display.h"

namespace {

std::vector<std::string> g_events;

std::string Pt(const POINT *p) {
    return "(" + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
}

void Down(int b, const POINT *p, int, void *) {
    g_events.push_back("down " + std::to_string(b) + " " + Pt(p));
}
void Up(int b, const POINT *p, int, void *) {
    g_events.push_back("up " + std::to_string(b) + " " + Pt(p));
}
void Wheel(const POINT *p, int, int n, void *) {
    g_events.push_back("wheel " + std::to_string(n) + " " + Pt(p));
}
void Key(int vk, const int *ascii, const wchar_t *text, void *) {
    g_events.push_back("key " + std::to_string(vk) + " " + std::to_string(*ascii) + " " +
                       std::to_string(static_cast<unsigned>(text[0])));
}

LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

void PutScroll(GdkWindow *window, GdkScrollDirection direction, double dy, double x, double y) {
    GdkDevice *pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    GdkEvent *event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(window));
    event->scroll.send_event = TRUE;
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.direction = direction;
    event->scroll.delta_y = dy;
    event->scroll.x = x;
    event->scroll.y = y;
    gdk_event_set_device(event, pointer);
    gdk_event_put(event);
    gdk_event_free(event);
}

// Pumps until `expected` has been seen, then gives the events seen.
std::vector<std::string> PumpFor(const std::string &expected) {
    test::PumpUntil([&] {
        for (const auto &e : g_events)
            if (e == expected) return true;
        return false;
    });
    std::vector<std::string> seen;
    seen.swap(g_events);
    return seen;
}

class InputRouterWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveDisplay()) GTEST_SKIP() << "no X display";
        g_events.clear();
        SetWindowProc(&QuietProc);
        window_ = CreateMainWindow(MainWindowOptions{});
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(test::PumpUntil(
            [&] { return gtk_widget_get_mapped(GTK_WIDGET(GetGtkWindow(window_))); }));
        router_.Connect();
        router_.Attach();
        router_.SetButtonDownHook(&Down, nullptr);
        router_.SetButtonUpHook(&Up, nullptr);
        router_.SetWheelHook(&Wheel, nullptr);
        router_.SetKeyDownHook(&Key, nullptr);
    }
    void TearDown() override {
        router_.Disconnect();
        if (window_) DestroyMainWindow(window_);
        SetWindowProc(nullptr);
    }
    GdkWindow *Surface() { return gtk_widget_get_window(GetSurfaceWidget(window_)); }

    HWND window_ = nullptr;
    GLInputRouter router_;
};

TEST_F(InputRouterWindow, GdkEventsArriveWithToolkitArguments) {
    struct ButtonCase {
        guint gdkButton;
        int toolkitButton;
    };
    for (const ButtonCase &c : {ButtonCase{1, 1}, ButtonCase{2, 4}, ButtonCase{3, 2}}) {
        test::PutButton(Surface(), GDK_BUTTON_PRESS, c.gdkButton, 10, 20);
        test::PutButton(Surface(), GDK_BUTTON_RELEASE, c.gdkButton, 30, 40);
        const std::string up = "up " + std::to_string(c.toolkitButton) + " (30,40)";
        EXPECT_EQ(PumpFor(up), (std::vector<std::string>{
                                   "down " + std::to_string(c.toolkitButton) + " (10,20)", up}))
            << "GDK button " << c.gdkButton;
    }

    // A double click adds nothing to the plain presses.
    test::PutButton(Surface(), GDK_BUTTON_PRESS, 1, 5, 5);
    test::PutButton(Surface(), GDK_2BUTTON_PRESS, 1, 5, 5);
    test::PutButton(Surface(), GDK_BUTTON_RELEASE, 1, 5, 5);
    EXPECT_EQ(PumpFor("up 1 (5,5)"), (std::vector<std::string>{"down 1 (5,5)", "up 1 (5,5)"}));

    struct ScrollCase {
        GdkScrollDirection direction;
        double dy;
        std::string expected;
    };
    const ScrollCase scrolls[] = {
        {GDK_SCROLL_UP, 0, "wheel 1 (7,8)"},
        {GDK_SCROLL_DOWN, 0, "wheel -1 (7,8)"},
        {GDK_SCROLL_SMOOTH, -1.0 / 3.0, "wheel 0 (7,8)"},  // a third of a notch: delta 40
        {GDK_SCROLL_SMOOTH, 2.0, "wheel -2 (7,8)"},
    };
    for (const ScrollCase &c : scrolls) {
        PutScroll(Surface(), c.direction, c.dy, 7, 8);
        EXPECT_EQ(PumpFor(c.expected), (std::vector<std::string>{c.expected}));
    }

    // A key: its virtual key, with the character it types.
    test::PressKey(GTK_WIDGET(GetGtkWindow(window_)), GDK_KEY_a);
    EXPECT_EQ(PumpFor("key 65 97 97"), (std::vector<std::string>{"key 65 97 97"}));
    // A key that is nowhere on the keyboard sends no key message at all: only Return's shows up.
    test::PressKey(GTK_WIDGET(GetGtkWindow(window_)), GDK_KEY_eacute);
    test::PressKey(GTK_WIDGET(GetGtkWindow(window_)), GDK_KEY_Return);
    EXPECT_EQ(PumpFor("key 13 13 13"), (std::vector<std::string>{"key 13 13 13"}));
}

// Real key presses on a French keyboard, on a display of the test's own (the shared one keeps
// its layout). Each key comes with the virtual key of its place or letter and the character the
// layout gives it, 8-bit characters included: the key left of "3" types "é".
TEST(InputRouterLayout, KeysCarryTheCharactersOfTheLayout) {
    if (!test::HaveDisplay()) GTEST_SKIP() << "no X display";
    test::PrivateDisplay own;
    ASSERT_TRUE(own.Ready()) << "no Xvfb of our own";
    ASSERT_TRUE(own.RunTool({"setxkbmap", "-layout", "fr"}));
    g_events.clear();
    SetWindowProc(&QuietProc);
    HWND window = CreateMainWindow(MainWindowOptions{});
    ASSERT_NE(window, nullptr);
    GtkWidget *top = GTK_WIDGET(GetGtkWindow(window));
    ASSERT_TRUE(test::PumpUntil([&] { return gtk_widget_get_mapped(top); }));
    GLInputRouter router;
    router.Connect();
    router.Attach();
    router.SetKeyDownHook(&Key, nullptr);

    Display *keyboard = XOpenDisplay(own.Name().c_str());
    ASSERT_NE(keyboard, nullptr);
    XSetInputFocus(keyboard, GDK_WINDOW_XID(gtk_widget_get_window(top)), RevertToParent,
                   CurrentTime);
    struct Case {
        KeySym typed;
        const char *expected;  // "key <virtual key> <single byte> <wide character>"
    };
    const Case cases[] = {
        {XK_eacute, "key 50 233 233"},   // '2' by place
        {XK_a, "key 65 97 97"},          // 'A' by letter, where Q is on a US keyboard
        {XK_ugrave, "key 222 249 249"},  // VK_OEM_7 by place, right of the home row
    };
    for (const Case &c : cases) {
        const KeyCode code = XKeysymToKeycode(keyboard, c.typed);
        ASSERT_NE(code, 0) << XKeysymToString(c.typed) << " is not on the layout";
        XTestFakeKeyEvent(keyboard, code, True, CurrentTime);
        XTestFakeKeyEvent(keyboard, code, False, CurrentTime);
        XFlush(keyboard);
        EXPECT_EQ(PumpFor(c.expected), std::vector<std::string>{c.expected})
            << XKeysymToString(c.typed);
    }

    XCloseDisplay(keyboard);
    router.Disconnect();
    DestroyMainWindow(window);
    SetWindowProc(nullptr);
}

}  // namespace
