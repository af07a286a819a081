// The frame pass's steps on one window: set-up after Create or Resize, detaching before
// deletion, compositing onto the frame, and redrawing an embedded window's own surface.

#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "gl/matrix.h"
#include "widgets/gl_window.h"
#include "widgets/screen.h"
#include "widgets/text_scale.h"
#include "widgets/window_manager.h"

namespace {

// Set while the children of an embedded window are painted into its surface.
bool g_alphaComposite = false;

// The blend pair the toolkit draws with, set so the state cache ends in step with OpenGL
// after a call that went around it.
void RestoreBlendPair() {
    GLStateBlendFunc(GL_ONE, GL_ZERO);
    GLStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

void GLWindow::RebuildSurfaceQuadLocked(int parentHeight) {
    GLWindowManager::CheckLocked(__func__);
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

void GLWindow::CreateSurfaceLocked() {
    GLWindowManager::CheckLocked(__func__);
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
    const bool haveParent = ParentSizeLocked(&pw, &ph);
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
    RebuildSurfaceQuadLocked(ph);
    const bool first = !setUpOnce_;
    if (parent_ && first && !parent_->children_.Contains(this)) {
        parent_->children_.PushBack(this);
        parent_->Invalidate();
    }
    ComputeRectsLocked();
    setUpOnce_ = true;
    if (first) {
        if (!parent_) GLWindowManager::AddTopLevel(this);
        RaiseCreate(GetCamera());
    } else {
        RaiseResize(GetCamera());
    }
    resizing_ = false;
    if (embedded_) RedrawLocked();
    SetFocus(true);
}

void GLWindow::DetachLocked() {
    GLWindowManager::CheckLocked(__func__);
    // Every window that names this one as its parent, linked or still pending, goes with it.
    const PtrList &all = GLWindowManager::GetWindowsLocked();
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

void GLWindow::CompositeLocked() {
    GLWindowManager::CheckLocked(__func__);
    ComputeRectsLocked();
    if (!visible_) return;
    if (embedded_) {
        surface_.AddTranslation(x_, y_, 0);
        surface_.Draw();
        offsets_.clear();
        transformed_ = false;
        return;
    }
    const auto [sw, sh] = GetSurfaceSizeLocked();
    if (rect_[0] > sw || rect_[1] > sh || rect_[2] < 0 || rect_[3] < 0) return;
    const bool gl = ScreenHasGL();
    if (parent_) {
        // Nothing of a window scrolled wholly out of its parent can show, nor of its children.
        const PixelBox own = GetClippedRectLocked();
        if (own.width < 1 || own.height < 1) return;
        const PixelBox clip = parent_->GetClippedRectLocked();
        if (clip.width < 1 || clip.height < 1) return;
        if (gl) {
            GLStateEnable(GL_SCISSOR_TEST);
            GLStateScissor(clip.x, sh - clip.y - clip.height, clip.width, clip.height);
        }
    }
    const Point abs = GetAbsPosLocked();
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
    GetScreenSize(&screenW, &screenH);
    const float s = static_cast<float>(screenH) / static_cast<float>(height_);
    SetWindowTextScale(s, s, 1.0f);
    PaintLocked(kPaintNormal);
    SetWindowTextScale(1.0f, 1.0f, 1.0f);
    Mat4Copy(saved, ProjectionMatrix());
    if (parent_ && gl) {
        GLStateScissor(0, 0, sw, sh);
        GLStateDisable(GL_SCISSOR_TEST);
    }
    // By index with the count read again: a paint handler may reorder or add children.
    for (uint32_t i = 0; i < children_.count; ++i)
        static_cast<GLWindow *>(children_.GetAt(i))->CompositeLocked();
}

void GLWindow::PaintLocked(int pass) {
    GLWindowManager::CheckLocked(__func__);
    if (g_alphaComposite && format_ == GL_RGBA && alphaPass_) {
        PaintWithAlphaPassLocked();
        return;
    }
    RaisePaint(GetCamera(), pass);
}

// Paints so that the surface's alpha channel receives coverage too: colour blended as usual,
// alpha added.
void GLWindow::PaintWithAlphaPassLocked() {
    GLWindowManager::CheckLocked(__func__);
    if (!ScreenHasGL()) {
        RaisePaint(GetCamera(), kPaintNormal);
        return;
    }
    if (GLExt.loaded && GLEW_VERSION_1_4) {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE);
        RaisePaint(GetCamera(), kPaintNormal);
        RestoreBlendPair();
        return;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    RaisePaint(GetCamera(), kPaintColourOnly);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    GLStateBlendFunc(GL_SRC_ALPHA, GL_ONE);
    RaisePaint(GetCamera(), kPaintNormal);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GLWindow::RedrawLocked() {
    GLWindowManager::CheckLocked(__func__);
    if (state_ == kRedrawPending) state_ = kIdle;
    if (!embedded_) return;
    int screenW = 0, screenH = 0;
    GetScreenSize(&screenW, &screenH);
    for (GLWindow *window = this; window;) {
        const float s = static_cast<float>(screenH) / static_cast<float>(window->height_);
        SetWindowTextScale(s, s, 1.0f);
        if (ScreenHasGL() && window->target_.Begin()) {
            if (!window->surface_.GetTextureId())
                window->surface_.AdoptTextureId(window->target_.GetTextureId());
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | (window->depth_ ? GL_DEPTH_BUFFER_BIT : 0));
            if (window->format_ == GL_RGBA && window->alphaPass_)
                window->PaintWithAlphaPassLocked();
            else
                window->RaisePaint(window->GetCamera(), kPaintNormal);
            const bool outer = g_alphaComposite;
            g_alphaComposite = true;
            for (uint32_t i = 0; i < window->children_.count; ++i)
                static_cast<GLWindow *>(window->children_.GetAt(i))->CompositeLocked();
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
