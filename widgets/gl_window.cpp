#include "widgets/gl_window.h"

#include <cmath>

#include "gl/gl_env.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "gl/matrix.h"
#include "widgets/text_scale.h"
#include "widgets/window_manager.h"

namespace {

using Guard = GLWindowManager::Guard;

constexpr float kDefaultFov = 45.0f;
constexpr float kDefaultEyeZ = 2.4142137f;
constexpr float kRectRounding = 0.1f;

// Set while the children of an embedded window are painted into its surface.
bool g_alphaComposite = false;

bool ScreenSize(int *width, int *height) {
    GLEnv *env = GLEnv::Current();
    if (!env) return false;
    *width = env->width;
    *height = env->height;
    return true;
}

bool HasGL() {
    GLEnv *env = GLEnv::Current();
    return env && env->HasContext();
}

// Only a straight-on camera maps pixels to the normalised units the rects are computed in.
bool IsDefaultCamera(const GLCamera *camera) {
    if (!camera || camera->GetFov() != kDefaultFov) return false;
    const GLVec3f eye = camera->GetEye();
    const GLVec3f target = camera->GetTarget();
    return eye.z == kDefaultEyeZ && target.x == eye.x && target.y == eye.y && target.z == 0.0f;
}

void SetRects(int *rect, int *clip, int x, int y, int x1, int y1) {
    rect[0] = clip[0] = x;
    rect[1] = clip[1] = y;
    rect[2] = clip[2] = x1;
    rect[3] = clip[3] = y1;
}

// The blend pair the toolkit draws with, set so the state cache ends in step with OpenGL
// after a call that went around it.
void RestoreBlendPair() {
    GLStateBlendFunc(GL_ONE, GL_ZERO);
    GLStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

GLWindow::GLWindow() {
    GLWindowManager::Register(this);
}

GLWindow::~GLWindow() {
    Guard hold;
    GLWindowManager::Unregister(this);
    Unlink();
    GLWindowManager::Forget(this);
}

// A window freed without a frame pass (teardown) must not leave links to itself behind.
void GLWindow::Unlink() {
    for (uint32_t i = 0; i < children_.count; ++i)
        static_cast<GLWindow *>(children_.GetAt(i))->parent_ = nullptr;
    children_.Clear();
    if (parent_) {
        if (GLWindowManager::IsAlive(parent_)) parent_->children_.Remove(this);
        parent_ = nullptr;
    } else {
        GLWindowManager::RemoveTopLevel(this);
    }
}

// ---- creation and destruction ----

void GLWindow::Create(uint32_t format, int width, int height, bool depth, bool alphaPass,
                      bool deferSurface, GLWindow *parent) {
    if (width <= 0 || height <= 0) {
        RaiseError(kErrorZeroSize);
        return;
    }
    Guard hold;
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
    ScreenSize(&sw, &sh);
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
    for (uint32_t i = 0; i < children_.count; ++i) {
        GLWindow *child = static_cast<GLWindow *>(children_.GetAt(i));
        if (child->state_ != kDestroyPending) child->DestroyLocked();
    }
    const PtrList &all = GLWindowManager::GetWindows();
    for (uint32_t i = 0; i < all.count; ++i) {
        GLWindow *window = static_cast<GLWindow *>(all.GetAt(i));
        if (window->parent_ == this && window->state_ != kDestroyPending) window->DestroyLocked();
    }
    state_ = kDestroyPending;
}

void GLWindow::Invalidate() {
    int idle = kIdle;
    if (embedded_) state_.compare_exchange_strong(idle, kRedrawPending);
}

// ---- placement ----

bool GLWindow::ParentSize(int *pw, int *ph) const {
    if (parent_) {
        *pw = parent_->width_;
        *ph = parent_->height_;
        return true;
    }
    return ScreenSize(pw, ph);
}

void GLWindow::SetPositionLocked(float x, float y) {
    x_ = x;
    y_ = y;
    if (parent_ && !parent_->resizing_ && parent_->state_ == kIdle && parent_->embedded_)
        parent_->state_ = kRedrawPending;
    if (state_ == kCreatePending) ComputeRects();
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
    if (!ParentSize(&pw, &ph) || ph == 0) return;
    const float fx = ((x + width_ * 0.5f) * 2.0f - static_cast<float>(pw)) / static_cast<float>(ph);
    const float fy = ((y + height_ * 0.5f) * 2.0f) / static_cast<float>(ph) - 1.0f;
    SetPositionLocked(fx, fy);
}

void GLWindow::Move(int x, int y) {
    if (state_ == kDestroyPending) return;
    Guard hold;
    int pw = 0, ph = 0;
    ParentSize(&pw, &ph);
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
    resizing_ = true;
    prevWidth_ = width_;
    prevHeight_ = height_;
    Create(format_, width, height, depth_, alphaPass_, deferSurface_, parent_);
    Move(clip_[0], clip_[1]);
    if (children_.count == 0) return;
    ComputeRects();
    for (uint32_t i = 0; i < children_.count; ++i) {
        GLWindow *child = static_cast<GLWindow *>(children_.GetAt(i));
        child->Move(child->clip_[0], child->clip_[1]);
        child->RebuildSurfaceQuad(height_);
    }
}

void GLWindow::Resize(float width, float height) {
    int sw = 0, sh = 0;
    ScreenSize(&sw, &sh);
    Resize(static_cast<int>(sw * width), static_cast<int>(sh * height));
}

void GLWindow::BringToFront() {
    Guard hold;
    if (parent_) {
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
    GLWindowPin pin;
    GLWindow *previous = nullptr;
    {
        Guard hold;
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
    if (parent_) parent_->Invalidate();
}

void GLWindow::AddTranslation(float x, float y, float z) {
    Guard hold;
    if (!GLWindowManager::IsAlive(this) || !embedded_) return;
    surface_.AddTranslation(x, y, z);
    offsets_.emplace_back(x, y);
    if (parent_) parent_->Invalidate();
}

// ---- geometry ----

void GLWindow::ComputeRects() {
    int pw = 0, ph = 0;
    GLCamera *camera = nullptr;
    if (parent_) {
        pw = parent_->width_;
        ph = parent_->height_;
        camera = parent_->target_.GetCamera();
    } else if (ScreenSize(&pw, &ph)) {
        camera = GLWindowManager::GetCamera();
        if (!camera) camera = GLCamera::Default();
    }
    if (ph == 0 || !IsDefaultCamera(camera)) {
        SetRects(rect_, clip_, -1, -1, -1, -1);
        return;
    }
    const GLVec3f eye = camera->GetEye();
    float dx = x_ - eye.x, dy = y_ - eye.y;
    for (const auto &offset : offsets_) {
        dx += offset.first;
        dy += offset.second;
    }
    const float fw = static_cast<float>(pw), fh = static_cast<float>(ph);
    const int x =
        static_cast<int>((fh * dx + fw - static_cast<float>(width_)) * 0.5f + kRectRounding);
    const int y = static_cast<int>(fh - fh * ((dy + 1.0f) * 0.5f) -
                                   static_cast<float>(height_) * 0.5f + kRectRounding);
    SetRects(rect_, clip_, x, y, x + width_, y + height_);
}

Point GLWindow::GetAbsPos() const {
    if (embedded_) return {};
    Point p{rect_[0], rect_[1]};
    if (parent_) {
        const Point up = parent_->GetAbsPos();
        p.x += up.x;
        p.y += up.y;
    }
    return p;
}

std::pair<int, int> GLWindow::GetSurfaceSize() const {
    if (embedded_) return {width_, height_};
    if (parent_) return parent_->GetSurfaceSize();
    int w = 0, h = 0;
    if (ScreenSize(&w, &h)) return {w, h};
    return {0, 0};
}

PixelBox GLWindow::GetClippedRect() const {
    if (embedded_) return {0, 0, width_, height_};
    const Point abs = GetAbsPos();
    if (!parent_) return {abs.x, abs.y, width_, height_};
    const PixelBox up = parent_->GetClippedRect();
    PixelBox box;
    box.x = std::max(abs.x, up.x);
    box.y = std::max(abs.y, up.y);
    box.width = std::min(abs.x + width_, up.x + up.width) - box.x;
    box.height = std::min(abs.y + height_, up.y + up.height) - box.y;
    return box;
}

void GLWindow::GetScreenRect(int *out4) const {
    Guard hold;
    const Point abs = GetAbsPos();
    out4[0] = abs.x;
    out4[1] = abs.y;
    out4[2] = abs.x + rect_[2] - rect_[0];
    out4[3] = abs.y + rect_[3] - rect_[1];
}

bool GLWindow::Contains(int x, int y) const {
    return rect_[0] <= x && x <= rect_[2] && rect_[1] <= y && y <= rect_[3];
}

// ---- frame pass steps ----

void GLWindow::RebuildSurfaceQuad(int parentHeight) {
    if (parentHeight <= 0) return;
    const float hw = static_cast<float>(width_) / static_cast<float>(parentHeight);
    const float hh = static_cast<float>(height_) / static_cast<float>(parentHeight);
    const float u = target_.GetUScale(), v = target_.GetVScale();
    // GL_T2F_V3F: s, t, x, y, z.
    const float quad[4][5] = {
        {0, 0, -hw, -hh, 0}, {u, 0, hw, -hh, 0}, {0, v, -hw, hh, 0}, {u, v, hw, hh, 0}};
    surface_.SetVertexData(quad, 4, GL_TRIANGLE_STRIP, GL_T2F_V3F);
    surface_.AdoptTextureId(target_.GetTextureId());
}

void GLWindow::CreateSurface() {
    state_ = kIdle;
    const bool resize = resizing_ && setUpOnce_;
    if (resize && width_ == prevWidth_ && height_ == prevHeight_) {
        resizing_ = false;
        return;
    }
    // The parent went (or goes) before this window was set up: follow it.
    if (parent_ && (!GLWindowManager::IsAlive(parent_) || parent_->state_ == kDestroyPending)) {
        if (!GLWindowManager::IsAlive(parent_)) parent_ = nullptr;
        resizing_ = false;
        state_ = kDestroyPending;
        return;
    }
    int pw = 0, ph = 0;
    const bool haveParent = ParentSize(&pw, &ph);
    if (width_ <= 0 || height_ <= 0 || !haveParent || ph == 0) {
        resizing_ = false;
        RaiseError(resize ? kErrorResize : kErrorSetUp);
        return;
    }
    if (!target_.Configure(format_, width_, height_, depth_, deferSurface_)) {
        resizing_ = false;
        RaiseError(kErrorSurface);
        return;
    }
    RebuildSurfaceQuad(ph);
    const bool first = !setUpOnce_;
    if (parent_ && first && !parent_->children_.Contains(this)) {
        parent_->children_.PushBack(this);
        parent_->Invalidate();
    }
    ComputeRects();
    setUpOnce_ = true;
    if (first) {
        if (!parent_) GLWindowManager::AddTopLevel(this);
        RaiseCreate(GetCamera());
    } else {
        RaiseResize(GetCamera());
    }
    resizing_ = false;
    if (embedded_) Redraw();
    SetFocus(true);
}

void GLWindow::Detach() {
    // Every window that names this one as its parent, linked or still pending, goes with it.
    const PtrList &all = GLWindowManager::GetWindows();
    for (uint32_t i = 0; i < all.count; ++i) {
        GLWindow *window = static_cast<GLWindow *>(all.GetAt(i));
        if (window->parent_ != this) continue;
        window->parent_ = nullptr;
        window->state_ = kDestroyPending;
    }
    children_.Clear();
    if (parent_) {
        parent_->children_.Remove(this);
        parent_->Invalidate();
        parent_ = nullptr;
    } else {
        GLWindowManager::RemoveTopLevel(this);
    }
    SetFocus(false);
    GLWindowManager::Forget(this);
    RaiseDestroy();
}

void GLWindow::Composite() {
    ComputeRects();
    if (!visible_) return;
    if (embedded_) {
        surface_.AddTranslation(x_, y_, 0);
        surface_.Draw();
        offsets_.clear();
        transformed_ = false;
        return;
    }
    const auto [sw, sh] = GetSurfaceSize();
    if (rect_[0] > sw || rect_[1] > sh || rect_[2] < 0 || rect_[3] < 0) return;
    const bool gl = HasGL();
    if (parent_) {
        // Nothing of a window scrolled wholly out of its parent can show, nor of its children.
        const PixelBox own = GetClippedRect();
        if (own.width < 1 || own.height < 1) return;
        const PixelBox clip = parent_->GetClippedRect();
        if (clip.width < 1 || clip.height < 1) return;
        if (gl) {
            GLStateEnable(GL_SCISSOR_TEST);
            GLStateScissor(clip.x, sh - clip.y - clip.height, clip.width, clip.height);
        }
    }
    const Point abs = GetAbsPos();
    if (gl) GLStateViewport(abs.x, sh - abs.y - height_, width_, height_);

    float saved[16];
    Mat4Copy(ProjectionMatrix(), saved);
    Mat4Identity(ProjectionMatrix());
    const float *f = target_.GetFrustum();
    if (target_.GetPerspective())
        GLFrustumMatrix(f[0], f[1], f[2], f[3], f[4], f[5]);
    else
        GLOrthoMatrix(f[0], f[1], f[2], f[3], f[4], f[5]);
    GetCamera()->Apply();
    int screenW = 0, screenH = sh;
    ScreenSize(&screenW, &screenH);
    const float s = static_cast<float>(screenH) / static_cast<float>(height_);
    SetWindowTextScale(s, s, 1.0f);
    Paint(-1);
    SetWindowTextScale(1.0f, 1.0f, 1.0f);
    Mat4Copy(saved, ProjectionMatrix());
    if (parent_ && gl) {
        GLStateScissor(0, 0, sw, sh);
        GLStateDisable(GL_SCISSOR_TEST);
    }
    // By index with the count read again: a paint handler may reorder or add children.
    for (uint32_t i = 0; i < children_.count; ++i)
        static_cast<GLWindow *>(children_.GetAt(i))->Composite();
}

void GLWindow::Paint(int pass) {
    if (g_alphaComposite && format_ == GL_RGBA && alphaPass_) {
        PaintWithAlphaPass();
        return;
    }
    RaisePaint(GetCamera(), pass);
}

// Paints so that the surface's alpha channel receives coverage too: colour blended as usual,
// alpha added.
void GLWindow::PaintWithAlphaPass() {
    if (!HasGL()) {
        RaisePaint(GetCamera(), -1);
        return;
    }
    if (GLExt.loaded && GLEW_VERSION_1_4) {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE);
        RaisePaint(GetCamera(), -1);
        RestoreBlendPair();
        return;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    RaisePaint(GetCamera(), 0);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    GLStateBlendFunc(GL_SRC_ALPHA, GL_ONE);
    RaisePaint(GetCamera(), -1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GLWindow::Redraw() {
    if (state_ == kRedrawPending) state_ = kIdle;
    if (!embedded_) return;
    int screenW = 0, screenH = 0;
    ScreenSize(&screenW, &screenH);
    for (GLWindow *window = this; window;) {
        const float s = static_cast<float>(screenH) / static_cast<float>(window->height_);
        SetWindowTextScale(s, s, 1.0f);
        if (HasGL() && window->target_.Begin()) {
            if (!window->surface_.GetTextureId())
                window->surface_.AdoptTextureId(window->target_.GetTextureId());
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | (window->depth_ ? GL_DEPTH_BUFFER_BIT : 0));
            if (window->format_ == GL_RGBA && window->alphaPass_)
                window->PaintWithAlphaPass();
            else
                window->RaisePaint(window->GetCamera(), -1);
            const bool outer = g_alphaComposite;
            g_alphaComposite = true;
            for (uint32_t i = 0; i < window->children_.count; ++i)
                static_cast<GLWindow *>(window->children_.GetAt(i))->Composite();
            g_alphaComposite = outer;
            window->target_.End();
        }
        SetWindowTextScale(1.0f, 1.0f, 1.0f);
        GLWindow *parent = window->parent_;
        if (!parent) return;
        for (uint32_t i = 0; i < parent->children_.count; ++i) {
            GLWindow *sibling = static_cast<GLWindow *>(parent->children_.GetAt(i));
            // That sibling's own redraw carries on upwards.
            if (sibling != window && sibling->state_ == kRedrawPending) return;
        }
        parent->state_ = kIdle;
        window = parent->embedded_ ? parent : nullptr;
    }
}

GLWindow *GLWindow::HitTestChildren(int x, int y) {
    for (uint32_t i = children_.count; i-- > 0;) {
        GLWindow *child = static_cast<GLWindow *>(children_.GetAt(i));
        if (!child || !child->visible_ || child->transformed_) continue;
        if (child->state_ == kDestroyPending || !child->Contains(x, y)) continue;
        if (!child->enabled_) return nullptr;
        if (child->children_.count > 0)
            return child->HitTestChildren(x - child->rect_[0], y - child->rect_[1]);
        return child;
    }
    return this;
}

// ---- raising events ----

void GLWindow::RaiseCreate(GLCamera *camera) {
    OnCreate(this, camera);
    if (auto cb = Copy(create_); cb.fn) cb.fn(this, camera, cb.user);
}

void GLWindow::RaiseDestroy() {
    OnDestroy(this);
    if (auto cb = Copy(destroy_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseResize(GLCamera *camera) {
    OnResize(this, camera);
    if (auto cb = Copy(resize_); cb.fn) cb.fn(this, camera, cb.user);
}

void GLWindow::RaisePaint(GLCamera *camera, int pass) {
    OnPaint(this, camera, pass);
    if (auto cb = Copy(paint_); cb.fn) cb.fn(this, camera, pass, cb.user);
}

void GLWindow::RaiseError(int code) {
    OnError(this, code);
    if (auto cb = Copy(error_); cb.fn) cb.fn(this, code, cb.user);
}

void GLWindow::RaiseMouseDown(int button, const Point &local, int modifiers, bool alt) {
    if (alt) {
        OnAltMouseDown(this, button, local, modifiers);
        if (auto cb = Copy(altDown_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
        return;
    }
    OnMouseDown(this, button, local, modifiers);
    if (auto cb = Copy(down_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
}

void GLWindow::RaiseMouseUp(int button, const Point &local, int modifiers, bool alt) {
    if (alt) {
        OnAltMouseUp(this, button, local, modifiers);
        if (auto cb = Copy(altUp_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
        return;
    }
    OnMouseUp(this, button, local, modifiers);
    if (auto cb = Copy(up_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
}

void GLWindow::RaiseClick(int button, const Point &local, int modifiers, bool alt) {
    if (alt) {
        OnAltClick(this, button, local, modifiers);
        if (auto cb = Copy(altClick_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
        return;
    }
    OnClick(this, button, local, modifiers);
    if (auto cb = Copy(click_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
}

void GLWindow::RaiseMouseMove(const Point &local, int modifiers, bool alt) {
    if (alt) {
        OnAltMouseMove(this, local, modifiers);
        if (auto cb = Copy(altMove_); cb.fn) cb.fn(this, &local, modifiers, cb.user);
        return;
    }
    OnMouseMove(this, local, modifiers);
    if (auto cb = Copy(move_); cb.fn) cb.fn(this, &local, modifiers, cb.user);
}

void GLWindow::RaiseMouseWheel(const Point &local, int notches, int modifiers) {
    OnMouseWheel(this, local, notches, modifiers);
    if (auto cb = Copy(wheel_); cb.fn) cb.fn(this, &local, notches, modifiers, cb.user);
}

void GLWindow::RaiseMouseEnter() {
    OnMouseEnter(this);
    if (auto cb = Copy(enter_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseMouseLeave() {
    OnMouseLeave(this);
    if (auto cb = Copy(leave_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseFocus() {
    OnFocus(this);
    if (auto cb = Copy(focus_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseKillFocus() {
    OnKillFocus(this);
    if (auto cb = Copy(killFocus_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseKeyDown(int virtualKey, const int *ascii, const wchar_t *text) {
    OnKeyDown(this, virtualKey, ascii, text);
    if (auto cb = Copy(keyDown_); cb.fn) cb.fn(this, virtualKey, ascii, text, cb.user);
}

void GLWindow::RaiseKeyUp(int virtualKey, const int *ascii, const wchar_t *text) {
    OnKeyUp(this, virtualKey, ascii, text);
    if (auto cb = Copy(keyUp_); cb.fn) cb.fn(this, virtualKey, ascii, text, cb.user);
}
