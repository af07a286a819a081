#include "app/main_rendering.h"

#include <cstdio>
#include <memory>

#include "app/main_wnd_proc.h"
#include "gl/gl_env.h"
#include "gl/input_router.h"
#include "gl/render_loop.h"
#include "platform/desktop/main_window.h"

namespace {

// The frame rate of the main window.
constexpr float kMainRate = 33.0f;
// What shows where nothing else is drawn yet: a calm dark slate.
constexpr float kBackground[4] = {0.14f, 0.16f, 0.20f, 1.0f};

std::unique_ptr<GLInputRouter> g_router;
std::unique_ptr<GLEnv> g_env;
std::unique_ptr<RenderLoop> g_loop;
NativeGLWindow g_surface;  // written on the UI thread before the render thread starts

// Render thread: the context on the window's surface (the environment attaches the router).
void CreateEnvironment(void *) {
    g_env->Create(&g_surface);
    GLSetClearColorOnly();
    GLSetClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
}

void DrawBackground(void *, uint32_t, uint32_t) {
    GLClearScreen();
}

// Render thread: the context goes on the thread that made it.
void ReleaseEnvironment(void *) {
    g_env->Create(nullptr);
}

void StartRenderingStep() {
    if (!StartMainRendering()) std::fprintf(stderr, "morvane: OpenGL rendering did not start\n");
}

}  // namespace

void InitRendering() {
    g_router = std::make_unique<GLInputRouter>();
    g_loop = std::make_unique<RenderLoop>();
    g_env = std::make_unique<GLEnv>();
    g_env->SetInputRouter(g_router.get());
    GetShellHooks().startRendering = &StartRenderingStep;
}

bool StartMainRendering() {
    if (!MainWindowHandle || !g_loop) return false;
    const NativeSurface native = GetNativeSurface(MainWindowHandle);
    g_surface.displayName = native.displayName;
    g_surface.xid = native.window;
    g_surface.visualId = native.visualId;
    g_surface.width = native.width;
    g_surface.height = native.height;
    // The first filter in front of the window procedure; the environment switches it on.
    if (!g_router->IsConnected()) g_router->Connect();

    g_loop->SetFrameHookMicros(&DrawBackground, nullptr);
    g_loop->SetStartHook(&CreateEnvironment, nullptr);
    g_loop->SetEndHook(&ReleaseEnvironment, nullptr);
    g_loop->SetRate(kMainRate);
    if (!g_loop->Start()) return false;
    return GLEnv::WaitUntilReady();
}

void StopMainRendering() {
    if (g_loop) g_loop->Stop();
}

void ExitRendering() {
    StopMainRendering();
    if (g_router) g_router->Disconnect();
    g_env.reset();
    g_loop.reset();
    g_router.reset();
}
