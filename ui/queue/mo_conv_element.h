#pragma once
// MoConvElement: one row of the conversion queue, 667 x 38 pixels. It shows a queued file's
// name shortened to fit, a progress bar, the percentage or the state word ("queued",
// "paused", "error", ...), a status line with the time left above the bar, a close button
// and, in advanced mode, a button that opens the per-file settings window. Clicking the state
// shows the row's report, and for a failed file offers to mail it (queue_row_hooks.h).
//
// Threads:
// - the constructor, SetFileName, SetProgress, SetStatusText, SetReportText, ShowPaused, the
//   colour setters and every getter may be called on any thread. They only change the row's
//   state under the row lock; the render thread hands the state on to the row's widgets when
//   it paints the row, just before the widgets paint. So a worker never touches a widget that
//   the frame pass may be deleting, and none of these calls waits for a frame.
// - OnCreate and OnPaint run on the render thread inside the frame pass; texts are measured
//   and placed there only.
// - the click, enter and leave handlers run on the UI thread, and call the hooks without any
//   lock held.
// The row itself must outlive every call: the queue controller calls into the current row only
// under its current-row lock, and takes the row out of reach under that lock before it
// destroys it.
//
// Lock order: the window-manager lock, then the row lock, then the widgets' own locks.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "gl/text_static.h"
#include "media/track_choice.h"
#include "platform/z_lock.h"
#include "ui/queue/queue_row_hooks.h"
#include "ui/queue/queue_row_model.h"
#include "widgets/gl_window.h"
#include "widgets/widget_text.h"

class ZGfxButton;
class ZLabel;
class ZProgressBar;
class ZSimpleGfxButton;

class MoConvElement : public GLWindow {
public:
    static constexpr int kWidth = 667;
    static constexpr int kHeight = 38;
    // The shown name is shortened to this width.
    static constexpr int kNameMaxWidth = 330;
    // Where the per-file settings window opens on the screen.
    static constexpr int kSettingsWindowX = 40;
    static constexpr int kSettingsWindowY = 281;

    using CloseHook = void (*)(MoConvElement *row, void *user);
    // Milliseconds of a monotonic clock, compared modulo 2^32 (TimeGetTime).
    using Clock = uint32_t (*)();

    // The row's state and colours without a window: nothing shows until Create.
    MoConvElement();
    // Creates the row as a child of `parent` (the queue panel) at (x, y).
    MoConvElement(int x, int y, int width, int height, GLWindow *parent);
    ~MoConvElement() override;

    static std::pair<int, int> GetItemSize() { return {kWidth, kHeight}; }

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;

    // The source as a UTF-8 path of any length; the name shown is its file name part,
    // shortened on the render thread.
    void SetFileName(const std::string &path);
    std::string GetSourcePath() const;
    // A fraction of 0 or more, or one of the row end states (queue_row_model.h).
    void SetProgress(float value);
    float GetProgress() const;
    // The progress reached 1.
    bool IsComplete() const;
    // An empty text (or null) clears the status line.
    void SetStatusText(const std::string &text);
    void SetStatusText(const char *text);
    // A non-empty text becomes the report the state shows when clicked.
    void SetReportText(const std::string &text);
    void ShowPaused(bool paused);
    // The per-file settings window can no longer be opened for this row (its job started).
    void DisableSettingsButton();

    void SetProgressColour1(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetProgressColour2(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetCloseHoverColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetClosePressedColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // R, G, B, A bytes in memory order; null is ignored.
    void SetProgressColour1(const uint32_t *rgba);
    void SetProgressColour2(const uint32_t *rgba);
    void SetCloseHoverColour(const uint32_t *rgba);
    void SetClosePressedColour(const uint32_t *rgba);

    TrackChoice GetTrackChoice() const;
    QueueRowTrackSelection GetTrackSelection() const;
    void SetTrackSelection(const QueueRowTrackSelection &selection);
    // Called with the row and `user` when its close button is clicked.
    void SetCloseHook(CloseHook hook, void *user);
    // Tests replace the clock behind the time left; null restores TimeGetTime.
    void SetClock(Clock clock);

    // A copy of what the row shows, and the name as last shortened (empty before the row was
    // painted once).
    QueueRowModel GetModel() const;
    std::wstring GetShownName() const;
    // The row's widgets once it is set up (null before); for tests that click them.
    ZLabel *GetStateLabel() const;
    ZProgressBar *GetProgressBar() const;
    ZSimpleGfxButton *GetCloseButton() const;
    ZGfxButton *GetSettingsButton() const;

    // UI thread: the widgets' callbacks.
    void OnCloseClick();
    void OnStatusClick();
    void OnStatusEnter();
    void OnStatusLeave();
    void OnSettingsClick();
    // The per-file settings window's result hook; `row` is the row that opened it.
    static void OnSettingsClosed(const QueueRowTrackSelection &selection, void *row);

private:
    struct Colours {
        uint32_t progress1, progress2, closeHover, closePressed;
    };
    struct Widgets {
        ZProgressBar *bar = nullptr;
        ZSimpleGfxButton *close = nullptr;
        ZLabel *label = nullptr;
        ZGfxButton *settings = nullptr;  // advanced mode only
    };
    // What the widgets are told at a paint.
    struct WidgetState {
        std::string state;
        uint32_t stateColour = 0;
        float barValue = 0;
        uint32_t barTint = 0;
        Colours colours{};
        bool settingsEnabled = true;
    };

    void SetColour(uint32_t Colours::*which, uint32_t rgba);
    uint32_t Now() const;
    // Render thread.
    Widgets BuildWidgets(bool advanced, const QueueRowAppSkin &skin);
    void ApplyToWidgets(const WidgetState &state);
    // Render thread, row lock held. False when the widgets already show the row's state.
    bool TakeWidgetStateLocked(WidgetState *out);
    void LayOutNameLocked();
    void LayOutTextsLocked();

    mutable ZLock lock_;  // guards everything below but the clock and the render thread's own
    std::atomic<Clock> clock_;
    QueueRowModel model_;
    Colours colours_;
    std::string path_;
    QueueRowTrackSelection selection_;
    CloseHook closeHook_ = nullptr;
    void *closeUser_ = nullptr;

    // Set on the render thread, which alone follows the pointers (getters copy them under
    // the lock for tests).
    bool created_ = false;
    Widgets widgets_;
    uint64_t appliedRevision_ = 0;
    bool widgetsStale_ = true;
    GLTextStatic nameText_;
    int nameFontSize_ = 0;
    bool nameStale_ = false;
    std::wstring shownName_;
    ScreenPos namePos_;
    WidgetText statusText_, timeText_;
    std::string statusShown_, timeShown_;
    int textTop_ = 0;    // pixel row of the status line and time text boxes
    int timeLeftX_ = 0;  // pixel column of the time text box

    // The render thread's own: what the state label was last told.
    std::string labelShown_;
    uint32_t labelColourShown_ = 0;
};
