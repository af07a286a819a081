#pragma once
// Start-up of the desktop layer: GTK on X11, numbers without the locale, X errors recorded
// instead of ending the process.

// Xlib's own spelling of its connection type, so this header does not pull in Xlib's macros.
typedef struct _XDisplay Display;

// Prepares and opens the display connection of the UI thread. Call once, on the thread that will
// run the message loop, before any other desktop call (tests call it from their main thread).
// Does, in this order: XInitThreads, GDK_SCALE=1, gtk_disable_setlocale, the X11-only backend,
// program name, gtk_init_check, program class (the class part of every window's WM_CLASS), then
// the recording X error handler.
// Returns false when no X display could be opened. Later calls return the first result.
bool InitDesktop(const char *programName = "morvane", const char *programClass = "MORVANE");

// True on the thread that called InitDesktop. Any thread.
bool IsUiThread();

// X errors seen so far, on any connection of the process. Any thread.
struct XErrorRecord {
    int count = 0;            // errors since start
    int lastErrorCode = 0;    // error_code of the most recent one
    int lastRequestCode = 0;  // request_code of the most recent one
};
XErrorRecord GetXErrorRecord();

// Collects the X errors of one connection raised on the calling thread while it lives (the render
// thread wraps context creation in one). Thread that owns `display`.
class XErrorTrap {
public:
    explicit XErrorTrap(Display *display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    // Flushes the connection (XSync) and returns the first error code caught, 0 for none.
    int Check();

private:
    friend bool DeliverXErrorToTraps(Display *display, int errorCode);
    Display *display_;
    int firstError_ = 0;
    XErrorTrap *outer_;
};
