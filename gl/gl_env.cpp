/*
 * Owns one GLX context on its own X connection, bound to the window that a NativeGLWindow
 * describes, and publishes the first environment constructed as the process-wide current one.
 * Create opens the connection and the context, loads extensions, sets the projection and the blend
 * and depth state, and only then marks the environment ready; WaitUntilReady lets other threads
 * poll for that. X errors on the registered render connections are counted rather than ending the
 * process. The free functions at the end forward to the current environment or fill the projection
 * matrix.
 */
#include "gl/gl_env.h"

#include <GL/glew.h>
#include <GL/glxew.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "gl/builtin_shaders.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "gl/matrix.h"

GLExtensionTable GLExt;

namespace {

// Set only by a constructor that finds it null, and cleared only by the destructor of that same
// environment.
std::atomic<GLEnv *> g_current{nullptr};
std::atomic<bool> g_shadersRequested{false};
std::atomic<bool> g_shadersActive{false};

// X errors on the render connections are recorded here instead of letting Xlib end the
// process, which is its default on BadWindow or BadMatch.
constexpr int kMaxRenderDisplays = 4;
// Four slots: a fifth connection is not registered, and its errors go to the previous handler.
std::atomic<Display *> g_renderDisplays[kMaxRenderDisplays];
std::atomic<int> g_xErrors{0};
XErrorHandler g_previousHandler = nullptr;
std::once_flag g_handlerOnce;

bool IsRenderDisplay(Display *display) {
    for (auto &slot : g_renderDisplays)
        if (slot.load() == display) return true;
    return false;
}

int OnXError(Display *display, XErrorEvent *event) {
    // Returning 0 makes Xlib carry on. Errors on other connections go to the previous handler, or
    // are counted as well when there is none.
    if (IsRenderDisplay(display) || !g_previousHandler) {
        ++g_xErrors;
        return 0;
    }
    return g_previousHandler(display, event);
}

void RegisterRenderDisplay(Display *display) {
    // Installed once for the life of the process, and the handler it replaces is kept for
    // chaining.
    std::call_once(g_handlerOnce, [] { g_previousHandler = XSetErrorHandler(OnXError); });
    for (auto &slot : g_renderDisplays) {
        Display *expected = nullptr;
        // Takes the first empty slot; when all four are full the connection is not registered.
        if (slot.compare_exchange_strong(expected, display)) return;
    }
}

void UnregisterRenderDisplay(Display *display) {
    for (auto &slot : g_renderDisplays) {
        Display *expected = display;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

Display *AsDisplay(void *p) {
    return static_cast<Display *>(p);
}
GLXContext AsContext(void *p) {
    return static_cast<GLXContext>(p);
}

// The window's own visual: a context made for any other visual fails to bind with BadMatch.
XVisualInfo *WindowVisual(Display *display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
    XVisualInfo pattern = {};
    pattern.visualid = XVisualIDFromVisual(attributes.visual);
    pattern.screen = XScreenNumberOfScreen(attributes.screen);
    int count = 0;
    XVisualInfo *info = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &pattern, &count);
    if (info && count > 0) return info;
    if (info) XFree(info);
    return nullptr;
}

// Double-buffered RGBA with a depth buffer of at least 16 bits.
bool VisualFitsToolkit(Display *display, XVisualInfo *info) {
    int useGl = 0, rgba = 0, doubleBuffer = 0, depth = 0;
    glXGetConfig(display, info, GLX_USE_GL, &useGl);
    glXGetConfig(display, info, GLX_RGBA, &rgba);
    glXGetConfig(display, info, GLX_DOUBLEBUFFER, &doubleBuffer);
    glXGetConfig(display, info, GLX_DEPTH_SIZE, &depth);
    return useGl && rgba && doubleBuffer && depth >= 16;
}

}  // namespace

GLEnv::GLEnv(float zoom) : GLDC(zoom) {
    // The camera gets this environment as its owner, so a fov change on the camera makes Apply
    // call UpdateProjection here.
    camera_ = std::make_unique<GLCamera>(this);
    GLEnv *expected = nullptr;
    g_current.compare_exchange_strong(expected, this);
}

GLEnv::GLEnv(const NativeGLWindow *window) : GLEnv(1.0f) {
    if (window) Create(window);
}

GLEnv::~GLEnv() {
    if (context_ || display_) Release();
    GLEnv *expected = this;
    g_current.compare_exchange_strong(expected, nullptr);
}

GLEnv *GLEnv::Current() {
    return g_current;
}

int GLEnv::XErrorCount() {
    return g_xErrors;
}

void GLEnv::Create(const NativeGLWindow *window) {
    // A null window tears down the context and the connection.
    if (!window) {
        Release();
        return;
    }
    // failed_ is cleared so that pollers see the new attempt as pending. On failure only failed_
    // is set.
    failed_ = false;
    if (!CreateContext(*window)) {
        failed_ = true;
        return;
    }
    LoadExtensions();
    if (router_ && !router_->IsAttached()) router_->Attach(window_);
    UpdateProjection();
    // A new context starts with default state, so the stored depth-test choice is applied again.
    if (depthTest_)
        GLStateEnable(GL_DEPTH_TEST);
    else
        GLStateDisable(GL_DEPTH_TEST);
    GLStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glEnable(GL_BLEND);
    ready_ = true;
}

bool GLEnv::CreateContext(const NativeGLWindow &window) {
    // A re-creation on the same display shares the old context's objects, so textures that
    // meshes still name survive; the built-in programs go while their context is current.
    GLXContext old = AsContext(context_);
    // A context can share objects only with one on the same connection, so a different display
    // name releases the old context and connection first.
    if (old && window.displayName != window_.displayName) {
        Release();
        old = nullptr;
    }
    if (old) {
        if (GLBuiltinProgramsReady()) ReleaseBuiltinShaders();
        GLResetProgramHandleCache();
    }
    // The new window is stored before any step that can fail, so a failed attempt still keeps it.
    window_ = window;

    Display *display = AsDisplay(display_);
    if (!display) {
        display = XOpenDisplay(window.displayName.empty() ? nullptr : window.displayName.c_str());
        if (!display) return false;
        display_ = display;
        RegisterRenderDisplay(display);
    }
    // XSync below delivers any error that glXCreateContext caused, so comparing against this
    // snapshot catches a context that was created but is broken.
    const int errorsBefore = g_xErrors;
    XVisualInfo *info = WindowVisual(display, static_cast<Window>(window.xid));
    if (!info) return false;
    if (!VisualFitsToolkit(display, info)) {
        XFree(info);
        return false;
    }
    // Always a legacy context: the toolkit draws with interleaved client arrays and quads.
    GLXContext context = glXCreateContext(display, info, old, True);
    XFree(info);
    XSync(display, False);
    if (!context || g_xErrors != errorsBefore) {
        if (context) glXDestroyContext(display, context);
        return false;
    }
    // The new context is bound before the old one is destroyed, and a failed bind leaves the old
    // context in place.
    if (!glXMakeCurrent(display, static_cast<GLXDrawable>(window.xid), context)) {
        glXDestroyContext(display, context);
        return false;
    }
    if (old) glXDestroyContext(display, old);
    context_ = context;

    // glewInit needs a current context. When it fails, the new context stays stored but false is
    // returned.
    if (glewInit() != GLEW_OK) return false;
    GLExt.loaded = true;
    // Rows of RGB images and one-pixel glyphs are not multiples of four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLStateReset();
    GLResetProgramHandleCache();
    return true;
}

void GLEnv::LoadExtensions() {
    GLExt.fbo = glewIsSupported("GL_VERSION_1_4 GL_EXT_framebuffer_object");
    GLExt.swapControl = false;
    // kKeepSwapInterval leaves the driver's interval and swapControl false. The EXT call sets the
    // interval for this drawable; the MESA call takes only the interval.
    if (swapInterval_ != kKeepSwapInterval) {
        Display *display = AsDisplay(display_);
        if (glxewIsSupported("GLX_EXT_swap_control")) {
            glXSwapIntervalEXT(display, static_cast<GLXDrawable>(window_.xid), swapInterval_);
            GLExt.swapControl = true;
        } else if (glxewIsSupported("GLX_MESA_swap_control")) {
            glXSwapIntervalMESA(static_cast<unsigned>(swapInterval_));
            GLExt.swapControl = true;
        }
    }
    GLExt.shaders = false;
    bool active = false;
    // Shaders are looked for only when they were requested before this Create; a later
    // GLRequestShaders takes effect at the next Create.
    if (g_shadersRequested) {
        GLExt.shaders = glewIsSupported(
            "GL_ARB_vertex_shader GL_ARB_fragment_shader GL_ARB_shader_objects "
            "GL_ARB_vertex_program GL_ARB_fragment_program");
        active = GLExt.shaders && CreateBuiltinShaders();
    }
    g_shadersActive = active;
}

void GLEnv::Release() {
    Display *display = AsDisplay(display_);
    GLXContext context = AsContext(context_);
    if (display && context) {
        // The programs are deleted while their own context is current, and only then is the
        // context unbound and destroyed.
        if (glXGetCurrentContext() != context)
            glXMakeCurrent(display, static_cast<GLXDrawable>(window_.xid), context);
        // The programs belong to this context: delete them before it goes.
        if (GLBuiltinProgramsReady()) ReleaseBuiltinShaders();
        GLResetProgramHandleCache();
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, context);
    }
    context_ = nullptr;
    if (display) {
        // The sync runs while the connection is still registered, so errors from the destruction
        // are counted and not passed on.
        XSync(display, False);
        UnregisterRenderDisplay(display);
        XCloseDisplay(display);
    }
    display_ = nullptr;
    window_ = NativeGLWindow();
    if (router_ && router_->IsAttached()) router_->Detach();
}

void GLEnv::ReadClientSize(int *width, int *height) const {
    *width = window_.width;
    *height = window_.height;
    // The stored size stays when there is no connection or window, or when the attribute query
    // fails.
    Display *display = AsDisplay(display_);
    if (!display || !window_.xid) return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, static_cast<Window>(window_.xid), &attributes)) {
        *width = attributes.width;
        *height = attributes.height;
    }
}

void GLEnv::UpdateProjection() {
    int w = 0, h = 0;
    ReadClientSize(&w, &h);
    SetProjectionSize(w, h);
}

void GLEnv::SetProjectionSize(int w, int h) {
    // A collapsed window would give an infinite aspect; keep the last projection instead.
    if (h <= 0 || w < 0) return;
    GLStateViewport(0, 0, w, h);
    width = w;
    height = h;
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    float t = zoom;
    // Example: fov 45 and zoom 1 give angle 0.3927 rad and t = tan(angle) * 0.1 = 0.0414, which is
    // the half-height at the near plane 0.1. A larger zoom widens the view. In the orthographic
    // case the half-height is the zoom itself.
    if (perspective_) {
        const double pi = static_cast<double>(3.1415927f);
        const float angle = static_cast<float>(fov * pi / 360.0);
        t = std::tan(angle) * 0.1f * zoom;
    }
    Mat4Identity(ProjectionMatrix());
    if (perspective_)
        GLFrustumMatrix(-aspect * t, aspect * t, -t, t, 0.1, 500.0);
    else
        GLOrthoMatrix(-aspect * t, aspect * t, -t, t, 0.1, 500.0);
}

bool GLEnv::WaitUntilReady(int polls, int intervalMs) {
    // The check runs polls + 1 times with polls sleeps in between; for example polls 3 at 10 ms
    // waits at most about 30 ms. A missing environment counts as still pending.
    for (int i = 0;; ++i) {
        GLEnv *env = Current();
        if (env && env->ready_) return true;
        if (env && env->failed_) return false;
        if (i >= polls) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
}

bool GLEnv::MakeCurrent() {
    if (!display_ || !context_) return false;
    return glXMakeCurrent(AsDisplay(display_), static_cast<GLXDrawable>(window_.xid),
                          AsContext(context_));
}

void GLEnv::SwapBuffers() {
    if (display_ && context_)
        glXSwapBuffers(AsDisplay(display_), static_cast<GLXDrawable>(window_.xid));
}

bool GLEnv::SetDepthTest(bool on) {
    depthTest_ = on;
    return on ? GLStateEnable(GL_DEPTH_TEST) : GLStateDisable(GL_DEPTH_TEST);
}

void GLEnv::SetMultisample(int samples) {
    if (samples <= 0) return;
    samples_ = samples;
    if (context_) {
        // The window is copied first because Create assigns window_ from its argument, and the
        // re-creation then runs on the same window.
        const NativeGLWindow window = window_;
        Create(&window);
    }
}

int GLEnv::MaxTextureSize() const {
    // Gives 0 until Create has finished and while there is no context.
    if (!ready_ || !context_) return 0;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

void *GLCurrentContext() {
    GLEnv *env = GLEnv::Current();
    return env ? env->GetContext() : nullptr;
}

bool GLMakeCurrent() {
    GLEnv *env = GLEnv::Current();
    return env && env->MakeCurrent();
}

void GLSwapBuffers() {
    if (GLEnv *env = GLEnv::Current()) env->SwapBuffers();
}

void GLClearScreen() {
    GLEnv *env = GLEnv::Current();
    // Without an environment the default mask is used.
    glClear(env ? env->GetClearMask() : GLEnv::kDefaultClearMask);
}

void GLSetClearColor(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
}

void GLSetClearColorOnly() {
    if (GLEnv *env = GLEnv::Current()) env->SetClearMask(GL_COLOR_BUFFER_BIT);
}

bool GLDepthTestEnabled() {
    GLEnv *env = GLEnv::Current();
    return env && env->GetDepthTest();
}

bool GLRequestShaders() {
    g_shadersRequested = true;
    return true;
}

bool GLShadersRequested() {
    return g_shadersRequested;
}
bool GLShadersActive() {
    return g_shadersActive;
}

// The column-major matrix that glFrustum builds, written into the process-wide projection matrix.
// Example: l = -r and b = -t make m[8] and m[9] zero.
float *GLFrustumMatrix(double l, double r, double b, double t, double n, double f) {
    float *m = ProjectionMatrix();
    for (int i = 0; i < 16; ++i) m[i] = 0;
    m[0] = static_cast<float>(2 * n / (r - l));
    m[5] = static_cast<float>(2 * n / (t - b));
    m[8] = static_cast<float>((r + l) / (r - l));
    m[9] = static_cast<float>((t + b) / (t - b));
    m[10] = static_cast<float>(-(f + n) / (f - n));
    m[11] = -1.0f;
    m[14] = static_cast<float>(-2 * f * n / (f - n));
    return m;
}

// The column-major matrix that glOrtho builds. Example: l = -1, r = 1, n = 0.1 and f = 500 give
// m[0] = 1 and m[14] = -500.1 / 499.9.
float *GLOrthoMatrix(double l, double r, double b, double t, double n, double f) {
    float *m = ProjectionMatrix();
    for (int i = 0; i < 16; ++i) m[i] = 0;
    m[0] = static_cast<float>(2 / (r - l));
    m[5] = static_cast<float>(2 / (t - b));
    m[10] = static_cast<float>(-2 / (f - n));
    m[12] = static_cast<float>(-(r + l) / (r - l));
    m[13] = static_cast<float>(-(t + b) / (t - b));
    m[14] = static_cast<float>(-(f + n) / (f - n));
    m[15] = 1.0f;
    return m;
}
