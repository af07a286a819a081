#pragma once
// ZPressable: the pointer behaviour every pressable widget shares. The window manager already
// decides what a click is (the press and the release on the same window, Click before MouseUp);
// this class keeps what the widget shows meanwhile:
//   - a press is the left button of the primary pointer or any button of the second one;
//   - the widget is held from its press until the release, wherever that happens;
//   - it is hovered between enter and leave, and from a press on (the press was on it);
//   - it looks pressed while held and hovered, hovered while only hovered, else normal: the
//     look always tells whether a release now would click, for every widget alike.
// The second pointer has no hover tracking, so its release also ends the hover.
//
// Widgets read GetPressLook when they paint, so the look is applied on the render thread and
// the handlers only store two atomics. A subclass that overrides one of the six pointer
// handlers below calls this class's version too.
//
// Threads: the handlers run on the UI thread (window_manager.h); the getters on any thread.

#include <atomic>

#include "widgets/gl_window.h"

enum class PressLook { Normal, Hover, Pressed };

class ZPressable : public GLWindow {
public:
    // The button that presses a widget: left on the primary pointer, any on the second.
    static bool IsPressButton(int button, bool alt);

    PressLook GetPressLook() const;
    bool IsHeld() const { return held_.load(std::memory_order_relaxed); }
    bool IsHovered() const { return hovered_.load(std::memory_order_relaxed); }

    void OnMouseDown(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnMouseUp(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnMouseEnter(GLWindow *window) override;
    void OnMouseLeave(GLWindow *window) override;
    void OnAltMouseDown(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnAltMouseUp(GLWindow *window, int button, const Point &local, int modifiers) override;

private:
    void Press(int button, bool alt);

    std::atomic<bool> held_{false};
    std::atomic<bool> hovered_{false};
};
