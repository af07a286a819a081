#include "gl/gl_tex.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "gl/gl_camera.h"
#include "gl/gl_state.h"
#include "gl/texture_size.h"
#include "tests/gl/gl_harness.h"
#include "tests/gl/image_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using test::GLHarness;
using test::Rgba;

// A textured quad from (x0, y0) to (x1, y1) in screen units showing s 0..s1, t 0..t1.
void SetQuad(GLTex &tex, float x0, float y0, float x1, float y1, float s1, float t1) {
    const float v[] = {0, 0, x0, y0, 0, s1, 0, x1, y0, 0, 0, t1, x0, y1, 0, s1, t1, x1, y1, 0};
    ASSERT_TRUE(tex.SetVertexData(v, 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
}

// The whole window: x from -A to A, y from -1 to 1 under the default camera.
void SetFullWindowQuad(GLTex &tex) {
    const float a = 800.0f / 485.0f;
    SetQuad(tex, -a, -1, a, 1, tex.GetUScale(), tex.GetVScale());
}

class TextureGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.Ok());
        gl.Env().SetDepthTest(false);
        gl.Env().DefaultCamera().Apply();
        gl.Clear(0, 0, 0);
    }
    GLHarness gl;
    test::TempFolder dir;
};

GLint TextureParameter(const GLTex &tex, GLenum name) {
    GLStateBindTexture(tex.GetTextureId());
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint TextureLevelWidth(GLuint id) {
    GLStateBindTexture(id);
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}

// Reads the texture's level 0 as RGBA bytes, rows from t = 0.
std::vector<uint8_t> ReadTexture(const GLTex &tex) {
    std::vector<uint8_t> out(static_cast<size_t>(tex.GetTextureWidth()) * tex.GetTextureHeight() *
                             4);
    GLStateBindTexture(tex.GetTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

TEST_F(TextureGl, LoadedImagesArePaddedAsTheRunAllows) {
    const bool npot = NonPowerOfTwoAllowed();
    EXPECT_EQ(npot, !GLHarness::FixedFunctionRun());
    const std::vector<uint8_t> pixels = test::Pattern(300, 200, 4);
    ASSERT_TRUE(test::WritePng(dir.File("a.png"), 300, 200, 4, pixels));
    GLTex tex;
    ASSERT_TRUE(tex.LoadFromFile(dir.File("a.png")));
    EXPECT_TRUE(tex.IsVisible());
    EXPECT_EQ(tex.GetImageWidth(), 300u);
    EXPECT_EQ(tex.GetImageHeight(), 200u);
    EXPECT_EQ(tex.GetTextureWidth(), npot ? 300u : 512u);
    EXPECT_EQ(tex.GetTextureHeight(), npot ? 200u : 256u);
    EXPECT_FLOAT_EQ(tex.GetUScale(), npot ? 1.0f : 0.5859375f);
    EXPECT_FLOAT_EQ(tex.GetVScale(), npot ? 1.0f : 0.78125f);

    const std::vector<uint8_t> texels = ReadTexture(tex);
    const size_t tw = tex.GetTextureWidth();
    // The image's bottom-left pixel sits at (0, 0); its top-right at (299, 199).
    const size_t bottomLeft = static_cast<size_t>(199) * 300 * 4;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(texels[c], pixels[bottomLeft + c]);
    const size_t topRight = 299 * 4;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(texels[(199 * tw + 299) * 4 + c], pixels[topRight + c]);
    if (!npot) {
        // The padding right of and above the image is transparent black.
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(texels[300 * 4 + c], 0);
            EXPECT_EQ(texels[(200 * tw) * 4 + c], 0);
            EXPECT_EQ(texels[(255 * tw + 511) * 4 + c], 0);
        }
    }

    // A power-of-two image goes up unchanged; a 1 x 1 image stays 1 x 1.
    ASSERT_TRUE(test::WritePng(dir.File("b.png"), 256, 256, 3, test::Pattern(256, 256, 3)));
    ASSERT_TRUE(tex.LoadFromFile(dir.File("b.png")));
    EXPECT_EQ(tex.GetTextureWidth(), 256u);
    EXPECT_FLOAT_EQ(tex.GetUScale(), 1.0f);
    ASSERT_TRUE(test::WritePng(dir.File("c.png"), 1, 1, 4, test::Pattern(1, 1, 4)));
    ASSERT_TRUE(tex.LoadFromFile(dir.File("c.png")));
    // Non-power-of-two sizes are only ever even.
    EXPECT_EQ(tex.GetTextureWidth(), npot ? 2u : 1u);
    EXPECT_EQ(tex.GetTextureHeight(), npot ? 2u : 1u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A 6 x 4 RGB image (18-byte rows) drawn over the whole window with nearest filtering: every
// cell shows its own colour, the corners show the image's corners, no padding shows.
TEST_F(TextureGl, TextureCoordinatesShowTheImageEdgeToEdge) {
    std::vector<uint8_t> pixels(6 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            uint8_t *p = &pixels[(y * 6 + x) * 3];
            p[0] = static_cast<uint8_t>(40 * x + 20);
            p[1] = static_cast<uint8_t>(60 * y + 10);
            p[2] = static_cast<uint8_t>(x == y ? 255 : 0);
        }
    ASSERT_TRUE(test::WritePng(dir.File("grid.png"), 6, 4, 3, pixels));
    GLTex tex;
    tex.SetFilter(GL_NEAREST, GL_NEAREST);
    ASSERT_TRUE(tex.LoadFromFile(dir.File("grid.png")));
    SetFullWindowQuad(tex);
    tex.Draw();
    auto expected = [&](int x, int y) {
        const uint8_t *p = &pixels[(y * 6 + x) * 3];
        return Rgba{p[0], p[1], p[2], 255};
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const int px = static_cast<int>((x + 0.5) * 800 / 6);
            const int py = static_cast<int>((y + 0.5) * 485 / 4);
            EXPECT_TRUE(test::Near(gl.ReadPixel(px, py), expected(x, y), 1)) << x << "," << y;
        }
    EXPECT_TRUE(test::Near(gl.ReadPixel(0, 0), expected(0, 0), 1));
    EXPECT_TRUE(test::Near(gl.ReadPixel(799, 484), expected(5, 3), 1));
    EXPECT_TRUE(test::Near(gl.ReadPixel(799, 0), expected(5, 0), 1));

    // The 16-bit form draws the same picture within its precision.
    GLTex sixteen;
    sixteen.SetFilter(GL_NEAREST, GL_NEAREST);
    ASSERT_TRUE(sixteen.LoadFromFile16(dir.File("grid.png"), 0));
    SetFullWindowQuad(sixteen);
    gl.Clear(0, 0, 0);
    sixteen.Draw();
    EXPECT_TRUE(test::Near(gl.ReadPixel(799, 484), expected(5, 3), 8));
    EXPECT_TRUE(test::Near(gl.ReadPixel(400, 200), expected(3, 1), 8));
}

TEST_F(TextureGl, TintVisibilityAndSharingFollowTheirOwners) {
    std::vector<uint8_t> white(8 * 8 * 4, 255);
    GLTex tex;
    ASSERT_TRUE(tex.CreateFromPixels(GL_RGBA, 8, 8, GL_RGBA, white.data(), GL_UNSIGNED_BYTE, 0));
    SetQuad(tex, -0.5f, -0.5f, 0.5f, 0.5f, 1, 1);
    tex.SetTint(255, 0, 0, 255);
    tex.Draw();
    EXPECT_TRUE(test::Near(gl.ReadCenter(), {255, 0, 0, 255}, 1));
    // The packed tint is the four bytes in memory order red, green, blue, alpha.
    uint32_t red = 0;
    tex.GetTintPacked(&red);
    uint8_t redBytes[4];
    std::memcpy(redBytes, &red, 4);
    EXPECT_EQ(std::vector<int>(redBytes, redBytes + 4), (std::vector<int>{255, 0, 0, 255}));
    tex.GetTintPacked(nullptr);
    tex.SetTintAlpha(128);
    EXPECT_EQ(tex.GetTintAlpha(), 128);
    gl.Clear(0, 0, 0);
    tex.Draw();
    EXPECT_TRUE(test::Near(gl.ReadCenter(), {128, 0, 0, 255}, 2));

    ASSERT_TRUE(tex.Stop());
    gl.Clear(0, 0, 0);
    tex.Draw();
    EXPECT_EQ(gl.ReadCenter(), (Rgba{0, 0, 0, 255}));
    ASSERT_TRUE(tex.Play());
    uint32_t packed = 0;
    const uint8_t green[4] = {0, 255, 0, 255};
    std::memcpy(&packed, green, 4);
    tex.SetTintPacked(&packed);
    tex.Draw();
    EXPECT_TRUE(test::Near(gl.ReadCenter(), {0, 255, 0, 255}, 1));
    // A packed tint read from the texture draws the same colour when given back.
    uint32_t readBack = 0;
    tex.GetTintPacked(&readBack);
    EXPECT_EQ(readBack, packed);
    tex.SetTintPacked(&red);
    gl.Clear(0, 0, 0);
    tex.Draw();
    EXPECT_TRUE(test::Near(gl.ReadCenter(), {255, 0, 0, 255}, 1));

    // Sharing and adopting never delete the other object's texture.
    {
        GLTex sharer;
        sharer.ShareTexture(&tex);
        EXPECT_EQ(sharer.GetTextureId(), tex.GetTextureId());
        EXPECT_TRUE(sharer.IsVisible());
        sharer.Release();
    }
    {
        GLTex adopter;
        adopter.AdoptTextureId(tex.GetTextureId());
    }
    EXPECT_TRUE(glIsTexture(tex.GetTextureId()));
    const GLuint id = tex.GetTextureId();
    tex.Release();
    EXPECT_FALSE(glIsTexture(id));
    EXPECT_EQ(GLStateBoundTexture(), 0u);
    EXPECT_FALSE(tex.IsVisible() && tex.GetTextureId() != 0);
}

TEST_F(TextureGl, CreateReplaceAndRegionRules) {
    const bool npot = NonPowerOfTwoAllowed();
    GLTex tex;
    ASSERT_TRUE(tex.Create(GL_RGBA, 64, 32, GL_RGBA, nullptr, GL_UNSIGNED_BYTE, 0));
    const GLuint first = tex.GetTextureId();
    // Sizes that rounding would change are refused, and the old texture is gone either way.
    EXPECT_EQ(tex.Create(GL_RGBA, 300, 200, GL_RGBA, nullptr, GL_UNSIGNED_BYTE, 0), npot);
    EXPECT_FALSE(glIsTexture(first) && first != tex.GetTextureId());
    EXPECT_FALSE(tex.Create(GL_RGBA, 301, 200, GL_RGBA, nullptr, GL_UNSIGNED_BYTE, 0));
    EXPECT_FALSE(tex.Create(GL_RGBA, 0, 16, GL_RGBA, nullptr, GL_UNSIGNED_BYTE, 0));
    // Null pixels of a wide type are zero-filled at their real size.
    EXPECT_TRUE(tex.Create(GL_RGBA, 16, 16, GL_RGBA, nullptr, GL_FLOAT, 0));

    EXPECT_FALSE(tex.CreateFromPixels(GL_RGBA, 4, 4, GL_RGBA, nullptr, GL_FLOAT, 0));
    EXPECT_FALSE(tex.CreateFromPixels(GL_RGBA, 4, 4, GL_COLOR_INDEX, nullptr, GL_UNSIGNED_BYTE, 0));
    EXPECT_FALSE(
        tex.CreateFromPixels(GL_RGBA, 4, 4, GL_DEPTH_COMPONENT, nullptr, GL_UNSIGNED_BYTE, 0));
    // A one-pixel-wide luminance-alpha image (2-byte rows) pads correctly.
    const uint8_t la[6] = {10, 20, 30, 40, 50, 60};
    ASSERT_TRUE(tex.CreateFromPixels(GL_LUMINANCE_ALPHA, 1, 3, GL_LUMINANCE_ALPHA, la,
                                     GL_UNSIGNED_BYTE, 0));
    EXPECT_EQ(tex.GetTextureWidth(), npot ? 2u : 1u);
    EXPECT_EQ(tex.GetTextureHeight(), 4u);
    std::vector<uint8_t> back(static_cast<size_t>(tex.GetTextureWidth()) * tex.GetTextureHeight() *
                              2);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[1], 20);
    EXPECT_EQ(back[2 * tex.GetTextureWidth() * 2 + 1], 60);

    EXPECT_TRUE(tex.Replace(GL_RGB, 8, 8, GL_RGB, nullptr, GL_UNSIGNED_BYTE, 0));
    EXPECT_EQ(tex.GetImageWidth(), 8u);
    const uint8_t rgb[4 * 3] = {};
    EXPECT_FALSE(tex.UpdateRegion(0, 0, 2, 2, 16, rgb, GL_UNSIGNED_BYTE, 0));
    EXPECT_TRUE(tex.UpdateRegion(0, 0, 2, 2, 24, rgb, GL_UNSIGNED_BYTE, 0));
    EXPECT_FALSE(tex.UpdateRegion(0, 0, 2, 2, 24, nullptr, GL_UNSIGNED_BYTE, 0));
    EXPECT_FALSE(tex.Replace(GL_RGB, 7, 8, GL_RGB, nullptr, GL_UNSIGNED_BYTE, 0));
    // A new, empty name with the texture's parameters; sizes and visibility stay as they were.
    tex.SetFilter(GL_NEAREST, GL_LINEAR);
    tex.SetWrap(GL_REPEAT, GL_CLAMP_TO_EDGE);
    ASSERT_EQ(TextureLevelWidth(tex.GetTextureId()), 8);
    ASSERT_TRUE(tex.CreateEmpty());
    EXPECT_NE(tex.GetTextureId(), 0u);
    EXPECT_EQ(TextureLevelWidth(tex.GetTextureId()), 0);  // the old name and its image are gone
    EXPECT_EQ(TextureParameter(tex, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(tex, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TextureParameter(tex, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TextureParameter(tex, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tex.GetImageWidth(), 8u);
    EXPECT_TRUE(tex.IsVisible());

    GLTex empty;
    EXPECT_FALSE(empty.Replace(GL_RGB, 8, 8, GL_RGB, nullptr, GL_UNSIGNED_BYTE, 0));
    EXPECT_FALSE(empty.LoadFromFile(dir.File("none.png"), GL_RGB, 1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureGl, ALoadFromAnotherThreadIsDrawnAtTheNextFrame) {
    std::vector<uint8_t> blue(4 * 4 * 3), red(4 * 4 * 3), green(4 * 4 * 3);
    for (size_t i = 0; i < blue.size(); i += 3) {
        blue[i + 2] = 255;
        red[i] = 255;
        green[i + 1] = 255;
    }
    ASSERT_TRUE(test::WritePng(dir.File("blue.png"), 4, 4, 3, blue));
    ASSERT_TRUE(test::WritePng(dir.File("red.png"), 4, 4, 3, red));
    ASSERT_TRUE(test::WritePng(dir.File("green.png"), 4, 4, 3, green));
    ASSERT_TRUE(test::WriteFile(dir.File("bad.png"), "not a png"));

    GLTex tex;
    ASSERT_TRUE(tex.LoadFromFile(dir.File("blue.png")));  // render thread: at once
    SetQuad(tex, -0.5f, -0.5f, 0.5f, 0.5f, 1, 1);
    const GLuint before = tex.GetTextureId();

    bool parked = false, failed = true;
    std::thread worker([&] {
        failed = tex.LoadFromFile(dir.File("bad.png"));
        parked = tex.LoadFromFile(dir.File("red.png"));
    });
    worker.join();
    EXPECT_FALSE(failed);
    ASSERT_TRUE(parked);
    EXPECT_TRUE(tex.HasPendingLoad());
    EXPECT_EQ(tex.GetTextureId(), before);  // nothing touched OpenGL off the render thread
    tex.Draw();
    EXPECT_FALSE(tex.HasPendingLoad());
    EXPECT_TRUE(test::Near(gl.ReadCenter(), {255, 0, 0, 255}, 1));

    // Two parked loads: the newer one wins and the older one is freed.
    std::thread second([&] {
        EXPECT_TRUE(tex.LoadFromFile(dir.File("blue.png")));
        EXPECT_TRUE(tex.LoadFromFile(dir.File("green.png")));
    });
    second.join();
    gl.Clear(0, 0, 0);
    tex.Draw();
    EXPECT_TRUE(test::Near(gl.ReadCenter(), {0, 255, 0, 255}, 1));

    // A texture made on the worker before any draw stays invisible until the upload.
    GLTex fresh;
    std::thread third([&] { EXPECT_TRUE(fresh.LoadFromFile(dir.File("red.png"))); });
    third.join();
    EXPECT_FALSE(fresh.IsVisible());
    EXPECT_EQ(fresh.GetImageWidth(), 4u);
    std::thread waiter([&] { fresh.WaitForUpload(1); });
    SetQuad(fresh, -0.5f, -0.5f, 0.5f, 0.5f, 1, 1);
    gl.Clear(0, 0, 0);
    fresh.Draw();
    waiter.join();
    EXPECT_TRUE(fresh.IsVisible());
    EXPECT_TRUE(test::Near(gl.ReadCenter(), {255, 0, 0, 255}, 1));
}

// Texture-matrix transforms hold for the draw they were added before, the last one added
// acting first on the coordinates, and the wrap mode set on a live texture decides what a
// shifted coordinate samples. The built-in programs read no texture matrix, so the quad is
// drawn by the fixed-function pipeline on both runs.
TEST_F(TextureGl, TextureTransformsHoldForOneDrawAndFollowTheWrapMode) {
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        white{255, 255, 255, 255};
    // Four columns, two equal rows (no padding on either run).
    std::vector<uint8_t> pixels;
    for (int row = 0; row < 2; ++row)
        for (const Rgba &c : {red, green, blue, white})
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
    GLTex tex;
    tex.SetFilter(GL_NEAREST, GL_NEAREST);
    ASSERT_TRUE(tex.CreateFromPixels(GL_RGBA, 4, 2, GL_RGBA, pixels.data(), GL_UNSIGNED_BYTE, 0));
    SetFullWindowQuad(tex);
    tex.SetShaderProgram(nullptr, false);
    glColor4ub(255, 255, 255, 255);
    tex.SetWrap(GL_REPEAT, GL_REPEAT);
    EXPECT_EQ(TextureParameter(tex, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TextureParameter(tex, GL_TEXTURE_WRAP_T), GL_REPEAT);

    // The four column centres across the window, left to right.
    auto columns = [&] {
        gl.Clear(0, 0, 0);
        tex.Draw();
        std::vector<Rgba> out;
        for (int i = 0; i < 4; ++i) out.push_back(gl.ReadPixel(100 + 200 * i, 242));
        return out;
    };
    auto same = [](const std::vector<Rgba> &got, const std::vector<Rgba> &want) {
        for (size_t i = 0; i < want.size(); ++i)
            if (!test::Near(got[i], want[i], 1)) return false;
        return true;
    };
    const std::vector<Rgba> plain = {red, green, blue, white};
    ASSERT_TRUE(same(columns(), plain));

    struct Case {
        const char *name;
        std::function<void()> add;
        std::vector<Rgba> expected;
    };
    const Case cases[] = {
        {"translation a column on",
         [&] { tex.AddTexTranslation(0.25f, 0, 0); },
         {green, blue, white, red}},
        {"half turn about y", [&] { tex.AddTexRotation(0, 180, 0); }, {white, blue, green, red}},
        {"half turn about z in radians",
         [&] { tex.AddTexRotationRad(0, 0, 3.1415927f); },
         {white, blue, green, red}},
        // s' = -(s + 0.25): the translation, added first, acts first.
        {"translation, then a half turn",
         [&] {
             tex.AddTexTranslation(0.25f, 0, 0);
             tex.AddTexRotation(0, 0, 180);
         },
         {blue, green, red, white}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.add();
        EXPECT_TRUE(same(columns(), c.expected));
        // The next draw is untransformed, and the texture matrix is as it was.
        EXPECT_TRUE(same(columns(), plain));
        float m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }

    // Clamped, the coordinate shifted past the right edge keeps the edge's colour.
    tex.SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TextureParameter(tex, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    tex.AddTexTranslation(0.25f, 0, 0);
    EXPECT_TRUE(same(columns(), {green, blue, white, white}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(TextureSizeTest, RoundsToPowersOfTwoOrEvenSizes) {
    SetNonPowerOfTwoAllowed(false);
    const uint32_t pot[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {200, 256}, {300, 512}, {256, 256}};
    for (const auto &c : pot) EXPECT_EQ(RoundTextureSize(c[0]), c[1]) << c[0];
    SetNonPowerOfTwoAllowed(true);
    const uint32_t even[][2] = {{0, 1}, {1, 2}, {300, 300}, {201, 202}, {6, 6}};
    for (const auto &c : even) EXPECT_EQ(RoundTextureSize(c[0]), c[1]) << c[0];
    SetNonPowerOfTwoAllowed(false);
    EXPECT_EQ(RoundTextureSize(0x80000001u), 0u);
}

}  // namespace
