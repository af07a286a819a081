#include "ui/main_window/main_controls.h"

#include <atomic>

#include "convert/conversion_engine.h"
#include "ui/main_window/device_strip.h"
#include "ui/main_window/queue_controller_hooks.h"
#include "widgets/window_manager.h"

namespace {

// Window-manager lock.
MainControls g_controls;
// The queue holds the controls while it works. Window-manager lock.
bool g_queueHolds = false;

// Clear while a popup holds them; the queue refuses drops meanwhile. Read without a lock.
std::atomic<bool> g_enabled{true};

// Window-manager lock held.
void SetEnabledIfAlive(GLWindow *control, bool enabled) {
    if (control && GLWindowManager::IsAlive(control)) control->SetEnabled(enabled);
}

void SetVisibleIfAlive(GLWindow *control, bool visible) {
    if (control && GLWindowManager::IsAlive(control)) control->SetVisible(visible);
}

// Window-manager lock held.
void ApplyLocked(bool enabled) {
    SetDeviceIconsEnabled(enabled);
    SetEnabledIfAlive(g_controls.categoryTabs, enabled);
    SetEnabledIfAlive(g_controls.destinationCombo, enabled);
    SetEnabledIfAlive(g_controls.preferencesButton, enabled);
    // A running converter keeps Start and Pause as the queue set them (pause and resume).
    if (!g_controls.startButton || IsConverterRunning()) return;
    SetEnabledIfAlive(g_controls.startButton, enabled);
    SetEnabledIfAlive(g_controls.pauseButton, false);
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
    // The queue's hold was on these controls: a window built again starts free.
    g_queueHolds = false;
}

bool AreMainControlsEnabled() {
    return g_enabled.load();
}

void SetMainControlsEnabledFlag(bool enabled) {
    g_enabled.store(enabled);
}

void SetMainControlsBusy(bool busy) {
    GLWindowManager::Guard hold;
    g_queueHolds = busy;
    // An open popup keeps the controls until it closes: a tab change behind it would empty the
    // queue under a per-file window that still edits one of its rows. Looked at under the
    // window-manager lock, which a popup's creation holds while it disables them.
    if (!busy && !AreMainControlsEnabled()) return;
    ApplyLocked(!busy);
}

void SetPopupHoldsMainControls(bool holds) {
    GLWindowManager::Guard hold;
    g_enabled.store(!holds);
    // A job keeps the controls until its run ends, whatever popup came and went meanwhile: a
    // tab change would empty the queue under it. Start pressed keeps them for the job the worker
    // is about to take. Both are looked at under the lock the run's end takes to let go, so
    // whichever of the two lets go last enables them.
    if (!holds && (g_queueHolds || IsStartPressed())) return;
    ApplyLocked(!holds);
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
