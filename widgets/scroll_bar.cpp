/*
 * Implements a vertical scroll bar around ScrollThumb, which keeps the thumb's length and its top
 * and bottom in track pixels, together with the scroll position. Every read and write of the thumb
 * goes through lock_. The UI-thread mouse handlers turn a press into a page step or the start of a
 * drag, and each drag move or page step is turned into a thumb move. MoveThumb lets go of lock_
 * before Notify takes the window-manager guard to call the attached panel, which keeps the lock
 * order. The render thread re-measures the thumb on create and resize, rebuilds the strips only
 * when stripsDirty_ is set, and draws the thumb translated down by its top.
 */
#include "widgets/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "widgets/scroll_panel.h"
#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

using Guard = GLWindowManager::Guard;

int MinimumThumb() {
    // Twice the forward piece's height, so that both caps of the thumb fit at full size.
    return 2 * GetSkinRect(SkinPiece::ScrollFwd).height;
}

}  // namespace

// ---- thumb geometry ----

int64_t ScrollThumb::Range() const {
    const int64_t range = maximum >= minimum ? maximum - minimum : minimum - maximum;
    // This is the distance between the bounds in either order; when the bounds are equal the page
    // stands in, so a full-length thumb results.
    return range != 0 ? range : page;
}

int ScrollThumb::MaxPosition() const {
    // When the thumb fills the track there is nowhere to scroll to, so the last position is 0.
    if (trackLength - thumbLength <= 0) return 0;
    const int64_t last = maximum - minimum - trackLength;
    // Example: minimum 0, maximum 1000, track 200 gives 800.
    return static_cast<int>(std::clamp<int64_t>(last, 0, INT32_MAX));
}

void ScrollThumb::Build() {
    const int64_t range = Range();
    double length = trackLength;
    // Example: track 200, page 50, range 500 gives 20 pixels, raised to a minimum thumb of 24. A
    // page that covers the whole range, or a range of 0 or less, keeps the full track length.
    if (range > 0 && page < range) {
        length = static_cast<double>(trackLength) * static_cast<double>(page) /
                 static_cast<double>(range);
        // Long enough to grab, yet never longer than the track it runs in.
        length = std::min(std::max(length, static_cast<double>(minimumThumb)),
                          static_cast<double>(trackLength));
    }
    thumbLength = std::max(0, static_cast<int>(length));
    // Every rebuild puts the thumb back at the top with position 0, so callers that want to keep a
    // place must set it again afterwards.
    top = 0.0f;
    bottom = static_cast<float>(thumbLength);
    position = 0;
}

// Only the end that was crossed is corrected; both ends keep the thumb's length.
void ScrollThumb::Clamp() {
    const float track = static_cast<float>(trackLength);
    const float length = static_cast<float>(thumbLength);
    if (top < 0.0f) {
        top = 0.0f;
        bottom = length;
    } else if (bottom > track) {
        bottom = track;
        top = track - length;
    }
}

void ScrollThumb::SetPosition(int64_t wanted) {
    const int64_t range = Range();
    // The magnitude in 64 bits: the most negative int has no positive counterpart.
    const int64_t magnitude = wanted < 0 ? -wanted : wanted;
    // Example: wanted 250, range 500, track 200 puts the top at 100; a wanted value of -250 lands
    // at the same spot.
    top = range > 0 ? static_cast<float>(static_cast<double>(magnitude) /
                                         static_cast<double>(range) * trackLength)
                    : 0.0f;
    bottom = top + static_cast<float>(thumbLength);
    Clamp();
    // The stored position is capped at MaxPosition even when the thumb's top was placed from the
    // full value.
    position = static_cast<int>(std::min<int64_t>(magnitude, MaxPosition()));
}

int ScrollThumb::PositionFromTop() const {
    const int free = trackLength - thumbLength;
    if (free <= 0) return 0;
    const double last = static_cast<double>(MaxPosition());
    // Maps the top across the free span onto 0 to MaxPosition, truncating: free 176, top 88 and
    // last 800 give 400.
    const double at = std::trunc(static_cast<double>(top) / free * last);
    return static_cast<int>(std::clamp(at, 0.0, last));
}

bool ScrollThumb::Move(float dy) {
    if (dy == 0.0f) return false;
    const float before = top;
    top += dy;
    bottom += dy;
    Clamp();
    position = PositionFromTop();
    // The result is false when the thumb was already pinned at an end, and MoveThumb then skips
    // the notification.
    return top != before;
}

float ScrollThumb::PageStep() const {
    const int64_t range = Range();
    if (range <= 0) return 0.0f;
    // One page in track pixels: a page of 50 over a range of 500 on a track of 200 gives 20.
    return static_cast<float>(static_cast<double>(page) * trackLength / static_cast<double>(range));
}

float ScrollThumb::Offset() const {
    // The thumb strip is built at the top of the window; this moves it down by top pixels in the
    // window's -1 to 1 units. For example, top 100 on track 200 gives -1.
    return trackLength > 0 ? -2.0f / static_cast<float>(trackLength) * top : 0.0f;
}

// ---- the bar ----

ZScrollBar::ZScrollBar()
    : trackColour_(kWhite),
      trackDragColour_(kWhite),
      thumbColour_(kWhite),
      thumbDragColour_(kWhite) {}

ZScrollBar::ZScrollBar(int x, int y, int width, int height, int maximum, int page) : ZScrollBar() {
    // The thumb is measured before the window exists, using the height for the track; OnCreate
    // measures it again once the skin is there.
    thumb_.maximum = maximum;
    thumb_.page = page;
    thumb_.trackLength = height;
    thumb_.minimumThumb = MinimumThumb();
    thumb_.Build();
    Create(GL_RGBA, width, height, false, true, true, nullptr);
    Move(x, y);
}

ZScrollBar::~ZScrollBar() = default;

const SkinRect &ZScrollBar::GetSkinBackRect() {
    return GetSkinRect(SkinPiece::ScrollBack);
}

const SkinRect &ZScrollBar::GetSkinFwdRect() {
    return GetSkinRect(SkinPiece::ScrollFwd);
}

std::pair<int, int> ZScrollBar::GetSkinSize() {
    const SkinRect &back = GetSkinBackRect();
    return {back.width, back.height};
}

// ---- any thread ----

void ZScrollBar::SetPosition(int position) {
    ZLockGuard hold(lock_);
    // The position changes without notifying the panel or dirtying the strips: the thumb's length
    // is the same, and the paint reads its offset afresh.
    thumb_.SetPosition(position);
}

int ZScrollBar::GetPosition() const {
    ZLockGuard hold(lock_);
    return thumb_.position;
}

ScrollThumb ZScrollBar::GetThumb() const {
    ZLockGuard hold(lock_);
    // Hands back a copy, so the caller reads a consistent thumb without holding lock_.
    return thumb_;
}

bool ZScrollBar::IsDragging() const {
    ZLockGuard hold(lock_);
    return dragging_;
}

void ZScrollBar::MoveThumb(float dy) {
    int position = 0;
    {
        ZLockGuard hold(lock_);
        // A move is applied and its resulting position read under one lock, so the panel is told
        // exactly the position this move produced.
        if (!thumb_.Move(dy)) return;
        position = thumb_.position;
    }
    Notify(position);
}

void ZScrollBar::SetRange(int minimum, int maximum, int page) {
    ZLockGuard hold(lock_);
    thumb_.minimum = minimum;
    thumb_.maximum = maximum;
    thumb_.page = page;
    thumb_.minimumThumb = MinimumThumb();
    // The rebuild returns the position to 0, and the panel is not notified.
    thumb_.Build();
    stripsDirty_ = true;
}

void ZScrollBar::AttachToPanel(ZScrollPanel *panel) {
    // panel_ is guarded by the window-manager lock rather than lock_, matching how Notify reads
    // it.
    Guard hold;
    panel_ = panel;
}

ZScrollPanel *ZScrollBar::GetPanel() const {
    Guard hold;
    return panel_;
}

// The panel may be on its way out on the render thread: it is only called while it is still
// registered, and pinned for the call so the frame pass keeps it until the call returns.
void ZScrollBar::Notify(int position) {
    // The pin is declared outside the guarded block so that it lasts through the call made after
    // the guard is released.
    GLWindowPin pin;
    ZScrollPanel *panel = nullptr;
    {
        Guard hold;
        if (!panel_ || !GLWindowManager::IsAlive(panel_)) return;
        panel = panel_;
        pin.Pin(panel);
    }
    ZScrollPanel::OnBarScrolled(this, position, panel);
}

// clang-format off
void ZScrollBar::SetTrackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { trackColour_ = PackRgba(r, g, b, a); }
void ZScrollBar::SetTrackColour(const uint32_t *rgba) { if (rgba) trackColour_ = *rgba; }
void ZScrollBar::SetTrackDragColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { trackDragColour_ = PackRgba(r, g, b, a); }
void ZScrollBar::SetTrackDragColour(const uint32_t *rgba) { if (rgba) trackDragColour_ = *rgba; }
void ZScrollBar::SetThumbColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { thumbColour_ = PackRgba(r, g, b, a); }
void ZScrollBar::SetThumbColour(const uint32_t *rgba) { if (rgba) thumbColour_ = *rgba; }
void ZScrollBar::SetThumbDragColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { thumbDragColour_ = PackRgba(r, g, b, a); }
void ZScrollBar::SetThumbDragColour(const uint32_t *rgba) { if (rgba) thumbDragColour_ = *rgba; }
// clang-format on

uint32_t ZScrollBar::GetTrackTint() const {
    // IsDragging takes lock_ itself, so OnPaint reads both tints before it takes lock_ rather than
    // while holding it.
    return IsDragging() ? trackDragColour_.load() : trackColour_.load();
}

uint32_t ZScrollBar::GetThumbTint() const {
    return IsDragging() ? thumbDragColour_.load() : thumbColour_.load();
}

// ---- UI thread ----

void ZScrollBar::Press(int y) {
    float dy = 0.0f;
    {
        ZLockGuard hold(lock_);
        const float at = static_cast<float>(y);
        // A pointer exactly on the thumb's top or bottom edge counts as a grab, not a page step.
        if (at < thumb_.top) {
            // Example: thumb from 100 to 124, press at 50, a page step of 20 gives dy -20.
            dy = -thumb_.PageStep();
        } else if (at > thumb_.bottom) {
            dy = thumb_.PageStep();
        } else {
            dragging_ = true;
            grabOffset_ = at - thumb_.top;
        }
    }
    if (dy != 0.0f) {
        MoveThumb(dy);
        return;
    }
    // Capture is taken only for a grab; a page step ends with the press.
    SetCapture(true);
}

void ZScrollBar::Drag(int y) {
    float dy = 0.0f;
    {
        ZLockGuard hold(lock_);
        if (!dragging_) return;
        // The thumb keeps the point it was grabbed at under the pointer. Past an end it waits
        // there until the pointer comes back, rather than moving off by what was cut off.
        dy = static_cast<float>(y) - grabOffset_ - thumb_.top;
    }
    MoveThumb(dy);
}

void ZScrollBar::Release() {
    {
        ZLockGuard hold(lock_);
        // Each release clears the drag and drops capture, whichever button it was and whether or
        // not a drag was under way.
        dragging_ = false;
    }
    SetCapture(false);
}

void ZScrollBar::OnMouseDown(GLWindow *window, int button, const Point &local, int modifiers) {
    // The base handler runs first so that the held and hover state stays right for every button,
    // even one that does not press.
    ZPressable::OnMouseDown(window, button, local, modifiers);
    if (IsPressButton(button, false)) Press(local.y);
}

void ZScrollBar::OnAltMouseDown(GLWindow *window, int button, const Point &local, int modifiers) {
    ZPressable::OnAltMouseDown(window, button, local, modifiers);
    if (IsPressButton(button, true)) Press(local.y);
}

void ZScrollBar::OnMouseMove(GLWindow *, const Point &local, int) {
    // Every move is passed on; Drag ignores it unless a grab is under way.
    Drag(local.y);
}

void ZScrollBar::OnAltMouseMove(GLWindow *, const Point &local, int) {
    Drag(local.y);
}

void ZScrollBar::OnMouseUp(GLWindow *window, int button, const Point &local, int modifiers) {
    ZPressable::OnMouseUp(window, button, local, modifiers);
    Release();
}

void ZScrollBar::OnAltMouseUp(GLWindow *window, int button, const Point &local, int modifiers) {
    ZPressable::OnAltMouseUp(window, button, local, modifiers);
    Release();
}

// ---- render thread ----

void ZScrollBar::OnCreate(GLWindow *, GLCamera *) {
    if (!IsSkinLoaded()) return;
    const int height = GetSize().second;
    {
        ZLockGuard hold(lock_);
        // The skin may have come after the bar was made: measure the thumb again, keeping
        // the place it was given.
        const int position = thumb_.position;
        thumb_.trackLength = height;
        thumb_.minimumThumb = MinimumThumb();
        thumb_.Build();
        // Build has just reset the position to 0, so a zero position needs no second placement.
        if (position != 0) thumb_.SetPosition(position);
        stripsDirty_ = true;
    }
    for (GLTex *strip : {&track_, &thumbStrip_}) {
        strip->ShareTexture(GetSkinTexture());
        strip->SetEnvMode(static_cast<float>(GL_MODULATE));
    }
}

void ZScrollBar::OnResize(GLWindow *, GLCamera *) {
    const int height = GetSize().second;
    ZLockGuard hold(lock_);
    thumb_.trackLength = height;
    // As with any rebuild, a resize returns the thumb to the top and position 0.
    thumb_.Build();
    stripsDirty_ = true;
}

void ZScrollBar::BuildStripsLocked(int h, float a) {
    // With no height nothing is built and stripsDirty_ stays set, so the next paint tries again.
    if (h <= 0) return;
    const float fh = static_cast<float>(h);
    VertexT2fV3f strip[8];
    // The back piece's cap height in window units (2 / h per pixel), used for both the top and the
    // bottom cap of the track.
    const float e = 2.0f * static_cast<float>(GetSkinBackRect().height) / fh;
    BuildVertical3Slice(strip, a, GetSkinBackRect().tex, 1.0f, 1.0f - e, e - 1.0f, -1.0f);
    SetStrip(&track_, strip);

    const float length = 2.0f * static_cast<float>(thumb_.thumbLength) / fh;
    float cap = 2.0f * static_cast<float>(GetSkinFwdRect().height) / fh;
    // A thumb shorter than its two caps shares its length between them.
    if (2.0f * cap > length) cap = 0.5f * length;
    const float middle = length - 2.0f * cap;
    BuildVertical3Slice(strip, a, GetSkinFwdRect().tex, 1.0f, 1.0f - cap, 1.0f - cap - middle,
                        1.0f - length);
    SetStrip(&thumbStrip_, strip);
    stripsDirty_ = false;
}

void ZScrollBar::OnPaint(GLWindow *, GLCamera *, int) {
    const uint32_t trackTint = GetTrackTint();
    const uint32_t thumbTint = GetThumbTint();
    const int height = GetSize().second;
    const float a = GetAspect();
    ZLockGuard hold(lock_);
    // Building under lock_ keeps the thumb length and the offset used for this frame consistent
    // with each other.
    if (stripsDirty_) BuildStripsLocked(height, a);
    track_.SetTintPacked(&trackTint);
    track_.Draw();
    // When the thumb is hidden only the track is drawn.
    if (!thumbShown_) return;
    thumbStrip_.SetTintPacked(&thumbTint);
    thumbStrip_.AddTranslation(0.0f, thumb_.Offset(), 0.0f);
    thumbStrip_.Draw();
}
