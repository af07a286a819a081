#pragma once
// The X window an OpenGL environment draws into. The desktop layer fills it from the main
// window's drawing area; tests fill it from a plain X window. Any thread (plain value).

#include <string>

#include "platform/desktop/native_surface.h"

struct NativeGLWindow {
    std::string displayName;     // as XOpenDisplay takes it; empty = $DISPLAY
    unsigned long xid = 0;       // the X window
    unsigned long visualId = 0;  // the visual the window was created with (0 = read it)
    int width = 0;               // client size in pixels, used when the window cannot be asked
    int height = 0;
};

// The drawing surface of a desktop window, as the render side takes it.
inline NativeGLWindow ToNativeGLWindow(const NativeSurface &surface) {
    return {surface.displayName, surface.window, surface.visualId, surface.width, surface.height};
}
