/*
 * A skinned check box drawn with GL: a box, a check mark over it while checked, and a caption to
 * its right. Each constructor turns its caption into wide text and calls Init. On the render
 * thread, OnCreate and OnResize rebuild the quads, and every paint prepares the caption again
 * under lock_. The UI thread flips checked_ on clicks. The caption setters, font and colour take
 * lock_, so they may run on any thread.
 */
#include "widgets/check_box.h"

#include <utility>

#include "platform/text_encoding.h"
#include "widgets/widget_draw.h"

namespace {

constexpr int kCaptionGap = 6;  // pixels between the box and the caption
constexpr uint8_t kDisabledAlpha = 128;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace

// Horizontal units run from -a to a across w pixels, so one pixel is 2a/w. x is the left edge,
// plus the box and gap, plus half the text width. For example, w=200, a=1, boxWidth=14 and
// textWidth=100 give -1 + 0.2 + 0.5 = -0.3.
ScreenPos CheckBoxCaptionPosition(int w, int h, float a, int boxWidth, int textWidth,
                                  int fontSize) {
    ScreenPos pos;
    if (w > 0) {
        const float fw = static_cast<float>(w);
        pos.x = (a * static_cast<float>(textWidth) / fw - a) +
                2.0f * a * static_cast<float>(boxWidth + kCaptionGap) / fw;
    }
    // Half the font size over the height, e.g. fontSize 12 and h 20 give 0.3. A zero or negative
    // size leaves that coordinate at ScreenPos's default.
    if (h > 0) pos.y = static_cast<float>(fontSize >> 1) / static_cast<float>(h);
    return pos;
}

ZCheckBox::ZCheckBox() = default;

ZCheckBox::ZCheckBox(int x, int y, int width, int height, const char *caption, GLWindow *parent) {
    std::wstring wide;
    WidgetTextFromUtf8(caption, &wide);
    Init(x, y, width, height, std::move(wide), parent);
}

ZCheckBox::ZCheckBox(int x, int y, int width, int height, const std::string &caption,
                     GLWindow *parent)
    : ZCheckBox(x, y, width, height, caption.c_str(), parent) {}

ZCheckBox::ZCheckBox(int x, int y, int width, int height, const wchar_t *caption,
                     GLWindow *parent) {
    // A null caption becomes an empty one rather than being refused.
    Init(x, y, width, height, caption ? std::wstring(caption) : std::wstring(), parent);
}

ZCheckBox::ZCheckBox(int x, int y, int width, int height, const std::wstring &caption,
                     GLWindow *parent) {
    Init(x, y, width, height, caption, parent);
}

ZCheckBox::~ZCheckBox() = default;

void ZCheckBox::Init(int x, int y, int width, int height, std::wstring caption, GLWindow *parent) {
    caption_.Set(std::move(caption));
    Create(GL_RGBA, width, height, false, true, true, parent);
    Move(x, y);
}

const SkinRect &ZCheckBox::GetSkinBoxRect() {
    return GetSkinRect(SkinPiece::CheckBox);
}

const SkinRect &ZCheckBox::GetSkinCheckRect() {
    return GetSkinRect(SkinPiece::CheckMark);
}

int ZCheckBox::GetSkinBoxHeight() {
    return GetSkinCheckBoxHeight();
}

// ---- render thread ----

void ZCheckBox::BuildQuads() {
    const auto [w, h] = GetSize();
    // A window with no area builds no quads, which also avoids dividing by zero.
    if (w <= 0 || h <= 0) return;
    const float a = GetAspect();
    const SkinRect &box = GetSkinBoxRect();
    // The box's left edge sits at -a and it is box.width pixels wide, centred vertically. The mark
    // gets the same rectangle so it lies exactly over the box.
    const float right = -a + 2.0f * a * static_cast<float>(box.width) / static_cast<float>(w);
    const float half = static_cast<float>(box.height) / static_cast<float>(h);
    SetPictureQuad(&box_, box.tex, -a, right, -half, half);
    SetPictureQuad(&checkMark_, GetSkinCheckRect().tex, -a, right, -half, half);
}

// The caller must hold lock_. The size and aspect are read before taking it.
void ZCheckBox::PrepareLocked(int w, int h, float a) {
    const int boxWidth = GetSkinBoxRect().width;
    caption_.Prepare([&](int textWidth, int fontSize) {
        return CheckBoxCaptionPosition(w, h, a, boxWidth, textWidth, fontSize);
    });
}

void ZCheckBox::Layout() {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    ZLockGuard hold(lock_);
    // Forces the caption to be laid out again for the new size.
    caption_.MarkForLayout();
    PrepareLocked(w, h, a);
}

void ZCheckBox::OnCreate(GLWindow *, GLCamera *) {
    BuildQuads();
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    {
        ZLockGuard hold(lock_);
        caption_.Create();
        PrepareLocked(w, h, a);
    }
    // Both quads share the skin texture. GL_MODULATE multiplies its colours by the tint set at
    // paint time.
    for (GLTex *quad : {&box_, &checkMark_}) {
        quad->ShareTexture(GetSkinTexture());
        quad->SetEnvMode(static_cast<float>(GL_MODULATE));
    }
}

void ZCheckBox::OnResize(GLWindow *, GLCamera *) {
    BuildQuads();
    Layout();
}

uint32_t ZCheckBox::GetBoxTint() const {
    const uint32_t tint = GetPressLook() == PressLook::Pressed ? PackRgba(kPressTint) : kWhite;
    // A disabled box keeps its pressed or plain tint at alpha 128.
    return IsEnabled() ? tint : WithAlpha(tint, kDisabledAlpha);
}

void ZCheckBox::OnPaint(GLWindow *, GLCamera *, int) {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    const bool enabled = IsEnabled();
    {
        ZLockGuard hold(lock_);
        PrepareLocked(w, h, a);
        caption_.Draw(enabled ? 255 : kDisabledAlpha);
    }
    const uint32_t boxTint = GetBoxTint();
    box_.SetTintPacked(&boxTint);
    box_.Draw();
    // The mark is drawn only while checked, after the box so it lands on top.
    if (!IsChecked()) return;
    const uint32_t markTint = enabled ? kWhite : WithAlpha(kWhite, kDisabledAlpha);
    checkMark_.SetTintPacked(&markTint);
    checkMark_.Draw();
}

// ---- UI thread ----

void ZCheckBox::OnClick(GLWindow *, int, const Point &, int) {
    // Both kinds of click toggle the same flag. It is not guarded by lock_.
    checked_ = !checked_;
}

void ZCheckBox::OnAltClick(GLWindow *, int, const Point &, int) {
    checked_ = !checked_;
}

// ---- any thread ----

void ZCheckBox::StoreText(std::wstring caption) {
    ZLockGuard hold(lock_);
    caption_.Set(std::move(caption));
}

void ZCheckBox::SetText(const char *caption) {
    std::wstring wide;
    // If the conversion reports failure, the caption stays as it was.
    if (WidgetTextFromUtf8(caption, &wide)) StoreText(std::move(wide));
}

void ZCheckBox::SetText(const std::string &caption) {
    SetText(caption.c_str());
}

void ZCheckBox::SetText(const wchar_t *caption) {
    // A null caption is ignored here, whereas the matching constructor stores an empty one.
    if (caption) StoreText(caption);
}

void ZCheckBox::SetText(const std::wstring &caption) {
    StoreText(caption);
}

std::wstring ZCheckBox::GetTextW() const {
    ZLockGuard hold(lock_);
    return caption_.Get();
}

std::string ZCheckBox::GetText() const {
    ZLockGuard hold(lock_);
    return WideToUtf8String(caption_.Get());
}

void ZCheckBox::SetFont(const std::string &name, int size) {
    ZLockGuard hold(lock_);
    caption_.RequestFont(name, size);
}

void ZCheckBox::SetFont(const char *name, int size) {
    // A null font name changes nothing.
    if (name) SetFont(std::string(name), size);
}

void ZCheckBox::SetCaptionBlack() {
    const uint32_t black = PackRgba(0, 0, 0, 255);
    SetCaptionColour(&black);
}

void ZCheckBox::SetCaptionColour(const uint32_t *rgba) {
    if (!rgba) return;
    ZLockGuard hold(lock_);
    caption_.SetColour(*rgba);
}

ScreenPos ZCheckBox::GetCaptionPosition() const {
    ZLockGuard hold(lock_);
    return caption_.Position();
}
