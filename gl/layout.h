#pragma once
// Vertices and text positions from pixel rectangles. Any thread (pure functions; the sine
// tables are filled once, thread-safely).
//
// Screen units: x runs from -A to +A and y from -1 to +1, A being width / height of the
// screen; pixels count from the top-left corner. A pixel (px, py) on a W x H screen lies at
// x = (2A * px / W - A) * scale, y = (1 - 2 * py / H) * scale.
//
// Colours are one packed RGBA word (bytes red, green, blue, alpha in memory order), passed by
// pointer and copied into every vertex. Every builder returns the number of vertices written;
// with a null `out` it writes nothing and returns the number of 4-byte words it would write.
// Quads come in triangle-strip order; (x0, y0) is the top-left pixel corner and (x1, y1) the
// bottom-right one.

#include <cstdint>
#include <string>

// One GL_C4UB_V2F vertex.
struct VertexC4ubV2f {
    uint32_t colour;
    float x, y;
};
// One GL_T2F_V3F vertex.
struct VertexT2fV3f {
    float u, v;
    float x, y, z;
};

struct ScreenPos {
    float x = 0.0f;
    float y = 0.0f;
};

// The screen-unit position of a pixel.
ScreenPos PixelToScreen(float W, float H, float px, float py, float scale = 1.0f);

// 4 vertices (-w, h), (-w, -h), (w, h), (w, -h).
int BuildQuad(VertexC4ubV2f *out, const uint32_t *colour, float halfWidth, float halfHeight);
// 4 vertices (x0, y0), (x0, y1), (x1, y0), (x1, y1) of a pixel rectangle.
int BuildQuadRect(VertexC4ubV2f *out, const uint32_t *colour, float W, float H, float x0, float y0,
                  float x1, float y1, float scale);
// 5 vertices, a closed outline (-w, h), (w, h), (w, -h), (-w, -h), (-w, h).
int BuildOutline(VertexC4ubV2f *out, const uint32_t *colour, float halfWidth, float halfHeight);
// 5 vertices (x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0) of a pixel rectangle.
int BuildOutlineRect(VertexC4ubV2f *out, const uint32_t *colour, float W, float H, float x0,
                     float y0, float x1, float y1, float scale);
// 4 textured vertices of a pixel rectangle, z = 0. vTop goes with the top edge and vBottom with
// the bottom one: textures are stored bottom row first.
int BuildQuadUV(VertexT2fV3f *out, float W, float H, float x0, float y0, float x1, float y1,
                float uLeft, float vBottom, float uRight, float vTop, float scale);
// The same centred on the origin.
int BuildQuadUVCentered(VertexT2fV3f *out, float halfWidth, float halfHeight, float uLeft,
                        float vBottom, float uRight, float vTop);
// Points of a circle every `stepDegrees` degrees from 0 up to below 360: ceil(360 / step)
// vertices. A step below 1 builds nothing and returns 0.
int BuildCircle(VertexC4ubV2f *out, int stepDegrees, float cx, float cy, float radius,
                const uint32_t *colour);
// BuildCircle with the centre and the radius given in pixels.
int BuildCirclePixels(VertexC4ubV2f *out, int stepDegrees, float W, float H, float px, float py,
                      float radiusPx, const uint32_t *colour, float scale);

// Where to put a text drawn centred on its position so that it covers the box `widthPx` wide
// and `sizePx` (the font's pixel size) high whose top-left corner is at pixel (px, py).
ScreenPos TextPosFromPixels(float widthPx, float sizePx, float W, float H, float px, float py);

// sin and cos of 0..359 whole degrees, filled on first use.
void FillSineTable();
void FillCosineTable();
const float *SineTable();
const float *CosineTable();
