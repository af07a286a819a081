#pragma once
// One loaded font at one pixel size. Render thread only for loading and destroying (they make
// OpenGL calls and read the current environment); the on-demand glyph accessors take the font
// registry's lock, so a thread that measures through FontRegistry may share a font with the
// render thread.
//
// Mode 0 (eager) renders the codes 0-255 at load, code 128 from the euro sign, into one
// luminance-alpha atlas or, when that would exceed the largest texture, into one texture per
// glyph, each with a ready quad centred on the origin. Mode 1 (on demand) keeps the FreeType
// face open and renders any code of the Basic Multilingual Plane into memory the first time it
// is asked for. Codes past a mode's table (256 and above in mode 0, 65535 and above in mode 1,
// which covers everything beyond the BMP) are outside the font: zeros, never an index.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/gl_tex.h"
#include "gl/glyph_raster.h"

// A mode-1 glyph, rendered once and kept until the font goes.
struct GlyphRecord {
    uint8_t *pixels =
        nullptr;  // width x rows luminance-alpha pairs, top row first; null = not rendered
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advanceAfter = 0;  // bitmap's left edge to the next glyph, in pixels
    int32_t topOffset = 0;     // top of the text line to the bitmap's first row
    float widthNorm = 0;
    float heightNorm = 0;
    float advanceNorm = 0;
    float yOffsetNorm = 0;
};

struct GlyphSizePair {
    int32_t width = 0, rows = 0;
};
struct GlyphMetricPair {
    int32_t advance = 0, top = 0;
};
struct GlyphOffsetPair {
    float advanceNorm = 0, yOffsetNorm = 0;
};
struct GlyphExtentPair {
    float widthNorm = 0, heightNorm = 0;
};

class GLFontFace {
public:
    static constexpr uint32_t kEagerGlyphCount = 256;
    static constexpr uint32_t kOnDemandGlyphCount = 65535;
    // Larger sizes are refused: 16 cells of 1024 pixels already fill the largest atlas any
    // driver here offers, and a size taken from a negative int would otherwise be huge.
    static constexpr unsigned kMaxPixelSize = 1024;
    static constexpr int kAtlasColumns = 16;
    // The viewport height assumed by an eager load made before any environment exists.
    static constexpr int kDefaultViewportHeight = 200;
    static constexpr uint32_t kEuroSlot = 128;
    static constexpr uint32_t kEuroCodePoint = 0x20AC;
    // Below this size light hinting keeps the shapes readable.
    static constexpr unsigned kLightHintingBelow = 10;

    GLFontFace() = default;
    ~GLFontFace();
    GLFontFace(const GLFontFace &) = delete;
    GLFontFace &operator=(const GLFontFace &) = delete;

    // False for an empty name, a size of 0 or above kMaxPixelSize, a file FreeType cannot open,
    // any failing eager glyph or a viewport height of 0; nothing is left allocated then.
    bool Load(unsigned pixelSize, const char *fileName, int faceIndex, bool mode1);
    void Destroy();

    // The code lies inside this font's table.
    bool HasCode(uint32_t code) const {
        return onDemand ? code < kOnDemandGlyphCount : (glyphCount != 0 && code < glyphCount);
    }

    // Mode 1: renders code c into the record from the current environment's viewport height.
    // False (record left empty) outside the font, without an environment, at height 0 or when
    // FreeType fails.
    bool RenderGlyph(uint32_t code, GlyphRecord *record);
    // Mode 1: the record of a code, rendered first when still empty; null outside the font or
    // in mode 0. The record stays valid until the font is destroyed.
    const GlyphRecord *Glyph(uint32_t code);
    bool GlyphPlacement(uint32_t code, int *advanceAfter, int *topOffset);
    bool GlyphBitmapSize(uint32_t code, int *width, int *rows);
    bool GlyphAdvanceOffsetNorm(uint32_t code, float *advanceNorm, float *yOffsetNorm);
    bool GlyphExtentNorm(uint32_t code, float *widthNorm, float *heightNorm);
    const uint8_t *GlyphPixels(uint32_t code);

    // Either mode: the pixel advance (mode 0 advance, mode 1 advanceAfter) and the normalised
    // advance of a code; 0 outside the font.
    int AdvancePixels(uint32_t code);
    float AdvanceNorm(uint32_t code);

    // Test seam: a maximum texture size to use instead of OpenGL's (0 = ask OpenGL).
    static void SetMaxTextureSizeOverride(int size);

    int32_t refCount = 0;
    uint32_t pixelSize = 0;
    std::string fileName;
    int32_t faceIndex = 0;
    bool onDemand = false;
    std::unique_ptr<GlyphRecord[]> glyphCache;  // mode 1: kOnDemandGlyphCount records
    FreeTypeFace freeType;                      // open in mode 1 only
    std::vector<unsigned> textureNames;         // mode 0: the atlas, or one per glyph
    std::array<GlyphSizePair, kEagerGlyphCount> glyphSizes{};
    std::array<GlyphMetricPair, kEagerGlyphCount> glyphMetrics{};
    std::array<GlyphOffsetPair, kEagerGlyphCount> glyphOffsets{};
    std::array<GlyphExtentPair, kEagerGlyphCount> glyphExtents{};
    std::vector<std::unique_ptr<GLTex>> glyphQuads;  // mode 0
    uint32_t glyphCount = 0;
    int32_t textureCount = 0;
    // Unique per successful load in this process (0 = not loaded), so a text object can tell
    // its font from another one loaded later at the same address.
    uint64_t loadSerial = 0;

private:
    bool LoadOnDemand(unsigned size, const char *name, int index);
    bool LoadEager(unsigned size, const char *name, int index);
    bool LoadAtlas(const FreeTypeFace &face, int cell, float viewportHeight);
    bool LoadPerGlyph(const FreeTypeFace &face, float viewportHeight);
    void StoreEagerMetrics(uint32_t i, const RasterGlyph &glyph, float viewportHeight);
    void ResetFields();
};

// The character FreeType is asked for when an eager font renders code i.
inline uint32_t EagerCharCode(uint32_t i) {
    return i == GLFontFace::kEuroSlot ? GLFontFace::kEuroCodePoint : i;
}
