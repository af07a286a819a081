/*
 * Turns a caption into wide text under the tab lock on any thread, and keeps the tab colour in an
 * atomic word. On the render thread it builds the skin strip at OnCreate and OnResize, and at each
 * paint it tints and draws the strip, then places and draws the caption. TabCaptionPosition is
 * called back by WidgetText::Prepare only when a layout is needed.
 */
#include "widgets/tab_button.h"

#include <utility>

#include "platform/text_encoding.h"
#include "widgets/widget_draw.h"

namespace {

constexpr uint8_t kDisabledAlpha = 128;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

int MakeEven(int value) {
    return value + (value & 1);
}

}  // namespace

ScreenPos TabCaptionPosition(int w, int h, float a, int textWidth, int fontSize) {
    ScreenPos pos;
    if (w > 0) {
        const float fw = static_cast<float>(w);
        // This works out to a * (MakeEven(textWidth) - textWidth) / w: 0 for an even width, and a
        // / w for an odd one, which is half of a pixel's 2a / w units; with w 200, a 1.5 and
        // textWidth 101, x is 0.0075.
        pos.x = a * (fw - static_cast<float>(textWidth)) / fw +
                (a * static_cast<float>(MakeEven(textWidth)) / fw - a);
    }
    // The baseline sits half the font size below the centre; this lifts it into the tab.
    const int n = (h - (fontSize >> 1)) >> 1;
    // With h 32 and fontSize 12, n is (32 - 6) >> 1 = 13 and y is 1/13; a tab too low for n to be
    // positive gets 0.
    pos.y = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    return pos;
}

ZTabButton::ZTabButton() : tabColour_(kWhite) {}

ZTabButton::ZTabButton(int x, int y, int width, int height, const char *caption, GLWindow *parent)
    : ZTabButton() {
    Init(x, y, width, height, caption, parent);
}

ZTabButton::ZTabButton(int x, int y, int width, int height, const std::string &caption,
                       GLWindow *parent)
    : ZTabButton() {
    Init(x, y, width, height, caption.c_str(), parent);
}

ZTabButton::~ZTabButton() = default;

void ZTabButton::Init(int x, int y, int width, int height, const char *caption, GLWindow *parent) {
    SetText(caption);
    Create(GL_RGBA, width, height, false, true, true, parent);
    Move(x, y);
}

const SkinRect &ZTabButton::GetSkinRect() {
    // Qualified to reach the free skin getter, which this member's own name hides.
    return ::GetSkinRect(SkinPiece::Tab);
}

int ZTabButton::GetSkinHeight() {
    return GetSkinTabHeight();
}

// ---- any thread ----

void ZTabButton::SetText(const char *caption) {
    if (!caption) return;
    // Measured and drawn in the wide form, so a caption such as "Bokmål" shows its own letters.
    std::wstring wide = Utf8OrLatin1ToWString(caption);
    ZLockGuard hold(lock_);
    caption_ = caption;
    text_.Set(std::move(wide));
}

void ZTabButton::SetText(const std::string &caption) {
    SetText(caption.c_str());
}

std::string ZTabButton::GetText() const {
    ZLockGuard hold(lock_);
    return caption_;
}

void ZTabButton::SetTabColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    tabColour_ = PackRgba(r, g, b, a);
}

void ZTabButton::SetTabColour(const uint32_t *rgba) {
    if (rgba) tabColour_ = *rgba;
}

void ZTabButton::SetTextColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint32_t rgba = PackRgba(r, g, b, a);
    SetTextColour(&rgba);
}

void ZTabButton::SetTextColour(const uint32_t *rgba) {
    if (!rgba) return;
    ZLockGuard hold(lock_);
    text_.SetColour(*rgba);
}

uint32_t ZTabButton::GetTabTint() const {
    // One atomic load, so both branches use the same colour; a disabled tab keeps r, g and b and
    // has its alpha replaced by 128, not scaled.
    const uint32_t colour = tabColour_;
    return IsEnabled() ? colour : WithAlpha(colour, kDisabledAlpha);
}

ScreenPos ZTabButton::GetCaptionPosition() const {
    ZLockGuard hold(lock_);
    return text_.Position();
}

// ---- render thread ----

void ZTabButton::BuildQuad() {
    const int w = GetSize().first;
    const float a = GetAspect();
    const SkinRect &tab = GetSkinRect();
    VertexT2fV3f strip[8];
    // tab.width is the skin tab's width in pixels, 0 for an empty piece, which leaves no caps;
    // with w 120, a 1.5 and width 20 the caps are 0.5 units, so the slices meet at -1.5, -1, 1 and
    // 1.5.
    BuildHorizontal3Slice(strip, a, CapUnits(tab.width, w, a), tab.tex);
    SetStrip(&quad_, strip);
}

void ZTabButton::PrepareLocked(int w, int h, float a) {
    text_.Prepare([&](int textWidth, int fontSize) {
        return TabCaptionPosition(w, h, a, textWidth, fontSize);
    });
}

void ZTabButton::OnCreate(GLWindow *, GLCamera *) {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    {
        ZLockGuard hold(lock_);
        text_.Create();
        PrepareLocked(w, h, a);
    }
    if (!IsSkinLoaded()) return;
    BuildQuad();
    quad_.ShareTexture(GetSkinTexture());
    // GL_MODULATE multiplies the texture by the tint, which is how the tab colour and the disabled
    // alpha reach the picture.
    quad_.SetEnvMode(static_cast<float>(GL_MODULATE));
}

void ZTabButton::OnResize(GLWindow *, GLCamera *) {
    BuildQuad();
    ZLockGuard hold(lock_);
    text_.MarkForLayout();
}

void ZTabButton::OnPaint(GLWindow *, GLCamera *, int) {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    // Read at every paint, so a colour or enabled change made on another thread shows on the next
    // frame; the quad is drawn first so the caption lies over it.
    const uint32_t tint = GetTabTint();
    quad_.SetTintPacked(&tint);
    quad_.Draw();
    ZLockGuard hold(lock_);
    PrepareLocked(w, h, a);
    text_.Draw(IsEnabled() ? 255 : kDisabledAlpha);
}
