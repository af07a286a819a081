/*
 * Builds vertex arrays for coloured and textured quads, outlines and circles, mapping pixel
 * rectangles to screen units through PixelToScreen. Two shared writers turn corner lists into
 * vertices and also answer the size query that a null `out` makes. Circle points come from sine
 * and cosine tables for whole degrees. Those tables are filled once under std::call_once, on first
 * use by a circle builder or a table accessor.
 */
#include "gl/layout.h"

#include <cmath>
#include <mutex>

namespace {

constexpr int kDegrees = 360;
constexpr float kPi = 3.1415927f;
// Four-byte words per vertex: a colour plus two floats is 3, and two plus three floats is 5. The
// size query multiplies the vertex count by these.
constexpr int kWordsC4ubV2f = 3;
constexpr int kWordsT2fV3f = 5;

// Indexed by whole degrees 0 to 359, written only inside the call_once.
float g_sine[kDegrees];
float g_cosine[kDegrees];
std::once_flag g_tablesOnce;

void FillTables() {
    std::call_once(g_tablesOnce, [] {
        for (int d = 0; d < kDegrees; ++d) {
            // Example: d = 90 gives kPi / 2, so g_sine[90] is about 1 and g_cosine[90] about 0.
            const float radians = static_cast<float>(d) * kPi / 180.0f;
            g_sine[d] = std::sin(radians);
            g_cosine[d] = std::cos(radians);
        }
    });
}

VertexC4ubV2f ColourVertex(const uint32_t *colour, float x, float y) {
    return {*colour, x, y};
}

// Writes `count` C4UB_V2F corners, or reports the words they need when out is null.
int WriteCorners(VertexC4ubV2f *out, const uint32_t *colour, const ScreenPos *corners, int count) {
    // The size query counts words, not bytes: 4 corners give 12 and 5 give 15.
    if (!out) return count * kWordsC4ubV2f;
    for (int i = 0; i < count; ++i) out[i] = ColourVertex(colour, corners[i].x, corners[i].y);
    return count;
}

}  // namespace

ScreenPos PixelToScreen(float W, float H, float px, float py, float scale) {
    // W and H must be non-zero. Example: on an 800 x 600 screen with scale 1, aspect is 1.333;
    // pixel (0, 0) maps to (-1.333, 1) and pixel (400, 300) to (0, 0).
    const float aspect = W / H;
    return {(2.0f * aspect * px / W - aspect) * scale, (1.0f - 2.0f * py / H) * scale};
}

int BuildQuad(VertexC4ubV2f *out, const uint32_t *colour, float w, float h) {
    // In strip order the third corner follows a top and a bottom one, so two triangles cover the
    // rectangle.
    const ScreenPos corners[] = {{-w, h}, {-w, -h}, {w, h}, {w, -h}};
    return WriteCorners(out, colour, corners, 4);
}

int BuildQuadRect(VertexC4ubV2f *out, const uint32_t *colour, float W, float H, float x0, float y0,
                  float x1, float y1, float scale) {
    const ScreenPos a = PixelToScreen(W, H, x0, y0, scale);
    const ScreenPos b = PixelToScreen(W, H, x1, y1, scale);
    // Pixel y grows downward while screen y grows upward, so a holds the top edge and b the bottom
    // one.
    const ScreenPos corners[] = {{a.x, a.y}, {a.x, b.y}, {b.x, a.y}, {b.x, b.y}};
    return WriteCorners(out, colour, corners, 4);
}

int BuildOutline(VertexC4ubV2f *out, const uint32_t *colour, float w, float h) {
    // The first corner is repeated at the end so that a line strip closes the outline.
    const ScreenPos corners[] = {{-w, h}, {w, h}, {w, -h}, {-w, -h}, {-w, h}};
    return WriteCorners(out, colour, corners, 5);
}

int BuildOutlineRect(VertexC4ubV2f *out, const uint32_t *colour, float W, float H, float x0,
                     float y0, float x1, float y1, float scale) {
    const ScreenPos a = PixelToScreen(W, H, x0, y0, scale);
    const ScreenPos b = PixelToScreen(W, H, x1, y1, scale);
    const ScreenPos corners[] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
    return WriteCorners(out, colour, corners, 5);
}

namespace {

int WriteTextured(VertexT2fV3f *out, float left, float top, float right, float bottom, float uLeft,
                  float vBottom, float uRight, float vTop) {
    if (!out) return 4 * kWordsT2fV3f;
    out[0] = {uLeft, vTop, left, top, 0.0f};
    out[1] = {uLeft, vBottom, left, bottom, 0.0f};
    out[2] = {uRight, vTop, right, top, 0.0f};
    out[3] = {uRight, vBottom, right, bottom, 0.0f};
    return 4;
}

}  // namespace

int BuildQuadUV(VertexT2fV3f *out, float W, float H, float x0, float y0, float x1, float y1,
                float uLeft, float vBottom, float uRight, float vTop, float scale) {
    const ScreenPos a = PixelToScreen(W, H, x0, y0, scale);
    const ScreenPos b = PixelToScreen(W, H, x1, y1, scale);
    return WriteTextured(out, a.x, a.y, b.x, b.y, uLeft, vBottom, uRight, vTop);
}

int BuildQuadUVCentered(VertexT2fV3f *out, float w, float h, float uLeft, float vBottom,
                        float uRight, float vTop) {
    return WriteTextured(out, -w, h, w, -h, uLeft, vBottom, uRight, vTop);
}

int BuildCircle(VertexC4ubV2f *out, int stepDegrees, float cx, float cy, float radius,
                const uint32_t *colour) {
    // A step below 1 would never reach 360.
    if (stepDegrees < 1) return 0;
    // Rounds up so the last point is still below 360. Example: a step of 7 gives (360 + 6) / 7 =
    // 52 points, the last at 357 degrees; any step of 360 or more gives one point at 0.
    const int count = (kDegrees + stepDegrees - 1) / stepDegrees;
    if (!out) return count * kWordsC4ubV2f;
    // Filled only after the size query, so asking for the size never touches the tables.
    FillTables();
    for (int i = 0; i < count; ++i) {
        const int d = i * stepDegrees;
        out[i] = ColourVertex(colour, cx + radius * g_cosine[d], cy + radius * g_sine[d]);
    }
    return count;
}

int BuildCirclePixels(VertexC4ubV2f *out, int stepDegrees, float W, float H, float px, float py,
                      float radiusPx, const uint32_t *colour, float scale) {
    const ScreenPos centre = PixelToScreen(W, H, px, py, scale);
    // The screen is 2 units high, so a pixel is 2 / H units.
    const float radius = 2.0f * radiusPx * scale / H;
    return BuildCircle(out, stepDegrees, centre.x, centre.y, radius, colour);
}

ScreenPos TextPosFromPixels(float widthPx, float sizePx, float W, float H, float px, float py) {
    const float aspect = W / H;
    // This is the pixel (px + widthPx / 2, py + sizePx / 2), the centre of the box, mapped as in
    // PixelToScreen but without a scale.
    return {widthPx * aspect / W - aspect + 2.0f * aspect * px / W,
            1.0f - sizePx / H - 2.0f * py / H};
}

// Both fill calls run the same single fill, so either one readies both tables.
void FillSineTable() {
    FillTables();
}

void FillCosineTable() {
    FillTables();
}

const float *SineTable() {
    FillTables();
    return g_sine;
}

const float *CosineTable() {
    FillTables();
    return g_cosine;
}
