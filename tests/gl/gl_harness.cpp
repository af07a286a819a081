/*
 * Opens an X window with a double-buffered GLX visual, builds a GLEnv on it and tears all of it
 * down again, so each test gets a fresh display connection, context and global GL state. Open runs
 * in a fixed order: XInitThreads once per process, a display connection with retries, the visual,
 * colormap and window, a wait for MapNotify, then render-thread registration, the shader request,
 * GLEnv creation on the surface, driver-module pinning and the non-power-of-two probe. Any early
 * return leaves env_ null, so Ok reports false. Close clears env_ and resets the global scale,
 * non-power-of-two flag and render-thread probe, whether or not Open got that far. Pixel reads
 * turn OpenGL's bottom-up rows into top-down rows.
 */
#include "tests/gl/gl_harness.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "gl/gl_state.h"
#include "gl/render_thread.h"
#include "gl/texture_size.h"

namespace test {

namespace {

// Makes XInitThreads run once per process, before the first XOpenDisplay, however many harnesses
// the program creates.
std::once_flag g_threadsOnce;
// A default-constructed id means no render thread, so LoopExists is false. It is atomic because
// the probe functions read it while Open and Close write it.
std::atomic<std::thread::id> g_renderThread{};

bool LoopExists() {
    return g_renderThread.load() != std::thread::id();
}
bool IsRenderThread() {
    return g_renderThread.load() == std::this_thread::get_id();
}

Display *AsDisplay(void *p) {
    return static_cast<Display *>(p);
}

// An X server resets itself when its last client leaves, and refuses connections while it
// does; the previous test process may just have left.
Display *OpenDisplay() {
    // Retries every 10 ms for up to 10 seconds. A nullptr after the deadline leaves display_ unset
    // and the harness not Ok.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (Display *display = XOpenDisplay(nullptr)) return display;
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Polls without blocking for a MapNotify on this window. Such events only arrive because Open sets
// StructureNotifyMask in the window's event mask.
bool WaitForMap(Display *display, Window window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XCheckTypedWindowEvent(display, window, MapNotify, &event)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The driver unloads its modules at exit, before the leak checker of a sanitizer build
// looks; allocations the driver keeps for the whole run would then carry no module name and
// escape the suppressions for system libraries. Keeping the modules loaded lets them be named.
int PinDriverModule(dl_phdr_info *info, size_t, void *) {
    // The main program's entry has an empty name and is skipped. Returning 0 makes dl_iterate_phdr
    // go on to the next module.
    const char *name = info->dlpi_name;
    if (!name || !*name) return 0;
    if (std::strstr(name, "_dri.so") || std::strstr(name, "libGLX_mesa") ||
        std::strstr(name, "libglapi") || std::strstr(name, "libLLVM"))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace

// Alpha is not compared.
bool Near(const Rgba &a, const Rgba &b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

GLHarness::GLHarness() : GLHarness(GLHarnessOptions()) {}

GLHarness::GLHarness(const GLHarnessOptions &options) {
    Open(options);
}

GLHarness::~GLHarness() {
    Close();
}

bool GLHarness::FixedFunctionRun() {
    const char *value = std::getenv("MESA_EXTENSION_OVERRIDE");
    return value && std::strstr(value, "-GL_ARB_shader_objects");
}

void GLHarness::Open(const GLHarnessOptions &options) {
    // XInitThreads has to come before any other Xlib call, so it precedes OpenDisplay.
    std::call_once(g_threadsOnce, [] { XInitThreads(); });
    Display *display = OpenDisplay();
    if (!display) return;
    display_ = display;

    // None ends the attribute list: RGBA, double buffered, 8 bits per colour channel, a 16-bit
    // depth buffer.
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
        8,        GLX_DEPTH_SIZE,   16,           None};
    XVisualInfo *info = glXChooseVisual(display, DefaultScreen(display), attributes);
    // display_ is already set on these early returns, so Close still closes the connection; a zero
    // window_ or colormap_ is skipped there.
    if (!info) return;
    Window root = RootWindow(display, info->screen);
    colormap_ = XCreateColormap(display, root, info->visual, AllocNone);
    XSetWindowAttributes set = {};
    set.colormap = colormap_;
    set.background_pixel = 0;
    set.border_pixel = 0;
    set.event_mask = StructureNotifyMask;
    window_ = XCreateWindow(display, root, 0, 0, options.width, options.height, 0, info->depth,
                            InputOutput, info->visual,
                            CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &set);
    // surface_ holds what GLEnv::Create needs to bind the context to this window.
    surface_.displayName = DisplayString(display);
    surface_.xid = window_;
    surface_.visualId = info->visualid;
    surface_.width = options.width;
    surface_.height = options.height;
    XFree(info);
    XMapWindow(display, window_);
    // An unmapped window leaves env_ null.
    if (!WaitForMap(display, window_)) return;

    // The calling thread is registered as the render thread before the environment is built on it.
    if (options.registerRenderThread) {
        g_renderThread = std::this_thread::get_id();
        GLSetRenderThreadProbe({LoopExists, IsRenderThread});
    }
    if (options.requestShaders) GLRequestShaders();
    env_ = std::make_unique<GLEnv>(1.0f);
    env_->Create(&surface_);
    // Runs after Create, once the context has loaded the driver modules that need pinning.
    dl_iterate_phdr(PinDriverModule, nullptr);
    // The application's start hook allows non-power-of-two textures when the driver can.
    SetNonPowerOfTwoAllowed(ProbeNonPowerOfTwo());
}

void GLHarness::Close() {
    if (env_) {
        // The environment is first given a null surface and only then destroyed.
        env_->Create(nullptr);
        env_.reset();
    }
    // These global settings outlive a harness, so they are reset here even when Open failed early.
    SetNonPowerOfTwoAllowed(false);
    SetGlobalScale(1, 1, 1);
    g_renderThread = std::thread::id();
    GLSetRenderThreadProbe({});
    Display *display = AsDisplay(display_);
    if (!display) return;
    if (window_) XDestroyWindow(display, window_);
    if (colormap_) XFreeColormap(display, colormap_);
    XCloseDisplay(display);
    display_ = nullptr;
}

bool GLHarness::Ok() const {
    return env_ && env_->IsReady() && env_->HasContext();
}

void GLHarness::Clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<uint8_t> GLHarness::ReadPixels(int x, int y, int width, int height) {
    // Four bytes per pixel, with rows as glReadPixels returns them: the bottom row first.
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    // An alignment of 1 keeps rows packed at width * 4 bytes, the stride the flip below uses.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Converts a top-left y to OpenGL's bottom-left origin. With window height 485, y 10 and
    // height 5, glY is 470.
    const int glY = surface_.height - y - height;
    glReadPixels(x, glY, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // Output row i comes from input row height - 1 - i.
    for (int i = 0; i < height; ++i)
        std::memcpy(&topDown[i * row], &bottomUp[(height - 1 - i) * row], row);
    return topDown;
}

Rgba GLHarness::ReadPixel(int x, int y) {
    const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

Rgba GLHarness::ReadCenter() {
    // For the default 800 x 485 window this reads (400, 242).
    return ReadPixel(surface_.width / 2, surface_.height / 2);
}

void GLHarness::Swap() {
    // env_ must exist, so call this only when Ok.
    env_->SwapBuffers();
}

}  // namespace test
