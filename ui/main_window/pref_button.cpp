/*
 * Draws the Preferences button. The label sits at the left, lifted kLabelLift pixels above the
 * middle. The skin's settings pictures sit flush with the right edge, centred vertically.
 * BuildQuads lays both on create and on every resize; each paint picks the pressed or normal
 * picture by the held state and tints it and the label with the enabled or disabled alpha.
 */
#include "ui/main_window/pref_button.h"

#include "gl/layout.h"
#include "ui/main_window/app_skin.h"
#include "widgets/label.h"
#include "widgets/widget_draw.h"

namespace {

constexpr uint32_t kLabelWhite = 0xFFFFFFFFu;

// Window pixels (from the top-left corner) into the window's own units.
float UnitX(int px, int w, float a) {
    // x runs from -a at pixel 0 to a at pixel w; with w 200 and a 2, pixel 50 gives -2 + 4 * 50 /
    // 200 = -1.
    return -a + 2.0f * a * static_cast<float>(px) / static_cast<float>(w);
}
float UnitY(float py, int h) {
    // y runs from 1 at the top to -1 at the bottom; with h 40, pixel 10 gives 1 - 20 / 40 = 0.5.
    return 1.0f - 2.0f * py / static_cast<float>(h);
}

}  // namespace

MoPrefButton::MoPrefButton(int x, int y, int width, int height) {
    label_.Set(kCaption);
    label_.SetColour(kLabelWhite);
    Create(GL_RGBA, width, height, false, true, true, nullptr);
    Move(x, y);
}

MoPrefButton::~MoPrefButton() = default;

void MoPrefButton::BuildQuads() {
    const auto [w, h] = GetSize();
    if (w <= 0 || h <= 0) return;
    const float a = GetAspect();
    label_.MarkForLayout();
    label_.Prepare([&](int textWidth, int fontSize) {
        ScreenPos pos = LabelTextPosition(w, h, a, textWidth, fontSize, 0);
        // Only the height of the computed position is replaced, putting the text's middle at (h -
        // fontSize) / 2 - kLabelLift + fontSize / 2; with h 30 and font size 12 that is 9 - 3 + 6
        // = 12, three pixels above the middle at 15.
        const int top = (h - fontSize) / 2 - kLabelLift;
        pos.y = UnitY(static_cast<float>(top) + static_cast<float>(fontSize) / 2.0f, h);
        return pos;
    });

    if (!IsAppSkinLoaded()) return;
    const AppSkin &skin = GetAppSkin();
    const int iw = AppSkinRectWidth(skin.settingsUp);
    const int ih = AppSkinRectHeight(skin.settingsUp);
    const int left = w - iw;
    const int top = (h - ih) / 2;
    const float l = UnitX(left, w, a), r = UnitX(w, w, a);
    const float t = UnitY(static_cast<float>(top), h);
    const float b = UnitY(static_cast<float>(top + ih), h);
    SetPictureQuad(&normal_, AppSkinTexCoords(skin.settingsUp), l, r, b, t);
    SetPictureQuad(&pressed_, AppSkinTexCoords(skin.settingsDown), l, r, b, t);
    normal_.ShareTexture(GetAppSkinTexture());
    pressed_.ShareTexture(GetAppSkinTexture());
}

void MoPrefButton::OnCreate(GLWindow *, GLCamera *) {
    label_.Create();
    BuildQuads();
}

void MoPrefButton::OnResize(GLWindow *, GLCamera *) {
    BuildQuads();
}

void MoPrefButton::OnPaint(GLWindow *, GLCamera *, int) {
    const uint8_t alpha = GetAlpha();
    GLTex &quad = ShowsPressed() ? pressed_ : normal_;
    quad.SetTintAlpha(alpha);
    quad.Draw();
    label_.Draw(alpha);
}
