#pragma once
// What a queue row needs from the layers above it, which are built after it: the report
// dialog and the error mail of the shell, two settings, the application skin's pictures for
// the settings button, and the per-file settings window that button opens. The application
// installs them once at start-up (the skin once it is loaded); until then a row simply goes
// without: no report is shown, no mail sent, no settings button built.
//
// Threads: the setters and getters may be called on any thread; the hooks are copied out
// under a lock of their own and called without it. A row calls the report, mail and settings
// hooks on the UI thread (from its click handlers) and reads the settings and the skin on the
// render thread (when it is set up).

#include <cstdint>
#include <string>

#include "gl/gl_tex.h"
#include "media/track_choice.h"
#include "widgets/gl_window.h"
#include "widgets/skin.h"

class MoConvElement;

// Shows a row's report. `offerMail` is set only for a row in the error state; returns non-zero
// when the user asked to mail the report. The shell's ShowReportText fits as it is.
using QueueRowReportHook = int (*)(const std::string &text, bool offerMail);
// Hands the composed error mail to the user's mail program. The shell's MailErrorReport fits.
using QueueRowMailHook = void (*)(const std::string &text);
// A setting read when it is needed.
using QueueRowSettingHook = bool (*)();

// The row's choices as the per-file settings window hands them back.
struct QueueRowTrackSelection {
    TrackChoice choice;
    int32_t audioIndex = 0;     // the audio list's position when the window closed
    int32_t subtitleIndex = 0;  // the subtitle list's position when the window closed
};
using QueueRowSettingsResultHook = void (*)(const QueueRowTrackSelection &selection, void *user);

// Everything the per-file settings window is opened with.
struct QueueRowSettingsRequest {
    std::string sourcePath;
    QueueRowTrackSelection selection;
    // The window's place on the screen and its size (the application skin's background).
    int x = 0, y = 0, width = 0, height = 0;
    // Its create and destroy callbacks (user value null): the main controls stay disabled
    // while it is open.
    GLWindowFn popupCreate = nullptr;
    GLWindowFn popupDestroy = nullptr;
    // Called, with `resultUser`, when the window is applied: MoConvElement::OnSettingsClosed
    // with the row.
    QueueRowSettingsResultHook result = nullptr;
    void *resultUser = nullptr;
};
// Opens the window (UI thread).
using QueueRowSettingsOpener = void (*)(const QueueRowSettingsRequest &request);

struct QueueRowHooks {
    QueueRowReportHook report = nullptr;          // ShowReportText
    QueueRowMailHook mail = nullptr;              // MailErrorReport
    QueueRowSettingHook advancedMode = nullptr;   // the "advanced" setting
    QueueRowSettingHook audioSyncMode = nullptr;  // the "audio_sync" setting
    QueueRowSettingsOpener openSettings = nullptr;
    GLWindowFn popupCreate = nullptr;   // DisableMainControls
    GLWindowFn popupDestroy = nullptr;  // EnableMainControls
};

// The application skin's pictures a row uses. The texture is borrowed and must stay loaded
// while rows live.
struct QueueRowAppSkin {
    GLTex *texture = nullptr;
    ImageRect settingsUp;    // "btn_video_settings" up
    ImageRect settingsDown;  // "btn_video_settings" down
    ImageRect background;    // "background": the size of the per-file settings window

    bool HasSettingsButton() const {
        return texture && settingsUp.x1 > settingsUp.x && settingsUp.y1 > settingsUp.y;
    }
};

// Each call replaces everything installed before.
void InstallQueueRowHooks(const QueueRowHooks &hooks);
QueueRowHooks GetQueueRowHooks();
void SetQueueRowAppSkin(const QueueRowAppSkin &skin);
QueueRowAppSkin GetQueueRowAppSkin();
