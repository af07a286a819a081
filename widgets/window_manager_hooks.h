#pragma once
// Connects the window manager to the render loop (its frame pass and final teardown) and to
// the input router (its dispatchers). The adapter lives for the whole process, so a render
// thread or UI callback that runs late never reaches a freed object. Any thread.

#include "gl/input_router.h"
#include "gl/render_loop.h"

class GLWindowManagerHooks : public GLFrameTarget, public GLInputDispatcher {
public:
    static GLWindowManagerHooks &Instance();

    // Render thread.
    void FramePass() override;
    void DestroyAll() override;

    // UI thread.
    void OnButtonDown(int button, const POINT *point, int modifiers) override;
    void OnButtonUp(int button, const POINT *point, int modifiers) override;
    void OnMouseMove(const POINT *point, int modifiers) override;
    void OnMouseWheel(const POINT *point, int modifiers, int notches) override;
    void OnAltButtonDown(int button, const POINT *point, int modifiers) override;
    void OnAltButtonUp(int button, const POINT *point, int modifiers) override;
    void OnAltMouseMove(const POINT *point, int modifiers) override;
    void OnKeyDown(int virtualKey, const int *ascii, const wchar_t *unicode) override;
    void OnKeyUp(int virtualKey, const int *ascii, const wchar_t *unicode) override;
};

// Makes the loop run the window manager's frame pass and the router call its dispatchers;
// either may be null.
void GLInstallWindowManager(RenderLoop *loop, GLInputRouter *router);
