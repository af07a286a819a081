// Off-screen targets: sizes and frustum, and drawing into the texture through a framebuffer
// object and through the pbuffer fallback, compared with the same drawing on the window.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gl/gl_extensions.h"
#include "gl/gl_obj.h"
#include "gl/gl_state.h"
#include "gl/matrix.h"
#include "gl/off_screen.h"
#include "tests/gl/gl_harness.h"

// From GLX, declared here: its header defines None, which clashes with the test framework.
extern "C" void *glXGetCurrentContext();

namespace {

using test::GLHarness;

// Checks GLOffScreen in two ways: without a context, that Configure rounds sizes up to
// power-of-two textures and derives texture scales and a frustum from size, zoom and projection
// mode; and, in the OffScreenGl fixture, that drawing into a target through a framebuffer object
// or through the pbuffer fallback gives the same pixels as drawing the same scene on the window.
// Each GL check draws into the target first, confirms that viewport, projection and current
// context came back unchanged, reads the texture back, then draws directly and compares the used
// region. GLExt.fbo is a global flag the tests flip to force the fallback, so TearDown restores
// the value captured when the fixture was built.
TEST(OffScreenGeometry, SizesScalesAndFrustum) {
    GLOffScreen target;
    ASSERT_TRUE(target.Configure(GL_RGBA, 300, 200, false, true));
    // 300 and 200 round up to the next powers of two, 512 and 256; the scales are the used
    // fractions, 300 / 512 = 0.5859375 and 200 / 256 = 0.78125.
    EXPECT_EQ(target.GetTextureWidth(), 512);
    EXPECT_EQ(target.GetTextureHeight(), 256);
    EXPECT_FLOAT_EQ(target.GetUScale(), 0.5859375f);
    EXPECT_FLOAT_EQ(target.GetVScale(), 0.78125f);
    EXPECT_FLOAT_EQ(target.GetAspect(), 1.5f);
    // top is the near plane 0.1 times 0.414214, and right is top times the aspect: 0.0414214 × 1.5
    // ≈ 0.0621320.
    EXPECT_NEAR(target.top, 0.0414214f, 1e-6);
    EXPECT_NEAR(target.right, 0.0621320f, 1e-6);
    EXPECT_FLOAT_EQ(target.bottom, -target.top);
    EXPECT_FLOAT_EQ(target.left, -target.right);
    EXPECT_FLOAT_EQ(target.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(target.farPlane, 500.0f);
    // With this call nothing is made yet: there is no texture until the target is first drawn
    // into.
    EXPECT_FALSE(target.IsCreated());
    EXPECT_EQ(target.GetTextureId(), 0u);

    // Zoom scales the frustum edges linearly, so zoom 2 doubles both.
    target.SetZoom(2);
    ASSERT_TRUE(target.Configure(GL_RGBA, 300, 200, false, true));
    EXPECT_NEAR(target.top, 2 * 0.0414214f, 1e-6);
    EXPECT_NEAR(target.right, 2 * 0.0621320f, 1e-6);

    // Without perspective the edges are the zoom itself: top 1.5, right 1.5 × aspect 1.5 = 2.25.
    target.SetZoom(1.5f);
    target.SetPerspective(false);
    ASSERT_TRUE(target.Configure(GL_RGBA, 300, 200, false, true));
    EXPECT_FLOAT_EQ(target.top, 1.5f);
    EXPECT_FLOAT_EQ(target.right, 1.5f * 1.5f);

    // A 1 × 1 size is already a power of two, so the texture stays 1 × 1.
    ASSERT_TRUE(target.Configure(GL_RGBA, 1, 1, false, true));
    EXPECT_EQ(target.GetTextureWidth(), 1);
    EXPECT_EQ(target.GetTextureHeight(), 1);

    // Zero or negative widths and heights are refused.
    for (const auto &[w, h] :
         {std::pair{0, 10}, std::pair{10, 0}, std::pair{-4, 10}, std::pair{10, -1}})
        EXPECT_FALSE(target.Configure(GL_RGBA, w, h, false, true)) << w << "x" << h;

    // Each new GLOffScreen takes the next instance number.
    GLOffScreen next;
    EXPECT_EQ(next.GetInstance(), target.GetInstance() + 1);
}

class OffScreenGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness_.Ok()); }
    // Tests overwrite the global flag to force a path; restoring it keeps later tests on the
    // driver's real support.
    void TearDown() override { GLExt.fbo = fboSupported_; }

    // Blue, with a half-transparent red quad over the left half of the view.
    void DrawScene(GLCamera *camera) {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GLStateDisable(GL_DEPTH_TEST);
        camera->Apply();
        struct Vertex {
            uint8_t r, g, b, a;
            float x, y, z;
        };
        // Alpha 128 red over the blue clear gives about 128 red and 127 blue, the values
        // ExpectSamePixels samples on the left.
        const Vertex v[4] = {{255, 0, 0, 128, -10, -10, 0},
                             {255, 0, 0, 128, 0, -10, 0},
                             {255, 0, 0, 128, -10, 10, 0},
                             {255, 0, 0, 128, 0, 10, 0}};
        GLObj quad;
        ASSERT_TRUE(quad.SetVertexData(v, 4, GL_TRIANGLE_STRIP, GL_C4UB_V3F));
        quad.Draw();
    }

    // The same scene drawn on the window, in its bottom-left corner, rows from the bottom.
    std::vector<uint8_t> DrawDirectly(GLOffScreen &target) {
        float projection[16];
        Mat4Copy(ProjectionMatrix(), projection);
        // Loads the target's frustum so the window draw uses the same projection as the off-screen
        // one.
        target.UpdateProjection();
        DrawScene(target.GetCamera());
        const int w = target.width, h = target.height;
        // The window is 485 pixels tall and these rows come top down, so the bottom-left w × h
        // block starts at row 485 - h; flipping it bottom up matches glGetTexImage's row order.
        std::vector<uint8_t> topDown = harness_.ReadPixels(0, 485 - h, w, h);
        std::vector<uint8_t> bottomUp(topDown.size());
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y)
            std::memcpy(&bottomUp[y * row], &topDown[(h - 1 - y) * row], row);
        // Puts back the projection and the full 800 × 485 viewport so later draws are unaffected.
        Mat4Copy(projection, ProjectionMatrix());
        GLStateViewport(0, 0, 800, 485);
        return bottomUp;
    }

    // Draws into the target and reads the whole texture back, rows from the bottom.
    std::vector<uint8_t> DrawIntoTarget(GLOffScreen &target) {
        int viewport[4];
        GLStateGetViewport(viewport);
        float projection[16];
        Mat4Copy(ProjectionMatrix(), projection);
        EXPECT_TRUE(target.Begin());
        DrawScene(target.GetCamera());
        target.End();
        int after[4];
        GLStateGetViewport(after);
        // Begin and End must hand back the caller's viewport, projection and GL context unchanged,
        // on either path.
        EXPECT_EQ(std::memcmp(viewport, after, sizeof after), 0);
        EXPECT_EQ(std::memcmp(projection, ProjectionMatrix(), sizeof projection), 0);
        EXPECT_EQ(glXGetCurrentContext(), harness_.Env().GetContext());
        // The whole power-of-two texture is read, padding included; only its used corner is
        // compared.
        std::vector<uint8_t> pixels(static_cast<size_t>(target.GetTextureWidth()) *
                                    target.GetTextureHeight() * 4);
        GLStateBindTexture(target.GetTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The used part of the texture equals what the window shows.
    void ExpectSamePixels(GLOffScreen &target) {
        const std::vector<uint8_t> texture = DrawIntoTarget(target);
        const std::vector<uint8_t> direct = DrawDirectly(target);
        // Texture rows are tw pixels wide and direct rows w wide, so one pixel sits at different
        // offsets; only RGB is compared, within 2, so alpha may differ.
        const int w = target.width, h = target.height, tw = target.GetTextureWidth();
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(texture[(y * tw + x) * 4 + c] - direct[(y * w + x) * 4 + c]) > 2)
                        ++differing;
        EXPECT_EQ(differing, 0);
        // Left: red half over blue; right: blue.
        const uint8_t *left = &texture[(h / 2 * tw + 2) * 4];
        const uint8_t *right = &texture[(h / 2 * tw + w - 3) * 4];
        EXPECT_NEAR(left[0], 128, 3);
        EXPECT_NEAR(left[2], 127, 3);
        EXPECT_EQ(right[0], 0);
        EXPECT_EQ(right[2], 255);
    }

    GLHarness harness_;
    // Captured before any test body changes the flag.
    const bool fboSupported_ = GLExt.fbo;
};

TEST_F(OffScreenGl, FramebufferTargetMatchesDrawingOnTheWindow) {
    if (!GLExt.fbo) GTEST_SKIP() << "the driver offers no framebuffer objects in this run";
    GLOffScreen target;
    ASSERT_TRUE(target.Configure(GL_RGBA, 30, 20, true, true));
    // Drawing is what creates the texture, framebuffer and depth renderbuffer checked below.
    EXPECT_EQ(target.GetTextureId(), 0u);  // deferred: nothing made yet
    ExpectSamePixels(target);
    EXPECT_TRUE(target.IsCreated());
    EXPECT_FALSE(target.UsesHiddenTarget());
    EXPECT_TRUE(glIsFramebufferEXT(target.GetFramebuffer()));
    EXPECT_TRUE(glIsRenderbufferEXT(target.GetDepthBuffer()));
}

TEST_F(OffScreenGl, PbufferFallbackMatchesDrawingOnTheWindow) {
    // Forces the pbuffer path even where framebuffer objects exist.
    GLExt.fbo = false;
    GLOffScreen target;
    ASSERT_TRUE(target.Configure(GL_RGBA, 30, 20, false, true));
    ExpectSamePixels(target);
    EXPECT_TRUE(target.UsesHiddenTarget());
    EXPECT_EQ(target.GetClassName(), "ZCNX" + std::to_string(target.GetInstance()));
    // Release drops the hidden target and leaves the harness context current.
    target.Release();
    EXPECT_FALSE(target.UsesHiddenTarget());
    EXPECT_EQ(glXGetCurrentContext(), harness_.Env().GetContext());
}

// The short form: an RGBA target without depth, made at once, on whichever path the run has.
TEST_F(OffScreenGl, SizeAloneMakesAnRgbaTargetAtOnce) {
    // Size alone: 40 × 30 rounds up to a 64 × 32 texture with alpha bits, created immediately.
    GLOffScreen target;
    ASSERT_TRUE(target.Configure(40, 30));
    EXPECT_TRUE(target.IsCreated());
    ASSERT_NE(target.GetTextureId(), 0u);
    EXPECT_EQ(target.GetDepthBuffer(), 0u);
    EXPECT_EQ(target.UsesHiddenTarget(), !GLExt.fbo);
    GLStateBindTexture(target.GetTextureId());
    GLint width = 0, height = 0, alphaBits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_GT(alphaBits, 0);
    EXPECT_EQ(glXGetCurrentContext(), harness_.Env().GetContext());
    ExpectSamePixels(target);
}

TEST_F(OffScreenGl, FailedCreationLeavesNothingBehind) {
    for (const bool fbo : {true, false}) {
        // The framebuffer pass runs only where the driver supports it; otherwise both passes use
        // the fallback.
        GLExt.fbo = fbo && fboSupported_;
        GLOffScreen target;
        // A sized internal format is no external format: the texture cannot be made.
        EXPECT_FALSE(target.Configure(GL_RGBA8, 64, 64, true, false)) << fbo;
        EXPECT_EQ(target.GetTextureId(), 0u);
        EXPECT_EQ(target.GetFramebuffer(), 0u);
        EXPECT_EQ(target.GetDepthBuffer(), 0u);
        EXPECT_FALSE(target.UsesHiddenTarget());
        // A failed Configure leaves size 0, scales 1 and no pending GL error.
        EXPECT_EQ(target.width, 0);
        EXPECT_EQ(target.height, 0);
        EXPECT_FLOAT_EQ(target.GetUScale(), 1.0f);
        EXPECT_FLOAT_EQ(target.GetVScale(), 1.0f);
        EXPECT_EQ(glXGetCurrentContext(), harness_.Env().GetContext());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
