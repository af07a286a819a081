#include "widgets/widget_draw.h"

#include <cstring>

#include "gl/layout.h"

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

uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t bytes[4] = {r, g, b, a};
    return PackRgba(bytes);
}

uint32_t PackRgba(const uint8_t rgba[4]) {
    uint32_t packed = 0;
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
