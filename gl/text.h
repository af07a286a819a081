#pragma once
// GLText: text drawn from an eager (mode 0) font, either as one mesh over the font's atlas,
// built once per distinct string, or glyph by glyph when the font has one texture per glyph.
// Render thread only (measuring: see GLTextBase).

#include "gl/text_base.h"

class GLText : public GLTextBase {
public:
    // More glyphs than this would overflow the mesh's 16-bit indices; the rest is not drawn.
    static constexpr size_t kMaxMeshGlyphs = 65535 / 6;

    GLText() : GLTextBase(FontMode::Eager) {}

    using GLTextBase::Draw;

    void Draw(const wchar_t *text) override;
    void Draw(const char *text) override;

private:
    template <typename Char>
    void DrawCodes(const Char *text, size_t length);
    template <typename Char>
    void DrawPerGlyph(const Char *text, size_t length);
    template <typename Char>
    void DrawFromAtlas(const Char *text, size_t length);
};
