#pragma once
// Small drawing helpers the widgets share: pictures cut from a texture as quads in a window's
// own units, and colours kept as one packed word so another thread can set them atomically.
// The quad builders are for the render thread (they fill a GLTex); the colour helpers are pure.

#include <cstdint>

#include "gl/gl_tex.h"
#include "widgets/skin.h"

// Fills `quad` with a four-vertex GL_T2F_V3F triangle strip showing the picture `tex` over the
// box from (left, bottom) to (right, top): top-left, bottom-left, top-right, bottom-right.
void SetPictureQuad(GLTex *quad, const TexCoords &tex, float left, float right, float bottom,
                    float top);
// The same over the whole window: x from -aspect to +aspect, y from -1 to +1.
void SetWindowQuad(GLTex *quad, const TexCoords &tex, float aspect);

// R, G, B, A bytes in memory order, as GLTex::SetTintPacked and GLTextBase::SetColor read them.
uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
uint32_t PackRgba(const uint8_t rgba[4]);
void UnpackRgba(uint32_t packed, uint8_t out[4]);
// The packed colour with another alpha.
uint32_t WithAlpha(uint32_t packed, uint8_t a);
