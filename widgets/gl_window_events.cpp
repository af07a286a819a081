// Raising events: the handler first, then the callback, read after the handler returned so
// a handler may set or clear its own callback.

#include "widgets/gl_window.h"

// The camera pointer goes unchanged to both the OnCreate handler and the create_ callback. A slot
// whose fn is null is skipped, so a window with no callback set runs only its handler.
void GLWindow::RaiseCreate(GLCamera *camera) {
    OnCreate(this, camera);
    if (auto cb = Copy(create_); cb.fn) cb.fn(this, camera, cb.user);
}

// When this is reached from DetachLocked, the window has already been unlinked from its parent or
// the top-level list and forgotten by the manager, so both the handler and the callback see it
// detached.
void GLWindow::RaiseDestroy() {
    OnDestroy(this);
    if (auto cb = Copy(destroy_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseResize(GLCamera *camera) {
    OnResize(this, camera);
    if (auto cb = Copy(resize_); cb.fn) cb.fn(this, camera, cb.user);
}

// pass is forwarded untouched. PaintWithAlphaPassLocked may raise this twice for one frame, first
// with kPaintColourOnly and then with kPaintNormal, so handlers must accept both passes.
void GLWindow::RaisePaint(GLCamera *camera, int pass) {
    OnPaint(this, camera, pass);
    if (auto cb = Copy(paint_); cb.fn) cb.fn(this, camera, pass, cb.user);
}

void GLWindow::RaiseError(int code) {
    OnError(this, code);
    if (auto cb = Copy(error_); cb.fn) cb.fn(this, code, cb.user);
}

// The alt flag picks exactly one pair: the Alt handler with the altDown_ slot, or the plain
// handler with down_. The handler gets local by reference, while the callback gets its address,
// which is valid only during this call.
void GLWindow::RaiseMouseDown(int button, const Point &local, int modifiers, bool alt) {
    if (alt) {
        OnAltMouseDown(this, button, local, modifiers);
        if (auto cb = Copy(altDown_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
        return;
    }
    OnMouseDown(this, button, local, modifiers);
    if (auto cb = Copy(down_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
}

void GLWindow::RaiseMouseUp(int button, const Point &local, int modifiers, bool alt) {
    if (alt) {
        OnAltMouseUp(this, button, local, modifiers);
        if (auto cb = Copy(altUp_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
        return;
    }
    OnMouseUp(this, button, local, modifiers);
    if (auto cb = Copy(up_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
}

void GLWindow::RaiseClick(int button, const Point &local, int modifiers, bool alt) {
    if (alt) {
        OnAltClick(this, button, local, modifiers);
        if (auto cb = Copy(altClick_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
        return;
    }
    OnClick(this, button, local, modifiers);
    if (auto cb = Copy(click_); cb.fn) cb.fn(this, button, &local, modifiers, cb.user);
}

void GLWindow::RaiseMouseMove(const Point &local, int modifiers, bool alt) {
    if (alt) {
        OnAltMouseMove(this, local, modifiers);
        if (auto cb = Copy(altMove_); cb.fn) cb.fn(this, &local, modifiers, cb.user);
        return;
    }
    OnMouseMove(this, local, modifiers);
    if (auto cb = Copy(move_); cb.fn) cb.fn(this, &local, modifiers, cb.user);
}

// Wheel, enter, leave and focus events have no alt variant, and notches is forwarded with its sign
// as given.
void GLWindow::RaiseMouseWheel(const Point &local, int notches, int modifiers) {
    OnMouseWheel(this, local, notches, modifiers);
    if (auto cb = Copy(wheel_); cb.fn) cb.fn(this, &local, notches, modifiers, cb.user);
}

void GLWindow::RaiseMouseEnter() {
    OnMouseEnter(this);
    if (auto cb = Copy(enter_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseMouseLeave() {
    OnMouseLeave(this);
    if (auto cb = Copy(leave_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseFocus() {
    OnFocus(this);
    if (auto cb = Copy(focus_); cb.fn) cb.fn(this, cb.user);
}

void GLWindow::RaiseKillFocus() {
    OnKillFocus(this);
    if (auto cb = Copy(killFocus_); cb.fn) cb.fn(this, cb.user);
}

// ascii and text reach the handler and the callback as the same pointers, with no null check here.
void GLWindow::RaiseKeyDown(int virtualKey, const int *ascii, const wchar_t *text) {
    OnKeyDown(this, virtualKey, ascii, text);
    if (auto cb = Copy(keyDown_); cb.fn) cb.fn(this, virtualKey, ascii, text, cb.user);
}

void GLWindow::RaiseKeyUp(int virtualKey, const int *ascii, const wchar_t *text) {
    OnKeyUp(this, virtualKey, ascii, text);
    if (auto cb = Copy(keyUp_); cb.fn) cb.fn(this, virtualKey, ascii, text, cb.user);
}
