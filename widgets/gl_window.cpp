/*
 * Keeps the window tree and each window's pending state. Public calls take GLWindowManager::Guard
 * and only record a description or flip state_: Create stores a size and sets kCreatePending,
 * Destroy marks a subtree kDestroyPending, and Invalidate and child moves set kRedrawPending, for
 * the frame pass to carry out. Placement turns pixel positions into a centre (x_, y_) measured in
 * halves of the parent height. Focus changes update the manager under the lock and raise the focus
 * handlers after releasing it.
 */
#include "widgets/gl_window.h"

#include "gl/matrix.h"
#include "widgets/screen.h"
#include "widgets/window_manager.h"

namespace {

using Guard = GLWindowManager::Guard;

// Starts at 1 and fetch_add only counts up, so serials are unique across threads and never 0.
std::atomic<uint64_t> g_nextSerial{1};

}  // namespace

GLWindow::GLWindow() : serial_(g_nextSerial.fetch_add(1)) {
    GLWindowManager::Register(this);
}

GLWindow::~GLWindow() {
    // Unregistering, unlinking and forgetting all happen under one hold, so no frame pass sees the
    // window listed but half unlinked.
    Guard hold;
    GLWindowManager::Unregister(this);
    UnlinkLocked();
    GLWindowManager::Forget(this);
}

// A window freed without a frame pass (teardown) must not leave links to itself behind.
void GLWindow::UnlinkLocked() {
    GLWindowManager::CheckLocked(__func__);
    // Children are orphaned, not freed; each one later takes the top-level branch below when it is
    // unlinked itself.
    for (uint32_t i = 0; i < children_.count; ++i)
        static_cast<GLWindow *>(children_.GetAt(i))->parent_ = nullptr;
    children_.Clear();
    if (parent_) {
        // During teardown the parent may already be freed, so its list is touched only while
        // IsAlive says it exists.
        if (GLWindowManager::IsAlive(parent_)) parent_->children_.Remove(this);
        parent_ = nullptr;
    } else {
        GLWindowManager::RemoveTopLevel(this);
    }
}

// ---- creation and destruction ----

void GLWindow::Create(uint32_t format, int width, int height, bool depth, bool alphaPass,
                      bool deferSurface, GLWindow *parent) {
    // Checked before the lock is taken; the window's state and geometry stay as they were.
    if (width <= 0 || height <= 0) {
        RaiseError(kErrorZeroSize);
        return;
    }
    Guard hold;
    // A window already marked for destruction is not revived, and the call does nothing.
    if (state_ == kDestroyPending) return;
    width_ = width;
    height_ = height;
    parent_ = parent;
    depth_ = depth;
    format_ = format;
    alphaPass_ = alphaPass;
    deferSurface_ = deferSurface;
    aspect_ = static_cast<float>(width) / static_cast<float>(height);
    state_ = kCreatePending;
}

void GLWindow::Create(int width, int height, GLWindow *parent) {
    Create(static_cast<uint32_t>(GL_RGBA), width, height, false, true, true, parent);
}

void GLWindow::Create(uint32_t format, int width, int height, bool depth, bool alphaPass,
                      GLWindow *parent) {
    Create(format, width, height, depth, alphaPass, true, parent);
}

void GLWindow::Create(float width, float height, GLWindow *parent) {
    Create(width, height, static_cast<uint32_t>(GL_RGBA), false, true, true, parent);
}

void GLWindow::Create(float width, float height, uint32_t format, bool depth, bool alphaPass,
                      GLWindow *parent) {
    Create(width, height, format, depth, alphaPass, true, parent);
}

void GLWindow::Create(float width, float height, uint32_t format, bool depth, bool alphaPass,
                      bool deferSurface, GLWindow *parent) {
    int sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    // Fractions scale the screen size and truncate, e.g. 0.5 by 0.25 of 1920 by 1080 gives 960 by
    // 270; a fraction under one pixel raises kErrorZeroSize.
    Create(format, static_cast<int>(sw * width), static_cast<int>(sh * height), depth, alphaPass,
           deferSurface, parent);
}

void GLWindow::Destroy() {
    Guard hold;
    if (!GLWindowManager::IsAlive(this)) return;
    DestroyLocked();
}

// Children first (in list order), then the ones whose Create is still pending: those are not
// in the child list yet and would otherwise be set up against a freed parent.
void GLWindow::DestroyLocked() {
    GLWindowManager::CheckLocked(__func__);
    for (uint32_t i = 0; i < children_.count; ++i) {
        GLWindow *child = static_cast<GLWindow *>(children_.GetAt(i));
        if (child->state_ != kDestroyPending) child->DestroyLocked();
    }
    const PtrList &all = GLWindowManager::GetWindowsLocked();
    for (uint32_t i = 0; i < all.count; ++i) {
        GLWindow *window = static_cast<GLWindow *>(all.GetAt(i));
        // Catches windows whose parent_ is this but that are not in children_ yet.
        if (window->parent_ == this && window->state_ != kDestroyPending) window->DestroyLocked();
    }
    state_ = kDestroyPending;
    // A window on its way out receives nothing more; holding the capture until the next frame
    // pass would only drop every press and key meanwhile.
    if (GLWindowManager::GetCapture() == this) GLWindowManager::SetCapture(nullptr);
}

void GLWindow::Invalidate() {
    // compare_exchange moves only an idle window to kRedrawPending and leaves a pending create or
    // destroy untouched; a window that is not embedded is never marked.
    int idle = kIdle;
    if (embedded_) state_.compare_exchange_strong(idle, kRedrawPending);
}

// ---- placement ----

bool GLWindow::ParentSizeLocked(int *pw, int *ph) const {
    GLWindowManager::CheckLocked(__func__);
    if (parent_) {
        *pw = parent_->width_;
        *ph = parent_->height_;
        return true;
    }
    return GetScreenSize(pw, ph);
}

void GLWindow::SetPositionLocked(float x, float y) {
    GLWindowManager::CheckLocked(__func__);
    x_ = x;
    y_ = y;
    // An embedded, idle parent is marked for redraw, except while it is resizing and moving its
    // own children.
    if (parent_ && !parent_->resizing_ && parent_->state_ == kIdle && parent_->embedded_)
        parent_->state_ = kRedrawPending;
    // While creation is pending, the rects are recomputed from the new centre at once.
    if (state_ == kCreatePending) ComputeRectsLocked();
}

void GLWindow::SetPosition(float x, float y) {
    if (state_ == kDestroyPending) return;
    Guard hold;
    SetPositionLocked(x, y);
}

void GLWindow::SetPosition(int x, int y) {
    if (state_ == kDestroyPending) return;
    Guard hold;
    int pw = 0, ph = 0;
    // A parent height of 0 would divide by zero, so the move is dropped.
    if (!ParentSizeLocked(&pw, &ph) || ph == 0) return;
    // Centre in halves of the parent height, origin at the parent's centre: in an 800 by 600
    // parent a 100 by 50 window at (350, 275) gives (800 - 800) / 600 = 0 and 600 / 600 - 1 = 0.
    const float fx = ((x + width_ * 0.5f) * 2.0f - static_cast<float>(pw)) / static_cast<float>(ph);
    const float fy = ((y + height_ * 0.5f) * 2.0f) / static_cast<float>(ph) - 1.0f;
    SetPositionLocked(fx, fy);
}

void GLWindow::Move(int x, int y) {
    if (state_ == kDestroyPending) return;
    Guard hold;
    int pw = 0, ph = 0;
    ParentSizeLocked(&pw, &ph);
    // Move counts y down from the top and SetPosition counts up from the bottom: with a parent
    // height of 600 and a window height of 50, y = 0 becomes 550.
    SetPosition(x, ph - height_ - y);
}

void GLWindow::Resize(int width, int height) {
    if (state_ == kDestroyPending) return;
    Guard hold;
    if (state_ == kCreatePending) return;
    // A window that was never set up (Create failed or never ran) has no place to keep:
    // resizing it is a plain creation, which also links it into the tree.
    if (!setUpOnce_) {
        Create(format_, width, height, depth_, alphaPass_, deferSurface_, parent_);
        return;
    }
    if (width <= 0 || height <= 0) {
        RaiseError(kErrorZeroSize);
        return;
    }
    // While this is set, moving the children below does not mark this window for redraw (see
    // SetPositionLocked).
    resizing_ = true;
    prevWidth_ = width_;
    prevHeight_ = height_;
    // Re-queues creation so the next frame pass sets the window up again at the new size.
    Create(format_, width, height, depth_, alphaPass_, deferSurface_, parent_);
    // Re-applies the pixel position stored in clip_[0] and clip_[1] so the centre is recomputed
    // for the new height.
    Move(clip_[0], clip_[1]);
    if (children_.count == 0) return;
    ComputeRectsLocked();
    for (uint32_t i = 0; i < children_.count; ++i) {
        GLWindow *child = static_cast<GLWindow *>(children_.GetAt(i));
        // Each child is placed again against the new parent height, and its surface quad is
        // rebuilt for that height.
        child->Move(child->clip_[0], child->clip_[1]);
        child->RebuildSurfaceQuadLocked(height_);
    }
}

void GLWindow::Resize(float width, float height) {
    int sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    Resize(static_cast<int>(sw * width), static_cast<int>(sh * height));
}

void GLWindow::BringToFront() {
    Guard hold;
    if (parent_) {
        // A child whose creation is still pending is not in the list yet, and is left alone.
        if (!parent_->children_.Contains(this)) return;
        parent_->children_.Remove(this);
        parent_->children_.PushBack(this);
        return;
    }
    GLWindowManager::BringTopLevelToFront(this);
}

void GLWindow::SendToBack() {
    Guard hold;
    if (parent_) {
        if (!parent_->children_.Contains(this)) return;
        parent_->children_.Remove(this);
        parent_->children_.PushFront(this);
        return;
    }
    GLWindowManager::SendTopLevelToBack(this);
}

// ---- flags and focus ----

void GLWindow::SetVisible(bool visible) {
    visible_ = visible;
    if (!visible) SetFocus(false);
}

void GLWindow::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) SetFocus(false);
}

bool GLWindow::HasFocus() const {
    return GLWindowManager::GetFocusWindow() == this;
}

void GLWindow::SetFocus(bool focus) {
    if (!focus) {
        {
            Guard hold;
            if (GLWindowManager::GetFocusWindow() != this) return;
            GLWindowManager::SetFocusWindow(nullptr);
        }
        RaiseKillFocus();
        return;
    }
    // The pin keeps the previous window from being freed between releasing the lock and raising
    // its kill focus.
    GLWindowPin pin;
    GLWindow *previous = nullptr;
    {
        Guard hold;
        // A hidden, disabled, unfocusable, gone or dying window does not take the focus.
        if (!focusable_ || !visible_ || !enabled_) return;
        if (!GLWindowManager::IsAlive(this) || state_ == kDestroyPending) return;
        previous = GLWindowManager::GetFocusWindow();
        if (previous == this) return;
        GLWindowManager::SetFocusWindow(this);
        // The old window may be deleted by the render thread while its handler runs.
        if (previous && GLWindowManager::IsAlive(previous))
            pin.Pin(previous);
        else
            previous = nullptr;
    }
    if (previous) previous->RaiseKillFocus();
    RaiseFocus();
}

void GLWindow::SetCapture(bool on) {
    Guard hold;
    // Turning capture on takes it from whichever window held it; turning it off releases it only
    // when this window holds it.
    if (on)
        GLWindowManager::SetCapture(this);
    else if (GLWindowManager::GetCapture() == this)
        GLWindowManager::SetCapture(nullptr);
}

bool GLWindow::HasCapture() const {
    return GLWindowManager::GetCapture() == this;
}

// ---- accessors ----

GLWindow *GLWindow::GetParent() const {
    Guard hold;
    return parent_;
}

std::pair<int, int> GLWindow::GetSize() const {
    Guard hold;
    return {width_, height_};
}

float GLWindow::GetAspect() const {
    Guard hold;
    return aspect_;
}

void GLWindow::GetRect(int *out4) const {
    Guard hold;
    for (int i = 0; i < 4; ++i) out4[i] = rect_[i];
}

void GLWindow::GetClipRect(int *out4) const {
    Guard hold;
    for (int i = 0; i < 4; ++i) out4[i] = clip_[i];
}

std::pair<float, float> GLWindow::GetPosition() const {
    Guard hold;
    return {x_, y_};
}

std::vector<GLWindow *> GLWindow::GetChildren() const {
    Guard hold;
    std::vector<GLWindow *> out;
    for (uint32_t i = 0; i < children_.count; ++i)
        out.push_back(static_cast<GLWindow *>(children_.GetAt(i)));
    return out;
}

void GLWindow::SetEmbedded(bool on) {
    embedded_ = on;
    if (on) Invalidate();
}

void GLWindow::SetSurfaceColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Guard hold;
    surface_.SetTint(r, g, b, a);
}

void GLWindow::SetSurfaceColour(const uint32_t *rgba) {
    Guard hold;
    surface_.SetTintPacked(rgba);
}

uint32_t GLWindow::GetSurfaceColour() const {
    Guard hold;
    uint32_t rgba = 0;
    surface_.GetTintPacked(&rgba);
    return rgba;
}

// ---- per-frame transforms of an embedded window ----

void GLWindow::AddRotationRad(float x, float y, float z) {
    AddRotation(RadToDeg(x), RadToDeg(y), RadToDeg(z));
}

void GLWindow::AddRotation(float x, float y, float z) {
    Guard hold;
    if (!GLWindowManager::IsAlive(this) || !embedded_) return;
    surface_.AddRotation(x, y, z);
    if (x != 0 || y != 0 || z != 0) transformed_ = true;
    // Asks the parent for a redraw, which Invalidate grants only to an embedded, idle parent.
    if (parent_) parent_->Invalidate();
}

void GLWindow::AddTranslation(float x, float y, float z) {
    Guard hold;
    if (!GLWindowManager::IsAlive(this) || !embedded_) return;
    surface_.AddTranslation(x, y, z);
    offsets_.emplace_back(x, y);
    if (parent_) parent_->Invalidate();
}
