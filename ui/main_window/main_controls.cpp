#include "ui/main_window/main_controls.h"

#include <atomic>

#include "convert/conversion_engine.h"
#include "ui/main_window/device_strip.h"
#include "widgets/window_manager.h"

namespace {

// Window-manager lock.
MainControls g_controls;

std::atomic<bool> g_enabled{true};

// Window-manager lock held.
void SetEnabledIfAlive(GLWindow *control, bool enabled) {
    if (control && GLWindowManager::IsAlive(control)) control->SetEnabled(enabled);
}

void SetVisibleIfAlive(GLWindow *control, bool visible) {
    if (control && GLWindowManager::IsAlive(control)) control->SetVisible(visible);
}

}  // namespace

void SetMainControls(const MainControls &controls) {
    GLWindowManager::Guard hold;
    g_controls = controls;
}

MainControls GetMainControls() {
    GLWindowManager::Guard hold;
    return g_controls;
}

void ForgetMainControls() {
    GLWindowManager::Guard hold;
    g_controls = MainControls();
}

bool AreMainControlsEnabled() {
    return g_enabled.load();
}

void SetMainControlsEnabledFlag(bool enabled) {
    g_enabled.store(enabled);
}

void SetMainControlsBusy(bool busy) {
    const bool enabled = !busy;
    GLWindowManager::Guard hold;
    // An open popup keeps the controls until it closes: a tab change behind it would empty the
    // queue under a per-file window that still edits one of its rows. Looked at under the
    // window-manager lock, which a popup's creation holds while it disables them.
    if (enabled && !AreMainControlsEnabled()) return;
    SetDeviceIconsEnabled(enabled);
    SetEnabledIfAlive(g_controls.categoryTabs, enabled);
    SetEnabledIfAlive(g_controls.destinationCombo, enabled);
    SetEnabledIfAlive(g_controls.preferencesButton, enabled);
    // A running converter keeps Start and Pause as the queue set them (pause and resume).
    if (!g_controls.startButton || IsConverterRunning()) return;
    SetEnabledIfAlive(g_controls.startButton, enabled);
    SetEnabledIfAlive(g_controls.pauseButton, false);
}

void ShowStartPauseButtons(bool showStart, bool showPause) {
    GLWindowManager::Guard hold;
    SetVisibleIfAlive(g_controls.startButton, showStart);
    SetVisibleIfAlive(g_controls.pauseButton, showPause);
}

bool IsMainControlEnabled(GLWindow *control) {
    GLWindowManager::Guard hold;
    return control && GLWindowManager::IsAlive(control) && control->IsEnabled();
}
