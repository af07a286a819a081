#pragma once
// MoVideoSetWindow: the per-file settings popup a queue row's settings button opens. It lists
// the file's audio and subtitle tracks with their titles and languages, and lets the user pick
// the audio track, no subtitle, a subtitle file of their own or one of the file's subtitle
// tracks, and the language the embedded track is tagged with; its play button previews the file
// with the chosen sound. Closing it hands the choice and the two list positions back to the row
// through the result hook.
//
// The file is probed by a loader thread of the window's own, so a slow or broken file never
// stalls the screen: it opens the file with a media reader, waits until the render thread has
// set the window up, and fills the lists. Everything the loader does to the widgets it does
// holding the window-manager lock, which it takes only by polling its stop request, so the
// render thread may destroy the window (and stop the loader) at any time without waiting for a
// thread that waits for it.
//
// Threads:
// - constructor, the setters and StopLoader: any thread but the render thread's frame pass
//   (StopLoader waits for the loader: never call it holding a lock the loader takes).
// - OnCreate, OnResize, OnPaint and the destructor: render thread, window-manager lock held.
// - OnComboSelected: the thread that chose (the UI thread for the user, the loader while it
//   fills the lists); OnPreviewClicked, Apply, Close: UI thread. None holds a lock when it
//   calls out to a dialog, the player or the result hook.
// - getters: any thread.
//
// Locks, in this order: the window-manager lock, the window lock (the choice, the positions, the
// listing and the status lines; taken by OnPaint inside the frame pass, so never held while
// calling into a widget), the probe lock (a leaf: the reader being opened).

#include <atomic>
#include <mutex>
#include <string>

#include "gl/text_static.h"
#include "media/media_stream_table.h"
#include "media/track_choice.h"
#include "platform/z_lock.h"
#include "platform/z_thread.h"
#include "ui/file_settings/file_tracks.h"
#include "ui/main_window/mo_window.h"
#include "ui/queue/queue_row_hooks.h"

class MediaReader;
class ZComboBox;
class ZGfxButton;

class MoVideoSetWindow : public MoWindow {
public:
    // The status lines are shortened to this width.
    static constexpr int kStatusMaxWidth = 310;

    // Asks the user for a subtitle file: true with its path, false when cancelled. Called on the
    // UI thread with no lock held.
    using SubtitlePicker = bool (*)(std::string *path, void *user);
    // Shows the file in the preview player with the given audio stream (-1: automatic). UI
    // thread, no lock held.
    using PreviewStarter = void (*)(const std::string &path, int audioStream, void *user);

    // Builds the window for `sourcePath` with the row's previous choice (null: the default) and
    // list positions, starts the loader and creates the window at (x, y) of the screen. Build it
    // under GLWindowManager::Guard, as every window off the render thread.
    MoVideoSetWindow(int x, int y, int width, int height, const std::string &sourcePath,
                     const TrackChoice *previous, int audioIndex, int subtitleIndex);
    // Stops the loader if it still runs.
    ~MoVideoSetWindow() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;
    // Stops the loader, hands the choice to the result hook and tells the popups it closed.
    void Apply() override;
    // Closes the window without handing anything back (its row is going). UI thread.
    void Discard();
    // The window hands its choice back to this row (the result hook's user value).
    bool HandsBackTo(const void *row) const;

    // Called with the choice when the window is applied (MoConvElement::OnSettingsClosed and
    // the row).
    void SetResultHook(QueueRowSettingsResultHook hook, void *user);
    // The popup's create and destroy callbacks, called with a null user value.
    void SetPopupCallbacks(GLWindowFn create, GLWindowFn destroy);

    // Asks the loader to end, makes a probe in progress give up, and waits for it.
    void StopLoader();
    bool IsLoaderRunning() const { return loader_.IsRunning(); }
    // From construction until the lists are filled (for good when the file could not be read),
    // and while the window selects an item itself.
    bool IsLoading() const { return loading_.load(); }

    TrackChoice GetTrackChoice() const;
    int GetAudioIndex() const;
    int GetSubtitleIndex() const;
    QueueRowTrackSelection GetSelection() const;
    const std::string &GetSourcePath() const { return path_; }
    // The two status lines whole (UTF-8), and as last shortened and painted.
    std::string GetAudioStatus() const;
    std::string GetSubtitleStatus() const;
    std::wstring GetShownAudioStatus() const;
    std::wstring GetShownSubtitleStatus() const;
    // Null until the window is set up.
    ZComboBox *GetAudioCombo() const { return audioCombo_.load(); }
    ZComboBox *GetSubtitleCombo() const { return subtitleCombo_.load(); }
    ZComboBox *GetLanguageCombo() const { return languageCombo_.load(); }
    ZGfxButton *GetPlayButton() const { return playButton_.load(); }

    // The selection callback of the three lists.
    void OnComboSelected(ZComboBox *combo, int index);
    // The play button's click.
    void OnPreviewClicked();
    // The loader's body; `window` is the window.
    static void LoadTracksThread(ZThread *thread, void *window);

    // Replace the file dialog and the player (tests); null restores them.
    static void SetSubtitlePicker(SubtitlePicker picker, void *user);
    static void SetPreviewStarter(PreviewStarter starter, void *user);

private:
    // A status line: the text to show whole and the part that gives way when it is too wide.
    struct StatusLine {
        enum class Fit { kWhole, kShortenEnd, kShortenStart };
        std::wstring head;  // shortened as `fit` says
        std::wstring tail;  // always shown whole (a track's language)
        Fit fit = Fit::kWhole;
        int x = 0, y = 0;  // top-left pixel of the text box in the window
        // Render thread: the text as shortened and placed, redone when `stale`.
        bool stale = true;
        std::wstring shown;
        ScreenPos position;
        GLTextStatic text;
    };
    struct Probe {
        bool opened = false;
        bool decodesVideo = false;
        MediaStreamTable table;
    };
    // A text drawn where the window puts it; render thread.
    struct FixedText {
        GLTextStatic text;
        std::wstring value;
        int x = 0, y = 0;
        ScreenPos position;
    };

    // Render thread.
    void Build();
    void BuildTexts();
    void BuildWidgets();
    void PlacePictures();
    void LayOutStatusLocked(StatusLine &line, int w, int h);
    void DrawText(FixedText &text, int w, int h);

    // The loader's steps.
    Probe ProbeFile(ZThread *thread);
    bool WaitUntilCreated(ZThread *thread);
    void ShowLoadError();
    void FillLists(ZThread *thread, const Probe &probe);

    // OnComboSelected for each list.
    void SelectAudio(int index);
    void SelectSubtitle(int index);
    void SelectLanguage(int index);
    void PickSubtitleFile();
    // Selects an item as the window's own doing: the loading flag is up meanwhile and then
    // back as it was, so the selection never asks the user anything.
    void SelectQuietly(ZComboBox *combo, int index);

    void SetStatusLocked(StatusLine &line, const std::string &text);
    void SetDescriptionLocked(StatusLine &line, const MediaStreamEntry &entry);
    void SetFileNameLocked(StatusLine &line, const std::string &path);

    static void ComboSelected(ZComboBox *combo, int index, void *window);
    static void PlayClicked(GLWindow *button, int mouseButton, const Point *local, int modifiers,
                            void *window);
    static void RunPopupCreate(GLWindow *window, GLCamera *camera, void *self);

    const std::string path_;
    ZThread loader_;
    std::atomic<bool> created_{false};
    std::atomic<bool> loading_{true};

    // The window lock.
    mutable ZLock lock_;
    TrackChoice choice_;
    int audioIndex_ = 0;
    int subtitleIndex_ = 0;
    MediaStreamTable table_;
    TrackListing listing_;
    StatusLine audioStatus_, subtitleStatus_;
    QueueRowSettingsResultHook resultHook_ = nullptr;
    void *resultUser_ = nullptr;
    GLWindowFn popupCreate_ = nullptr;

    // The probe lock: the reader while it opens the file, so a stop can make it give up.
    std::mutex probeMutex_;
    MediaReader *reader_ = nullptr;

    std::atomic<ZComboBox *> audioCombo_{nullptr};
    std::atomic<ZComboBox *> subtitleCombo_{nullptr};
    std::atomic<ZComboBox *> languageCombo_{nullptr};
    std::atomic<ZGfxButton *> playButton_{nullptr};

    // Render thread.
    FixedText fileName_;
    FixedText labels_[3];
    GLTex statusBack_[2];
    GLTex corner_;
};

// ---- Opening the window from a queue row ----

// The row's settings hook (QueueRowHooks::openSettings): opens the window for the request
// unless a popup is already open or waiting for its first frame. UI thread.
void OpenFileSettingsWindow(const QueueRowSettingsRequest &request);
// Makes OpenFileSettingsWindow the rows' settings hook, keeping the other row hooks as
// installed: call it after InstallQueueRowHooks. Also makes DiscardFileSettingsOf the main
// window's way to drop the window of a row that goes (SetFileSettingsDiscarder).
void InstallFileSettingsWindow();
// Stops the loader of the open per-file window, if any. Shutdown calls it on the UI thread with
// no lock held, before the window is destroyed.
void StopFileSettingsLoader();
// A queue row is going: the per-file window open for it (for any row when `row` is null), if
// any, closes without handing its choice back to a row that will be gone. UI thread, no lock
// held (the window's loader is waited for).
void DiscardFileSettingsOf(const void *row);
