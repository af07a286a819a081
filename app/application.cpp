#include "app/application.h"

#include "app/info_dialog.h"
#include "app/main_rendering.h"
#include "app/main_wnd_proc.h"
#include "app/report_dialog.h"
#include "convert/conversion_engine.h"
#include "convert/convert_for_device.h"
#include "gl/gl_env.h"
#include "gl/render_loop.h"
#include "platform/app_folders.h"
#include "platform/desktop/message_loop.h"
#include "platform/desktop/ui_call.h"
#include "platform/micro_clock.h"
#include "platform/system_info.h"
#include "ui/file_settings/file_settings_window.h"
#include "ui/main_window/main_controls.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/popups.h"
#include "ui/preview/preview_player.h"
#include "ui/queue/queue_controller.h"
#include "ui/queue/queue_row_hooks.h"
#include "ui/queue/queue_services.h"
#include "ui/user_files/settings.h"
#include "ui/user_files/usage_counters.h"
#include "ui/user_files/version_file.h"
#include "widgets/window_manager.h"

namespace {

// The main window's frame rate.
constexpr float kMainRate = 33.0f;
// Time the render thread gets to remove a popup destroyed at shutdown.
constexpr int kPopupRemovalMs = 100;

struct ShutdownState {
    bool completed = false;
    bool inProgress = false;
    bool quitAgreed = false;  // the user agreed to abort the running job
};

ShutdownState &Shutdown() {
    static ShutdownState state;
    return state;
}

bool AdvancedMode() {
    return GetAppSettings().advanced != 0;
}

bool AudioSyncMode() {
    return GetAppSettings().audio_sync != 0;
}

// Render thread: the context first, then everything drawn on it.
void OnRenderStart(void *) {
    CreateMainEnvironment();
    BuildMainWindow(nullptr);
}

void OnRenderEnd(void *) {
    OnMainWindowClose(nullptr);
    ReleaseMainEnvironment();
}

void StartRenderingStep() {
    StartRendering();
}

// A per-file settings window open at shutdown goes without storing its choices. Its loader
// stops here first: the window's end on the render thread must not wait for a thread that may
// be waiting for the window-manager lock.
void CloseFileSettingsForShutdown() {
    GLWindow *window = GetOpenFileSettingsWindow();
    if (!window) return;
    StopFileSettingsLoader();
    {
        GLWindowManager::Guard hold;
        if (GLWindowManager::IsAlive(window)) window->Destroy();
    }
    SleepMs(kPopupRemovalMs);
    OnFileSettingsClosed(window, nullptr);
}

}  // namespace

void InstallApplicationHooks() {
    ShellHooks &hooks = GetShellHooks();
    hooks.setupApplication = SetupApplication;
    hooks.startRendering = StartRenderingStep;
    hooks.shutdownApplication = ShutdownApplication;
    hooks.addFileToQueue = AddFileToQueue;
}

void SetupApplication() {
    const std::string data = DataFolder();
    const std::string user = UserFolder();
    // The engine runs the data folder's converter and keeps its temporary files per user.
    SetToolPaths(data + "ffmpeg", user);
    SetSubtitleToolPaths((data + "MP4Box").c_str(), (data + "mkvextract").c_str());
    CheckVersionFile();

    QueueRowHooks rows;
    rows.report = ShowReportText;
    rows.mail = MailErrorReport;
    rows.advancedMode = AdvancedMode;
    rows.audioSyncMode = AudioSyncMode;
    rows.popupCreate = DisableMainControls;
    rows.popupDestroy = EnableMainControls;
    InstallQueueRowHooks(rows);
    InstallFileSettingsWindow();
    SetInfoHook(ShowInfoDialog);

    LoadSettings(user + kPresetFileName);
    SetDeviceIdAccessor(SelectedDeviceId);

    InstallProgressHook(OnConversionProgress, nullptr);
    InstallStatusHook(OnConversionStatus, nullptr);
    SetThreadCount(GetCpuCount());
    InstallMainWindowHooks();

    if (RenderLoop *loop = GetMainRenderLoop(); loop && !loop->IsRunning()) {
        loop->SetFrameHookMicros(DrawMainOverlay, nullptr);
        loop->SetStartHook(OnRenderStart, nullptr);
        loop->SetEndHook(OnRenderEnd, nullptr);
        loop->SetPostHookMicros(DrawPreviewPlayer, nullptr);
        loop->SetRate(kMainRate);
    }
    GLRequestShaders();

    LoadVoteFile(GetUsageCounters(), user + kVoteFileName);
}

bool StartRendering() {
    return StartMainRendering();
}

int ShutdownApplication() {
    ShutdownState &state = Shutdown();
    if (state.completed) return 1;
    // A close that comes while the first one waits (a question is open, the loop is pumped)
    // leaves it to the first.
    if (state.inProgress) return 0;
    state.inProgress = true;
    const QueueServices &services = GetQueueServices();
    if (services.isRunning() && !state.quitAgreed) {
        // A signal that comes while the question is open answers it with Cancel, and ends the
        // program all the same.
        if (!services.confirmQuit() && !state.quitAgreed) {
            state.inProgress = false;
            return 0;
        }
        state.quitAgreed = true;
    }
    RenderLoop *loop = GetMainRenderLoop();
    if (loop && loop->IsRunning() && loop->IsPaused()) loop->Start();

    CloseFileSettingsForShutdown();
    BeginQueueShutdown();
    StopQueue();
    // Only once the worker has ended: a job it took before would keep the system awake again.
    services.allowSystemSleep(true);

    const std::string user = UserFolder();
    SaveSettings(user + kPresetFileName);
    SaveVoteFile(GetUsageCounters(), user + kVoteFileName);

    // Every window goes with the render thread; its end hook releases the context.
    StopMainRendering();
    FreeQueue();
    state.completed = true;
    state.inProgress = false;
    return 1;
}

void EndApplicationOnSignal() {
    Shutdown().quitAgreed = true;
    EndModalDialogs();
    // The close runs from the message loop itself, once the loops of the dialogs have ended.
    PostAppMessage(WM_CLOSE);
}

void SetRenderingPaused(int paused) {
    RenderLoop *loop = GetMainRenderLoop();
    if (!loop) return;
    if (paused == 1)
        loop->Pause();
    else if (paused == 0 && loop->IsPaused())
        loop->Start();
}

bool ShouldAskToRate() {
    return ShouldAskToRate(IsQueueEmpty());
}

void ResetShutdownForTests() {
    Shutdown() = ShutdownState();
}
