#pragma once
// What both text objects share: the font (a registry reference), colour, letter spacing, the
// per-draw transforms, the embedded texture and the last string built into it. A string is
// drawn centred horizontally on the object's origin with its baseline half the font's pixel
// size below it. Render thread only, except measuring: TextWidth and the other measures may be
// called from any thread (they take the font registry's lock and switch the current font only
// on the render thread).
//
// 8-bit strings are byte = character code 0-255; wide strings are UTF-32 code points, and any
// code past the font's table is not drawn (it still takes its letter spacing).

#include <cstdint>
#include <optional>
#include <string>

#include "gl/font_face.h"
#include "gl/gl_tex.h"
#include "gl/matrix.h"

class GLTextBase {
public:
    // Without an environment SetFontRelative uses this size and SetSpacingNorm this height.
    static constexpr int kFallbackFontSize = 12;
    static constexpr int kFallbackSpacingHeight = 320;

    GLTextBase() = default;
    virtual ~GLTextBase();
    GLTextBase(const GLTextBase &) = delete;
    GLTextBase &operator=(const GLTextBase &) = delete;

    virtual bool SetFont(const std::string &file, int pixelSize, int faceIndex);
    // Acquires the new font in the text's font mode, then releases the old one; true when a
    // font was obtained. A failure leaves the object without a font. A bare base has no font
    // mode: false.
    virtual bool SetFont(const char *file, int pixelSize, int faceIndex);
    // The text classes truncate the size; a bare base forwards to SetFontRelative.
    virtual bool SetFont(const std::string &file, float pixelSize, int faceIndex);
    // Size = viewport height x fraction (kFallbackFontSize without an environment). A bare
    // base: false.
    virtual bool SetFontRelative(const char *file, float fraction, int faceIndex);
    virtual void Draw(const std::wstring &text);
    virtual void Draw(const std::string &text);
    virtual void Draw(const wchar_t *text);
    virtual void Draw(const char *text);

    // Colour as set; the colour drawn is premultiplied by its alpha.
    void SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // A packed word in memory order R, G, B, A; ignored when null.
    void SetColor(const uint32_t *rgba);
    void SetAlpha(uint8_t a);
    uint32_t GetColor() const;
    uint8_t GetAlpha() const { return baseColour_[3]; }
    const uint8_t *GetDrawnColor() const { return colour_; }

    void SetSpacing(int pixels);
    void SetSpacingNorm(float units);
    int GetSpacing() const { return spacingPx_; }
    float GetSpacingNorm() const { return spacingNorm_; }

    // Widths include the spacing after the last character; 0 for a null or empty string, no
    // font or a font the registry no longer holds.
    int TextWidth(const char *text);
    int TextWidth(const std::string &text) { return TextWidth(text.c_str()); }
    int TextWidthW(const wchar_t *text);
    int TextWidthW(const std::wstring &text) { return TextWidthW(text.c_str()); }
    float TextWidthNorm(const char *text);
    float TextWidthNorm(const std::string &text) { return TextWidthNorm(text.c_str()); }
    float TextWidthNormW(const wchar_t *text);
    float TextWidthNormW(const std::wstring &text) { return TextWidthNormW(text.c_str()); }
    int CharWidth(char c);
    int CharWidth(wchar_t c);
    float CharWidthNorm(char c);
    float CharWidthNorm(wchar_t c);

    int GetFontSize() const;
    std::string GetFontName() const;
    GLFontFace *GetFont() const { return font_; }

    // Applied to the next draw only, in the order added.
    void AddTranslation(float x, float y, float z);
    void AddRotation(float x, float y, float z);
    void AddRotationRad(float x, float y, float z);

    GLTex &GetTexture() { return texture_; }

protected:
    // The kind of registry font a text class draws from: GLText eager ones, GLTextStatic
    // on-demand ones; None is a bare base, which takes no font.
    enum class FontMode { None, Eager, OnDemand };
    explicit GLTextBase(FontMode mode) : fontMode_(mode) {}

    // Swaps the held font for the one of this key; clears what was built with the old one.
    bool ChangeFont(const char *file, int pixelSize, int faceIndex, bool mode1);
    // The next draw builds its mesh or texture again.
    void ForgetBuiltText();

    // The common frame around a draw: false (nothing to draw) without an environment, for an
    // empty string, without a font or when the registry no longer holds it. Otherwise the
    // blend, depth, texture, colour and scale state is set until EndFrame.
    bool BeginFrame(bool empty);
    void EndFrame();
    // Hands the text's transforms to a mesh about to be drawn.
    void ApplyTransforms(GLObj &mesh) const;

    // The font a built mesh or texture belongs to, so a font reloaded at the same address is
    // never mistaken for it.
    bool BuiltWithCurrentFont() const { return font_ && builtSerial_ == font_->loadSerial; }

    GLFontFace *font_ = nullptr;
    TransformList transforms_;
    uint8_t colour_[4] = {255, 255, 255, 255};
    uint8_t baseColour_[4] = {255, 255, 255, 255};
    float spacingNorm_ = 0;
    int32_t spacingPx_ = 0;
    GLTex texture_;
    std::optional<std::string> lastText_;
    std::optional<std::wstring> lastTextW_;
    uint64_t builtSerial_ = 0;

private:
    const FontMode fontMode_ = FontMode::None;
    struct FrameState {
        GLint blendSource = -1, blendDestination = -1;
        bool depthWasOn = false;
        bool scaled = false;
        float savedScale[3] = {1, 1, 1};
        bool shaderMode = false;
    } frame_;
};

// A float pixel size truncated to a font size; 0 (no font) for sizes no font can have.
int TextSizeFromFloat(float size);

// The process-wide text scale (the window manager's screen-to-window ratio while it composites
// a window). Render thread only.
void GLTextSetGlobalScale(float x, float y, float z);
const float *GLTextGetGlobalScale();
