/*
 * Implements two pressable picture buttons whose constructors only queue creation through Create
 * and Move. Their pictures are built when the frame pass runs OnCreate, rebuilt on OnResize and
 * drawn in OnPaint. ZGfxButton turns pixel rectangles of a borrowed image into texture coordinates
 * up front, then builds window-sized quads that share that image and picks one by press look and
 * enabled state. ZSimpleGfxButton draws the skin's close-button quad, tinted by the colour of its
 * current press look.
 */
#include "widgets/gfx_button.h"

#include "widgets/widget_draw.h"

namespace {

constexpr uint8_t kEnabledAlpha = 255;
constexpr uint8_t kDisabledAlpha = 128;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

TexCoords PictureIn(const GLTex &image, const ImageRect &rect) {
    return ImageRectTexCoords(rect, image.GetTextureWidth(), image.GetTextureHeight(),
                              image.GetImageHeight());
}

// BuildQuads treats all four coordinates at zero as no picture and builds nothing.
bool IsZero(const TexCoords &tex) {
    return tex.leftS == 0 && tex.bottomT == 0 && tex.rightS == 0 && tex.topT == 0;
}

}  // namespace

// ---- ZGfxButton ----

ZGfxButton::ZGfxButton(GLTex *image, const ImageRect *normal, int x, int y, int width, int height,
                       GLWindow *parent, const ImageRect *pressed) {
    // Without a picture there is nothing to show or press; an image of no size would also
    // divide by zero below.
    if (!image || !normal || image->GetTextureWidth() == 0 || image->GetTextureHeight() == 0)
        return;
    // Cleared only after every check passes, so an early return leaves the button inert and never
    // created.
    inert_ = false;
    image_ = image;
    normalTex_ = PictureIn(*image, *normal);
    if (pressed) {
        pressedTex_ = PictureIn(*image, *pressed);
        hasPressed_ = true;
    }
    Create(GL_RGBA, width, height, false, true, true, parent);
    Move(x, y);
}

ZGfxButton::~ZGfxButton() = default;

void ZGfxButton::BuildQuads() {
    if (inert_ || IsZero(normalTex_)) return;
    // Both quads use the window's width-over-height ratio, e.g. 2.0 for a 64 by 32 button.
    const float a = GetAspect();
    SetWindowQuad(&normal_, normalTex_, a);
    normal_.ShareTexture(image_);
    if (!hasPressed_) return;
    SetWindowQuad(&pressed_, pressedTex_, a);
    pressed_.ShareTexture(image_);
}

void ZGfxButton::OnCreate(GLWindow *, GLCamera *) {
    BuildQuads();
}

void ZGfxButton::OnResize(GLWindow *, GLCamera *) {
    BuildQuads();
}

void ZGfxButton::OnPaint(GLWindow *, GLCamera *, int) {
    // Without a pressed picture the normal quad is shown in every press look.
    GLTex &quad = hasPressed_ && GetPressLook() == PressLook::Pressed ? pressed_ : normal_;
    // Alpha 128 of 255 draws a disabled button at about half opacity.
    quad.SetTintAlpha(IsEnabled() ? kEnabledAlpha : kDisabledAlpha);
    quad.Draw();
}

// ---- ZSimpleGfxButton ----

ZSimpleGfxButton::ZSimpleGfxButton()
    : normalColour_(kWhite), pressedColour_(kWhite), hoverColour_(kWhite) {}

ZSimpleGfxButton::ZSimpleGfxButton(int x, int y, int width, int height, GLWindow *parent)
    : ZSimpleGfxButton() {
    Create(GL_RGBA, width, height, false, true, true, parent);
    Move(x, y);
}

ZSimpleGfxButton::~ZSimpleGfxButton() = default;

const SkinRect &ZSimpleGfxButton::GetSkinRect() {
    return ::GetSkinRect(SkinPiece::CloseButton);
}

std::pair<int, int> ZSimpleGfxButton::GetSkinSize() {
    const SkinRect &rect = GetSkinRect();
    return {rect.width, rect.height};
}

void ZSimpleGfxButton::BuildQuad() {
    SetWindowQuad(&quad_, GetSkinRect().tex, GetAspect());
}

void ZSimpleGfxButton::OnCreate(GLWindow *, GLCamera *) {
    // Without a loaded skin the quad gets no texture here, though OnResize still rebuilds its
    // geometry.
    if (!IsSkinLoaded()) return;
    BuildQuad();
    quad_.ShareTexture(GetSkinTexture());
    // GL_MODULATE multiplies the skin texels by the tint, so the default white leaves them
    // unchanged.
    quad_.SetEnvMode(static_cast<float>(GL_MODULATE));
}

void ZSimpleGfxButton::OnResize(GLWindow *, GLCamera *) {
    BuildQuad();
}

void ZSimpleGfxButton::OnPaint(GLWindow *, GLCamera *, int) {
    const uint32_t colour = GetCurrentColour();
    quad_.SetTintPacked(&colour);
    quad_.Draw();
}

// Normal, and any look not listed, falls through to the normal colour.
uint32_t ZSimpleGfxButton::GetCurrentColour() const {
    switch (GetPressLook()) {
        case PressLook::Pressed:
            return pressedColour_;
        case PressLook::Hover:
            return hoverColour_;
        case PressLook::Normal:
            break;
    }
    return normalColour_;
}

void ZSimpleGfxButton::SetNormalColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    normalColour_ = PackRgba(r, g, b, a);
}

void ZSimpleGfxButton::SetNormalColour(const uint32_t *rgba) {
    if (rgba) normalColour_ = *rgba;
}

void ZSimpleGfxButton::SetPressedColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    pressedColour_ = PackRgba(r, g, b, a);
}

void ZSimpleGfxButton::SetPressedColour(const uint32_t *rgba) {
    if (rgba) pressedColour_ = *rgba;
}

void ZSimpleGfxButton::SetHoverColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    hoverColour_ = PackRgba(r, g, b, a);
}

void ZSimpleGfxButton::SetHoverColour(const uint32_t *rgba) {
    if (rgba) hoverColour_ = *rgba;
}
