#pragma once
// Connects the window manager to the render loop (its frame pass and final teardown). The
// adapter lives for the whole process, so a render thread that runs late never reaches a
// freed object. Any thread.

#include "gl/render_loop.h"

class GLWindowManagerHooks : public GLFrameTarget {
public:
    static GLWindowManagerHooks &Instance();

    // Render thread.
    void FramePass() override;
    void DestroyAll() override;
};

// Makes the loop run the window manager's frame pass.
void GLInstallWindowManager(RenderLoop *loop);
