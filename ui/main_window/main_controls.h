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

// The controls have two kinds of holder, and are enabled only while neither holds them: the
// queue, from taking a job until its run ends, and an open popup, from its opening until its
// closing is done. Each lets go only of its own hold.
//
// Disabling takes every device icon, the category tabs, the destination combo and the
// Preferences button, and, when the Start button exists and no converter runs, Start and Pause;
// enabling gives them back, Start included, with Pause still disabled.
//
// The queue's hold: busy disables the controls; not busy enables them unless a popup holds
// them. Leaves the enabled flag alone. Takes the window-manager lock: call it with no lock held
// that comes after that one.
void SetMainControlsBusy(bool busy);
// A popup's hold: holding clears the enabled flag and disables the controls; letting go sets
// the flag and enables them unless the queue holds them or Start is pressed (the worker is
// about to take a job). Takes the window-manager lock.
void SetPopupHoldsMainControls(bool holds);
// Shows or hides the Start and the Pause button, those that exist.
void ShowStartPauseButtons(bool showStart, bool showPause);
// True when the window is alive and enabled.
bool IsMainControlEnabled(GLWindow *control);
