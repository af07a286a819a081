// Glyph rasterisation: FreeType bitmaps of every layout become the same top-down coverage.

#include "gl/glyph_raster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gl/font_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// One synthetic FreeType bitmap: its pixel mode, pitch, grey levels and raw bytes. Every case
// draws the same 3 x 3 picture.
struct BitmapCase {
    const char *name;
    unsigned char pixelMode;
    int pitch;  // negative: bottom row stored first
    unsigned short grays;
    std::vector<uint8_t> bytes;
};

// A 3 x 3 picture, top row first: a bar on top, a dot in the middle, nothing below.
const std::vector<uint8_t> kExpected = {255, 255, 255, 0, 255, 0, 0, 0, 0};

TEST(GlyphRasterTest, EveryBitmapLayoutGivesTopDownCoverage) {
    const BitmapCase cases[] = {
        // 1-bit rows padded to 2 bytes: a copy with stride = width would read the padding.
        {"mono, down flow", FT_PIXEL_MODE_MONO, 2, 2, {0xE0, 0xAA, 0x40, 0xAA, 0x00, 0xAA}},
        {"mono, up flow", FT_PIXEL_MODE_MONO, -2, 2, {0x00, 0xAA, 0x40, 0xAA, 0xE0, 0xAA}},
        {"grey, padded rows",
         FT_PIXEL_MODE_GRAY,
         5,
         256,
         {255, 255, 255, 9, 9, 0, 255, 0, 9, 9, 0, 0, 0, 9, 9}},
        {"grey, up flow", FT_PIXEL_MODE_GRAY, -3, 256, {0, 0, 0, 0, 255, 0, 255, 255, 255}},
        {"2-bit grey", FT_PIXEL_MODE_GRAY2, 1, 4, {0xFC, 0x30, 0x00}},
        {"4-bit grey", FT_PIXEL_MODE_GRAY4, 2, 16, {0xFF, 0xF0, 0x0F, 0x00, 0x00, 0x00}},
    };
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const BitmapCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The copy gives bitmap.buffer a writable pointer for each case.
        std::vector<uint8_t> source = c.bytes;
        FT_Bitmap bitmap;
        FT_Bitmap_Init(&bitmap);
        bitmap.width = 3;
        bitmap.rows = 3;
        bitmap.pitch = c.pitch;
        bitmap.pixel_mode = c.pixelMode;
        bitmap.num_grays = c.grays;
        bitmap.buffer = source.data();
        std::vector<uint8_t> coverage;
        // Whatever the layout, the result must be 3 x 3 top-down bytes from 0 to 255.
        ASSERT_TRUE(CoverageFromBitmap(library, bitmap, &coverage));
        EXPECT_EQ(coverage, kExpected);
    }
    FT_Done_FreeType(library);
}

// A pitch shorter than a row is refused, and so is LCD mode with a valid pitch. The output stays
// empty either way.
TEST(GlyphRasterTest, MalformedBitmapsAreRefused) {
    std::vector<uint8_t> bytes(64, 255);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = 8;
    bitmap.rows = 2;
    bitmap.pitch = 4;  // shorter than a row of 8 grey pixels
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    bitmap.buffer = bytes.data();
    std::vector<uint8_t> coverage;
    EXPECT_FALSE(CoverageFromBitmap(nullptr, bitmap, &coverage));
    bitmap.pitch = 8;
    bitmap.pixel_mode = FT_PIXEL_MODE_LCD;
    EXPECT_FALSE(CoverageFromBitmap(nullptr, bitmap, &coverage));
    EXPECT_TRUE(coverage.empty());
}

// The coverage, metrics and advance equal what FreeType renders itself for the same glyph.
TEST(GlyphRasterTest, GlyphsMatchFreeTypesOwnRendering) {
    const std::string font = test::SkinFontPath();
    ASSERT_FALSE(font.empty());
    FreeTypeFace face;
    ASSERT_TRUE(face.Open(font, 0, 16));

    FT_Library library = nullptr;
    FT_Face reference = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, font.c_str(), 0, &reference), 0);
    // A character size of 16 * 64 in 26.6 units at 72 dpi gives a 16-pixel em, the size the
    // FreeTypeFace was opened with.
    ASSERT_EQ(FT_Set_Char_Size(reference, 16 * 64, 16 * 64, 72, 72), 0);

    for (uint32_t code : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{0x20AC}}) {
        SCOPED_TRACE(code);
        RasterGlyph glyph;
        ASSERT_TRUE(face.Rasterize(code, kGlyphLoadLcd, &glyph));
        // The reference uses LCD-target hinting but renders in normal mode, which gives an 8-bit
        // grey bitmap; the assertion below checks that grey format.
        ASSERT_EQ(FT_Load_Char(reference, code, FT_LOAD_TARGET_LCD), 0);
        const FT_GlyphSlot slot = reference->glyph;
        ASSERT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL), 0);
        ASSERT_EQ(slot->bitmap.pixel_mode, FT_PIXEL_MODE_GRAY);
        EXPECT_EQ(glyph.width, static_cast<int>(slot->bitmap.width));
        EXPECT_EQ(glyph.rows, static_cast<int>(slot->bitmap.rows));
        EXPECT_EQ(glyph.top, slot->bitmap_top);
        EXPECT_EQ(glyph.left, slot->bitmap_left);
        EXPECT_EQ(glyph.advanceX, slot->advance.x);
        EXPECT_GT(glyph.width * glyph.rows, 0);
        ASSERT_EQ(glyph.coverage.size(), static_cast<size_t>(glyph.width) * glyph.rows);
        // The reference rows are read with FreeType's pitch, while coverage rows are exactly width
        // bytes apart.
        for (int r = 0; r < glyph.rows; ++r)
            for (int x = 0; x < glyph.width; ++x)
                ASSERT_EQ(glyph.coverage[r * glyph.width + x],
                          slot->bitmap.buffer[r * slot->bitmap.pitch + x])
                    << "row " << r << " column " << x;
    }
    FT_Done_Face(reference);
    FT_Done_FreeType(library);
}

TEST(GlyphRasterTest, OpenFailsCleanly) {
    test::TempFolder folder;
    const std::string notAFont = folder.File("font.ttf");
    ASSERT_TRUE(test::WriteFile(notAFont, "this is not a font"));
    const std::string font = test::SkinFontPath();
    struct Case {
        std::string path;
        int faceIndex;
        unsigned size;
    } cases[] = {
        {folder.File("missing.ttf"), 0, 16},
        {notAFont, 0, 16},
        {"", 0, 16},
        {font, 0, 0},
        {font, 7, 16},
        {font, -1, 16},
    };
    // Each bad path, face index or size 0 must fail to open, leave the face closed and make
    // Rasterize fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " face " + std::to_string(c.faceIndex));
        FreeTypeFace face;
        EXPECT_FALSE(face.Open(c.path, c.faceIndex, c.size));
        EXPECT_FALSE(face.IsOpen());
        RasterGlyph glyph;
        EXPECT_FALSE(face.Rasterize('A', kGlyphLoadLcd, &glyph));
    }
}

}  // namespace
