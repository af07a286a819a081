#pragma once
// The main window's controls that an open popup or a running queue disables. The main window
// fills them in once it has built them; until then a control that is not there is skipped.
//
// Shutdown: the pointers name windows of the window tree, which the render loop destroys at its
// end. The end hook calls ForgetMainControls; besides, every use checks under the window-manager
// lock that the window is still alive, so a control that went early is skipped, never touched.
//
// Threads: any thread. The control pointers are guarded by the window-manager lock; the enabled
// flag is an atomic.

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
