#pragma once
// The main window's controls that an open popup or a running queue disables, and the few things
// the popups and the device strip need from the queue controller. The main window fills the
// controls in once it has built them; the queue controller installs its hooks at start-up. Until
// then a control that is not there is skipped and a missing hook does nothing (reads false).
//
// Shutdown: the pointers name windows of the window tree, which the render loop destroys at its
// end. The end hook calls ForgetMainControls; besides, every use checks under the window-manager
// lock that the window is still alive, so a control that went early is skipped, never touched.
//
// Threads: any thread. The control pointers are guarded by the window-manager lock; the hooks
// are copied out under a leaf lock of their own and called without it; the enabled flag is an
// atomic.

#include "widgets/gl_window.h"

struct MainControls {
    GLWindow *startButton = nullptr;
    GLWindow *pauseButton = nullptr;
    GLWindow *destinationCombo = nullptr;
    GLWindow *categoryTabs = nullptr;
    GLWindow *preferencesButton = nullptr;
};

// Replaces the whole set.
void SetMainControls(const MainControls &controls);
MainControls GetMainControls();
// Before or right after the window tree is destroyed.
void ForgetMainControls();

struct QueueControllerHooks {
    // Destroys every queue row and empties the queue (takes the queue lock). Called on the UI
    // thread and never with the window-manager lock held.
    void (*clearQueue)() = nullptr;
    // Advanced mode with the queue running after Start.
    bool (*startPressed)() = nullptr;
    // The application is shutting down: closing popups leave the controls alone.
    bool (*shuttingDown)() = nullptr;
};
// Each call replaces everything installed before.
void InstallQueueControllerHooks(const QueueControllerHooks &hooks);
void ClearQueueThroughHook();
bool IsStartPressed();
bool IsShuttingDown();

// False while a popup is open; the queue refuses dropped files meanwhile.
bool AreMainControlsEnabled();
void SetMainControlsEnabledFlag(bool enabled);

// Busy: disables every device icon, the category tabs, the destination combo and the
// Preferences button; not busy: enables them. Then, when the Start button exists and no
// converter runs, gives Start the same state and disables Pause. Leaves the enabled flag
// alone; while it is clear (a popup is open) enabling does nothing. Takes the window-manager
// lock: call it with no lock held that comes after that one.
void SetMainControlsBusy(bool busy);
// Shows or hides the Start and the Pause button, those that exist.
void ShowStartPauseButtons(bool showStart, bool showPause);
// True when the window is alive and enabled.
bool IsMainControlEnabled(GLWindow *control);
