#pragma once
// Where each glyph of a string goes: the string centred on the origin, glyph centres in
// normalised units. Shared by the text objects. Render thread, or any thread holding the font
// registry's lock.

#include <cstddef>
#include <cstdint>

#include "gl/font_face.h"

// The character code of one string unit: bytes are 0-255, wide units UTF-32 (a negative
// wchar_t becomes a code outside every font).
inline uint32_t TextCode(char c) {
    return static_cast<unsigned char>(c);
}
inline uint32_t TextCode(wchar_t c) {
    return static_cast<uint32_t>(c);
}

// Calls fn(code, centreX, centreY) for each character the font has. The string's width is the
// sum of (advance + spacing), the spacing after the last character included, and it is centred
// on x = 0. A code outside the font takes its spacing but is not drawn, exactly as measuring
// counts it, so the drawn string and its measured width always agree.
template <typename Char, typename Fn>
void ForEachPlacedGlyph(GLFontFace *font, const Char *text, size_t length, float spacingNorm,
                        Fn &&fn) {
    float width = 0;
    for (size_t i = 0; i < length; ++i) width += font->AdvanceNorm(TextCode(text[i])) + spacingNorm;
    float left = -width / 2;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t code = TextCode(text[i]);
        const float advance = font->AdvanceNorm(code);
        if (font->HasCode(code) && !font->onDemand)
            fn(code, left + advance / 2, font->glyphOffsets[code].yOffsetNorm);
        left += advance + spacingNorm;
    }
}
