/*
 * Keeps a process-wide list of scroll panels and scrolls each panel by moving its camera eye.
 * UpdateLayout measures the children into content bounds in pixels and turns them into eye limits.
 * It also destroys the bar and builds a new one that keeps the old position. A panel's height
 * spans two camera units, so position p is eye height -p * unitsPerPixel_. ScrollTo, ScrollBy,
 * OnBarScrolled and OnWheel all end in SetEyeLocked, which refuses an eye outside the last
 * layout's limits. The scroll callback is copied under the window-manager lock and called after
 * that lock is released.
 */
#include "widgets/scroll_panel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"

namespace {

using Guard = GLWindowManager::Guard;

// The tint all four colours start with, so a bar built before any setter runs gets white.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The camera's fixed distance from the content plane; SetEyeLocked changes only the eye's height,
// never this.
constexpr float kEyeDistance = 2.4142137f;

// The mutex is the ScrollPanelList lock, taken after the window-manager lock.
struct PanelList {
    std::mutex mutex;
    PtrList panels;
};

// Built on first use and never destroyed: a late frame pass may still delete a panel.
PanelList &Panels() {
    static PanelList *list = new PanelList();
    return *list;
}

}  // namespace

// ---- the list of panels ----

bool ScrollPanelList::Add(ZScrollPanel *panel) {
    PanelList &list = Panels();
    std::lock_guard<std::mutex> hold(list.mutex);
    // Counted before the push, so only a call that finds the list empty reports true; adding the
    // same panel twice changes nothing.
    const bool first = list.panels.count == 0;
    if (!list.panels.Contains(panel)) list.panels.PushBack(panel);
    return first;
}

void ScrollPanelList::Remove(ZScrollPanel *panel) {
    PanelList &list = Panels();
    std::lock_guard<std::mutex> hold(list.mutex);
    list.panels.Remove(panel);
}

std::vector<ZScrollPanel *> ScrollPanelList::Snapshot() {
    PanelList &list = Panels();
    std::lock_guard<std::mutex> hold(list.mutex);
    // Copied under the list lock so the caller can walk the panels without holding it; the copy
    // pins nothing.
    std::vector<ZScrollPanel *> out;
    for (uint32_t i = 0; i < list.panels.count; ++i)
        out.push_back(static_cast<ZScrollPanel *>(list.panels.GetAt(i)));
    return out;
}

ZScrollPanel *ScrollPanelList::FindLocked(const Point &point) {
    GLWindowManager::CheckLocked(__func__);
    PanelList &list = Panels();
    std::lock_guard<std::mutex> hold(list.mutex);
    for (uint32_t i = 0; i < list.panels.count; ++i) {
        auto *panel = static_cast<ZScrollPanel *>(list.panels.GetAt(i));
        // A panel that left the window list is being deleted; one marked for it soon will be.
        if (!GLWindowManager::IsAlive(panel)) continue;
        if (panel->GetState() == GLWindow::kDestroyPending) continue;
        int r[4];
        panel->GetScreenRect(r);
        // Edges inclusive: with r = {0, 0, 100, 200}, the points (0, 0) and (100, 200) both hit.
        if (r[0] <= point.x && point.x <= r[2] && r[1] <= point.y && point.y <= r[3]) return panel;
    }
    return nullptr;
}

// ---- construction ----

ZScrollPanel::ZScrollPanel()
    : trackColour_(kWhite),
      trackDragColour_(kWhite),
      thumbColour_(kWhite),
      thumbDragColour_(kWhite) {
    // Only a panel that finds the list empty installs the hook, so the hook is set again if every
    // panel had been removed.
    if (!ScrollPanelList::Add(this)) return;
    // The wheel hook is never taken out again: with no panel left it finds nothing to scroll.
    if (GLInputRouter *router = GLInputRouter::Current()) router->SetWheelHook(&OnWheel, nullptr);
}

ZScrollPanel::ZScrollPanel(int x, int y, int width, int height) : ZScrollPanel() {
    Create(GL_RGBA, width, height, false, true, true, nullptr);
    Move(x, y);
}

ZScrollPanel::~ZScrollPanel() {
    {
        Guard hold;
        // The bar goes before the panel leaves the list, under the window-manager lock that bar_
        // needs.
        DestroyBarLocked();
    }
    ScrollPanelList::Remove(this);
}

void ZScrollPanel::DestroyBarLocked() {
    GLWindowManager::CheckLocked(__func__);
    ZScrollBar *bar = bar_;
    // Cleared first, so the panel drops its pointer even when the bar is already gone.
    bar_ = nullptr;
    if (!bar || !GLWindowManager::IsAlive(bar)) return;
    // The bar outlives this call by a frame pass: it must neither reach this panel nor show.
    bar->AttachToPanel(nullptr);
    bar->SetVisible(false);
    bar->Destroy();
}

// ---- render thread ----

void ZScrollPanel::OnCreate(GLWindow *, GLCamera *) {
    Guard hold;
    created_ = true;
    const int skinWidth = ZScrollBar::GetSkinBackRect().width;
    // The skin's scroll back width when a skin is loaded and gives one, else the fixed fallback;
    // until here kWidthBeforeSetUp applies.
    barWidth_ = IsSkinLoaded() && skinWidth > 0 ? skinWidth : ZScrollBar::kWidthWithoutSkin;
    // A layout asked for before set-up was deferred; it runs now that there are rects to measure.
    if (layoutPending_) UpdateLayout();
}

void ZScrollPanel::OnResize(GLWindow *, GLCamera *) {
    UpdateLayout();
}

void ZScrollPanel::OnDestroy(GLWindow *) {
    Guard hold;
    DestroyBarLocked();
}

// ---- layout ----

void ZScrollPanel::Move(int x, int y) {
    Guard hold;
    GLWindow::Move(x, y);
    // The bar keeps to the panel's right edge: a panel at x 100, width 300, bar width 20 puts the
    // bar at x 380.
    if (bar_ && GLWindowManager::IsAlive(bar_)) bar_->Move(x + GetSize().first - barWidth_, y);
}

int ZScrollPanel::PositionLocked() const {
    GLWindowManager::CheckLocked(__func__);
    // Rounded: the eye was set from a whole position, and a float's last bit must not make a
    // wheel notch of 10 pixels move 9.
    return static_cast<int>(
        std::lround(-const_cast<ZScrollPanel *>(this)->GetCamera()->GetEye().y / unitsPerPixel_));
}

void ZScrollPanel::UpdateLayout() {
    Guard hold;
    // Before OnCreate nothing can be measured, so the request is remembered for OnCreate.
    if (!created_) {
        layoutPending_ = true;
        return;
    }
    layoutPending_ = false;
    int clip[4];
    GetClipRect(clip);
    const int h = clip[3] - clip[1];
    // No rectangles (no screen, or a camera that is not straight on): nothing to measure.
    if (h <= 0) return;
    // Read before unitsPerPixel_ changes, while the eye still uses the old scale: eye -0.5 at 0.01
    // gives position 50.
    const int offset = PositionLocked();
    // Two units per panel height: h = 200 gives 0.01 units per pixel.
    unitsPerPixel_ = 2.0f / static_cast<float>(h);
    viewHeight_ = h;

    // Both bounds start at 0, so the content top is never below the panel's top and the content
    // bottom never above it.
    contentTop_ = 0;
    contentBottom_ = 0;
    const PtrList &all = GLWindowManager::GetWindowsLocked();
    for (uint32_t i = 0; i < all.count; ++i) {
        auto *child = static_cast<GLWindow *>(all.GetAt(i));
        if (child->GetParent() != this || child->GetState() == kDestroyPending) continue;
        // Against the eye as it is now, not as the last frame left it.
        child->ComputeRectsLocked();
        int r[4];
        child->GetClipRect(r);
        // The offset turns a view-relative rect into content pixels: a child drawn at 40 while
        // scrolled by 50 sits at 90.
        contentTop_ = std::min(contentTop_, offset + r[1]);
        contentBottom_ = std::max(contentBottom_, offset + r[3]);
    }
    // contentTop_ -30 at 0.01 gives highestEye_ 0.3. contentBottom_ 500 with h 200 gives
    // lowestEye_ -3.0, the eye of position 300.
    highestEye_ = contentTop_ < 0 ? static_cast<float>(contentTop_) * -unitsPerPixel_ : 0.0f;
    lowestEye_ =
        contentBottom_ > h ? static_cast<float>(contentBottom_ - h) * -unitsPerPixel_ : 0.0f;

    const bool overflow = h < contentBottom_;
    // Taken from the old bar before it is destroyed, since every layout replaces the bar.
    const int kept = bar_ && GLWindowManager::IsAlive(bar_) ? bar_->GetPosition() : 0;
    DestroyBarLocked();
    // Any mode of kBarWhenNeeded or above shows a bar only on overflow; kNoBar never shows one.
    const bool wantBar = mode_ == kAlwaysBar || (mode_ >= kBarWhenNeeded && overflow);
    if (wantBar) {
        // The bar's range runs from 0 to contentBottom_ with one view height per page; content
        // above the top is outside its range.
        bar_ = new ZScrollBar(clip[2] - barWidth_, clip[1], barWidth_, h, contentBottom_, h);
        bar_->AttachToPanel(this);
        // A bar kept by kAlwaysBar with nothing to scroll shows its track but no thumb.
        bar_->SetThumbVisible(overflow);
        // The atomics are loaded into locals because the bar's packed setters take pointers.
        const uint32_t track = trackColour_, trackDrag = trackDragColour_, thumb = thumbColour_,
                       thumbDrag = thumbDragColour_;
        bar_->SetTrackColour(&track);
        bar_->SetTrackDragColour(&trackDrag);
        bar_->SetThumbColour(&thumb);
        bar_->SetThumbDragColour(&thumbDrag);
        // The bar clamps the kept position to its new range, so shrunken content pulls the view
        // back with it.
        bar_->SetPosition(kept);
    }
    if (overflow) {
        // With overflow the view follows the bar; with no bar (kNoBar) it goes to the top.
        SetEyeLocked(-unitsPerPixel_ * static_cast<float>(bar_ ? bar_->GetPosition() : 0));
    } else if (contentTop_ >= 0) {
        SetEyeLocked(0.0f);
    }
}

// ---- scrolling ----

bool ZScrollPanel::SetEyeLocked(float y) {
    GLWindowManager::CheckLocked(__func__);
    // Positive y looks above the top, so the allowed band is lowestEye_ <= y <= highestEye_. A
    // false result makes ScrollTo skip the bar and the callback.
    if (y < lowestEye_ || y > highestEye_) return false;
    GLCamera *camera = GetCamera();
    // Eye and target move together, so the camera stays straight on and only slides.
    camera->SetEye(0.0f, y, kEyeDistance);
    camera->SetTarget(0.0f, y, 0.0f);
    return true;
}

void ZScrollPanel::SetEye(float y) {
    Guard hold;
    SetEyeLocked(y);
}

std::pair<ZScrollPanel::ScrollFn, void *> ZScrollPanel::Callback() const {
    Guard hold;
    return {scroll_, scrollUser_};
}

void ZScrollPanel::ScrollTo(int position) {
    {
        Guard hold;
        // A refused eye ends the call before the bar moves or the callback runs.
        if (!SetEyeLocked(-unitsPerPixel_ * static_cast<float>(position))) return;
        if (bar_ && GLWindowManager::IsAlive(bar_)) bar_->SetPosition(position);
    }
    const auto [fn, user] = Callback();
    if (fn) fn(this, position, user);
}

void ZScrollPanel::ScrollBy(int delta) {
    if (delta == 0) return;
    int position = 0;
    {
        Guard hold;
        const int now = PositionLocked();
        // Past either end the view stops at that end instead of refusing the whole step.
        const int64_t wanted = static_cast<int64_t>(now) - delta;
        position = static_cast<int>(std::clamp<int64_t>(wanted, GetMinScroll(), GetMaxScroll()));
        // Already at that end: no ScrollTo and no callback.
        if (position == now) return;
    }
    ScrollTo(position);
}

int ZScrollPanel::GetScrollPosition() const {
    Guard hold;
    return PositionLocked();
}

int ZScrollPanel::GetMinScroll() const {
    Guard hold;
    return std::min(contentTop_, 0);
}

int ZScrollPanel::GetMaxScroll() const {
    Guard hold;
    // The last page's top: contentBottom_ 500 and viewHeight_ 200 give 300; content that fits
    // gives 0.
    return contentBottom_ > viewHeight_ ? contentBottom_ - viewHeight_ : 0;
}

void ZScrollPanel::OnBarScrolled(ZScrollBar *, int position, void *user) {
    auto *panel = static_cast<ZScrollPanel *>(user);
    {
        Guard hold;
        // The bar has already placed its thumb, so only the eye follows here.
        panel->SetEyeLocked(-panel->unitsPerPixel_ * static_cast<float>(position));
    }
    const auto [fn, callbackUser] = panel->Callback();
    if (fn) fn(panel, position, callbackUser);
}

void ZScrollPanel::OnWheel(const POINT *point, int, int notches, void *) {
    if (!point || notches == 0) return;
    GLWindowPin pin;
    ZScrollPanel *panel = nullptr;
    {
        Guard hold;
        panel = ScrollPanelList::FindLocked({point->x, point->y});
        if (!panel) return;
        // Pinned: the render thread may mark it for deletion, but frees it only after this.
        pin.Pin(panel);
    }
    // Runs outside the lock, which ScrollBy takes itself; one notch of +1 scrolls 10 pixels
    // towards the top.
    panel->ScrollBy(notches * kPixelsPerNotch);
}

// ---- settings ----

void ZScrollPanel::SetScrollMode(int mode) {
    {
        Guard hold;
        mode_ = mode;
    }
    // The bar is made or dropped for the new mode straight away, outside this lock scope.
    UpdateLayout();
}

int ZScrollPanel::GetScrollMode() const {
    Guard hold;
    return mode_;
}

void ZScrollPanel::SetScrollCallback(ScrollFn fn, void *user) {
    Guard hold;
    scroll_ = fn;
    scrollUser_ = user;
}

ZScrollBar *ZScrollPanel::GetScrollBar() const {
    Guard hold;
    return bar_;
}

// clang-format off
void ZScrollPanel::SetTrackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { trackColour_ = PackRgba(r, g, b, a); }
// The setters only store; the bar receives the colours at the next UpdateLayout.
void ZScrollPanel::SetTrackColour(const uint32_t *rgba) { if (rgba) trackColour_ = *rgba; }
void ZScrollPanel::SetTrackDragColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { trackDragColour_ = PackRgba(r, g, b, a); }
void ZScrollPanel::SetTrackDragColour(const uint32_t *rgba) { if (rgba) trackDragColour_ = *rgba; }
void ZScrollPanel::SetThumbColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { thumbColour_ = PackRgba(r, g, b, a); }
void ZScrollPanel::SetThumbColour(const uint32_t *rgba) { if (rgba) thumbColour_ = *rgba; }
void ZScrollPanel::SetThumbDragColour(const uint32_t *rgba) { if (rgba) thumbDragColour_ = *rgba; }
// clang-format on
