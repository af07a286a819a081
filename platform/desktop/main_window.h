#pragma once
// The main window: a fixed-size GtkWindow holding one native drawing surface for OpenGL.
// GDK events on it become window messages (message_loop.h) delivered on the UI thread:
// - closing (window manager or Alt+F4) -> WM_CLOSE; the window is never destroyed by it;
// - buttons 1/2/3 -> WM_[LMR]BUTTONDOWN/UP, motion -> WM_MOUSEMOVE, lParam = client x, y;
//   wParam = MK_* flags. GTK's implicit grab keeps sending motion to us while a button is down.
// - wheel -> WM_MOUSEWHEEL, WHEEL_DELTA (120) per notch, smooth scrolling scaled to it;
//   lParam = client x, y (not screen coordinates);
// - keys -> WM_KEYDOWN / WM_KEYUP (virtual keys, key_map.h), followed by WM_CHAR with the
//   character (UTF-32) for keys that type one;
// - a text/uri-list drop -> WM_DROPFILES with its local files (drop_files.h); a drop without
//   any (web links, network places) sends nothing.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/desktop/native_surface.h"
#include "platform/desktop/win_types.h"

struct MainWindowOptions {
    std::string title;
    int clientWidth = 800;
    int clientHeight = 485;
    // Icons in several sizes for the window manager (borrowed; the window takes its own refs).
    std::vector<GdkPixbuf *> icons;
    // GLX sample count of the surface; 0 for none. Only possible at creation: X fixes a
    // window's visual for its life.
    int multisampleSamples = 0;
};

// Creates, realises and shows the main window and makes it the target of posted messages.
// Returns null when no GLX visual fits or GTK is not initialised. UI thread.
HWND CreateMainWindow(const MainWindowOptions &options);

// Destroys the window (WM_DESTROY is dispatched first). The program itself never does this; tests
// do. UI thread.
void DestroyMainWindow(HWND window);

// The surface description for the render thread. Fixed once the window exists, so any thread
// may call it while the window lives.
NativeSurface GetNativeSurface(HWND window);

// The GTK window, the parent of dialogs. UI thread.
GtkWindow *GetGtkWindow(HWND window);
// The drawing surface widget. UI thread.
GtkWidget *GetSurfaceWidget(HWND window);

// Screen position of the client area's top-left corner. UI thread.
bool GetClientOrigin(HWND window, int *x, int *y);

// Delivers a drop of URIs as WM_DROPFILES, as the drop handler does; nothing when no URI names a
// local file. UI thread.
void DeliverDroppedUris(HWND window, const std::vector<std::string> &uris);
