/*
 * Builds the program's single main window on GTK over X11 and turns its GDK signals into window
 * messages. CreateMainWindow picks a GLX visual first and gives it to a drawing-area surface. It
 * then connects every handler with the MainWindow pointer as user data, realises both widgets,
 * records the surface's X ids in NativeSurface, waits for layout, and only then makes the window
 * the message target. The handlers share nothing but that pointer; OnScroll keeps the one piece of
 * per-window input state, the smooth-scroll remainder. DestroyMainWindow clears the target before
 * it tears the widgets down.
 */
#include "platform/desktop/main_window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cmath>
#include <memory>

#include "platform/desktop/drop_files.h"
#include "platform/desktop/key_map.h"
#include "platform/desktop/message_loop.h"

// The object behind an HWND: every handler casts its user data back to it, and the accessors below
// read its fields. Only CreateMainWindow creates it and only DestroyMainWindow deletes it.
class MainWindow {
public:
    // The top-level GtkWindow; the key, close, destroy and drop signals are connected to it.
    GtkWidget *window = nullptr;
    // The drawing area the render thread draws into; mouse signals are connected to it, so event
    // coordinates are relative to it.
    GtkWidget *surface = nullptr;
    // Filled once, after the surface is realised, and never changed afterwards, which is what lets
    // GetNativeSurface be read from other threads.
    NativeSurface native;
    double wheelRemainder = 0.0;  // smooth-scroll distance not yet sent as a whole step
};

namespace {

// Translates GDK button and modifier state into MK_* flags; buttons 4 and up, Alt and other
// modifiers are not reported.
WPARAM MouseKeys(guint state) {
    WPARAM keys = 0;
    if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
    if (state & GDK_BUTTON2_MASK) keys |= MK_MBUTTON;
    if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
    if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
    return keys;
}

// The X visual for an OpenGL surface: double-buffered RGBA with 8 bits per colour, depth 16.
VisualID ChooseGlVisual(Display *display, int screen, int samples) {
    // Attribute list in glXChooseVisual's form: boolean attributes stand alone, sizes come as
    // key-value pairs, and None ends the list.
    std::vector<int> attributes = {GLX_RGBA,       GLX_DOUBLEBUFFER,
                                   GLX_RED_SIZE,   8,
                                   GLX_GREEN_SIZE, 8,
                                   GLX_BLUE_SIZE,  8,
                                   GLX_DEPTH_SIZE, 16};
    // With samples 0 no multisample attributes are requested; with samples 4, GLX_SAMPLE_BUFFERS 1
    // and GLX_SAMPLES 4 are appended before the terminator.
    if (samples > 0) {
        attributes.insert(attributes.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, samples});
    }
    attributes.push_back(None);
    // Null when no visual matches, and CreateMainWindow treats the resulting 0 as failure; only
    // the id is kept, so the XVisualInfo is freed at once.
    XVisualInfo *info = glXChooseVisual(display, screen, attributes.data());
    if (!info) return 0;
    VisualID id = info->visualid;
    XFree(info);
    return id;
}

gboolean OnDelete(GtkWidget *, GdkEvent *, gpointer data) {
    DispatchWindowMessage(static_cast<HWND>(data), WM_CLOSE, 0, 0);
    return TRUE;  // the window stays; only the program decides to end
}

// Reached through gtk_widget_destroy in DestroyMainWindow, or on the failure path of creation,
// while the MainWindow object still exists.
void OnDestroy(GtkWidget *, gpointer data) {
    DispatchWindowMessage(static_cast<HWND>(data), WM_DESTROY, 0, 0);
}

gboolean OnButton(GtkWidget *, GdkEventButton *event, gpointer data) {
    // The window class never asked for double clicks, so GDK's extra 2/3-press events are dropped.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
    const bool down = event->type == GDK_BUTTON_PRESS;
    UINT message;
    switch (event->button) {
        case 1:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case 2:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case 3:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        // Buttons 4 and above send nothing.
        default:
            return TRUE;
    }
    // GDK's state is from before the event; the message wants it after.
    guint state = event->state;
    // Only buttons 1 to 3 get here, so the last branch is button 3; releasing the left button with
    // state LBUTTON|SHIFT leaves SHIFT only.
    const guint mask = event->button == 1   ? GDK_BUTTON1_MASK
                       : event->button == 2 ? GDK_BUTTON2_MASK
                                            : GDK_BUTTON3_MASK;
    state = down ? (state | mask) : (state & ~mask);
    // Coordinates are truncated to whole pixels of the surface widget before MakeLParam takes
    // them.
    DispatchWindowMessage(static_cast<HWND>(data), message, MouseKeys(state),
                          MakeLParam(static_cast<int>(event->x), static_cast<int>(event->y)));
    return TRUE;
}

// Sent for every motion event on the surface, using the event's state as it is, with no adjustment
// as in OnButton.
gboolean OnMotion(GtkWidget *, GdkEventMotion *event, gpointer data) {
    DispatchWindowMessage(static_cast<HWND>(data), WM_MOUSEMOVE, MouseKeys(event->state),
                          MakeLParam(static_cast<int>(event->x), static_cast<int>(event->y)));
    return TRUE;
}

gboolean OnScroll(GtkWidget *, GdkEventScroll *event, gpointer data) {
    auto *self = static_cast<HWND>(data);
    int delta = 0;
    switch (event->direction) {
        case GDK_SCROLL_UP:
            delta = WHEEL_DELTA;
            break;
        case GDK_SCROLL_DOWN:
            delta = -WHEEL_DELTA;
            break;
        case GDK_SCROLL_SMOOTH: {
            // One smooth unit is one notch; keep fractions so slow touchpads still scroll.
            self->wheelRemainder += -event->delta_y * WHEEL_DELTA;
            // trunc rounds toward zero in both directions, so a remainder of -0.7 stays pending
            // instead of becoming a step of -1.
            delta = static_cast<int>(std::trunc(self->wheelRemainder));
            self->wheelRemainder -= delta;
            break;
        }
        default:
            return TRUE;
    }
    // A zero step happens while the remainder stays below one unit.
    if (delta == 0) return TRUE;
    // wParam carries the MK_* flags and the signed distance through MakeWParam.
    DispatchWindowMessage(self, WM_MOUSEWHEEL,
                          MakeWParam(static_cast<int>(MouseKeys(event->state)), delta),
                          MakeLParam(static_cast<int>(event->x), static_cast<int>(event->y)));
    return TRUE;
}

gboolean OnKey(GtkWidget *, GdkEventKey *event, gpointer data) {
    auto *self = static_cast<HWND>(data);
    const bool down = event->type == GDK_KEY_PRESS;
    // 0 means neither the key value nor the keycode names a key; then no key message is sent, but
    // a character may still follow.
    const UINT vk = KeyEventToVirtualKey(event->keyval, event->hardware_keycode);
    if (vk) DispatchWindowMessage(self, down ? WM_KEYDOWN : WM_KEYUP, vk, 1);
    // Characters follow only presses without Ctrl or Alt, so a shortcut such as Ctrl+S gives
    // WM_KEYDOWN and no WM_CHAR.
    if (!down || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return TRUE;
    const unsigned ch = KeyvalToChar(event->keyval);
    if (ch) DispatchWindowMessage(self, WM_CHAR, ch, 1);
    return TRUE;
}

void OnDragDataReceived(GtkWidget *, GdkDragContext *, gint, gint, GtkSelectionData *selection,
                        guint, guint, gpointer data) {
    // The null check in the loop covers a selection holding no URI list, and g_strfreev accepts
    // null.
    gchar **uris = gtk_selection_data_get_uris(selection);
    std::vector<std::string> list;
    for (gchar **uri = uris; uri && *uri; ++uri) list.emplace_back(*uri);
    g_strfreev(uris);
    // GTK_DEST_DEFAULT_DROP finishes the drag for us once this returns.
    DeliverDroppedUris(static_cast<HWND>(data), list);
}

gboolean OnSurfaceDraw(GtkWidget *, cairo_t *, gpointer) {
    return TRUE;  // the render thread owns every pixel
}

// Runs when CreateMainWindow realises the surface, before any X id is read.
void OnSurfaceRealize(GtkWidget *widget, gpointer) {
    GdkWindow *gdkWindow = gtk_widget_get_window(widget);
    // Forces the surface to have its own X window; CreateMainWindow checks gdk_window_has_native
    // and gives up without one, since the id handed to the render thread must be the surface's
    // own.
    gdk_window_ensure_native(gdkWindow);
    // No background: an expose must not wipe what the render thread drew.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_pattern(gdkWindow, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Applied on realise, because the GdkWindow only exists from then on.
void OnWindowRealize(GtkWidget *widget, gpointer) {
    // Caption, system menu and minimize; no maximize, no resizing.
    GdkWindow *gdkWindow = gtk_widget_get_window(widget);
    gdk_window_set_functions(
        gdkWindow, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(gdkWindow,
                               static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE |
                                                            GDK_DECOR_MENU | GDK_DECOR_MINIMIZE));
}

// GTK sizes the surface on its next frame; until then the X window is 1 x 1. The render thread
// must find the final size, so creation waits for that frame (bounded: a stuck display must
// not hang start-up).
void WaitForLayout(GtkWidget *surface, int width, int height) {
    // After five seconds the function simply returns, and creation goes on with whatever size GTK
    // has reached.
    constexpr gint64 kLayoutWaitUs = 5 * G_USEC_PER_SEC;
    const gint64 deadline = g_get_monotonic_time() + kLayoutWaitUs;
    while (gtk_widget_get_allocated_width(surface) != width ||
           gtk_widget_get_allocated_height(surface) != height) {
        if (g_get_monotonic_time() >= deadline) return;
        // Handles at most one pending event without blocking; when nothing was pending it sleeps 1
        // ms so the loop does not spin.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    // Makes the X server process the resize before the render thread opens its own connection and
    // reads the window.
    gdk_display_sync(gtk_widget_get_display(surface));
}

}  // namespace

// Order matters: the visual must be set on the surface before it is realised, because X fixes a
// window's visual when the window is created.
HWND CreateMainWindow(const MainWindowOptions &options) {
    GdkDisplay *gdkDisplay = gdk_display_get_default();
    // Null under any non-X11 GDK backend, since the surface is handed over as an X window.
    if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay)) return nullptr;
    Display *display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    GdkScreen *screen = gdk_display_get_default_screen(gdkDisplay);
    VisualID visualId = ChooseGlVisual(display, gdk_x11_screen_get_screen_number(screen),
                                       options.multisampleSamples);
    // Maps the X visual id to GDK's GdkVisual so that GTK creates the surface's window with it.
    GdkVisual *visual = visualId ? gdk_x11_screen_lookup_visual(screen, visualId) : nullptr;
    if (!visual) return nullptr;

    // The unique_ptr owns the object until the last line, so every early return frees it;
    // release() hands it to the caller.
    auto self = std::make_unique<MainWindow>();
    HWND hwnd = self.get();
    self->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow *window = GTK_WINDOW(self->window);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_resizable(window, FALSE);
    GList *icons = nullptr;
    // The list only borrows the pixbufs; gtk_window_set_icon_list takes its own references, so
    // g_list_free frees the list and leaves the icons alone.
    for (GdkPixbuf *icon : options.icons) icons = g_list_append(icons, icon);
    if (icons) gtk_window_set_icon_list(window, icons);
    g_list_free(icons);

    self->surface = gtk_drawing_area_new();
    GtkWidget *surface = self->surface;
    // The size is requested on the surface rather than the window, so the client area gets exactly
    // this size in a window that cannot be resized.
    gtk_widget_set_size_request(surface, options.clientWidth, options.clientHeight);
    gtk_widget_set_visual(surface, visual);
    // With app-paintable set and double buffering off, GTK neither paints a background nor draws
    // through an offscreen buffer over the GL output.
    gtk_widget_set_app_paintable(surface, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(surface, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_set_can_focus(surface, TRUE);
    // A drawing area does not get these events by default; the smooth-scroll mask is what lets
    // GDK_SCROLL_SMOOTH reach OnScroll.
    gtk_widget_add_events(surface, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                       GDK_SMOOTH_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(window), surface);

    // Every handler gets the MainWindow pointer; DestroyMainWindow destroys the widgets before it
    // deletes the object, so the pointer stays valid for every signal.
    g_signal_connect(surface, "realize", G_CALLBACK(OnSurfaceRealize), hwnd);
    g_signal_connect(surface, "draw", G_CALLBACK(OnSurfaceDraw), hwnd);
    g_signal_connect(surface, "button-press-event", G_CALLBACK(OnButton), hwnd);
    g_signal_connect(surface, "button-release-event", G_CALLBACK(OnButton), hwnd);
    g_signal_connect(surface, "motion-notify-event", G_CALLBACK(OnMotion), hwnd);
    g_signal_connect(surface, "scroll-event", G_CALLBACK(OnScroll), hwnd);
    g_signal_connect(self->window, "realize", G_CALLBACK(OnWindowRealize), hwnd);
    g_signal_connect(self->window, "key-press-event", G_CALLBACK(OnKey), hwnd);
    g_signal_connect(self->window, "key-release-event", G_CALLBACK(OnKey), hwnd);
    g_signal_connect(self->window, "delete-event", G_CALLBACK(OnDelete), hwnd);
    g_signal_connect(self->window, "destroy", G_CALLBACK(OnDestroy), hwnd);

    gtk_drag_dest_set(self->window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(self->window);
    g_signal_connect(self->window, "drag-data-received", G_CALLBACK(OnDragDataReceived), hwnd);

    // Realising before showing makes the X ids available now; the window goes first, so
    // OnWindowRealize sets its decorations before it is mapped.
    gtk_widget_realize(self->window);
    gtk_widget_realize(surface);
    GdkWindow *surfaceWindow = gtk_widget_get_window(surface);
    if (!surfaceWindow || !gdk_window_has_native(surfaceWindow)) {
        // Destroying the toplevel dispatches WM_DESTROY while the object is still alive; the
        // unique_ptr frees the object on return.
        gtk_widget_destroy(self->window);
        return nullptr;
    }
    self->native.displayName = DisplayString(display);
    self->native.window = GDK_WINDOW_XID(surfaceWindow);
    self->native.visualId = visualId;
    // The requested client size, which WaitForLayout tries to make the real one.
    self->native.width = options.clientWidth;
    self->native.height = options.clientHeight;
    gtk_widget_show_all(self->window);
    gtk_widget_grab_focus(surface);
    WaitForLayout(surface, options.clientWidth, options.clientHeight);
    // Set only after the wait, so any posted message run during WaitForLayout's iterations still
    // goes to the previous target.
    SetMessageTarget(hwnd);
    return self.release();
}

void DestroyMainWindow(HWND window) {
    if (!window) return;
    // The target is cleared only when it is this window, so destroying another window leaves the
    // current target in place.
    if (GetMessageTarget() == window) SetMessageTarget(nullptr);
    // Emits destroy, and with it WM_DESTROY, while the object is still valid; the object is
    // deleted only afterwards.
    gtk_widget_destroy(window->window);
    delete window;
}

NativeSurface GetNativeSurface(HWND window) {
    // A copy of the fields set at creation; for null, an empty NativeSurface with window 0.
    return window ? window->native : NativeSurface{};
}

GtkWindow *GetGtkWindow(HWND window) {
    return window ? GTK_WINDOW(window->window) : nullptr;
}

GtkWidget *GetSurfaceWidget(HWND window) {
    return window ? window->surface : nullptr;
}

bool GetClientOrigin(HWND window, int *x, int *y) {
    if (!window) return false;
    // False for null or an unrealised surface; otherwise x and y receive the surface's top-left
    // corner in root-window coordinates.
    GdkWindow *gdkWindow = gtk_widget_get_window(window->surface);
    if (!gdkWindow) return false;
    gdk_window_get_origin(gdkWindow, x, y);
    return true;
}

void DeliverDroppedUris(HWND window, const std::vector<std::string> &uris) {
    DropFiles drop;
    drop.paths = LocalPathsFromUris(uris);
    // Web links and network places are no files the program can read; a drop of nothing else is
    // no drop of files at all, and must not count as the user's first one.
    if (drop.paths.empty()) return;
    // drop lives on this stack frame and wParam points at it, so a handler may use it only during
    // the dispatch.
    DispatchWindowMessage(window, WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
}
