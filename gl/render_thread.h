#pragma once
// Tells the texture code whether a render loop exists and whether the calling thread is its
// render thread, so a file load on another thread is parked for the next draw. The render
// loop installs the probe; without one every load runs at once on the calling thread.
// Any thread.

struct GLRenderThreadProbe {
    bool (*loopExists)() = nullptr;      // a current render loop object exists
    bool (*isRenderThread)() = nullptr;  // the caller is that loop's render thread
};

void GLSetRenderThreadProbe(const GLRenderThreadProbe &probe);
// True when a load on the calling thread must be parked for the render thread.
bool GLMustParkLoad();
