/*
 * Shared base of the text objects. It holds a registry font reference, the set colour and its
 * premultiplied form, letter spacing in pixels and in normalised units, and a queue of one-draw
 * transforms. A subclass draw runs BeginFrame, which saves blend, depth and scale state and sets
 * the text state, then ApplyTransforms and its mesh draw, then EndFrame, which restores the state
 * and empties the queue. A process-wide text scale kept in file statics goes through the state
 * cache's global scale, and translations are divided by it. Changing the font or the spacing
 * forgets the built string, so the next draw rebuilds.
 */
#include "gl/text_base.h"

#include <cstring>
#include <cwchar>

#include "gl/builtin_shaders.h"
#include "gl/font_registry.h"
#include "gl/gl_env.h"
#include "gl/gl_state.h"
#include "gl/render_thread.h"

namespace {

// Off and 1,1,1 until GLTextSetGlobalScale is called; no code here sets the flag back to false.
float g_textScale[3] = {1, 1, 1};
bool g_textScaleOn = false;

// Text offsets are given in unscaled units; the scale is applied around them.
float Unscale(float value, float factor) {
    // Example: a translation of 10 under a scale of 2 is stored as 5, and the scale brings it back
    // to 10. A zero factor leaves the value as it is rather than dividing by zero.
    return factor != 0.0f ? value / factor : value;
}

// Measuring picks the font as the current one only on the render thread; another thread
// measures through the registry without touching it.
void SelectForMeasuring(GLFontFace *font) {
    if (!GLMustParkLoad()) FontRegistry::SetCurrent(font);
}

}  // namespace

void GLTextSetGlobalScale(float x, float y, float z) {
    g_textScale[0] = x;
    g_textScale[1] = y;
    g_textScale[2] = z;
    g_textScaleOn = true;
}

const float *GLTextGetGlobalScale() {
    // Returns the array itself, so a caller sees every later change through the pointer.
    return g_textScale;
}

int TextSizeFromFloat(float size) {
    // Also refuses NaN, whose conversion to int would be undefined.
    if (!(size >= 1.0f) || size > static_cast<float>(GLFontFace::kMaxPixelSize)) return 0;
    // Example: 12.9 gives 12, and 0.5 gives 0.
    return static_cast<int>(size);
}

GLTextBase::~GLTextBase() {
    // Gives back the reference taken in ChangeFont.
    FontRegistry::Release(font_);
}

bool GLTextBase::SetFont(const std::string &file, int pixelSize, int faceIndex) {
    return SetFont(file.c_str(), pixelSize, faceIndex);
}

bool GLTextBase::SetFont(const char *file, int pixelSize, int faceIndex) {
    if (fontMode_ == FontMode::None) return false;
    // OnDemand fonts are requested with mode1 true, Eager ones with false.
    return ChangeFont(file, pixelSize, faceIndex, fontMode_ == FontMode::OnDemand);
}

bool GLTextBase::SetFont(const std::string &file, float pixelSize, int faceIndex) {
    // The float is taken as a fraction here, and the base SetFontRelative answers false for None.
    if (fontMode_ == FontMode::None) return SetFontRelative(file.c_str(), pixelSize, faceIndex);
    return SetFont(file.c_str(), TextSizeFromFloat(pixelSize), faceIndex);
}

bool GLTextBase::SetFontRelative(const char *file, float fraction, int faceIndex) {
    if (fontMode_ == FontMode::None) return false;
    const GLEnv *env = GLEnv::Current();
    // Example: height 480 and fraction 0.05 give 24. A product under 1 gives 0, and SetFont then
    // drops the old font and returns false.
    const int size =
        env ? TextSizeFromFloat(static_cast<float>(env->height) * fraction) : kFallbackFontSize;
    return SetFont(file, size, faceIndex);
}

void GLTextBase::Draw(const std::wstring &text) {
    Draw(text.c_str());
}

void GLTextBase::Draw(const std::string &text) {
    Draw(text.c_str());
}

// The base draws nothing; GLText and GLTextStatic override these.
void GLTextBase::Draw(const wchar_t *text) {}

void GLTextBase::Draw(const char *text) {}

bool GLTextBase::ChangeFont(const char *file, int pixelSize, int faceIndex, bool mode1) {
    // Taking the new font first keeps a font shared with the old key loaded instead of
    // unloading and loading it again.
    GLFontFace *next = pixelSize > 0 ? FontRegistry::Acquire(file, static_cast<unsigned>(pixelSize),
                                                             faceIndex, mode1)
                                     : nullptr;
    // The old font is released even when the new key failed, so a failure leaves font_ null.
    FontRegistry::Release(font_);
    font_ = next;
    // A mesh or texture built from the old font must not be reused.
    ForgetBuiltText();
    return next != nullptr;
}

void GLTextBase::ForgetBuiltText() {
    lastText_.reset();
    lastTextW_.reset();
    // With both strings cleared, the draw paths see no stored string and rebuild.
    builtSerial_ = 0;
}

void GLTextBase::SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    baseColour_[0] = r;
    baseColour_[1] = g;
    baseColour_[2] = b;
    baseColour_[3] = a;
    // Opaque colours are copied unchanged.
    if (a == 255) {
        std::memcpy(colour_, baseColour_, sizeof colour_);
        return;
    }
    // Example: r 200 with a 128 gives 200 × 128/255 = 100.39, truncated to 100.
    const float f = static_cast<float>(a) / 255.0f;
    colour_[0] = static_cast<uint8_t>(static_cast<float>(r) * f);
    colour_[1] = static_cast<uint8_t>(static_cast<float>(g) * f);
    colour_[2] = static_cast<uint8_t>(static_cast<float>(b) * f);
    colour_[3] = a;
}

void GLTextBase::SetColor(const uint32_t *rgba) {
    if (!rgba) return;
    uint8_t c[4];
    // Bytes are read in memory order, so on a little-endian host the word is 0xAABBGGRR.
    std::memcpy(c, rgba, sizeof c);
    SetColorRGBA(c[0], c[1], c[2], c[3]);
}

void GLTextBase::SetAlpha(uint8_t a) {
    // Premultiplies from the stored base colour, so repeated alpha changes lose no precision.
    SetColorRGBA(baseColour_[0], baseColour_[1], baseColour_[2], a);
}

uint32_t GLTextBase::GetColor() const {
    uint32_t packed = 0;
    // Returns the colour as set, not the premultiplied one, in the same byte order SetColor takes.
    std::memcpy(&packed, baseColour_, sizeof packed);
    return packed;
}

void GLTextBase::SetSpacing(int pixels) {
    spacingPx_ = pixels;
    // Without an environment only the pixel spacing changes; the normalised one keeps its old
    // value.
    if (const GLEnv *env = GLEnv::Current()) {
        const int h = env->height != 0 ? env->height : 1;
        // The viewport height spans 2 normalised units. Example: 4 px at height 480 give 4/480 × 2
        // ≈ 0.0167.
        spacingNorm_ = static_cast<float>(pixels) / static_cast<float>(h) * 2.0f;
    }
    ForgetBuiltText();
}

void GLTextBase::SetSpacingNorm(float units) {
    const GLEnv *env = GLEnv::Current();
    const int h = env ? env->height : kFallbackSpacingHeight;
    spacingNorm_ = units;
    // Example: 0.05 units at the fallback height 320 give 8 px.
    const float pixels = units * static_cast<float>(h) * 0.5f;
    // Out of int range (or NaN) would be undefined to convert; such a spacing means nothing.
    spacingPx_ = pixels > -1e9f && pixels < 1e9f ? static_cast<int32_t>(pixels) : 0;
    ForgetBuiltText();
}

int GLTextBase::TextWidth(const char *text) {
    if (!text || !*text || !font_) return 0;
    SelectForMeasuring(font_);
    // The registry measures with both spacing forms; this keeps the pixel width.
    return FontRegistry::Measure(font_, text, std::strlen(text), spacingPx_, spacingNorm_).pixels;
}

int GLTextBase::TextWidthW(const wchar_t *text) {
    if (!text || !*text || !font_) return 0;
    SelectForMeasuring(font_);
    return FontRegistry::MeasureW(font_, text, std::wcslen(text), spacingPx_, spacingNorm_).pixels;
}

float GLTextBase::TextWidthNorm(const char *text) {
    if (!text || !*text || !font_) return 0;
    SelectForMeasuring(font_);
    return FontRegistry::Measure(font_, text, std::strlen(text), spacingPx_, spacingNorm_).norm;
}

float GLTextBase::TextWidthNormW(const wchar_t *text) {
    if (!text || !*text || !font_) return 0;
    SelectForMeasuring(font_);
    return FontRegistry::MeasureW(font_, text, std::wcslen(text), spacingPx_, spacingNorm_).norm;
}

int GLTextBase::CharWidth(char c) {
    if (!font_) return 0;
    SelectForMeasuring(font_);
    // A single character is measured as a one-unit string, so its width includes one spacing.
    return FontRegistry::Measure(font_, &c, 1, spacingPx_, spacingNorm_).pixels;
}

int GLTextBase::CharWidth(wchar_t c) {
    if (!font_) return 0;
    SelectForMeasuring(font_);
    return FontRegistry::MeasureW(font_, &c, 1, spacingPx_, spacingNorm_).pixels;
}

float GLTextBase::CharWidthNorm(char c) {
    if (!font_) return 0;
    SelectForMeasuring(font_);
    return FontRegistry::Measure(font_, &c, 1, spacingPx_, spacingNorm_).norm;
}

float GLTextBase::CharWidthNorm(wchar_t c) {
    if (!font_) return 0;
    SelectForMeasuring(font_);
    return FontRegistry::MeasureW(font_, &c, 1, spacingPx_, spacingNorm_).norm;
}

int GLTextBase::GetFontSize() const {
    // The font may still be held after the registry dropped it, so its fields are read only while
    // it is registered.
    return FontRegistry::IsRegistered(font_) ? static_cast<int>(font_->pixelSize) : 0;
}

std::string GLTextBase::GetFontName() const {
    return FontRegistry::IsRegistered(font_) ? font_->fileName : std::string();
}

void GLTextBase::AddTranslation(float x, float y, float z) {
    // Queued until the next draw: ApplyTransforms uses the queue, and EndFrame or a failed
    // BeginFrame empties it.
    transforms_.push_back(TransformEntry::Translate(x, y, z));
}

void GLTextBase::AddRotation(float x, float y, float z) {
    transforms_.push_back(TransformEntry::Rotate(x, y, z));
}

void GLTextBase::AddRotationRad(float x, float y, float z) {
    // Rotations are stored in degrees.
    AddRotation(RadToDeg(x), RadToDeg(y), RadToDeg(z));
}

bool GLTextBase::BeginFrame(bool empty) {
    GLEnv *env = GLEnv::Current();
    if (!env || empty || !font_ || !FontRegistry::SetCurrent(font_)) {
        // Dropped, so transforms of a draw that did not happen do not add to the next one.
        transforms_.clear();
        return false;
    }
    // Cleared, so that EndFrame restores only what this frame changed.
    frame_ = FrameState();
    // Glyph coverage is both luminance and alpha and the colour is premultiplied, so the blend
    // adds the source as it is.
    frame_.blendSource = GetBlendSource();
    frame_.blendDestination = GetBlendDestination();
    GLStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The depth test is switched off only while the environment clears both colour and depth and
    // the test is on; depthWasOn lets EndFrame turn it back on.
    if (env->GetClearMask() == (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) &&
        GLStateIsEnabled(GL_DEPTH_TEST)) {
        GLStateDisable(GL_DEPTH_TEST);
        frame_.depthWasOn = true;
    }
    EnableTexture2D();
    // GL_MODULATE multiplies each texel by the colour, so glyph coverage takes the text colour.
    SetTexEnvModeCached(static_cast<float>(GL_MODULATE));

    // Shader mode passes the colour as a tint and needs no matrix push; the fixed path sets
    // glColor and pushes the matrix, which EndFrame pops.
    frame_.shaderMode = GLBuiltinProgramsReady();
    if (frame_.shaderMode) {
        GLSetShaderTint(colour_[0] / 255.0f, colour_[1] / 255.0f, colour_[2] / 255.0f,
                        colour_[3] / 255.0f);
    } else {
        glColor4ub(colour_[0], colour_[1], colour_[2], colour_[3]);
        glPushMatrix();
    }
    // Meshes build their modelview in software from the state cache's global scale on both
    // paths, so the text scale goes there; a bare glScalef would be overwritten by the mesh.
    if (g_textScaleOn) {
        const float *saved = GetGlobalScale();
        // The state cache's scale is saved, so EndFrame can put it back.
        std::memcpy(frame_.savedScale, saved, sizeof frame_.savedScale);
        SetGlobalScale(g_textScale[0], g_textScale[1], g_textScale[2]);
        // The fixed pipeline's normals grow with the scale, so they are renormalised while it
        // applies.
        if (!frame_.shaderMode) GLStateEnable(GL_NORMALIZE);
        frame_.scaled = true;
    }
    return true;
}

void GLTextBase::EndFrame() {
    if (frame_.scaled) {
        SetGlobalScale(frame_.savedScale[0], frame_.savedScale[1], frame_.savedScale[2]);
        if (!frame_.shaderMode) GLStateDisable(GL_NORMALIZE);
    }
    if (!frame_.shaderMode) glPopMatrix();
    if (frame_.depthWasOn) GLStateEnable(GL_DEPTH_TEST);
    // The defaults of -1 mean no saved blend; the text blend is then left in place.
    if (frame_.blendSource >= 0 && frame_.blendDestination >= 0)
        GLStateBlendFunc(static_cast<GLenum>(frame_.blendSource),
                         static_cast<GLenum>(frame_.blendDestination));
    transforms_.clear();
}

void GLTextBase::ApplyTransforms(GLObj &mesh) const {
    const float sx = g_textScaleOn ? g_textScale[0] : 1.0f;
    const float sy = g_textScaleOn ? g_textScale[1] : 1.0f;
    // Scale factors are 1 when no text scale is on, so translations pass unchanged.
    const float sz = g_textScaleOn ? g_textScale[2] : 1.0f;
    for (const TransformEntry &entry : transforms_) {
        if (entry.kind == TransformEntry::Translation)
            mesh.AddTranslation(Unscale(entry.x, sx), Unscale(entry.y, sy), Unscale(entry.z, sz));
        else if (entry.kind == TransformEntry::Rotation)
            mesh.AddRotation(entry.x, entry.y, entry.z);
    }
}
