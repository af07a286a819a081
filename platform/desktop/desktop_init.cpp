#include "platform/desktop/desktop_init.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <mutex>
#include <thread>

namespace {

std::once_flag g_initOnce;
bool g_initResult = false;
std::atomic<bool> g_haveUiThread{false};
std::thread::id g_uiThread;

std::atomic<int> g_errorCount{0};
std::atomic<int> g_lastErrorCode{0};
std::atomic<int> g_lastRequestCode{0};

thread_local XErrorTrap *t_trap = nullptr;

}  // namespace

// The innermost trap of the calling thread on `display` takes the error.
bool DeliverXErrorToTraps(Display *display, int errorCode) {
    for (XErrorTrap *trap = t_trap; trap; trap = trap->outer_) {
        if (trap->display_ != display) continue;
        if (!trap->firstError_) trap->firstError_ = errorCode;
        return true;
    }
    return false;
}

namespace {

int RecordXError(Display *display, XErrorEvent *error) {
    g_errorCount.fetch_add(1);
    g_lastErrorCode.store(error->error_code);
    g_lastRequestCode.store(error->request_code);
    DeliverXErrorToTraps(display, error->error_code);
    return 0;
}

void DoInit(const char *programName, const char *programClass) {
    XInitThreads();
    // The toolkit lays out an 800 x 485 window in device pixels.
    g_setenv("GDK_SCALE", "1", TRUE);
    g_setenv("GDK_DPI_SCALE", "1", TRUE);
    // Numbers are written for ffmpeg and settings files; a decimal comma must never appear.
    gtk_disable_setlocale();
    gdk_set_allowed_backends("x11");
    g_set_prgname(programName);
    g_uiThread = std::this_thread::get_id();
    g_haveUiThread.store(true);
    if (!gtk_init_check(nullptr, nullptr)) return;
    // GTK derives the class from the program name while it starts ("Morvane"), overwriting any
    // set before; ours must be in place before the first window is made.
    gdk_set_program_class(programClass);
    GdkDisplay *display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    // Installed after GDK's: GDK puts its own in place only while one of its error traps is
    // pushed and restores ours afterwards, so its traps keep working and every other error is
    // recorded here instead of ending the process.
    XSetErrorHandler(RecordXError);
    g_initResult = true;
}

}  // namespace

bool InitDesktop(const char *programName, const char *programClass) {
    std::call_once(g_initOnce, DoInit, programName, programClass);
    return g_initResult;
}

bool IsUiThread() {
    return g_haveUiThread.load() && std::this_thread::get_id() == g_uiThread;
}

XErrorRecord GetXErrorRecord() {
    XErrorRecord record;
    record.count = g_errorCount.load();
    record.lastErrorCode = g_lastErrorCode.load();
    record.lastRequestCode = g_lastRequestCode.load();
    return record;
}

XErrorTrap::XErrorTrap(Display *display) : display_(display), outer_(t_trap) {
    if (display_) XSync(display_, False);
    t_trap = this;
}

XErrorTrap::~XErrorTrap() {
    if (display_) XSync(display_, False);
    t_trap = outer_;
}

int XErrorTrap::Check() {
    if (display_) XSync(display_, False);
    return firstError_;
}
