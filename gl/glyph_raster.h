#pragma once
// FreeType access for the fonts: an open face at one pixel size, and glyphs rasterised into
// 8-bit coverage rows, top row first. No OpenGL here. Any thread, one face per thread at a
// time (a FreeType face is not shared between threads without a lock).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_BITMAP_H

// Hinting targets: light hinting for very small sizes, where full hinting distorts the
// shapes, and the sharper LCD-targeted hinting above.
constexpr FT_Int32 kGlyphLoadLight = FT_LOAD_TARGET_LIGHT;
constexpr FT_Int32 kGlyphLoadLcd = FT_LOAD_TARGET_LCD;

// One rasterised glyph. `coverage` holds width x rows bytes, top row first, 0 = empty and
// 255 = fully covered, whatever pixel mode FreeType produced.
struct RasterGlyph {
    int width = 0;
    int rows = 0;
    int left = 0;       // bitmap_left: pen to the bitmap's left edge, in pixels
    int top = 0;        // bitmap_top: baseline to the bitmap's top row, in pixels
    long advanceX = 0;  // horizontal advance in 26.6 units
    std::vector<uint8_t> coverage;
};

// A FreeType library and one face at a pixel size; both closed by the destructor.
class FreeTypeFace {
public:
    FreeTypeFace() = default;
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace &) = delete;
    FreeTypeFace &operator=(const FreeTypeFace &) = delete;

    // Opens face `faceIndex` of the file (the UTF-8 path is handed to FreeType unchanged) and
    // sets its character size to pixelSize x pixelSize pixels. False leaves nothing open.
    bool Open(const std::string &fileName, int faceIndex, unsigned pixelSize);
    void Close();
    bool IsOpen() const { return face_ != nullptr; }
    FT_Face Face() const { return face_; }
    FT_Library Library() const { return library_; }

    // Rasterises the glyph of a character code with the given load flags. False when
    // FreeType fails at any step; `out` is then left cleared.
    bool Rasterize(uint32_t charCode, FT_Int32 loadFlags, RasterGlyph *out) const;

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Turns any FreeType bitmap into 8-bit coverage, top row first, honouring its pitch (which
// may differ from the width and may be negative) and its pixel mode (1-bit, 2- and 4-bit grey,
// 8-bit grey, colour). False for a mode that cannot be converted. `library` is needed only
// for the modes that FreeType converts for us.
bool CoverageFromBitmap(FT_Library library, const FT_Bitmap &bitmap, std::vector<uint8_t> *out);
