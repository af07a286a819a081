#pragma once
// The OpenGL test harness shared by every toolkit test program.
//
// GLHarness opens an X window (800 x 485 by default) with a double-buffered RGBA visual and
// a 16-bit depth buffer on the test display ($DISPLAY, normally the Xvfb of
// scripts/run-tests), builds a fresh GLEnv on it with the calling thread acting as the
// render thread, and takes everything down again in its destructor, so each test starts from
// a new environment, a reset state cache and freshly built programs.
//
// Link `gl_test_harness` and register the program with morvane_gl_tests() (see
// tests/gl/CMakeLists.txt): every test suite whose name ends in "Gl" then also runs a second
// time with the shader and non-power-of-two extensions hidden from Mesa, which exercises the
// fixed-function and power-of-two paths. Suites that need no display use any other name.
//
// Pixels are read from the back buffer with glReadPixels before any swap; coordinates are
// window pixels with (0, 0) at the top-left corner, as a screenshot shows them.

#include <cstdint>
#include <memory>
#include <vector>

#include "gl/gl_env.h"
#include "gl/native_gl_window.h"

namespace test {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// True when `a` and `b` differ by at most `tolerance` in each of r, g and b.
bool Near(const Rgba &a, const Rgba &b, int tolerance);

struct GLHarnessOptions {
    int width = 800;
    int height = 485;
    bool requestShaders = true;  // as the application does at start-up
    bool registerRenderThread = true;
};

class GLHarness {
public:
    GLHarness();
    explicit GLHarness(const GLHarnessOptions &options);
    ~GLHarness();
    GLHarness(const GLHarness &) = delete;
    GLHarness &operator=(const GLHarness &) = delete;

    // The window is up and the environment is ready.
    bool Ok() const;
    GLEnv &Env() { return *env_; }
    const NativeGLWindow &Surface() const { return surface_; }

    // The run hides the shader and non-power-of-two extensions (MESA_EXTENSION_OVERRIDE).
    static bool FixedFunctionRun();

    // Clears colour and depth to the colour given.
    void Clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // One pixel of the back buffer; (0, 0) is the top-left corner.
    Rgba ReadPixel(int x, int y);
    // The pixel at the centre of the window.
    Rgba ReadCenter();
    // A block of the back buffer, rows from the top, 4 bytes per pixel.
    std::vector<uint8_t> ReadPixels(int x, int y, int width, int height);
    // Presents the back buffer (the next read then sees undefined contents).
    void Swap();

    // A second X connection of the test's own, for tests that talk to the server directly.
    void *XDisplay() const { return display_; }

private:
    void Open(const GLHarnessOptions &options);
    void Close();

    void *display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    unsigned long colormap_ = 0;
    NativeGLWindow surface_;
    std::unique_ptr<GLEnv> env_;
};

}  // namespace test
