/*
 * Builds and draws a progress bar as two eight-vertex strips sharing the skin texture: a back
 * strip that depends only on the width, and a fill strip rebuilt whenever the fraction differs
 * from the one last drawn. Value, bounds and colours are atomics that any thread may set; each
 * setter that touches the value or a bound recomputes the fraction at once, so the render thread
 * only reads GetFraction. Strips are made in OnCreate (only once the skin is loaded) and OnResize;
 * OnPaint tints the back, then the fill, along the colour ramp and draws both.
 */
#include "widgets/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "widgets/widget_draw.h"

namespace {

// The default for all three tints; under GL_MODULATE a white tint leaves the texture's colours as
// they are.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// One column of the strip at horizontal position x: the top vertex at y +1 and the bottom at y -1,
// both at depth 0 and texture column s.
void Pair(VertexT2fV3f *out, float s, const TexCoords &tex, float x) {
    out[0] = {s, tex.topT, x, 1.0f, 0.0f};
    out[1] = {s, tex.bottomT, x, -1.0f, 0.0f};
}

}  // namespace

void BuildProgressBack(VertexT2fV3f out[8], int w, float a, const SkinRect &back) {
    BuildHorizontal3Slice(out, a, CapUnits(back.width, w, a), back.tex);
}

void BuildProgressFill(VertexT2fV3f out[8], int w, float a, const SkinRect &fwd, float textureWidth,
                       float f) {
    const float fw = static_cast<float>(w);
    // Kept at least 1 so the half-cap texture step below never divides by zero.
    const float texels = textureWidth < 1.0f ? 1.0f : textureWidth;
    const TexCoords &t = fwd.tex;
    float cap = CapUnits(fwd.width, w, a);
    float middle = 0;
    float innerS = t.rightS;
    // Example, w 200, a 1.5, piece width 10, f 0.5: 100 pixels filled, so both caps fit; middle is
    // 1.5 - 2 x cap and the columns fall at -1.5, -1.5 + cap, -cap and end 0.
    if (fw * f >= 2.0f * static_cast<float>(fwd.width)) {
        middle = 2.0f * a * f - 2.0f * cap;
    } else {
        // Too short for both caps: each shows half the fill's length of its piece.
        cap = a * f;
        innerS = t.leftS + fw * f * 0.5f / texels;
    }
    const float end = -a + 2.0f * a * f;
    Pair(out + 0, t.leftS, t, -a);
    Pair(out + 2, innerS, t, -a + cap);
    Pair(out + 4, innerS, t, -a + cap + middle);
    // Ending on leftS mirrors the piece, so the right cap reads the texture backwards from innerS.
    Pair(out + 6, t.leftS, t, end);
}

uint32_t ProgressFillTint(uint32_t colour1, uint32_t colour2, float f) {
    uint8_t from[4], to[4], out[4];
    UnpackRgba(colour1, from);
    UnpackRgba(colour2, to);
    for (int i = 0; i < 4; ++i) {
        // Example: channel 0 to 255 at f 0.5 gives 127.5, truncated to 127.
        const float c = (static_cast<float>(to[i]) - static_cast<float>(from[i])) * f +
                        static_cast<float>(from[i]);
        out[i] = static_cast<uint8_t>(std::clamp(std::trunc(c), 0.0f, 255.0f));
    }
    return PackRgba(out);
}

ZProgressBar::ZProgressBar() : colour1_(kWhite), colour2_(kWhite), backColour_(kWhite) {}

ZProgressBar::ZProgressBar(int x, int y, int width, int height, GLWindow *parent) : ZProgressBar() {
    Create(GL_RGBA, width, height, false, true, true, parent);
    Move(x, y);
}

ZProgressBar::~ZProgressBar() = default;

std::pair<int, int> ZProgressBar::GetSkinSize() {
    const SkinRect &back = GetSkinBackRect();
    return {back.width, back.height};
}

const SkinRect &ZProgressBar::GetSkinBackRect() {
    return GetSkinRect(SkinPiece::ProgressBack);
}

const SkinRect &ZProgressBar::GetSkinFwdRect() {
    return GetSkinRect(SkinPiece::ProgressFwd);
}

// ---- any thread ----

void ZProgressBar::UpdateFraction() {
    // With min 0, max -100 and value -50 the range is -100, and fabs still gives a fraction of
    // 0.5.
    const float range = max_.load() - min_.load();
    const float fraction = range != 0.0f ? std::fabs(value_.load() / range) : 0.0f;
    // An infinite or NaN quotient, for example from an infinite bound, falls back to an empty bar.
    fraction_ = std::isfinite(fraction) ? fraction : 0.0f;
}

void ZProgressBar::SetValue(float value) {
    const float lo = std::min(min_.load(), max_.load());
    const float hi = std::max(min_.load(), max_.load());
    // A progress of 0 / 0 (a length not known yet) must not reach the vertices.
    value_ = std::isnan(value) ? min_.load() : std::clamp(value, lo, hi);
    UpdateFraction();
}

void ZProgressBar::SetMin(float minimum) {
    min_ = minimum;
    UpdateFraction();
}

void ZProgressBar::SetMax(float maximum) {
    max_ = maximum;
    UpdateFraction();
}

void ZProgressBar::SetColour1(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    colour1_ = PackRgba(r, g, b, a);
}

void ZProgressBar::SetColour1(const uint32_t *rgba) {
    if (rgba) colour1_ = *rgba;
}

void ZProgressBar::SetColour2(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    colour2_ = PackRgba(r, g, b, a);
}

void ZProgressBar::SetColour2(const uint32_t *rgba) {
    if (rgba) colour2_ = *rgba;
}

void ZProgressBar::SetBackColour(const uint32_t *rgba) {
    if (rgba) backColour_ = *rgba;
}

void ZProgressBar::SetBackColour(uint8_t g, uint8_t b) {
    // Red and alpha are forced to 255; only green and blue come from the caller.
    backColour_ = PackRgba(255, g, b, 255);
}

// ---- render thread ----

void ZProgressBar::BuildBack() {
    VertexT2fV3f strip[8];
    BuildProgressBack(strip, GetSize().first, GetAspect(), GetSkinBackRect());
    SetStrip(&back_, strip);
}

void ZProgressBar::BuildFill(float fraction) {
    VertexT2fV3f strip[8];
    const float texels = static_cast<float>(GetSkinTexture()->GetTextureWidth());
    BuildProgressFill(strip, GetSize().first, GetAspect(), GetSkinFwdRect(), texels, fraction);
    SetStrip(&fill_, strip);
    // lastDrawn_ is what OnPaint compares against to skip needless rebuilds.
    lastDrawn_ = fraction;
    ++fillBuilds_;
}

void ZProgressBar::OnCreate(GLWindow *, GLCamera *) {
    // Without a skin no strips are built and no texture is shared; OnResize and OnPaint still run
    // on the empty strips.
    if (!IsSkinLoaded()) return;
    BuildBack();
    BuildFill(GetFraction());
    back_.ShareTexture(GetSkinTexture());
    fill_.ShareTexture(GetSkinTexture());
    back_.SetEnvMode(static_cast<float>(GL_MODULATE));
    fill_.SetEnvMode(static_cast<float>(GL_MODULATE));
}

void ZProgressBar::OnResize(GLWindow *, GLCamera *) {
    BuildBack();
    BuildFill(GetFraction());
}

void ZProgressBar::OnPaint(GLWindow *, GLCamera *, int) {
    // The tint is copied to a local first because SetTintPacked takes a pointer and the member is
    // an atomic.
    const uint32_t backTint = backColour_;
    back_.SetTintPacked(&backTint);
    back_.Draw();
    const float fraction = GetFraction();
    // The fraction is read once so the strip and its tint agree even if another thread sets a new
    // value meanwhile.
    if (fraction != lastDrawn_) BuildFill(fraction);
    const uint32_t fillTint = ProgressFillTint(colour1_, colour2_, fraction);
    fill_.SetTintPacked(&fillTint);
    fill_.Draw();
}
