// Vertices and text positions built from pixel rectangles.

#include "gl/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A is the aspect ratio, about 1.65: screen coordinates run from -A to A across and from -1 to 1
// up, so a full-screen rectangle lands on those bounds.
constexpr float W = 800.0f;
constexpr float H = 485.0f;
constexpr float A = W / H;
const uint32_t kColour = 0x11223344u;

void ExpectCorners(const VertexC4ubV2f *v, const std::vector<ScreenPos> &expected) {
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(v[i].x, expected[i].x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(v[i].y, expected[i].y, 1e-5f) << "vertex " << i;
        EXPECT_EQ(v[i].colour, kColour) << "vertex " << i;
    }
}

// With a null buffer a builder returns its size in 32-bit words, not vertices. A coloured vertex
// is 12 bytes, 3 words, so 4 quad vertices give 12 and 5 outline vertices 15; a textured vertex is
// 5 words, so 20; 360 circle vertices give 1080.
TEST(Layout, NullBufferGivesWordCounts) {
    EXPECT_EQ(BuildQuad(nullptr, &kColour, 1, 1), 12);
    EXPECT_EQ(BuildQuadRect(nullptr, &kColour, W, H, 0, 0, 1, 1, 1), 12);
    EXPECT_EQ(BuildOutline(nullptr, &kColour, 1, 1), 15);
    EXPECT_EQ(BuildOutlineRect(nullptr, &kColour, W, H, 0, 0, 1, 1, 1), 15);
    EXPECT_EQ(BuildQuadUV(nullptr, W, H, 0, 0, 1, 1, 0, 0, 1, 1, 1), 20);
    EXPECT_EQ(BuildQuadUVCentered(nullptr, 1, 1, 0, 0, 1, 1), 20);
    EXPECT_EQ(BuildCircle(nullptr, 1, 0, 0, 1, &kColour), 1080);
    // Steps of 7 degrees give 0, 7, ..., 357: 52 vertices.
    EXPECT_EQ(BuildCircle(nullptr, 7, 0, 0, 1, &kColour), 52 * 3);
}

TEST(Layout, VertexLayoutsMatchTheGlFormats) {
    EXPECT_EQ(sizeof(VertexC4ubV2f), 12u);
    EXPECT_EQ(sizeof(VertexT2fV3f), 20u);
    // Bytes red, green, blue, alpha in memory order.
    const uint8_t rgba[4] = {1, 2, 3, 4};
    uint32_t colour;
    // A byte copy keeps red first in memory on any byte order, so the vertex must hold the word
    // exactly as it came.
    std::memcpy(&colour, rgba, 4);
    VertexC4ubV2f v[4];
    BuildQuad(v, &colour, 1, 1);
    EXPECT_EQ(std::memcmp(&v[2], rgba, 4), 0);
}

TEST(Layout, QuadsAndOutlinesInStripOrder) {
    VertexC4ubV2f v[5];
    // Half extents about the origin; with a buffer the count is in vertices, in triangle-strip
    // order: top-left, bottom-left, top-right, bottom-right.
    EXPECT_EQ(BuildQuad(v, &kColour, 0.5f, 0.25f), 4);
    ExpectCorners(v, {{-0.5f, 0.25f}, {-0.5f, -0.25f}, {0.5f, 0.25f}, {0.5f, -0.25f}});

    EXPECT_EQ(BuildQuadRect(v, &kColour, W, H, 0, 0, W, H, 1), 4);
    ExpectCorners(v, {{-A, 1}, {-A, -1}, {A, 1}, {A, -1}});

    // A quarter of the screen at the bottom right, halved by scale.
    EXPECT_EQ(BuildQuadRect(v, &kColour, W, H, W / 2, H / 2, W, H, 0.5f), 4);
    // Pixel y grows downwards, so (400, 242.5) to (800, 485) maps to x 0..A and y 0..-1; the scale
    // then works about the screen centre, giving A/2 and -0.5.
    ExpectCorners(v, {{0, 0}, {0, -0.5f}, {A / 2, 0}, {A / 2, -0.5f}});

    // Clockwise from the top-left, repeating that corner fifth to close the line strip.
    EXPECT_EQ(BuildOutline(v, &kColour, 0.5f, 0.25f), 5);
    ExpectCorners(v,
                  {{-0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, -0.25f}, {-0.5f, -0.25f}, {-0.5f, 0.25f}});

    EXPECT_EQ(BuildOutlineRect(v, &kColour, W, H, 0, 0, W, H, 1), 5);
    ExpectCorners(v, {{-A, 1}, {A, 1}, {A, -1}, {-A, -1}, {-A, 1}});
}

TEST(Layout, TexturedQuadsPairTopCornersWithVTop) {
    struct Case {
        const char *name;
        bool centred;
    };
    for (const Case &c : {Case{"pixels", false}, Case{"centred", true}}) {
        VertexT2fV3f v[4];
        const int n = c.centred ? BuildQuadUVCentered(v, A, 1, 0.1f, 0.2f, 0.9f, 0.8f)
                                : BuildQuadUV(v, W, H, 0, 0, W, H, 0.1f, 0.2f, 0.9f, 0.8f, 1);
        ASSERT_EQ(n, 4) << c.name;
        struct Expect {
            float x, y, u, v;
        };
        // The texture arguments are u left, v bottom, u right, v top, so the second v, 0.8, goes
        // with the top corners.
        const Expect expected[] = {{-A, 1, 0.1f, 0.8f},   // top-left: uLeft, vTop
                                   {-A, -1, 0.1f, 0.2f},  // bottom-left: uLeft, vBottom
                                   {A, 1, 0.9f, 0.8f},    // top-right: uRight, vTop
                                   {A, -1, 0.9f, 0.2f}};  // bottom-right: uRight, vBottom
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].x, expected[i].x, 1e-5f) << c.name << " " << i;
            EXPECT_NEAR(v[i].y, expected[i].y, 1e-5f) << c.name << " " << i;
            EXPECT_EQ(v[i].u, expected[i].u) << c.name << " " << i;
            EXPECT_EQ(v[i].v, expected[i].v) << c.name << " " << i;
            EXPECT_EQ(v[i].z, 0.0f) << c.name << " " << i;
        }
    }
}

TEST(Layout, CircleCountsAndRefusedSteps) {
    struct Case {
        int step;
        int vertices;
    };
    // Whole steps from 0 degrees that stay below 360: 90 gives 0, 90, 180, 270; 359 gives 0 and
    // 359; 360 or more gives only 0 degrees.
    const Case cases[] = {{1, 360}, {7, 52}, {90, 4}, {359, 2}, {360, 1}, {500, 1}};
    for (const Case &c : cases) {
        // A sentinel vertex past the expected count catches any write beyond it.
        std::vector<VertexC4ubV2f> v(c.vertices + 1, VertexC4ubV2f{0xDEADBEEF, -9, -9});
        EXPECT_EQ(BuildCircle(v.data(), c.step, 0.5f, -0.5f, 2.0f, &kColour), c.vertices)
            << "step " << c.step;
        // Nothing past the returned count.
        EXPECT_EQ(v[c.vertices].colour, 0xDEADBEEFu) << "step " << c.step;
        // The last vertex sits at (count - 1) × step degrees, e.g. 51 × 7 = 357, on radius 2 about
        // (0.5, -0.5).
        const int lastDegrees = (c.vertices - 1) * c.step;
        const float radians = lastDegrees * 3.1415927f / 180.0f;
        EXPECT_NEAR(v[c.vertices - 1].x, 0.5f + 2.0f * std::cos(radians), 1e-4f);
        EXPECT_NEAR(v[c.vertices - 1].y, -0.5f + 2.0f * std::sin(radians), 1e-4f);
    }
    // Zero and negative steps are refused: the count is 0 and nothing is written, with a buffer or
    // without one.
    for (int step : {0, -1, -90}) {
        VertexC4ubV2f v{0xDEADBEEF, -9, -9};
        EXPECT_EQ(BuildCircle(&v, step, 0, 0, 1, &kColour), 0) << step;
        EXPECT_EQ(BuildCircle(nullptr, step, 0, 0, 1, &kColour), 0) << step;
        EXPECT_EQ(v.colour, 0xDEADBEEFu);
    }
}

TEST(Layout, CircleInPixelsHasItsPixelRadius) {
    VertexC4ubV2f v[4];
    ASSERT_EQ(BuildCirclePixels(v, 90, W, H, W / 2, H / 2, H / 4, &kColour, 1), 4);
    // Centre of the screen, radius a quarter of its height: the top point is half-way up.
    EXPECT_NEAR(v[0].x, 0.5f, 1e-5f);
    // H/4 pixels is 0.5 across as well, since a pixel is 2/H screen units on both axes.
    EXPECT_NEAR(v[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(v[1].y, 0.5f, 1e-5f);
}

TEST(Layout, TextPositionCentresTheTextOnItsBox) {
    struct Case {
        float w, s, px, py;
    };
    // The last case is an empty box at the bottom-right corner, which must land on (A, -1).
    for (const Case &c : {Case{100, 20, 0, 0}, Case{100, 20, 350, 200}, Case{0, 0, W, H}}) {
        const ScreenPos pos = TextPosFromPixels(c.w, c.s, W, H, c.px, c.py);
        const ScreenPos centre = PixelToScreen(W, H, c.px + c.w / 2, c.py + c.s / 2);
        EXPECT_NEAR(pos.x, centre.x, 1e-5f) << c.px << "," << c.py;
        EXPECT_NEAR(pos.y, centre.y, 1e-5f) << c.px << "," << c.py;
    }
    // The plain numbers for a 100 x 20 text at the top-left corner.
    const ScreenPos pos = TextPosFromPixels(100, 20, W, H, 0, 0);
    // The box centre is pixel (50, 10): x = -A + 50 × 2A/W, y = 1 - 10 × 2/H.
    EXPECT_NEAR(pos.x, -A + 100 * A / W, 1e-5f);
    EXPECT_NEAR(pos.y, 1 - 20 / H, 1e-5f);
}

TEST(Layout, SineTablesHoldWholeDegrees) {
    FillSineTable();
    FillCosineTable();
    FillSineTable();  // filling again changes nothing
    const float *sine = SineTable();
    const float *cosine = CosineTable();
    for (int d : {0, 1, 30, 90, 180, 270, 359}) {
        EXPECT_NEAR(sine[d], std::sin(d * 3.1415927 / 180), 1e-6) << d;
        EXPECT_NEAR(cosine[d], std::cos(d * 3.1415927 / 180), 1e-6) << d;
    }
}

}  // namespace
