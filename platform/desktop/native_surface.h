#pragma once
// What the render side needs to draw into the main window, as plain values. Any thread.
//
// The OpenGL environment (gl/) runs on the render thread and never touches GTK or GDK's X
// connection. It opens its own connection with XOpenDisplay(displayName.c_str()), finds the
// visual with XGetVisualInfo(VisualIDMask, visualId), creates a GLX compatibility context with
// glXCreateContext on it and makes it current on `window`. The desktop layer chose that visual
// (double-buffered RGBA, 8 bits per colour, 16-bit depth) before the window was realised, so
// the context matches the window; the window is native, and GTK never paints into it, so what
// the render thread swaps stays on screen.

#include <string>

struct NativeSurface {
    std::string displayName;     // the X display, e.g. ":0"
    unsigned long window = 0;    // X window id of the drawing surface
    unsigned long visualId = 0;  // X visual id of that window (a GLX visual)
    int width = 0;               // client size in pixels
    int height = 0;
};
