#pragma once
// Opening and closing the popups, and what an open popup does to the main window: while one is
// open the main controls are disabled and dropped files are refused; closing it gives them back
// (unless a job of the queue holds them too), and closing the preferences also shows Start as
// the advanced setting says and empties the queue, whatever popup opened meanwhile.
//
// Threads:
// - Clicks (OnPreferencesClicked) run on the UI thread.
// - DisableMainControls and EnableMainControls are the popups' create and destroy callbacks:
//   the render thread runs them inside the frame pass with the window-manager lock held. The
//   disabling is done there; the work of closing that takes the queue lock (emptying the queue)
//   must never run under the window-manager lock, which comes after the queue lock, so
//   EnableMainControls only forgets the window there and hands the rest to the UI thread. Drops
//   stay refused until that is done, and the controls stay disabled while another popup is
//   open (or made and waiting for its first frame).
// - The open-window pointers are atomics: set on the UI thread, cleared on the render thread.

#include "ui/main_window/mo_window.h"
#include "widgets/gl_window.h"

// Where the popups open, and the size they take from the application skin's background.
inline constexpr int kPopupX = 40;
inline constexpr int kPopupY = 281;

// Click callback of the Preferences button: the left button opens the preferences, unless a
// popup is already open or waiting for its first frame.
void OnPreferencesClicked(GLWindow *button, int mouseButton, const Point *local, int modifiers,
                          void *user);

// The popups' create and destroy callbacks (user value unused). Render thread, inside the frame
// pass; a queue row installs the same pair on its per-file settings window.
void DisableMainControls(GLWindow *window, void *user);
void EnableMainControls(GLWindow *window, void *user);
// DisableMainControls in the shape of a create callback.
void DisableMainControlsOnCreate(GLWindow *window, GLCamera *camera, void *user);

// The per-file settings window's opened and closed hooks (user value unused). The opener also
// calls OnFileSettingsOpened right after building the window, so that a second click before its
// first frame is refused (IsPopupOpen).
void OnFileSettingsOpened(GLWindow *window, void *user);
void OnFileSettingsClosed(GLWindow *window, void *user);

// Closes the per-file window open for a queue row that is going (for any row when `row` is
// null) without handing its choice back to the row. The window lies above the main window and
// installs this itself (InstallFileSettingsWindow); until then nothing is discarded. Any thread
// may install; the discarding runs on the UI thread with no lock held.
using FileSettingsDiscarder = void (*)(const void *row);
void SetFileSettingsDiscarder(FileSettingsDiscarder discard);
void DiscardFileSettingsThroughHook(const void *row);

// The open popups; null when none. Any thread.
MoSettingsWindow *GetOpenSettingsWindow();
GLWindow *GetOpenFileSettingsWindow();
// A popup is open, or made and waiting for its first frame. Any thread.
bool IsPopupOpen();

// The Preferences button's enabled state; without the button, true while Start is not pressed.
bool IsPreferencesEnabled();
// Unless Start is pressed, acts as a left click on the Preferences button, which a disabled
// button does not take. UI thread.
void OpenPreferencesIfIdle();

// Tests: forgets the open popups (their windows already destroyed).
void ResetPopupsForTests();
