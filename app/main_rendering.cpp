#include "app/main_rendering.h"

#include <memory>

#include "app/main_wnd_proc.h"
#include "gl/gl_env.h"
#include "gl/input_router.h"
#include "gl/render_loop.h"
#include "platform/desktop/main_window.h"
#include "widgets/window_manager_hooks.h"

namespace {

// What shows where nothing else is drawn yet: a calm dark slate.
constexpr float kBackground[4] = {0.14f, 0.16f, 0.20f, 1.0f};
// How long start-up waits for the OpenGL environment.
constexpr int kReadyPolls = 600;
constexpr int kReadyPollMs = 100;

std::unique_ptr<GLInputRouter> g_router;
std::unique_ptr<GLEnv> g_env;
std::unique_ptr<RenderLoop> g_loop;
NativeGLWindow g_surface;  // written on the UI thread before the render thread starts

}  // namespace

void InitRendering() {
    g_router = std::make_unique<GLInputRouter>();
    g_loop = std::make_unique<RenderLoop>();
    g_env = std::make_unique<GLEnv>();
    g_env->SetInputRouter(g_router.get());
    GLInstallWindowManager(g_loop.get(), g_router.get());
}

RenderLoop *GetMainRenderLoop() {
    return g_loop.get();
}

GLInputRouter *GetMainInputRouter() {
    return g_router.get();
}

void CreateMainEnvironment() {
    if (!g_env) return;
    g_env->Create(&g_surface);
    GLSetClearColorOnly();
    GLSetClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
}

void ReleaseMainEnvironment() {
    // The context goes on the thread that made it.
    if (g_env) g_env->Create(nullptr);
}

bool StartMainRendering() {
    if (!MainWindowHandle || !g_loop) return false;
    g_surface = ToNativeGLWindow(GetNativeSurface(MainWindowHandle));
    // The first filter in front of the window procedure; the environment switches it on.
    if (!g_router->IsConnected()) g_router->Connect();
    if (!g_loop->Start()) return false;
    return GLEnv::WaitUntilReady(kReadyPolls, kReadyPollMs);
}

void StopMainRendering() {
    if (g_loop) g_loop->Stop();
}

void ExitRendering() {
    StopMainRendering();
    if (g_router) {
        g_router->SetDispatcher(nullptr);
        g_router->Disconnect();
    }
    g_env.reset();
    g_loop.reset();
    g_router.reset();
}
