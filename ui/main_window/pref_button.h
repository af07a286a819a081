#pragma once
// MoPrefButton: the main window's Preferences button: the label "Preferences" at its left edge
// and the application skin's settings picture at its right edge, the pressed picture while it
// is held (a left press, or any press of the second pointer), everything at half alpha while
// disabled. The owner sets OnPreferencesClicked as its click callback.
//
// Threads: built on any thread under the window-manager lock; the pictures and the label are
// made and drawn on the render thread only; the pointer handlers (pressable.h) store atomics.

#include <cstdint>

#include "gl/gl_tex.h"
#include "widgets/pressable.h"
#include "widgets/widget_text.h"

class MoPrefButton : public ZPressable {
public:
    static constexpr uint8_t kDisabledAlpha = 128;
    static constexpr const wchar_t *kCaption = L"Preferences";
    // The label sits this many pixels above the button's middle.
    static constexpr int kLabelLift = 3;

    // A top-level window of that size at (x, y) of the screen.
    MoPrefButton(int x, int y, int width, int height);
    ~MoPrefButton() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;

    bool ShowsPressed() const { return IsHeld(); }
    // The alpha of the pictures and the label at the next paint.
    uint8_t GetAlpha() const { return IsEnabled() ? 255 : kDisabledAlpha; }

private:
    void BuildQuads();

    WidgetText label_;        // render thread
    GLTex normal_, pressed_;  // render thread
};
