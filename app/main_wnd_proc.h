#pragma once
// The main window procedure and the shell's globals. UI thread unless said otherwise.

#include <string>

#include "platform/desktop/win_types.h"

class ZThread;

// Calls into modules that come later (queue, start-up, update). They are installed on the UI
// thread before the message loop runs and only read there; a null hook means that part of the
// program is not there, and the shell behaves as documented for each.
struct ShellHooks {
    // Runs the application shutdown; 0 when the user refused (a conversion runs). Null: 1.
    int (*shutdownApplication)() = nullptr;
    // Queues one dropped file. Null: drops are ignored.
    void (*addFileToQueue)(const std::string &path, bool firstDrop) = nullptr;
    // Shows the update dialog from the pending-update strings; returns its opaque handle.
    void *(*showUpdateDialog)(HWND owner) = nullptr;
    // Cancels the update dialog (stops its download worker and ends it).
    void (*cancelUpdateDialog)(void *dialog) = nullptr;
    // Checks the downloaded installer's signature against the pinned maker certificate, right
    // before it is opened. Null: nothing is ever opened.
    bool (*verifyInstaller)(const std::string &path) = nullptr;
    // Start-up steps of the entry (null: skipped).
    void (*setupApplication)() = nullptr;
    void (*startRendering)() = nullptr;
    ZThread *(*startUpdateCheck)() = nullptr;
    // Stops the update-check worker, waiting at most 1000 ms.
    void (*stopUpdateCheck)(ZThread *worker) = nullptr;
};
ShellHooks &GetShellHooks();

// Shell globals.
extern HWND MainWindowHandle;
extern bool FirstDropPending;  // true until the first drop has been handled
extern ZThread *UpdateCheckWorker;
extern void *UpdateDialogWindow;  // set once the update dialog was shown; never cleared

// An available update, written by the update-check worker before it posts WM_UPDATE_AVAILABLE
// (the post orders the writes before the UI thread's reads), then owned and freed here.
// Allocated with strdup / malloc, freed with free.
extern char *PendingUpdateVersion;
extern char *PendingUpdateNotes;
extern char *PendingUpdateUrl;

// Texts of the installer prompt.
constexpr const char *kInstallerPromptText =
    "New update ready to be installed.\r\nDo you want to close Morvane and install new version?";
constexpr const char *kInstallerPromptCaption = "Morvane - update";

LRESULT MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The shutdown through the hook (1 without one).
int CallShutdownApplication();
