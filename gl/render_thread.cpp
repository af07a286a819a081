/*
 * Stores the render loop's two probe functions in atomics so that any thread can ask whether a
 * load must be parked. Without a loop-exists function, no load is parked.
 */
#include "gl/render_thread.h"

#include <atomic>

namespace {

std::atomic<bool (*)()> g_loopExists{nullptr};
std::atomic<bool (*)()> g_isRenderThread{nullptr};

}  // namespace

void GLSetRenderThreadProbe(const GLRenderThreadProbe &probe) {
    g_loopExists = probe.loopExists;
    g_isRenderThread = probe.isRenderThread;
}

bool GLMustParkLoad() {
    bool (*loopExists)() = g_loopExists.load();
    bool (*isRenderThread)() = g_isRenderThread.load();
    if (!loopExists || !loopExists()) return false;
    // When a loop exists but no thread test is installed, every caller counts as off the render
    // thread, so its load is parked.
    return !isRenderThread || !isRenderThread();
}
