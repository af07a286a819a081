#include "widgets/window_manager_hooks.h"

#include "widgets/window_manager.h"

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

void GLInstallWindowManager(RenderLoop *loop) {
    if (loop) loop->SetFrameTarget(&GLWindowManagerHooks::Instance());
}
