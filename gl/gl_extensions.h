#pragma once
// What the extension loader found for the current context. Callers test these flags, never
// an entry point that may be null. Written by GLEnv::Create on the render thread; read there.

struct GLExtensionTable {
    bool loaded = false;       // glewInit ran on a current context: entry points may be called
    bool fbo = false;          // "GL_VERSION_1_4 GL_EXT_framebuffer_object"
    bool swapControl = false;  // GLX_EXT_swap_control (or the MESA form)
    bool shaders = false;      // the five ARB shader and program extensions
};

extern GLExtensionTable GLExt;
