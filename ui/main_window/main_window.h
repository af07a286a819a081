#pragma once
// The main window as the render loop draws it: its start hook builds every control (the
// background, the category tabs and the device strip, the destination chooser with the chosen
// folder beside it, the queue panel with its drop hint, Start and Pause, Preferences and Info),
// its per-frame hook draws the window's own pictures and texts beneath the controls and moves
// the device strip, and its end hook lets everything go before the OpenGL context is released.
//
// Threads:
// - BuildMainWindow, DrawMainOverlay and OnMainWindowClose run on the render thread (with the
//   OpenGL environment current on the main window).
// - OnDestinationChanged runs where the chooser's choice is made: the UI thread for a pick from
//   its list (a folder dialog may open there), the render thread while the window is built.
//   The folder text beside the chooser and its place are guarded by the folder-text lock, which
//   the render thread holds while it draws them.
// - The destination folder itself lives in the settings (AppSettings::GetDestinationFolder),
//   guarded there.

#include <functional>
#include <string>

#include "gl/gl_tex.h"
#include "widgets/combo_box.h"
#include "widgets/gfx_button.h"
#include "widgets/scroll_panel.h"
#include "widgets/tab_panel.h"

class MoPrefButton;

// The main window's client size.
inline constexpr int kMainWindowWidth = 800;
inline constexpr int kMainWindowHeight = 485;

// The texts the window shows itself.
inline constexpr const wchar_t *kSaveToText = L"Save to:";
inline constexpr const wchar_t *kDropHintText = L"Drag & Drop files here";
// The destination chooser's items, in the order of the kDest* choices (ui/user_files/settings.h).
inline constexpr const char *kDestinationItems[] = {"Movies", "Documents", "Desktop",
                                                    "Source folder", "Choose folder"};
inline constexpr const char *kChooseFolderTitle = "Choose Path";
// The chosen folder beside the chooser is shortened from the left to this width.
inline constexpr int kFolderTextMaxWidth = 315;

// The render loop's start hook: builds the window. Runs once; the OpenGL environment is current.
void BuildMainWindow(void *user);
// The render loop's per-frame hook: the background, "Save to:", the drop hint while no file
// was taken yet, the chosen folder, and the device strip's slide.
void DrawMainOverlay(void *user, uint32_t seconds, uint32_t microseconds);
// The render loop's end hook, after every window was destroyed: forgets the controls and frees
// the window's own textures while the context still exists.
void OnMainWindowClose(void *user);

// The destination chooser's selection hook; `restoring` points at a flag that is set while the
// stored choice is being shown at start-up (no dialog then).
void OnDestinationChanged(ZComboBox *combo, int index, void *restoring);

// The Info button's click hook: the left button calls the Info hook.
void OnInfoButtonClicked(GLWindow *button, int mouseButton, const Point *local, int modifiers,
                         void *user);
// The Info dialog, installed at start-up (the shell's ShowInfoDialog); it needs nothing of the
// click. Any thread.
void SetInfoHook(void (*hook)());

// Shortens `text` from the left while it is wider than `limit` pixels: "..." followed by the
// text without its first four characters, again and again; stops once no more than "..." would
// be left. Returns the final width as `width` measures it. Any thread.
int ElideTextLeft(std::wstring *text, int limit,
                  const std::function<int(const std::wstring &)> &width);
// The same, measured in the folder text's font. Any thread, after the window is built.
int ElideTextLeft(std::wstring *text, int limit);

// Asks for a folder ("Choose Path"), starting in `start` (the destination folder in use, empty
// when outputs go beside their sources); true with the chosen folder. UI thread.
using FolderPicker = bool (*)(const std::string &start, std::string *folder);
// Tests answer the folder dialog; null restores the real one.
void SetFolderPickerForTests(FolderPicker picker);

// The drop frame along the window's edges (never shown by the program itself). Any thread;
// shown only while no popup is open.
void ShowDropFrame();
void HideDropFrame();

// What the window built, for the tests; null before it was built. Any thread.
struct MainWindowParts {
    ZScrollPanel *queuePanel = nullptr;
    ZComboBox *destinationCombo = nullptr;
    ZTabPanel *categoryTabs = nullptr;
    ZGfxButton *startButton = nullptr;
    ZGfxButton *pauseButton = nullptr;
    MoPrefButton *preferencesButton = nullptr;
    ZGfxButton *infoButton = nullptr;
};
MainWindowParts GetMainWindowParts();
// The folder text as shown now and its width in pixels. Any thread.
std::wstring GetFolderText(int *width = nullptr);

// Connects the queue with the main window's controls and popups (both ways). Once at start-up.
void InstallMainWindowHooks();
