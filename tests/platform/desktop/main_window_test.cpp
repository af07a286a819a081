// The main window under Xvfb: its shape, its events as messages, and the OpenGL bridge.

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/drop_files.h"
#include "platform/desktop/key_map.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_loop.h"
#include "tests/platform/desktop/gtk_test_helpers.h"

namespace {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> paths;
};
std::vector<Received> g_received;

LRESULT RecordProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    Received r{message, wParam, lParam, {}};
    if (message == WM_DROPFILES) {
        auto drop = reinterpret_cast<HDROP>(wParam);
        for (UINT i = 0; i < DragQueryFileCount(drop); ++i)
            r.paths.push_back(DragQueryFile(drop, i));
    }
    g_received.push_back(r);
    return 0;
}

bool HasReceived(UINT message) {
    for (const auto &r : g_received) {
        if (r.message == message) return true;
    }
    return false;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveDisplay()) GTEST_SKIP() << "no X display";
        g_received.clear();
        SetWindowProc(RecordProc);
        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(test::PumpUntil(
            [&] { return gtk_widget_get_mapped(GTK_WIDGET(GetGtkWindow(window_))); }));
    }
    void TearDown() override {
        DestroyMainWindow(window_);
        SetWindowProc(nullptr);
    }
    HWND window_ = nullptr;
};

TEST_F(MainWindowTest, HasTitleFixedClientSizeAndNoResizing) {
    const NativeSurface surface = GetNativeSurface(window_);
    EXPECT_EQ(surface.width, 800);
    EXPECT_EQ(surface.height, 485);
    EXPECT_FALSE(surface.displayName.empty());

    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    ASSERT_TRUE(
        XGetGeometry(display, surface.window, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 485u);

    GtkWindow *gtkWindow = GetGtkWindow(window_);
    EXPECT_STREQ(gtk_window_get_title(gtkWindow), "Morvane");
    Window top = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(gtkWindow)));
    char *name = nullptr;
    ASSERT_TRUE(XFetchName(display, top, &name));
    EXPECT_STREQ(name, "Morvane");
    XFree(name);
    // Window managers and task bars group and match windows by this class.
    XClassHint classHint{};
    ASSERT_TRUE(XGetClassHint(display, top, &classHint));
    EXPECT_STREQ(classHint.res_name, "morvane");
    EXPECT_STREQ(classHint.res_class, "MORVANE");
    XFree(classHint.res_name);
    XFree(classHint.res_class);
    // The window manager is told the size is fixed: minimum = maximum = 800 x 485.
    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, top, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    ASSERT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, 800);
    EXPECT_EQ(hints.max_width, 800);
    EXPECT_EQ(hints.min_height, 485);
    EXPECT_EQ(hints.max_height, 485);
}

TEST_F(MainWindowTest, CloseBecomesWmCloseAndTheWindowStays) {
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    event->any.window =
        GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(GetGtkWindow(window_)))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    EXPECT_TRUE(HasReceived(WM_CLOSE));
    EXPECT_FALSE(HasReceived(WM_DESTROY));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(GetGtkWindow(window_))));
}

TEST_F(MainWindowTest, KeysButtonsAndDropsArriveAsMessages) {
    GtkWidget *top = GTK_WIDGET(GetGtkWindow(window_));
    gtk_window_present(GTK_WINDOW(top));
    test::PressKey(top, GDK_KEY_a);
    ASSERT_TRUE(test::PumpUntil([] { return HasReceived(WM_KEYUP); }));
    std::vector<UINT> keyMessages;
    for (const auto &r : g_received) {
        if (r.message == WM_KEYDOWN || r.message == WM_CHAR || r.message == WM_KEYUP) {
            keyMessages.push_back(r.message);
            EXPECT_EQ(r.wParam, r.message == WM_CHAR ? WPARAM('a') : WPARAM('A'));
        }
    }
    EXPECT_EQ(keyMessages, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));

    GdkWindow *surfaceWindow = gtk_widget_get_window(GetSurfaceWidget(window_));
    test::PutButton(surfaceWindow, GDK_BUTTON_PRESS, 1, 30, 40);
    ASSERT_TRUE(test::PumpUntil([] { return HasReceived(WM_LBUTTONDOWN); }));
    for (const auto &r : g_received) {
        if (r.message != WM_LBUTTONDOWN) continue;
        EXPECT_EQ(GetXLParam(r.lParam), 30);
        EXPECT_EQ(GetYLParam(r.lParam), 40);
        EXPECT_TRUE(r.wParam & MK_LBUTTON);
    }

    DeliverDroppedUris(window_, {"file:///tmp/a%20b.mp4", "https://x/y.mp4"});
    ASSERT_TRUE(HasReceived(WM_DROPFILES));
    EXPECT_EQ(g_received.back().paths, std::vector<std::string>{"/tmp/a b.mp4"});
    // Nothing local in it: no file drop at all.
    g_received.clear();
    DeliverDroppedUris(window_, {"https://x/y.mp4", "smb://server/share/z.mkv"});
    EXPECT_FALSE(HasReceived(WM_DROPFILES));
}

// The render side: its own X connection, a GLX compatibility context on the exported window.
struct GlResult {
    std::atomic<int> frames{0};
    std::atomic<bool> drawn{false};
    std::atomic<bool> failed{false};
    std::string error;
};

void DrawUntilFinished(Display *display, const NativeSurface &surface, GlResult *result,
                       std::atomic<bool> *redraw, std::atomic<bool> *finish);

void DrawRedFromAnotherThread(NativeSurface surface, GlResult *result, std::atomic<bool> *redraw,
                              std::atomic<bool> *finish) {
    Display *display = XOpenDisplay(surface.displayName.c_str());
    if (!display) {
        result->error = "XOpenDisplay";
        result->failed = true;
        return;
    }
    DrawUntilFinished(display, surface, result, redraw, finish);
    XCloseDisplay(display);
}

void DrawUntilFinished(Display *display, const NativeSurface &surface, GlResult *result,
                       std::atomic<bool> *redraw, std::atomic<bool> *finish) {
    XErrorTrap trap(display);
    XVisualInfo pattern{};
    pattern.visualid = surface.visualId;
    int count = 0;
    XVisualInfo *visual = XGetVisualInfo(display, VisualIDMask, &pattern, &count);
    GLXContext context = visual ? glXCreateContext(display, visual, nullptr, True) : nullptr;
    if (!context || !glXMakeCurrent(display, surface.window, context) || trap.Check() != 0) {
        result->error = "context";
        result->failed = true;
    } else {
        do {
            glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glXSwapBuffers(display, surface.window);
            glFinish();
            result->frames.fetch_add(1);
            result->drawn = true;
            // Draw again only when asked: the expose check needs a surface nobody redraws.
            while (!redraw->exchange(false) && !finish->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } while (!finish->load());
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, context);
    }
    if (visual) XFree(visual);
}

unsigned long PixelAt(Display *display, Window window, int x, int y) {
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xDEADBEEF;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

TEST_F(MainWindowTest, AnotherThreadDrawsThroughGlxAndThePixelsStayAfterAnExpose) {
    const NativeSurface surface = GetNativeSurface(window_);
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // Other test programs share the virtual display and their windows open at the same corner;
    // an X window keeps no pixels where another covers it. Redirecting ours into a pixmap of
    // its own keeps every pixel readable, while an expose or a clear still reaches the window.
    int eventBase = 0, errorBase = 0;
    ASSERT_TRUE(XCompositeQueryExtension(display, &eventBase, &errorBase));
    XCompositeRedirectWindow(
        display, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(GetGtkWindow(window_)))),
        CompositeRedirectAutomatic);
    XSync(display, False);
    GlResult result;
    std::atomic<bool> redraw{false}, finish{false};
    std::thread render(DrawRedFromAnotherThread, surface, &result, &redraw, &finish);
    ASSERT_TRUE(test::PumpUntil([&] { return result.drawn.load() || result.failed.load(); }));
    ASSERT_FALSE(result.failed.load()) << result.error;

    XVisualInfo pattern{};
    pattern.visualid = surface.visualId;
    int count = 0;
    XVisualInfo *visual = XGetVisualInfo(display, VisualIDMask, &pattern, &count);
    ASSERT_NE(visual, nullptr);
    const unsigned long red = visual->red_mask;
    XFree(visual);
    // A frame drawn before the window was viewable is lost, as with any X window; ask for
    // frames until one shows, then leave the renderer idle.
    ASSERT_TRUE(test::PumpUntil([&] {
        const int before = result.frames.load();
        redraw = true;
        if (!test::PumpUntil([&] { return result.frames.load() > before; })) return false;
        return PixelAt(display, surface.window, 400, 240) == red;
    }));

    // An expose from the X server and a repaint request from GTK must not paint over GL.
    XClearArea(display, surface.window, 0, 0, 0, 0, True);
    gdk_window_invalidate_rect(gtk_widget_get_window(GetSurfaceWidget(window_)), nullptr, TRUE);
    XSync(display, False);
    // Let GTK handle the expose: wait for two painted frames of the window.
    GdkFrameClock *clock =
        gdk_window_get_frame_clock(gtk_widget_get_window(GTK_WIDGET(GetGtkWindow(window_))));
    int painted = 0;
    const gulong handler = g_signal_connect(
        clock, "after-paint",
        G_CALLBACK(+[](GdkFrameClock *, gpointer count) { ++*static_cast<int *>(count); }),
        &painted);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    ASSERT_TRUE(test::PumpUntil([&] {
        if (painted < 2) gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
        return painted >= 2;
    }));
    g_signal_handler_disconnect(clock, handler);
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(PixelAt(display, surface.window, 10, 10), red);
    EXPECT_EQ(PixelAt(display, surface.window, 799, 484), red);

    // Keep a picture of the window for people who want to see it.
    GdkPixbuf *shot = gdk_pixbuf_get_from_window(
        gtk_widget_get_window(GTK_WIDGET(GetGtkWindow(window_))), 0, 0, 800, 485);
    if (shot) {
        gdk_pixbuf_save(shot, MORVANE_TEST_WORK_DIR "/main_window.png", "png", nullptr, nullptr);
        g_object_unref(shot);
    }
    finish = true;
    render.join();
}

}  // namespace
