// Eager fonts on a real context: atlas and per-glyph textures, cell layout and contents, and
// the euro sign at code 128.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "gl/font_registry.h"
#include "gl/gl_state.h"
#include "tests/gl/font_fixtures.h"
#include "tests/gl/gl_harness.h"

namespace {

constexpr int kFloatsPerVertex = 5;

class FontAtlasGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness_.Ok());
        font_ = test::SkinFontPath();
        ASSERT_FALSE(font_.empty());
        FontRegistry::Init();
    }
    void TearDown() override {
        FontRegistry::Shutdown();
        GLFontFace::SetMaxTextureSizeOverride(0);
    }

    GLFontFace *Eager(unsigned size) {
        return FontRegistry::Acquire(font_.c_str(), size, 0, false);
    }

    // The texture's level 0 as luminance-alpha pairs, with its size.
    static std::vector<uint8_t> ReadTexture(GLuint name, int *width, int *height) {
        GLStateBindTexture(name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        std::vector<uint8_t> pixels(static_cast<size_t>(*width) * *height * 2);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The glyph's coverage equals the block at (x, y) of an image `stride` pixels wide, and the
    // pixels right of and below it inside the block of `blockW` x `blockH` are empty.
    static void ExpectBlock(const std::vector<uint8_t> &image, int stride, int x, int y,
                            const RasterGlyph &glyph, int blockW, int blockH) {
        for (int r = 0; r < blockH; ++r) {
            for (int c = 0; c < blockW; ++c) {
                const bool inside = r < glyph.rows && c < glyph.width;
                const uint8_t want = inside ? glyph.coverage[r * glyph.width + c] : 0;
                const size_t at = (static_cast<size_t>(y + r) * stride + x + c) * 2;
                ASSERT_EQ(image[at], want) << "row " << r << " column " << c;
                ASSERT_EQ(image[at + 1], want) << "row " << r << " column " << c;
            }
        }
    }

    test::GLHarness harness_;
    std::string font_;
};

TEST_F(FontAtlasGl, AtlasSizeAndCellContentsFollowThePixelSize) {
    struct Case {
        unsigned size;
        int side;
        FT_Int32 flags;
    } cases[] = {{5, 128, kGlyphLoadLight}, {14, 256, kGlyphLoadLcd}, {22, 512, kGlyphLoadLcd}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        GLFontFace *font = Eager(c.size);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->textureCount, 1);
        EXPECT_EQ(font->glyphCount, 256u);
        int w = 0, h = 0;
        const std::vector<uint8_t> atlas = ReadTexture(font->textureNames[0], &w, &h);
        ASSERT_EQ(w, c.side);
        ASSERT_EQ(h, c.side);

        FreeTypeFace reference;
        ASSERT_TRUE(reference.Open(font_, 0, c.size));
        const int cell = c.side / 16;
        for (uint32_t code : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{0xC5}}) {
            SCOPED_TRACE(code);
            RasterGlyph glyph;
            ASSERT_TRUE(reference.Rasterize(code, c.flags, &glyph));
            ExpectBlock(atlas, c.side, static_cast<int>(code % 16) * cell,
                        static_cast<int>(code / 16) * cell, glyph, cell, cell);
            EXPECT_EQ(font->glyphMetrics[code].advance, glyph.advanceX >> 6);
            EXPECT_EQ(font->glyphMetrics[code].top, glyph.top);
        }
        // Code 128 carries the euro sign.
        RasterGlyph euro;
        ASSERT_TRUE(reference.Rasterize(0x20AC, c.flags, &euro));
        ExpectBlock(atlas, c.side, 0, 8 * cell, euro, cell, cell);
        EXPECT_EQ(font->glyphSizes[128].width, euro.width);
        EXPECT_EQ(font->glyphSizes[128].rows, euro.rows);
    }
}

// A glyph larger than its cell must not sample the next cell: its quad and its texture
// coordinates end at the cell edge, and the part shown keeps its place.
TEST_F(FontAtlasGl, GlyphsLargerThanTheirCellStayInsideIt) {
    GLFontFace *font = Eager(8);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->textureCount, 1);
    const float cellSpan = 8.0f / 128.0f;
    const float h = static_cast<float>(harness_.Env().height);
    int clipped = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const GlyphSizePair size = font->glyphSizes[i];
        if (size.width > 8 || size.rows > 8) ++clipped;
        const float *v =
            static_cast<const float *>(font->glyphQuads[i]->GetVertexRecord()->vertices);
        ASSERT_NE(v, nullptr);
        const float *first = v, *last = v + 5 * kFloatsPerVertex;
        EXPECT_LE(last[0] - first[0], cellSpan + 1e-6f);
        EXPECT_LE(last[1] - first[1], cellSpan + 1e-6f);
        EXPECT_NEAR((last[2] - first[2]) * h / 2, std::min(size.width, 8), 1e-3);
        EXPECT_NEAR((first[3] - last[3]) * h / 2, std::min(size.rows, 8), 1e-3);
        // The top-left corner is where the whole glyph's would be.
        EXPECT_FLOAT_EQ(first[2], -font->glyphExtents[i].widthNorm);
        EXPECT_FLOAT_EQ(first[3], font->glyphExtents[i].heightNorm);
    }
    EXPECT_GT(clipped, 0);
}

TEST_F(FontAtlasGl, SmallMaximumTextureSizeGivesOneTexturePerGlyph) {
    GLFontFace::SetMaxTextureSizeOverride(256);
    GLFontFace *font = Eager(20);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->textureCount, 256);
    FreeTypeFace reference;
    ASSERT_TRUE(reference.Open(font_, 0, 20));
    for (uint32_t code : {uint32_t{'A'}, uint32_t{' '}, uint32_t{128}}) {
        SCOPED_TRACE(code);
        RasterGlyph glyph;
        ASSERT_TRUE(reference.Rasterize(EagerCharCode(code), kGlyphLoadLcd, &glyph));
        int w = 0, h = 0;
        const std::vector<uint8_t> pixels = ReadTexture(font->textureNames[code], &w, &h);
        EXPECT_EQ(w, glyph.width > 1 ? static_cast<int>(std::bit_ceil(unsigned(glyph.width))) : 1);
        EXPECT_EQ(h, glyph.rows > 1 ? static_cast<int>(std::bit_ceil(unsigned(glyph.rows))) : 1);
        ExpectBlock(pixels, w, 0, 0, glyph, w, h);
        EXPECT_EQ(font->glyphQuads[code]->GetTextureId(), font->textureNames[code]);
    }
    ASSERT_TRUE(FontRegistry::SetCurrent(font));
    EXPECT_EQ(FontRegistry::CurrentTextureCount(), 256);
    // The font owns the names: once it is gone they are free again.
    const GLuint name = font->textureNames['A'];
    FontRegistry::Release(font);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(FontRegistry::CurrentTextureCount(), 0);  // no current font any more
}

TEST_F(FontAtlasGl, CodesPastTheEagerTableGiveZeros) {
    GLFontFace *font = Eager(16);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(FontRegistry::SetCurrent(font));
    EXPECT_NE(FontRegistry::GlyphTexture(255), nullptr);
    EXPECT_GT(FontRegistry::GlyphAdvancePixels(255), 0);
    for (uint32_t code : {256u, 0x20ACu, 0xFFFFu, 0x1F600u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FontRegistry::GlyphTexture(code), nullptr);
        EXPECT_EQ(FontRegistry::GlyphAdvancePixels(code), 0);
        EXPECT_EQ(FontRegistry::GlyphAdvanceNorm(code), 0.0f);
        EXPECT_EQ(FontRegistry::GlyphOffsetNorm(code), 0.0f);
        int a = -1, b = -1;
        EXPECT_FALSE(FontRegistry::GlyphMetrics(code, &a, &b));
        EXPECT_EQ(a, 0);
        EXPECT_FALSE(FontRegistry::GlyphSize(code, &a, &b));
        EXPECT_EQ(FontRegistry::GlyphPixels(code), nullptr);
    }
    // Eager fonts share by key just as on-demand ones, and stay apart from them.
    EXPECT_EQ(Eager(16), font);
    EXPECT_EQ(font->refCount, 2);
    GLFontFace *onDemand = FontRegistry::Acquire(font_.c_str(), 16, 0, true);
    ASSERT_NE(onDemand, nullptr);
    EXPECT_NE(onDemand, font);
    // The current font's textures: one atlas here, none for a font rendered on demand.
    EXPECT_EQ(FontRegistry::CurrentTextureCount(), 1);
    ASSERT_TRUE(FontRegistry::SetCurrent(onDemand));
    EXPECT_EQ(FontRegistry::CurrentTextureCount(), 0);
    EXPECT_EQ(FontRegistry::Acquire("/nonexistent/font.ttf", 16, 0, false), nullptr);
    EXPECT_EQ(FontRegistry::Count(), 2);
}

}  // namespace
