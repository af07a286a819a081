#pragma once
// The process-wide font registry: every loaded font once, shared by all text objects that ask
// for the same file (compared byte for byte), pixel size, face index and mode, and counted.
//
// Loading, releasing, the current font and the current-font queries belong to the render
// thread (loading makes textures). The registry's lock guards the list, the counts, the current
// font and the on-demand glyph caches, so Measure/MeasureW may be called from any thread: they
// never touch the current font.

#include <cstddef>
#include <cstdint>

#include "gl/font_face.h"
#include "platform/ptr_list.h"
#include "platform/z_lock.h"

struct TextMeasure {
    int pixels = 0;  // sum of (pixel advance + spacing in pixels)
    float norm = 0;  // sum of (normalised advance + spacing in screen units)
};

class FontRegistry {
public:
    // Start-up: empties the list and the current font (fonts still listed are destroyed).
    static void Init();
    // Exit: destroys every font.
    static void Shutdown();

    // Null for an empty name, a size of 0 or a failed load; else the shared font, its count
    // raised by one.
    static GLFontFace *Acquire(const char *fileName, unsigned pixelSize, int faceIndex, bool mode1);
    // Lowers the count; at 0 the font is destroyed and, when current, the current font cleared.
    // Nothing for a font that is not registered.
    static void Release(GLFontFace *font);
    static GLFontFace *Find(const char *fileName, unsigned pixelSize, int faceIndex, bool mode1);
    // True when the font is current afterwards; false for an unregistered font.
    static bool SetCurrent(GLFontFace *font);
    static GLFontFace *Current();
    static bool IsRegistered(const GLFontFace *font);
    static int Count();
    static void DestroyAll();
    // Destroys and frees one font without touching the list.
    static void DeleteFont(GLFontFace *font);

    // Queries on the current font: zeros or null without one or for a code outside it.
    static GLTex *GlyphTexture(uint32_t code);  // mode 0
    static bool GlyphSize(uint32_t code, int *width, int *rows);
    // Mode 0: advance and top; mode 1: advanceAfter and topOffset.
    static bool GlyphMetrics(uint32_t code, int *first, int *second);
    static float GlyphAdvanceNorm(uint32_t code);
    static float GlyphOffsetNorm(uint32_t code);
    static int GlyphAdvancePixels(uint32_t code);
    static const uint8_t *GlyphPixels(uint32_t code);  // mode 1
    static unsigned CurrentSize();
    static const char *CurrentFileName();  // null without a current font
    static int CurrentTextureCount();

    // The same kind of queries on a given font (a text object's own) instead of the current
    // one; zeros for a font that is not registered.
    static bool FontExtentNorm(GLFontFace *font, uint32_t code, float *widthNorm,
                               float *heightNorm);
    static bool FontAdvanceOffsetNorm(GLFontFace *font, uint32_t code, float *advanceNorm,
                                      float *yOffsetNorm);
    static int FontTop(GLFontFace *font, uint32_t code);  // mode 0 top, mode 1 topOffset
    static int FontWidth(GLFontFace *font, uint32_t code);
    static float FontWidthNorm(GLFontFace *font, uint32_t code);

    // Any thread: the width of a string in a registered font, without touching the current
    // font. 8-bit strings are byte = code; wide strings are UTF-32. Zeros for an unregistered
    // font.
    static TextMeasure Measure(GLFontFace *font, const char *text, size_t length, int spacingPx,
                               float spacingNorm);
    static TextMeasure MeasureW(GLFontFace *font, const wchar_t *text, size_t length, int spacingPx,
                                float spacingNorm);

    static ZLock &Lock();
};
