// Where a window lies: its rects from its normalised position, its absolute and clipped
// rectangles, and hit testing of its children.

#include <algorithm>
#include <cmath>

#include "widgets/gl_window.h"
#include "widgets/screen.h"
#include "widgets/window_manager.h"

namespace {

using Guard = GLWindowManager::Guard;

// IsDefaultCamera tests these with exact float equality, so a camera off by the last bit counts as
// non-default and leaves the rects at -1.
constexpr float kDefaultFov = 45.0f;
constexpr float kDefaultEyeZ = 2.4142137f;
// Added before flooring, so a value that falls just short of a whole pixel through float error
// still lands on it.
constexpr float kRectRounding = 0.1f;

// Only a straight-on camera maps pixels to the normalised units the rects are computed in.
bool IsDefaultCamera(const GLCamera *camera) {
    if (!camera || camera->GetFov() != kDefaultFov) return false;
    const GLVec3f eye = camera->GetEye();
    const GLVec3f target = camera->GetTarget();
    return eye.z == kDefaultEyeZ && target.x == eye.x && target.y == eye.y && target.z == 0.0f;
}

// rect and clip get identical values, in the order left, top, right, bottom.
void SetRects(int *rect, int *clip, int x, int y, int x1, int y1) {
    rect[0] = clip[0] = x;
    rect[1] = clip[1] = y;
    rect[2] = clip[2] = x1;
    rect[3] = clip[3] = y1;
}

}  // namespace

void GLWindow::ComputeRects() {
    Guard hold;
    ComputeRectsLocked();
}

// Rects are in the parent's pixel space, and dx is scaled by the parent's height. Example: parent
// 800×600, width 100 and dx 0 give floor(350.1) = 350, which is centred, while dx 1 gives 650.
// With dy 0 and height 50, y is floor(275.1) = 275, and a larger dy moves the rect up. A zero
// height or a non-default camera gives -1 rects.
void GLWindow::ComputeRectsLocked() {
    GLWindowManager::CheckLocked(__func__);
    int pw = 0, ph = 0;
    GLCamera *camera = nullptr;
    if (parent_) {
        pw = parent_->width_;
        ph = parent_->height_;
        camera = parent_->target_.GetCamera();
    } else if (GetScreenSize(&pw, &ph)) {
        camera = GLWindowManager::GetCamera();
        if (!camera) camera = GLCamera::Default();
    }
    if (ph == 0 || !IsDefaultCamera(camera)) {
        SetRects(rect_, clip_, -1, -1, -1, -1);
        return;
    }
    const GLVec3f eye = camera->GetEye();
    float dx = x_ - eye.x, dy = y_ - eye.y;
    // offsets_ add to the position; CompositeLocked clears them for an embedded window once it is
    // drawn.
    for (const auto &offset : offsets_) {
        dx += offset.first;
        dy += offset.second;
    }
    const float fw = static_cast<float>(pw), fh = static_cast<float>(ph);
    // Rounded down, not towards zero: a window above or left of its parent's edge (a tab
    // raised over the strip, a row scrolled up) would otherwise land a pixel short of its place.
    const int x = static_cast<int>(
        std::floor((fh * dx + fw - static_cast<float>(width_)) * 0.5f + kRectRounding));
    const int y = static_cast<int>(std::floor(fh - fh * ((dy + 1.0f) * 0.5f) -
                                              static_cast<float>(height_) * 0.5f + kRectRounding));
    SetRects(rect_, clip_, x, y, x + width_, y + height_);
}

Point GLWindow::GetAbsPos() const {
    Guard hold;
    return GetAbsPosLocked();
}

// An embedded window is the origin of its own surface, so the sum of rect_ origins up the chain
// stops at the nearest embedded ancestor.
Point GLWindow::GetAbsPosLocked() const {
    GLWindowManager::CheckLocked(__func__);
    if (embedded_) return {};
    Point p{rect_[0], rect_[1]};
    if (parent_) {
        const Point up = parent_->GetAbsPosLocked();
        p.x += up.x;
        p.y += up.y;
    }
    return p;
}

std::pair<int, int> GLWindow::GetSurfaceSize() const {
    Guard hold;
    return GetSurfaceSizeLocked();
}

std::pair<int, int> GLWindow::GetSurfaceSizeLocked() const {
    GLWindowManager::CheckLocked(__func__);
    if (embedded_) return {width_, height_};
    if (parent_) return parent_->GetSurfaceSizeLocked();
    int w = 0, h = 0;
    if (GetScreenSize(&w, &h)) return {w, h};
    return {0, 0};
}

PixelBox GLWindow::GetClippedRect() const {
    Guard hold;
    return GetClippedRectLocked();
}

// This is the intersection with each ancestor's clipped rect. With no overlap, width or height
// comes out zero or negative, which CompositeLocked tests. Example: abs x 90 and width 20 inside a
// parent box spanning 0 to 100 give x 90 and width 10.
PixelBox GLWindow::GetClippedRectLocked() const {
    GLWindowManager::CheckLocked(__func__);
    if (embedded_) return {0, 0, width_, height_};
    const Point abs = GetAbsPosLocked();
    if (!parent_) return {abs.x, abs.y, width_, height_};
    const PixelBox up = parent_->GetClippedRectLocked();
    PixelBox box;
    box.x = std::max(abs.x, up.x);
    box.y = std::max(abs.y, up.y);
    box.width = std::min(abs.x + width_, up.x + up.width) - box.x;
    box.height = std::min(abs.y + height_, up.y + up.height) - box.y;
    return box;
}

void GLWindow::GetScreenRect(int *out4) const {
    Guard hold;
    const Point abs = GetAbsPosLocked();
    out4[0] = abs.x;
    out4[1] = abs.y;
    out4[2] = abs.x + rect_[2] - rect_[0];
    out4[3] = abs.y + rect_[3] - rect_[1];
}

// Both edges are inclusive and in the parent's coordinates, so a rect 100 wide matches 101
// columns.
bool GLWindow::ContainsLocked(int x, int y) const {
    GLWindowManager::CheckLocked(__func__);
    return rect_[0] <= x && x <= rect_[2] && rect_[1] <= y && y <= rect_[3];
}

GLWindow *GLWindow::HitTestChildren(int x, int y) {
    Guard hold;
    return HitTestChildrenLocked(x, y);
}

// Children are tried last first, the reverse of CompositeLocked's drawing order, so the topmost
// child wins. A disabled child that is hit returns null rather than letting lower siblings take
// the point. A hit child with children recurses in its own coordinates and returns itself if none
// of them match.
GLWindow *GLWindow::HitTestChildrenLocked(int x, int y) {
    GLWindowManager::CheckLocked(__func__);
    for (uint32_t i = children_.count; i-- > 0;) {
        GLWindow *child = static_cast<GLWindow *>(children_.GetAt(i));
        if (!child || !child->visible_ || child->transformed_) continue;
        if (child->state_ == kDestroyPending || !child->ContainsLocked(x, y)) continue;
        if (!child->enabled_) return nullptr;
        if (child->children_.count > 0)
            return child->HitTestChildrenLocked(x - child->rect_[0], y - child->rect_[1]);
        return child;
    }
    return this;
}
