#include "ui/main_window/popups.h"

#include <atomic>

#include "gl/input_router.h"
#include "platform/desktop/ui_call.h"
#include "ui/main_window/app_skin.h"
#include "ui/main_window/main_controls.h"
#include "ui/main_window/queue_controller_hooks.h"
#include "ui/user_files/settings.h"
#include "widgets/window_manager.h"

namespace {

std::atomic<MoSettingsWindow *> g_settingsWindow{nullptr};
std::atomic<GLWindow *> g_fileSettingsWindow{nullptr};
std::atomic<FileSettingsDiscarder> g_discardFileSettings{nullptr};

// Clears `slot` when it still names `window`; true when it did.
template <typename T>
bool ForgetIfSame(std::atomic<T *> &slot, GLWindow *window) {
    T *current = slot.load();
    if (!window || !current || static_cast<GLWindow *>(current) != window) return false;
    return slot.compare_exchange_strong(current, nullptr);
}

// The rest of closing a popup: it may take the queue lock. UI thread, no lock held. Drops are
// refused until here, and they come on this thread too: a file dropped after the preferences
// closed is never caught by the emptying they cause.
void FinishClosing(bool preferencesClosed) {
    if (IsShuttingDown()) return;
    // Done whatever popup opened since the preferences went: nothing else would do it. The
    // emptying also closes a per-file window opened meanwhile, whose row goes with it.
    if (preferencesClosed && !IsStartPressed()) {
        ShowStartPauseButtons(GetAppSettings().advanced != 0, false);
        ClearQueueThroughHook();
    }
    // Another popup, opened before this one went (even one still waiting for its first frame),
    // holds the controls until it closes in turn.
    if (IsPopupOpen()) return;
    // A queue running after Start keeps the controls until it runs dry, also before its worker
    // has taken the first job. Looked at as the hold is let go: the run may have ended since
    // Start was read above.
    SetPopupHoldsMainControls(false);
}

}  // namespace

void OnPreferencesClicked(GLWindow *, int mouseButton, const Point *, int, void *) {
    if (mouseButton != kInputButtonLeft || IsPopupOpen()) return;
    const AppSkin &skin = GetAppSkin();
    GLWindowManager::Guard hold;
    auto *window = new MoSettingsWindow(kPopupX, kPopupY, AppSkinRectWidth(skin.background),
                                        AppSkinRectHeight(skin.background));
    window->SetCreateCallback(DisableMainControlsOnCreate, nullptr);
    window->SetDestroyCallback(EnableMainControls, nullptr);
    g_settingsWindow = window;
}

void DisableMainControls(GLWindow *, void *) {
    SetPopupHoldsMainControls(true);
}

void DisableMainControlsOnCreate(GLWindow *window, GLCamera *, void *user) {
    DisableMainControls(window, user);
}

void EnableMainControls(GLWindow *window, void *) {
    // Forgotten first, whatever follows: nobody may keep a window that is going away.
    const bool preferencesClosed = ForgetIfSame(g_settingsWindow, window);
    ForgetIfSame(g_fileSettingsWindow, window);
    if (IsShuttingDown()) return;
    RunOnUiThreadAsync([preferencesClosed] { FinishClosing(preferencesClosed); });
}

void OnFileSettingsOpened(GLWindow *window, void *) {
    g_fileSettingsWindow = window;
}

void OnFileSettingsClosed(GLWindow *window, void *) {
    if (window)
        ForgetIfSame(g_fileSettingsWindow, window);
    else
        g_fileSettingsWindow = nullptr;
}

void SetFileSettingsDiscarder(FileSettingsDiscarder discard) {
    g_discardFileSettings = discard;
}

void DiscardFileSettingsThroughHook(const void *row) {
    if (FileSettingsDiscarder discard = g_discardFileSettings.load()) discard(row);
}

MoSettingsWindow *GetOpenSettingsWindow() {
    return g_settingsWindow.load();
}

GLWindow *GetOpenFileSettingsWindow() {
    return g_fileSettingsWindow.load();
}

bool IsPopupOpen() {
    return g_settingsWindow.load() || g_fileSettingsWindow.load();
}

bool IsPreferencesEnabled() {
    GLWindow *button = GetMainControls().preferencesButton;
    return button ? IsMainControlEnabled(button) : !IsStartPressed();
}

void OpenPreferencesIfIdle() {
    if (IsStartPressed()) return;
    // A disabled button takes no click: a job holds the controls, or a popup is open.
    GLWindow *button = GetMainControls().preferencesButton;
    if (button && !IsMainControlEnabled(button)) return;
    OnPreferencesClicked(button, kInputButtonLeft, nullptr, 0, nullptr);
}

void ResetPopupsForTests() {
    g_settingsWindow = nullptr;
    g_fileSettingsWindow = nullptr;
    SetMainControlsEnabledFlag(true);
}
