#pragma once
// ZProgressBar: a bar whose back is the skin's progress back piece stretched as a 3-slice strip
// (the piece is the left cap, its last column the middle, the piece mirrored the right cap)
// and whose filled part is a 3-slice strip of the progress forward piece, tinted along a ramp
// from colour 1 (empty) to colour 2 (full).
//
// Threads: any thread sets the value, the bounds and the colours (atomics); the strips are
// built and drawn on the render thread, the fill again at the first paint after the fraction
// changed.

#include <atomic>
#include <cstdint>
#include <utility>

#include "gl/gl_tex.h"
#include "gl/layout.h"
#include "widgets/gl_window.h"
#include "widgets/skin.h"

// The strips of a bar w pixels wide with aspect a: eight GL_T2F_V3F vertices, pairs of a top
// (y +1) and a bottom (y -1) vertex from left to right.
void BuildProgressBack(VertexT2fV3f out[8], int w, float a, const SkinRect &back);
// f is the filled fraction; textureWidth the skin texture's width in texels. A fill shorter
// than the two caps is made of two halves of the caps sharing its length.
void BuildProgressFill(VertexT2fV3f out[8], int w, float a, const SkinRect &fwd, float textureWidth,
                       float f);
// Per channel trunc((colour2 - colour1) x f + colour1), kept within a byte.
uint32_t ProgressFillTint(uint32_t colour1, uint32_t colour2, float f);

class ZProgressBar : public GLWindow {
public:
    // Minimum 0, maximum 1, value 0, both colours white; no window.
    ZProgressBar();
    ZProgressBar(int x, int y, int width, int height, GLWindow *parent);
    ~ZProgressBar() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;

    // Clamped between the bounds (whichever is larger), a value that is not a number counts as
    // the minimum. The fraction is |value / (maximum - minimum)|: the value itself for the
    // bounds 0 and 1, and 0 when the bounds are equal.
    void SetValue(float value);
    // Store the bound and recompute the fraction without clamping the value.
    void SetMin(float minimum);
    void SetMax(float maximum);
    float GetValue() const { return value_.load(); }
    float GetMin() const { return min_.load(); }
    float GetMax() const { return max_.load(); }
    float GetFraction() const { return fraction_.load(); }

    void SetColour1(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // R, G, B, A bytes in memory order; null is ignored.
    void SetColour1(const uint32_t *rgba);
    void SetColour2(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetColour2(const uint32_t *rgba);
    // The back's tint; the byte form makes red and alpha 255.
    void SetBackColour(const uint32_t *rgba);
    void SetBackColour(uint8_t g, uint8_t b);

    // How often the fill was built (render thread).
    int GetFillBuildCount() const { return fillBuilds_; }

    static std::pair<int, int> GetSkinSize();
    static const SkinRect &GetSkinBackRect();
    static const SkinRect &GetSkinFwdRect();

private:
    void BuildBack();
    void BuildFill(float fraction);
    void UpdateFraction();

    std::atomic<float> min_{0.0f}, max_{1.0f}, value_{0.0f}, fraction_{0.0f};
    std::atomic<uint32_t> colour1_, colour2_, backColour_;
    float lastDrawn_ = 0.0f;  // render thread
    int fillBuilds_ = 0;      // render thread
    GLTex back_, fill_;       // render thread
};
