/*
 * Keeps every loaded font once in a process-wide list, found by file name, pixel size, face index
 * and mode, with a count on each font and one current font that the per-code queries read. Every
 * public entry takes g_lock before reading the list, a font's fields or the current pointer.
 * Release and DestroyAll call DeleteFont while they hold the lock, so on those paths the same
 * thread takes it twice. The Font* queries and Measure name their font explicitly and check it is
 * still listed; the Glyph* queries read the current font instead.
 */
#include "gl/font_registry.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "gl/gl_tex.h"

namespace {

ZLock g_lock;
PtrList g_fonts;
GLFontFace *g_current = nullptr;

GLFontFace *FontAt(uint32_t i) {
    return static_cast<GLFontFace *>(g_fonts.GetAt(i));
}

bool SameKey(const GLFontFace *font, const char *fileName, unsigned pixelSize, int faceIndex,
             bool mode1) {
    return font->pixelSize == pixelSize && font->faceIndex == faceIndex &&
           font->onDemand == mode1 && font->fileName == fileName;
}

// A linear scan that returns the first match. SameKey compares the std::string with the C string
// byte for byte, so paths that differ only in spelling give separate fonts.
GLFontFace *FindLocked(const char *fileName, unsigned pixelSize, int faceIndex, bool mode1) {
    if (!fileName) return nullptr;
    for (uint32_t i = 0; i < g_fonts.count; ++i) {
        GLFontFace *font = FontAt(i);
        if (SameKey(font, fileName, pixelSize, faceIndex, mode1)) return font;
    }
    return nullptr;
}

// Membership is by pointer alone. A pointer to a font already destroyed is refused, unless a newer
// font has since been given the same address.
bool RegisteredLocked(const GLFontFace *font) {
    return font && g_fonts.Contains(const_cast<GLFontFace *>(font));
}

// Sums advances and spacing over a string of codes, however they are stored.
template <typename Char, typename ToCode>
TextMeasure MeasureCodes(GLFontFace *font, const Char *text, size_t length, int spacingPx,
                         float spacingNorm, ToCode toCode) {
    TextMeasure m;
    ZLockGuard guard(g_lock);
    // Null text, zero length or an unlisted font give zero pixels and zero norm. A code outside
    // the font adds only the spacing, because its advances are 0.
    if (!text || length == 0 || !RegisteredLocked(font)) return m;
    // Wide enough that no string length and spacing can overflow it; the result is clamped.
    int64_t pixels = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t code = toCode(text[i]);
        // Example: "AB" with pixel advances 10 and 12 and spacingPx 2 sums to (10 + 2) + (12 + 2)
        // = 26; spacing is added after the last code as well.
        pixels += font->AdvancePixels(code) + static_cast<int64_t>(spacingPx);
        m.norm += font->AdvanceNorm(code) + spacingNorm;
    }
    m.pixels = static_cast<int>(std::clamp<int64_t>(pixels, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
    return m;
}

}  // namespace

ZLock &FontRegistry::Lock() {
    return g_lock;
}

void FontRegistry::Init() {
    DestroyAll();
}

void FontRegistry::Shutdown() {
    DestroyAll();
}

// The empty-name and zero-size checks come before the lock. A key already listed only raises that
// font's count and never loads again.
GLFontFace *FontRegistry::Acquire(const char *fileName, unsigned pixelSize, int faceIndex,
                                  bool mode1) {
    if (!fileName || !*fileName || pixelSize == 0) return nullptr;
    ZLockGuard guard(g_lock);
    if (GLFontFace *font = FindLocked(fileName, pixelSize, faceIndex, mode1)) {
        ++font->refCount;
        return font;
    }
    GLFontFace *font = new (std::nothrow) GLFontFace();
    if (!font) return nullptr;
    // The load runs while the lock is held, so a Measure on another thread waits until it ends. A
    // failed load is freed here and never listed.
    if (!font->Load(pixelSize, fileName, faceIndex, mode1)) {
        delete font;
        return nullptr;
    }
    g_fonts.PushBack(font);
    return font;
}

void FontRegistry::Release(GLFontFace *font) {
    ZLockGuard guard(g_lock);
    if (!RegisteredLocked(font)) return;
    // The font stays listed while its count is above 0 after the decrement.
    if (--font->refCount > 0) return;
    // It leaves the list and stops being current before it is destroyed, so no later query can
    // reach the freed font.
    g_fonts.Remove(font);
    if (g_current == font) g_current = nullptr;
    DeleteFont(font);
}

GLFontFace *FontRegistry::Find(const char *fileName, unsigned pixelSize, int faceIndex,
                               bool mode1) {
    ZLockGuard guard(g_lock);
    return FindLocked(fileName, pixelSize, faceIndex, mode1);
}

bool FontRegistry::SetCurrent(GLFontFace *font) {
    ZLockGuard guard(g_lock);
    // Setting the font that is already current succeeds at once. A null font is never listed, so
    // SetCurrent(nullptr) returns false and leaves the current font in place.
    if (font && font == g_current) return true;
    if (!RegisteredLocked(font)) return false;
    g_current = font;
    return true;
}

GLFontFace *FontRegistry::Current() {
    ZLockGuard guard(g_lock);
    return g_current;
}

bool FontRegistry::IsRegistered(const GLFontFace *font) {
    ZLockGuard guard(g_lock);
    return RegisteredLocked(font);
}

int FontRegistry::Count() {
    ZLockGuard guard(g_lock);
    return static_cast<int>(g_fonts.count);
}

// Ignores the counts: each font is removed from the front and destroyed, so any pointer a text
// object still holds is from then on refused by RegisteredLocked.
void FontRegistry::DestroyAll() {
    ZLockGuard guard(g_lock);
    while (g_fonts.count > 0) {
        GLFontFace *font = FontAt(0);
        g_fonts.RemoveAt(0);
        DeleteFont(font);
    }
    g_current = nullptr;
}

// The caller must already have taken the font out of the list; this only destroys and frees it.
void FontRegistry::DeleteFont(GLFontFace *font) {
    if (!font) return;
    ZLockGuard guard(g_lock);
    font->Destroy();
    delete font;
}

GLTex *FontRegistry::GlyphTexture(uint32_t code) {
    ZLockGuard guard(g_lock);
    GLFontFace *f = g_current;
    // In mode 0 HasCode tests glyphCount, and the size test also keeps the index inside
    // glyphQuads, which may hold fewer entries.
    if (!f || f->onDemand || !f->HasCode(code) || code >= f->glyphQuads.size()) return nullptr;
    return f->glyphQuads[code].get();
}

bool FontRegistry::GlyphSize(uint32_t code, int *width, int *rows) {
    ZLockGuard guard(g_lock);
    *width = *rows = 0;
    GLFontFace *f = g_current;
    if (!f || !f->HasCode(code)) return false;
    if (f->onDemand) return f->GlyphBitmapSize(code, width, rows);
    *width = f->glyphSizes[code].width;
    *rows = f->glyphSizes[code].rows;
    return true;
}

bool FontRegistry::GlyphMetrics(uint32_t code, int *first, int *second) {
    ZLockGuard guard(g_lock);
    *first = *second = 0;
    GLFontFace *f = g_current;
    if (!f || !f->HasCode(code)) return false;
    if (f->onDemand) return f->GlyphPlacement(code, first, second);
    *first = f->glyphMetrics[code].advance;
    *second = f->glyphMetrics[code].top;
    return true;
}

float FontRegistry::GlyphAdvanceNorm(uint32_t code) {
    ZLockGuard guard(g_lock);
    // No HasCode test is needed here: AdvanceNorm already returns 0 for a code outside the font.
    return g_current ? g_current->AdvanceNorm(code) : 0.0f;
}

float FontRegistry::GlyphOffsetNorm(uint32_t code) {
    ZLockGuard guard(g_lock);
    GLFontFace *f = g_current;
    if (!f || !f->HasCode(code)) return 0.0f;
    if (!f->onDemand) return f->glyphOffsets[code].yOffsetNorm;
    float advance = 0, offset = 0;
    // Only the offset is wanted; the normalised advance that comes back is dropped.
    f->GlyphAdvanceOffsetNorm(code, &advance, &offset);
    return offset;
}

int FontRegistry::GlyphAdvancePixels(uint32_t code) {
    ZLockGuard guard(g_lock);
    return g_current ? g_current->AdvancePixels(code) : 0;
}

const uint8_t *FontRegistry::GlyphPixels(uint32_t code) {
    ZLockGuard guard(g_lock);
    return g_current ? g_current->GlyphPixels(code) : nullptr;
}

unsigned FontRegistry::CurrentSize() {
    ZLockGuard guard(g_lock);
    return g_current ? g_current->pixelSize : 0;
}

const char *FontRegistry::CurrentFileName() {
    ZLockGuard guard(g_lock);
    // The pointer is into the font's own string and lasts only until that font is destroyed.
    return g_current ? g_current->fileName.c_str() : nullptr;
}

int FontRegistry::CurrentTextureCount() {
    ZLockGuard guard(g_lock);
    return g_current ? g_current->textureCount : 0;
}

bool FontRegistry::FontExtentNorm(GLFontFace *font, uint32_t code, float *widthNorm,
                                  float *heightNorm) {
    ZLockGuard guard(g_lock);
    *widthNorm = *heightNorm = 0;
    if (!RegisteredLocked(font) || !font->HasCode(code)) return false;
    if (font->onDemand) return font->GlyphExtentNorm(code, widthNorm, heightNorm);
    *widthNorm = font->glyphExtents[code].widthNorm;
    *heightNorm = font->glyphExtents[code].heightNorm;
    return true;
}

bool FontRegistry::FontAdvanceOffsetNorm(GLFontFace *font, uint32_t code, float *advanceNorm,
                                         float *yOffsetNorm) {
    ZLockGuard guard(g_lock);
    *advanceNorm = *yOffsetNorm = 0;
    if (!RegisteredLocked(font) || !font->HasCode(code)) return false;
    if (font->onDemand) return font->GlyphAdvanceOffsetNorm(code, advanceNorm, yOffsetNorm);
    *advanceNorm = font->glyphOffsets[code].advanceNorm;
    *yOffsetNorm = font->glyphOffsets[code].yOffsetNorm;
    return true;
}

int FontRegistry::FontTop(GLFontFace *font, uint32_t code) {
    ZLockGuard guard(g_lock);
    if (!RegisteredLocked(font) || !font->HasCode(code)) return 0;
    if (!font->onDemand) return font->glyphMetrics[code].top;
    int advanceAfter = 0, topOffset = 0;
    font->GlyphPlacement(code, &advanceAfter, &topOffset);
    return topOffset;
}

int FontRegistry::FontWidth(GLFontFace *font, uint32_t code) {
    ZLockGuard guard(g_lock);
    if (!RegisteredLocked(font) || !font->HasCode(code)) return 0;
    // Mode 0 reads the table filled at load; mode 1 goes through the font's on-demand accessor.
    if (!font->onDemand) return font->glyphSizes[code].width;
    int width = 0, rows = 0;
    font->GlyphBitmapSize(code, &width, &rows);
    return width;
}

float FontRegistry::FontWidthNorm(GLFontFace *font, uint32_t code) {
    // The lock is taken inside FontExtentNorm, not here.
    float widthNorm = 0, heightNorm = 0;
    FontExtentNorm(font, code, &widthNorm, &heightNorm);
    return widthNorm;
}

TextMeasure FontRegistry::Measure(GLFontFace *font, const char *text, size_t length, int spacingPx,
                                  float spacingNorm) {
    return MeasureCodes(font, text, length, spacingPx, spacingNorm, [](char c) {
        // Going through unsigned char keeps bytes 128 to 255 as codes 128 to 255 instead of
        // letting them sign-extend into huge values.
        return static_cast<uint32_t>(static_cast<unsigned char>(c));
    });
}

TextMeasure FontRegistry::MeasureW(GLFontFace *font, const wchar_t *text, size_t length,
                                   int spacingPx, float spacingNorm) {
    // A negative wchar_t becomes a code far outside every font.
    return MeasureCodes(font, text, length, spacingPx, spacingNorm,
                        [](wchar_t c) { return static_cast<uint32_t>(c); });
}
