/*
 * Builds GL_T2F_V3F triangle strips, each vertex s, t then x, y, z, over a window spanning -aspect
 * to aspect across and -1 to 1 up, and packs colours byte by byte.
 */
#include "widgets/widget_draw.h"

#include <cstring>

void SetPictureQuad(GLTex *quad, const TexCoords &tex, float left, float right, float bottom,
                    float top) {
    const VertexT2fV3f strip[4] = {{tex.leftS, tex.topT, left, top, 0.0f},
                                   {tex.leftS, tex.bottomT, left, bottom, 0.0f},
                                   {tex.rightS, tex.topT, right, top, 0.0f},
                                   {tex.rightS, tex.bottomT, right, bottom, 0.0f}};
    quad->SetVertexData(strip, 4, GL_TRIANGLE_STRIP, GL_T2F_V3F);
}

void SetWindowQuad(GLTex *quad, const TexCoords &tex, float aspect) {
    SetPictureQuad(quad, tex, -aspect, aspect, -1.0f, 1.0f);
}

void BuildHorizontal3Slice(VertexT2fV3f out[8], float a, float cap, const TexCoords &tex) {
    const float xs[4] = {-a, -a + cap, a - cap, a};
    // rightS at both inner columns makes the middle slice repeat the piece's last column, and
    // leftS at the right edge mirrors the cap.
    const float ss[4] = {tex.leftS, tex.rightS, tex.rightS, tex.leftS};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = {ss[i], tex.topT, xs[i], 1.0f, 0.0f};
        out[2 * i + 1] = {ss[i], tex.bottomT, xs[i], -1.0f, 0.0f};
    }
}

float CapUnits(int capWidth, int w, float a) {
    // A window spans 2a units over w pixels: a 20-pixel piece in a 120-pixel window with a of 1.5
    // is 0.5 units.
    return w > 0 ? 2.0f * a * static_cast<float>(capWidth) / static_cast<float>(w) : 0.0f;
}

void BuildVertical3Slice(VertexT2fV3f out[8], float a, const TexCoords &tex, float y0, float y1,
                         float y2, float y3) {
    const float ys[4] = {y0, y1, y2, y3};
    // bottomT twice stretches the last row down the middle, and topT at the bottom mirrors the
    // cap.
    const float ts[4] = {tex.topT, tex.bottomT, tex.bottomT, tex.topT};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = {tex.leftS, ts[i], -a, ys[i], 0.0f};
        out[2 * i + 1] = {tex.rightS, ts[i], a, ys[i], 0.0f};
    }
}

void SetStrip(GLTex *quad, const VertexT2fV3f (&strip)[8]) {
    quad->SetVertexData(strip, 8, GL_TRIANGLE_STRIP, GL_T2F_V3F);
}

uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t bytes[4] = {r, g, b, a};
    return PackRgba(bytes);
}

uint32_t PackRgba(const uint8_t rgba[4]) {
    uint32_t packed = 0;
    // memcpy keeps memory order, so the word's numeric value depends on byte order; only packing
    // and unpacking agree with each other.
    std::memcpy(&packed, rgba, sizeof packed);
    return packed;
}

void UnpackRgba(uint32_t packed, uint8_t out[4]) {
    std::memcpy(out, &packed, sizeof packed);
}

uint32_t WithAlpha(uint32_t packed, uint8_t a) {
    uint8_t bytes[4];
    UnpackRgba(packed, bytes);
    bytes[3] = a;
    return PackRgba(bytes);
}
