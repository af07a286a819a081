// The input router in front of the real main window under Xvfb: GDK events, delivered the way
// the X server's would be, reach the hooks and the dispatcher with the toolkit's arguments.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "gl/input_router.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_loop.h"
#include "tests/platform/desktop/gtk_test_helpers.h"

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
    // A key without a virtual key sends no key message at all: only Return's shows up.
    test::PressKey(GTK_WIDGET(GetGtkWindow(window_)), GDK_KEY_eacute);
    test::PressKey(GTK_WIDGET(GetGtkWindow(window_)), GDK_KEY_Return);
    EXPECT_EQ(PumpFor("key 13 13 13"), (std::vector<std::string>{"key 13 13 13"}));
}

}  // namespace
