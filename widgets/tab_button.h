#pragma once
// ZTabButton: a tab cut from the skin's tab piece, stretched as a 3-slice strip across its
// width, with a caption centred on it in the skin font. A disabled tab draws tab and caption
// at half alpha. Captions are UTF-8; text that is not well-formed UTF-8 is read byte by byte
// as ISO 8859-1, like every other text of the program.
//
// Threads: any thread may set and read the caption and the colours; the tab lock guards the
// caption, the colours are atomics. Measuring and drawing happen on the render thread: a
// caption set elsewhere is laid out at the next paint. Lock order: the window-manager lock,
// then the tab lock; nothing is called out while it is held.

#include <atomic>
#include <cstdint>
#include <string>

#include "gl/gl_tex.h"
#include "gl/layout.h"
#include "platform/z_lock.h"
#include "widgets/pressable.h"
#include "widgets/skin.h"
#include "widgets/widget_text.h"

// Where a tab caption's centre goes, in the window's units, for a tab of w x h pixels with
// aspect a, a caption textWidth pixels wide and a skin font of fontSize pixels: centred, an odd
// width half a pixel right so the caption starts on a whole pixel.
ScreenPos TabCaptionPosition(int w, int h, float a, int textWidth, int fontSize);

class ZTabButton : public ZPressable {
public:
    // No caption, no window.
    ZTabButton();
    // A null caption means none.
    ZTabButton(int x, int y, int width, int height, const char *caption, GLWindow *parent);
    ZTabButton(int x, int y, int width, int height, const std::string &caption, GLWindow *parent);
    ~ZTabButton() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;

    // A null caption changes nothing.
    void SetText(const char *caption);
    void SetText(const std::string &caption);
    // The caption as it was given.
    std::string GetText() const;
    // The packed forms take R, G, B, A bytes in memory order and ignore null.
    void SetTabColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetTabColour(const uint32_t *rgba);
    void SetTextColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetTextColour(const uint32_t *rgba);
    // The tab's tint as the next paint draws it.
    uint32_t GetTabTint() const;
    ScreenPos GetCaptionPosition() const;
    // Render thread.
    void BuildQuad();

    static const SkinRect &GetSkinRect();
    // The skin tab's height, 32 before the skin is loaded.
    static int GetSkinHeight();

private:
    void Init(int x, int y, int width, int height, const char *caption, GLWindow *parent);
    void PrepareLocked(int w, int h, float a);

    mutable ZLock lock_;  // the tab lock: guards caption_ and text_
    std::string caption_;
    WidgetText text_;
    std::atomic<uint32_t> tabColour_;
    GLTex quad_;  // render thread
};
