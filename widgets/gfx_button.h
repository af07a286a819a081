#pragma once
// Image buttons. Owners learn of clicks through the click callback of GLWindow; the buttons
// only change how they look under the pointer (pressable.h).
//
// ZGfxButton: pictures cut by pixel rectangles from any image texture: a normal one and an
// optional pressed one, shown while the button is pressed; drawn at half alpha while disabled.
// A button without an image, a normal rectangle or an image size stays inert: it is never set
// up, so it never shows and is never hit, and it goes with the other windows at shutdown.
//
// ZSimpleGfxButton: the skin's close-button picture, tinted with its normal, hover or pressed
// colour (white unless set).
//
// Threads: constructors and setters on any thread; the image texture is borrowed, not owned,
// and must stay loaded while the button lives. Pictures are built and drawn on the render
// thread; the colours are atomics.

#include <atomic>
#include <cstdint>
#include <utility>

#include "gl/gl_tex.h"
#include "widgets/pressable.h"
#include "widgets/skin.h"

class ZGfxButton : public ZPressable {
public:
    ZGfxButton(GLTex *image, const ImageRect *normal, int x, int y, int width, int height,
               GLWindow *parent, const ImageRect *pressed = nullptr);
    ~ZGfxButton() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;

    bool IsInert() const { return inert_; }
    bool HasPressedPicture() const { return hasPressed_; }
    const TexCoords &GetNormalTexCoords() const { return normalTex_; }

private:
    void BuildQuads();

    GLTex *image_ = nullptr;
    bool inert_ = true;
    TexCoords normalTex_, pressedTex_;
    bool hasPressed_ = false;
    GLTex normal_, pressed_;  // render thread
};

class ZSimpleGfxButton : public ZPressable {
public:
    ZSimpleGfxButton();
    ZSimpleGfxButton(int x, int y, int width, int height, GLWindow *parent);
    ~ZSimpleGfxButton() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;

    void SetNormalColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // R, G, B, A bytes in memory order; null is ignored.
    void SetNormalColour(const uint32_t *rgba);
    void SetPressedColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetPressedColour(const uint32_t *rgba);
    void SetHoverColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetHoverColour(const uint32_t *rgba);
    // The colour the button shows now, packed.
    uint32_t GetCurrentColour() const;

    static const SkinRect &GetSkinRect();
    static std::pair<int, int> GetSkinSize();

private:
    void BuildQuad();

    std::atomic<uint32_t> normalColour_, pressedColour_, hoverColour_;
    GLTex quad_;  // render thread
};
