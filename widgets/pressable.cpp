#include "widgets/pressable.h"

#include "gl/input_router.h"

bool ZPressable::IsPressButton(int button, bool alt) {
    return alt || button == kInputButtonLeft;
}

PressLook ZPressable::GetPressLook() const {
    const bool hovered = IsHovered();
    if (hovered && IsHeld()) return PressLook::Pressed;
    return hovered ? PressLook::Hover : PressLook::Normal;
}

void ZPressable::Press(int button, bool alt) {
    // Whatever the button, the pointer is over the widget it pressed; a window that appeared
    // under a resting pointer gets no enter first.
    hovered_ = true;
    if (IsPressButton(button, alt)) held_ = true;
}

void ZPressable::OnMouseDown(GLWindow *, int button, const Point &, int) {
    Press(button, false);
}

void ZPressable::OnAltMouseDown(GLWindow *, int button, const Point &, int) {
    Press(button, true);
}

void ZPressable::OnMouseUp(GLWindow *, int, const Point &, int) {
    held_ = false;
}

void ZPressable::OnAltMouseUp(GLWindow *, int, const Point &, int) {
    held_ = false;
    hovered_ = false;
}

void ZPressable::OnMouseEnter(GLWindow *) {
    hovered_ = true;
}

void ZPressable::OnMouseLeave(GLWindow *) {
    hovered_ = false;
}
