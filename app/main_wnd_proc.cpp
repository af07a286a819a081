/*
 * Holds the shell's globals and hook table and routes the main window's messages. A close cancels
 * an open update dialog and quits only when the shutdown hook agrees; dropped files go one by one
 * to the queue hook; an available update shows the update dialog and frees the pending strings; a
 * ready installer is run only after the user agrees, the shutdown succeeds and the verify hook
 * accepts it, and is deleted otherwise.
 */
#include "app/main_wnd_proc.h"

#include <cstdlib>

#include "platform/desktop/drop_files.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/message_loop.h"
#include "platform/desktop/uri_launch.h"
#include "platform/files.h"

HWND MainWindowHandle = nullptr;
bool FirstDropPending = true;
ZThread *UpdateCheckWorker = nullptr;
void *UpdateDialogWindow = nullptr;
char *PendingUpdateVersion = nullptr;
char *PendingUpdateNotes = nullptr;
char *PendingUpdateUrl = nullptr;

namespace {

// Takes the pointer by reference so it is nulled as well; free on null does nothing, so a repeated
// call is harmless.
void FreePending(char *&text) {
    std::free(text);
    text = nullptr;
}

void HandleDroppedFiles(HDROP drop) {
    const ShellHooks &hooks = GetShellHooks();
    const UINT count = DragQueryFileCount(drop);
    for (UINT i = 0; i < count; ++i) {
        const std::string path = DragQueryFile(drop, i);
        // Empty names and folders are skipped, so only files reach the queue.
        if (path.empty() || IsFolder(path)) continue;
        if (hooks.addFileToQueue) hooks.addFileToQueue(path, FirstDropPending);
    }
    // Only after the whole drop, so every file of the first one is flagged.
    FirstDropPending = false;
}

void HandleUpdateReady(const char *installerPath) {
    // A null wParam becomes an empty path, which skips every file operation below.
    const std::string path = installerPath ? installerPath : "";
    // Any answer but OK deletes the downloaded installer.
    if (MessageBox(kInstallerPromptText, kInstallerPromptCaption, MB_OKCANCEL) != IDOK) {
        if (!path.empty()) RemoveFile(path);
        return;
    }
    if (!CallShutdownApplication()) return;  // refused: the installer stays for later
    // Downloaded code: opened only when it still carries the maker's signature now, at the
    // moment of opening. Anything else is removed.
    const ShellHooks &hooks = GetShellHooks();
    if (!path.empty() && hooks.verifyInstaller && hooks.verifyInstaller(path)) {
        OpenWithDefaultApp(path);
    } else if (!path.empty()) {
        RemoveFile(path);
    }
    PostQuitMessage(0);
}

void HandleUpdateAvailable(HWND hwnd) {
    const ShellHooks &hooks = GetShellHooks();
    if (hooks.showUpdateDialog) UpdateDialogWindow = hooks.showUpdateDialog(hwnd);
    // The strings are freed whether or not a dialog hook is installed.
    FreePending(PendingUpdateVersion);
    FreePending(PendingUpdateNotes);
    FreePending(PendingUpdateUrl);
}

}  // namespace

ShellHooks &GetShellHooks() {
    static ShellHooks hooks;
    return hooks;
}

int CallShutdownApplication() {
    const ShellHooks &hooks = GetShellHooks();
    return hooks.shutdownApplication ? hooks.shutdownApplication() : 1;
}

LRESULT MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: {
            const ShellHooks &hooks = GetShellHooks();
            if (UpdateDialogWindow && hooks.cancelUpdateDialog) {
                hooks.cancelUpdateDialog(UpdateDialogWindow);
            }
            // A 0 from the shutdown leaves the window and the message loop running.
            if (CallShutdownApplication()) PostQuitMessage(0);
            return 0;
        }
        case WM_DESTROY:
            return 0;
        case WM_DROPFILES:
            HandleDroppedFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_UPDATE_READY:
            HandleUpdateReady(reinterpret_cast<const char *>(wParam));
            return 0;
        case WM_UPDATE_AVAILABLE:
            HandleUpdateAvailable(hwnd);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
