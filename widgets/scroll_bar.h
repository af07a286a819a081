#pragma once
// ZScrollBar: a skinned vertical scroll bar. The track is the skin's scroll back piece and the
// thumb its forward piece, each stretched as an upright 3-slice strip; the thumb strip is built
// at the top of the bar and moved by a translation at paint. A press on the track above or
// below the thumb pages by one page; a press on the thumb drags it through the window
// manager's capture, so the drag goes on wherever the pointer moves until the release.
//
// A bar is a top-level window. A scroll panel makes, attaches and destroys its own bar; the bar
// tells the attached panel of every thumb move.
//
// Threads: the position, range and colours may be set and read from any thread; the thumb is
// guarded by the scroll-bar lock, the colours are atomics. The strips are built and drawn on
// the render thread. The pointer handlers run on the UI thread. Lock order: the window-manager
// lock, then the scroll-bar lock; the panel is told of a move with no lock held.

#include <atomic>
#include <cstdint>
#include <utility>

#include "gl/gl_tex.h"
#include "platform/z_lock.h"
#include "widgets/pressable.h"
#include "widgets/skin.h"

class ZScrollPanel;

// Where the thumb of a bar lies, in pixels from the bar's top, and the scroll position it
// stands for. Plain value; its owner guards it.
//
// The content range is |maximum - minimum| (the page when that is 0); the thumb is as long as
// the page is of the range, at least minimumThumb and at most the track. A position runs from
// 0 to maximum - minimum - track (the last page's top), and a range, track or thumb that leaves
// nothing to scroll gives position 0 rather than a division by zero.
struct ScrollThumb {
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t page = 0;
    int trackLength = 0;
    int minimumThumb = 0;

    int thumbLength = 0;
    float top = 0.0f;
    float bottom = 0.0f;
    // The position the thumb stands for: the one last given when the thumb was placed from a
    // position, so a re-layout that reads it back does not creep by a pixel of rounding.
    int position = 0;

    int64_t Range() const;
    // The largest position; 0 when the content fits.
    int MaxPosition() const;
    // A new thumb length for the range and track, with the thumb at the top.
    void Build();
    // The thumb's top for a position (its absolute value); clamped to the track.
    void SetPosition(int64_t position);
    // Moves the thumb by dy pixels, clamped to the track; true when its top changed.
    bool Move(float dy);
    // The pixels one page moves the thumb.
    float PageStep() const;
    // The thumb's translation in the bar's units: the strip is built at the top.
    float Offset() const;

private:
    int PositionFromTop() const;
    void Clamp();
};

class ZScrollBar : public ZPressable {
public:
    // The width a panel gives its bar until the panel is set up and knows the skin's, and the
    // width it gives it when no skin is loaded.
    static constexpr int kWidthBeforeSetUp = 23;
    static constexpr int kWidthWithoutSkin = 20;

    // Not a window until Create; range and page 0.
    ZScrollBar();
    // A top-level bar at (x, y) of the screen; its content runs from 0 to maximum pixels, of
    // which `page` show at once.
    ZScrollBar(int x, int y, int width, int height, int maximum, int page);
    ~ZScrollBar() override;

    // SetPosition(int) below would hide the window's own placements.
    using GLWindow::SetPosition;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;
    void OnMouseDown(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnMouseUp(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnMouseMove(GLWindow *window, const Point &local, int modifiers) override;
    void OnAltMouseDown(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnAltMouseUp(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnAltMouseMove(GLWindow *window, const Point &local, int modifiers) override;

    // Places the thumb for a content position; tells nobody.
    void SetPosition(int position);
    int GetPosition() const;
    // Moves the thumb by dy pixels; the attached panel hears of it when the thumb moved.
    void MoveThumb(float dy);
    // A new range and page; the thumb goes back to the top.
    void SetRange(int minimum, int maximum, int page);
    void SetThumbVisible(bool visible) { thumbShown_ = visible; }
    bool IsThumbVisible() const { return thumbShown_; }
    // Thumb moves are handed to this panel (null: to nobody). Takes the window-manager lock.
    void AttachToPanel(ZScrollPanel *panel);
    ZScrollPanel *GetPanel() const;

    // Tints of track and thumb, normal and while the thumb is dragged; white by default. The
    // packed forms take R, G, B, A bytes in memory order and ignore null.
    void SetTrackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetTrackColour(const uint32_t *rgba);
    void SetTrackDragColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetTrackDragColour(const uint32_t *rgba);
    void SetThumbColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetThumbColour(const uint32_t *rgba);
    void SetThumbDragColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetThumbDragColour(const uint32_t *rgba);
    // The tints the next paint uses.
    uint32_t GetTrackTint() const;
    uint32_t GetThumbTint() const;

    bool IsDragging() const;
    // A copy of the thumb, taken under the scroll-bar lock.
    ScrollThumb GetThumb() const;

    static const SkinRect &GetSkinBackRect();
    static const SkinRect &GetSkinFwdRect();
    // The scroll back piece's width and height.
    static std::pair<int, int> GetSkinSize();

private:
    void Press(int y);
    void Drag(int y);
    void Release();
    void Notify(int position);
    // Render thread, scroll-bar lock held; h and a are the bar's height and aspect.
    void BuildStripsLocked(int h, float a);

    mutable ZLock
        lock_;  // the scroll-bar lock: guards thumb_, dragging_, grabOffset_, stripsDirty_
    ScrollThumb thumb_;
    bool dragging_ = false;
    float grabOffset_ = 0.0f;  // the pointer's distance below the thumb's top when grabbed
    bool stripsDirty_ = true;
    std::atomic<bool> thumbShown_{true};
    std::atomic<uint32_t> trackColour_, trackDragColour_, thumbColour_, thumbDragColour_;
    ZScrollPanel *panel_ = nullptr;  // window-manager lock
    GLTex track_;                    // render thread
    GLTex thumbStrip_;               // render thread
};
