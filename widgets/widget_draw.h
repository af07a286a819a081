#pragma once
// Small drawing helpers the widgets share: pictures cut from a texture as quads in a window's
// own units, and colours kept as one packed word so another thread can set them atomically.
// The quad builders are for the render thread (they fill a GLTex); the colour helpers are pure.

#include <cstdint>

#include "gl/gl_tex.h"
#include "gl/layout.h"
#include "widgets/skin.h"

// Fills `quad` with a four-vertex GL_T2F_V3F triangle strip showing the picture `tex` over the
// box from (left, bottom) to (right, top): top-left, bottom-left, top-right, bottom-right.
void SetPictureQuad(GLTex *quad, const TexCoords &tex, float left, float right, float bottom,
                    float top);
// The same over the whole window: x from -aspect to +aspect, y from -1 to +1.
void SetWindowQuad(GLTex *quad, const TexCoords &tex, float aspect);

// A piece stretched across a window of aspect a as three slices over the full height: the
// piece as the left cap `cap` units wide, its rightmost column stretched across the middle, the
// piece mirrored as the right cap. Eight GL_T2F_V3F vertices, pairs of a top and a bottom
// vertex from left to right.
void BuildHorizontal3Slice(VertexT2fV3f out[8], float a, float cap, const TexCoords &tex);
// The cap width, in units of a window w pixels wide with aspect a, of a piece capWidth pixels
// wide; 0 for a window of no width.
float CapUnits(int capWidth, int w, float a);
// The same piece standing upright over the full width, rows at y0 > y1 > y2 > y3: the piece as
// the top cap, its bottom row stretched down to y2, the piece mirrored as the bottom cap.
// Pairs of a left and a right vertex from top to bottom.
void BuildVertical3Slice(VertexT2fV3f out[8], float a, const TexCoords &tex, float y0, float y1,
                         float y2, float y3);
void SetStrip(GLTex *quad, const VertexT2fV3f (&strip)[8]);

// R, G, B, A bytes in memory order, as GLTex::SetTintPacked and GLTextBase::SetColor read them.
uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
uint32_t PackRgba(const uint8_t rgba[4]);
void UnpackRgba(uint32_t packed, uint8_t out[4]);
// The packed colour with another alpha.
uint32_t WithAlpha(uint32_t packed, uint8_t a);
