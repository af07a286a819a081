#pragma once
// The process-wide OpenGL environment: a GLX compatibility context on an X window, opened
// over the render thread's own X connection, with its extensions, built-in programs,
// viewport and software projection. Render thread only unless a member says otherwise.

#include <atomic>
#include <memory>

#include "gl/gl_camera.h"
#include "gl/gl_dc.h"
#include "gl/native_gl_window.h"

// What the environment needs from the input router: attach on creation, detach on release.
// The router lives above the environment and installs itself with SetInputRouter.
class GLInputAttachment {
public:
    virtual ~GLInputAttachment() = default;
    virtual void Attach(const NativeGLWindow &window) = 0;
    virtual void Detach() = 0;
    virtual bool IsAttached() const = 0;
};

class GLEnv : public GLDC {
public:
    static constexpr unsigned kDefaultClearMask = 0x4100;  // colour and depth
    static constexpr int kKeepSwapInterval = 16777215;     // leave the driver's interval

    // The first environment constructed becomes current. Its default camera (eye at
    // 2.4142137, fov 45) follows it.
    explicit GLEnv(float zoom = 1.0f);
    // Builds and, when the window is given, creates the context on it at once.
    explicit GLEnv(const NativeGLWindow *window);
    ~GLEnv() override;
    GLEnv(const GLEnv &) = delete;
    GLEnv &operator=(const GLEnv &) = delete;

    // Any thread.
    static GLEnv *Current();

    // With a window: (re)creates the context on it. With null: releases everything.
    void Create(const NativeGLWindow *window);
    // Viewport and projection from the window's client size (a height of 0 keeps the old).
    void UpdateProjection() override;
    void Resize() { UpdateProjection(); }
    // Viewport and projection for a client size (what UpdateProjection does with the
    // window's size).
    void SetProjectionSize(int width, int height);

    // UI thread: waits until the current environment is ready, polling `polls` times
    // `intervalMs` apart; ends early with false when its creation failed.
    static bool WaitUntilReady(int polls = 600, int intervalMs = 100);
    bool IsReady() const { return ready_; }
    void SetReadyForTest(bool ready) { ready_ = ready; }
    bool CreationFailed() const { return failed_; }

    const NativeGLWindow &GetWindow() const { return window_; }
    bool HasContext() const { return context_ != nullptr; }
    // The render thread's X connection (null without a context).
    void *GetDisplay() const { return display_; }
    void *GetContext() const { return context_; }
    bool MakeCurrent();
    void SwapBuffers();

    // Returns the state cache's result.
    bool SetDepthTest(bool on);
    bool GetDepthTest() const { return depthTest_; }
    void SetPerspective(bool on) { perspective_ = on; }
    bool GetPerspective() const { return perspective_; }
    void SetSwapInterval(int interval) { swapInterval_ = interval; }
    int GetSwapInterval() const { return swapInterval_; }
    // The window's visual is fixed when it is made, so a sample count is kept for the
    // desktop layer; a re-creation keeps the context's objects.
    void SetMultisample(int samples);
    int GetSamples() const { return samples_; }
    int MaxTextureSize() const;
    bool GetExtraFlag() const { return extraFlag_; }
    unsigned GetClearMask() const { return clearMask_; }
    void SetClearMask(unsigned mask) { clearMask_ = mask; }

    void SetInputRouter(GLInputAttachment *router) { router_ = router; }
    GLInputAttachment *GetInputRouter() const { return router_; }

    GLCamera &DefaultCamera() { return *camera_; }

    // X errors seen on the render connection since the first creation.
    static int XErrorCount();

private:
    bool CreateContext(const NativeGLWindow &window);
    void LoadExtensions();
    void Release();
    void ReadClientSize(int *width, int *height) const;

    NativeGLWindow window_;
    void *display_ = nullptr;  // Display*
    void *context_ = nullptr;  // GLXContext
    GLInputAttachment *router_ = nullptr;
    std::unique_ptr<GLCamera> camera_;
    int samples_ = 0;
    unsigned clearMask_ = kDefaultClearMask;
    std::atomic<bool> ready_{false};
    std::atomic<bool> failed_{false};
    bool depthTest_ = true;
    bool extraFlag_ = true;
    int swapInterval_ = kKeepSwapInterval;
    bool perspective_ = true;
};

// Free forms over the current environment.
void *GLCurrentContext();
bool GLMakeCurrent();
void GLSwapBuffers();
void GLClearScreen();
void GLSetClearColor(float r, float g, float b, float a);
// The current environment clears colour only.
void GLSetClearColorOnly();
bool GLDepthTestEnabled();

// Set before the render thread starts: the environment then tries the shader path.
bool GLRequestShaders();
bool GLShadersRequested();
// Any thread.
bool GLShadersActive();

// Write the standard perspective or orthographic matrix into the projection matrix.
float *GLFrustumMatrix(double l, double r, double b, double t, double n, double f);
float *GLOrthoMatrix(double l, double r, double b, double t, double n, double f);

// A pair of floats both 1.0 at construction.
struct ScalePair {
    float x = 1.0f, y = 1.0f;
};
