#pragma once
// GLTextStatic: text from an on-demand (mode 1) font, rendered once per distinct string into
// one luminance-alpha texture of the string's pixel width by twice the font size, baseline on
// row P, and drawn as one quad until the string, the font or the spacing changes. Any
// character of the Basic Multilingual Plane. Render thread only (measuring: see GLTextBase).

#include "gl/text_base.h"

class GLTextStatic : public GLTextBase {
public:
    GLTextStatic() : GLTextBase(FontMode::OnDemand) {}

    using GLTextBase::Draw;

    void Draw(const wchar_t *text) override;
    void Draw(const char *text) override;

    // How many times a string was rendered into the texture (for tests of the caching).
    int RenderCount() const { return renderCount_; }

private:
    template <typename Char>
    void DrawCodes(const Char *text, size_t length);
    template <typename Char>
    void RenderText(const Char *text, size_t length);
    void DrawQuad();

    int renderCount_ = 0;
};
