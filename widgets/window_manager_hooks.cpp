/*
 * Adapts the static window manager to the render loop's frame-target interface and the input
 * router's dispatcher interface through one object that lives for the whole process. Each call
 * converts a platform POINT to a Point and otherwise forwards to GLWindowManager unchanged.
 */
#include "widgets/window_manager_hooks.h"

#include "widgets/window_manager.h"

namespace {

Point ToPoint(const POINT *point) {
    // A null point gives a value-initialized Point{} instead of being dereferenced.
    return point ? Point{point->x, point->y} : Point{};
}

}  // namespace

GLWindowManagerHooks &GLWindowManagerHooks::Instance() {
    static GLWindowManagerHooks *hooks = new GLWindowManagerHooks();
    return *hooks;
}

void GLWindowManagerHooks::FramePass() {
    GLWindowManager::FramePass();
}

void GLWindowManagerHooks::DestroyAll() {
    GLWindowManager::DestroyAll();
}

void GLWindowManagerHooks::OnButtonDown(int button, const POINT *point, int modifiers) {
    GLWindowManager::OnButtonDown(ToPoint(point), button, modifiers);
}

void GLWindowManagerHooks::OnButtonUp(int button, const POINT *point, int modifiers) {
    GLWindowManager::OnButtonUp(ToPoint(point), button, modifiers);
}

void GLWindowManagerHooks::OnMouseMove(const POINT *point, int modifiers) {
    GLWindowManager::OnMouseMove(ToPoint(point), modifiers);
}

// The interface passes modifiers before notches, while the manager takes notches first, so the two
// are swapped here.
void GLWindowManagerHooks::OnMouseWheel(const POINT *point, int modifiers, int notches) {
    GLWindowManager::OnMouseWheel(ToPoint(point), notches, modifiers);
}

void GLWindowManagerHooks::OnAltButtonDown(int button, const POINT *point, int modifiers) {
    GLWindowManager::OnAltButtonDown(ToPoint(point), button, modifiers);
}

void GLWindowManagerHooks::OnAltButtonUp(int button, const POINT *point, int modifiers) {
    GLWindowManager::OnAltButtonUp(ToPoint(point), button, modifiers);
}

void GLWindowManagerHooks::OnAltMouseMove(const POINT *point, int modifiers) {
    GLWindowManager::OnAltMouseMove(ToPoint(point), modifiers);
}

void GLWindowManagerHooks::OnKeyDown(int virtualKey, const int *ascii, const wchar_t *unicode) {
    GLWindowManager::OnKeyDown(virtualKey, ascii, unicode);
}

void GLWindowManagerHooks::OnKeyUp(int virtualKey, const int *ascii, const wchar_t *unicode) {
    GLWindowManager::OnKeyUp(virtualKey, ascii, unicode);
}

void GLInstallWindowManager(RenderLoop *loop, GLInputRouter *router) {
    // Each target is installed only when it is non-null, so either side can be connected alone.
    if (loop) loop->SetFrameTarget(&GLWindowManagerHooks::Instance());
    if (router) router->SetDispatcher(&GLWindowManagerHooks::Instance());
}
