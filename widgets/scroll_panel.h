#pragma once
// ZScrollPanel: a top-level container whose children are placed in pixels below each other and
// scrolled vertically by moving the panel's own camera eye (a child's rect is its position
// minus the parent camera's eye). It keeps a ZScrollBar at its right edge in step with the view
// and scrolls under the mouse wheel through the input router's wheel hook, which the first
// panel made installs for good.
//
// The owner calls UpdateLayout after adding or removing children; it measures them and makes,
// keeps or drops the bar by the scroll mode. A position is the number of content pixels
// scrolled off the top.
//
// Threads: any thread may lay the panel out, scroll it and set its mode, colours and callback.
// The panel's state (extent, bounds, bar, mode, callback) and the camera eye are guarded by the
// window-manager lock, which the render thread holds for its frame, so a frame never sees an
// eye moved halfway. Lock order: the window-manager lock, then the ScrollPanelList lock, then
// widget locks. The scroll callback runs with no lock held, except when the panel is scrolled
// by code that holds the window-manager lock itself.

#include <atomic>
#include <cstdint>
#include <vector>

#include "gl/input_router.h"
#include "widgets/gl_window.h"
#include "widgets/scroll_bar.h"

class ZScrollPanel;

// Every constructed scroll panel in construction order, under a lock of its own.
class ScrollPanelList {
public:
    // True when the list was empty before.
    static bool Add(ZScrollPanel *panel);
    static void Remove(ZScrollPanel *panel);
    static std::vector<ZScrollPanel *> Snapshot();
    // The first panel, in construction order, that is still registered and whose screen
    // rectangle holds the point (edges inclusive, shown or not); null when none does. The
    // caller holds the window-manager lock.
    static ZScrollPanel *FindLocked(const Point &point);
};

class ZScrollPanel : public GLWindow {
public:
    using ScrollFn = void (*)(ZScrollPanel *panel, int position, void *user);

    // Scroll modes.
    static constexpr int kNoBar = 0;
    static constexpr int kAlwaysBar = 1;
    static constexpr int kBarWhenNeeded = 2;
    // Content pixels one wheel notch scrolls.
    static constexpr int kPixelsPerNotch = 10;

    // Registered in ScrollPanelList; not a window until Create.
    ZScrollPanel();
    // A top-level panel at (x, y) of the screen.
    ZScrollPanel(int x, int y, int width, int height);
    ~ZScrollPanel() override;

    // Moves the bar along.
    void Move(int x, int y) override;
    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnDestroy(GLWindow *window) override;

    // Measures the children and makes or drops the bar; waits for set-up when called before.
    virtual void UpdateLayout();

    // Shows the content from `position` down, with the bar in step, then calls the scroll
    // callback. A position the content does not reach changes nothing and calls nobody.
    void ScrollTo(int position);
    // Scrolls by `delta` pixels (positive: towards the top), stopping at either end.
    void ScrollBy(int delta);
    // The position the view shows now.
    int GetScrollPosition() const;
    // The positions the content allows: negative only when a child lies above the top.
    int GetMinScroll() const;
    int GetMaxScroll() const;

    void SetScrollMode(int mode);
    int GetScrollMode() const;
    void SetScrollCallback(ScrollFn fn, void *user);

    // Handed to the bar at the next layout; packed forms are R, G, B, A bytes, null ignored.
    void SetTrackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetTrackColour(const uint32_t *rgba);
    void SetTrackDragColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetTrackDragColour(const uint32_t *rgba);
    void SetThumbColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetThumbColour(const uint32_t *rgba);
    void SetThumbDragColour(const uint32_t *rgba);

    // Puts the camera eye (and target) at height y in the panel's units, when y lies within
    // the bounds of the last layout; otherwise nothing.
    void SetEye(float y);
    // The bar, or null. Render thread or with the window-manager lock held: another thread's
    // layout may destroy it.
    ZScrollBar *GetScrollBar() const;

    // A thumb move of `bar`; `panel` is the panel as user value.
    static void OnBarScrolled(ZScrollBar *bar, int position, void *panel);
    // The router's wheel hook (UI thread): scrolls the first panel under the point by
    // kPixelsPerNotch per notch, towards the top for a notch away from the user.
    static void OnWheel(const POINT *point, int modifiers, int notches, void *user);

private:
    bool SetEyeLocked(float y);
    int PositionLocked() const;
    void DestroyBarLocked();
    // The callback pair, copied under the window-manager lock.
    std::pair<ScrollFn, void *> Callback() const;

    // Window-manager lock.
    bool created_ = false;
    bool layoutPending_ = false;
    int contentTop_ = 0;
    int contentBottom_ = 0;
    int viewHeight_ = 0;
    float highestEye_ = 0.0f;
    float lowestEye_ = 0.0f;
    float unitsPerPixel_ = 1.0f;
    ZScrollBar *bar_ = nullptr;
    int barWidth_ = ZScrollBar::kWidthBeforeSetUp;
    int mode_ = kAlwaysBar;
    ScrollFn scroll_ = nullptr;
    void *scrollUser_ = nullptr;

    std::atomic<uint32_t> trackColour_, trackDragColour_, thumbColour_, thumbDragColour_;
};
