#include "app/app_main.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/application.h"
#include "app/info_dialog.h"
#include "app/main_rendering.h"
#include "app/main_wnd_proc.h"
#include "app/report_dialog.h"
#include "app/update_hooks.h"
#include "convert/conversion_engine.h"
#include "convert/subtitles.h"
#include "gl/font_registry.h"
#include "media/al_device.h"
#include "platform/app_folders.h"
#include "platform/app_launch.h"
#include "platform/desktop/desktop_init.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/message_loop.h"
#include "platform/desktop/uri_launch.h"
#include "resources/resource_access.h"
#include "ui/preview/preview_player.h"

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 485;

// A logout, a system shutdown or Ctrl+C ends the program the normal way, so no converter is
// left behind, but without the question a close asks while a file converts.
gboolean OnTerminationSignal(gpointer) {
    EndApplicationOnSignal();
    return G_SOURCE_CONTINUE;
}

std::vector<GdkPixbuf *> LoadWindowIcons() {
    std::vector<GdkPixbuf *> icons;
    for (const char *name : kResourceIcons) {
        if (GdkPixbuf *icon = LoadResourcePixbuf(name)) icons.push_back(icon);
    }
    return icons;
}

}  // namespace

void InitGlobals() {
    // In construction order. Later modules add theirs at the marked places:
    // the update workers' lock; shader programs and the font registry; the window manager;
    // global textures and texts; the render loop; the OpenGL environment and its camera; the
    // OpenAL device; the queue worker's thread object; the conversion engine's state; further
    // textures and texts; the preview player; and last the mail support:
    FontRegistry::Init();
    InitRendering();  // the render loop, the OpenGL environment and the input router
    // Without a sound device this fails quietly: previews play their pictures in silence.
    InitALDevice();
    InitConversionEngine();
    InstallSubtitleOperations();
    InitPreviewPlayer();
    LoadMailSupport();
}

void ExitGlobals() {
    // Reverse order of InitGlobals.
    FreeMailSupport();
    // The render thread ends first: the player and the engine may still be reached from it.
    StopMainRendering();
    ExitPreviewPlayer();
    ExitConversionEngine();
    ExitALDevice();
    ExitRendering();
}

int RunMorvane() {
    std::signal(SIGPIPE, SIG_IGN);
    RegisterResources();
    const std::string windowClass = LoadResourceString(IDS_APP_CLASS);
    if (!InitDesktop("morvane", windowClass.empty() ? "MORVANE" : windowClass.c_str())) {
        std::fprintf(stderr, "morvane: cannot open the X display\n");
        return 1;
    }
    InitGlobals();
    InitApplicationFolders();
    const std::string title = LoadResourceString(IDS_APP_TITLE);

    MainWindowOptions options;
    options.title = title.empty() ? "Morvane" : title;
    options.clientWidth = kClientWidth;
    options.clientHeight = kClientHeight;
    options.icons = LoadWindowIcons();
    SetUriOpener([](const std::string &uri) { return OpenUri(uri); });
    InstallAppSettings();
    SetWindowProc(MainWndProc);
    HWND window = CreateMainWindow(options);
    for (GdkPixbuf *icon : options.icons) g_object_unref(icon);
    if (!window) {
        std::fprintf(stderr, "morvane: cannot create the main window (no OpenGL visual)\n");
        ExitGlobals();
        return 1;
    }
    MainWindowHandle = window;
    SetDialogOwner(window);

    InstallUpdateHooks();
    InstallApplicationHooks();
    ShellHooks &hooks = GetShellHooks();
    if (hooks.setupApplication) hooks.setupApplication();
    if (hooks.startRendering) hooks.startRendering();
    if (hooks.startUpdateCheck) UpdateCheckWorker = hooks.startUpdateCheck();
    g_unix_signal_add(SIGTERM, OnTerminationSignal, nullptr);
    g_unix_signal_add(SIGINT, OnTerminationSignal, nullptr);
    g_unix_signal_add(SIGHUP, OnTerminationSignal, nullptr);

    const int exitCode = RunMessageLoop();

    if (UpdateCheckWorker && hooks.stopUpdateCheck) hooks.stopUpdateCheck(UpdateCheckWorker);
    FreeInfoText();
    CallShutdownApplication();  // returns at once when the close already ran it
    // The window goes with the process; the objects that threads may still touch stay.
    ExitGlobals();
    return exitCode;
}
