/*
 * Renders into a texture. Configure records the requested size, rounds it up to powers of two for
 * the texture and derives the frustum, then either creates the target at once or leaves creation
 * to Begin. CreateTarget prefers a framebuffer object with an optional 16-bit depth renderbuffer.
 * Without framebuffer objects it falls back to a GLX pbuffer with its own context sharing objects
 * with the environment's; Resolve copies that pbuffer's back buffer into the texture. Begin saves
 * the shared projection, view and viewport, binds the target and applies this target's projection
 * and camera, and End resolves and puts them back.
 */
#include "gl/off_screen.h"

#include <GL/glew.h>
#include <GL/glxew.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>

#include "gl/gl_env.h"
#include "gl/gl_extensions.h"
#include "gl/gl_shader.h"
#include "gl/gl_state.h"
#include "gl/matrix.h"

namespace {

// tan(fov * this) is the tangent of half the field of view given in degrees.
constexpr float kHalfDegreeInRadians = 0.008726646f;  // pi / 360
// Caps the error drain at 16 reads so a context that keeps reporting errors cannot spin.
constexpr int kMaxErrorDrain = 16;

// fetch_add hands each new target the previous count, so numbers start at 0.
std::atomic<int> g_instances{0};

// The smallest power of two not below `size` (1 for 0 or 1); 0 when none fits an int.
int PowerOfTwoAtLeast(int size) {
    int p = 1;
    while (p < size) {
        // With p = 2^30 still below size, the next doubling would overflow an int, so 0 is
        // returned. For example, 100 gives 128, and anything above 2^30 gives 0.
        if (p > (INT32_MAX >> 1)) return 0;
        p <<= 1;
    }
    return p;
}

void DrainGLErrors() {
    // glGetError returns one queued flag per call, so it is read until clear. A later glGetError
    // then reflects only the new call.
    for (int i = 0; i < kMaxErrorDrain && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool HasCurrentEnvironment() {
    GLEnv *env = GLEnv::Current();
    // Requires both an environment with a context and a GLX context actually current on this
    // thread.
    return env && env->HasContext() && glXGetCurrentContext() != nullptr;
}

// Another context became current: the state cache and the program in use describe the old
// one. Resetting the cache reads the real state of the new one; the mesh scale it also holds
// is ours to keep. The program is put to "none" in both the context and its cache.
void ResyncStateCache() {
    const float *scale = GetGlobalScale();
    const float keep[3] = {scale[0], scale[1], scale[2]};
    GLStateReset();
    SetGlobalScale(keep[0], keep[1], keep[2]);
    if (GLShadersActive()) glUseProgramObjectARB(0);
    GLResetProgramHandleCache();
}

}  // namespace

// The camera is handed this target at construction.
GLOffScreen::GLOffScreen() : instance_(g_instances.fetch_add(1)) {
    camera_ = std::make_unique<GLCamera>(this);
}

GLOffScreen::~GLOffScreen() {
    Release();
}

bool GLOffScreen::Configure(GLenum format, int w, int h, bool depth, bool defer) {
    // Drops any earlier target first, so even a rejected size leaves nothing created.
    Release();
    // Negative sizes would reach the power-of-two rounding and a negative aspect.
    if (w <= 0 || h <= 0) return false;
    const int tw = PowerOfTwoAtLeast(w), th = PowerOfTwoAtLeast(h);
    if (!tw || !th) return false;
    width = w;
    height = h;
    textureWidth_ = tw;
    textureHeight_ = th;
    // For example, 300 x 200 gives a 512 x 256 texture, uScale 0.586, vScale 0.78125 and aspect
    // 1.5.
    uScale_ = static_cast<float>(w) / static_cast<float>(tw);
    vScale_ = static_cast<float>(h) / static_cast<float>(th);
    aspect_ = static_cast<float>(w) / static_cast<float>(h);
    ComputeFrustum();
    depth_ = depth;
    format_ = format;
    // Deferred: Begin later creates the target from format_, the texture sizes and depth_ stored
    // here.
    if (defer) return true;
    return CreateTarget(format, tw, th, depth);
}

bool GLOffScreen::Configure(int w, int h) {
    return Configure(GL_RGBA, w, h, false, false);
}

void GLOffScreen::ComputeFrustum() {
    nearPlane = kNear;
    farPlane = kFar;
    // Perspective top is tan(fov/2) * near; for fov 45 that is 0.4142 * 0.1 = 0.0414. Ortho uses
    // 1. Left and right widen by the aspect.
    const float t = perspective_ ? std::tan(fov * kHalfDegreeInRadians) * kNear : 1.0f;
    top = t * zoom;
    bottom = -top;
    left = aspect_ * bottom;
    right = aspect_ * top;
}

// Every mesh draws with the software projection, so that is what a target must replace.
void GLOffScreen::LoadProjection() {
    Mat4Identity(ProjectionMatrix());
    if (perspective_)
        GLFrustumMatrix(left, right, bottom, top, nearPlane, farPlane);
    else
        GLOrthoMatrix(left, right, bottom, top, nearPlane, farPlane);
}

void GLOffScreen::UpdateProjection() {
    GLStateViewport(0, 0, width, height);
    ComputeFrustum();
    LoadProjection();
}

bool GLOffScreen::CreateTexture(GLenum format, int tw, int th) {
    // Clears old errors first so the glGetError after the upload judges only this texture.
    DrainGLErrors();
    GLuint id = 0;
    glGenTextures(1, &id);
    if (!id) return false;
    // Stored before the upload so a failing caller can still delete the name.
    textureId_ = id;
    GLStateBindTexture(id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Allocates storage without data; only the lower-left width x height part is drawn into, which
    // uScale and vScale select.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), tw, th, 0, format, GL_UNSIGNED_BYTE,
                 nullptr);
    // A format the driver refuses leaves a texture without storage: nothing to draw into.
    return glGetError() == GL_NO_ERROR;
}

// Zeroed width and height make CreateHiddenWindowTarget refuse on a later attempt, and the scales
// and aspect return to their defaults.
void GLOffScreen::FailCreation() {
    Release();
    width = 0;
    height = 0;
    uScale_ = 1.0f;
    vScale_ = 1.0f;
    aspect_ = 1.0f;
}

bool GLOffScreen::CreateTarget(GLenum format, int tw, int th, bool depth) {
    // No FailCreation here: without a current environment the description stays, and the next
    // Begin tries again.
    if (!HasCurrentEnvironment() || tw <= 0 || th <= 0) return false;
    const int maxSize = GLEnv::Current()->MaxTextureSize();
    // A maximum of 0 or below is treated as unknown, and no size limit is applied.
    if (maxSize > 0 && (tw > maxSize || th > maxSize)) {
        FailCreation();
        return false;
    }
    if (!GLExt.loaded || !GLExt.fbo) {
        if (CreateHiddenWindowTarget(format, tw, th)) return true;
        FailCreation();
        return false;
    }

    // The framebuffer stays bound while its attachments are made, and is unbound below on every
    // outcome.
    glGenFramebuffersEXT(1, &framebuffer_);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    if (depth) {
        glGenRenderbuffersEXT(1, &depthBuffer_);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthBuffer_);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, tw, th);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                     GL_RENDERBUFFER_EXT, depthBuffer_);
    }
    const bool textureOk = CreateTexture(format, tw, th);
    if (textureOk) {
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  textureId_, 0);
        // Errors from attaching are dropped; completeness is judged by the framebuffer status
        // instead.
        DrainGLErrors();
    }
    const bool complete =
        textureOk && glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    // Drawing goes back to the window until BindTarget binds this framebuffer again.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (!complete) {
        // Release, called by FailCreation, deletes the framebuffer, the renderbuffer and the
        // texture made so far.
        FailCreation();
        return false;
    }
    created_ = true;
    return true;
}

bool GLOffScreen::CreateHiddenWindowTarget(GLenum format, int tw, int th) {
    // For example, target number 3 is named "ZCNX3". The name is set even if creation fails below.
    className_ = "ZCNX" + std::to_string(instance_);
    if (!HasCurrentEnvironment()) return false;
    GLEnv *env = GLEnv::Current();
    Display *display = static_cast<Display *>(env->GetDisplay());
    GLXContext shared = static_cast<GLXContext>(env->GetContext());
    // The pbuffer is made at the requested width and height, not the texture size, since only that
    // part is copied.
    if (!display || width <= 0 || height <= 0) return false;

    int screen = DefaultScreen(display);
    XWindowAttributes attributes;
    // Uses the screen of the environment's window, or the default screen when the window cannot be
    // queried.
    if (XGetWindowAttributes(display, static_cast<Window>(env->GetWindow().xid), &attributes))
        screen = XScreenNumberOfScreen(attributes.screen);
    // Alpha bits are requested only for GL_RGBA. The pbuffer is double-buffered because Resolve
    // reads GL_BACK.
    const int configAttributes[] = {GLX_DRAWABLE_TYPE,
                                    GLX_PBUFFER_BIT,
                                    GLX_RENDER_TYPE,
                                    GLX_RGBA_BIT,
                                    GLX_RED_SIZE,
                                    8,
                                    GLX_GREEN_SIZE,
                                    8,
                                    GLX_BLUE_SIZE,
                                    8,
                                    GLX_ALPHA_SIZE,
                                    format == GL_RGBA ? 8 : 0,
                                    GLX_DEPTH_SIZE,
                                    16,
                                    GLX_DOUBLEBUFFER,
                                    True,
                                    None};
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(display, screen, configAttributes, &count);
    if (!configs || count < 1) {
        if (configs) XFree(configs);
        return false;
    }
    // glXChooseFBConfig orders its matches best first.
    GLXFBConfig config = configs[0];
    XFree(configs);

    // X errors arrive asynchronously; XSync forces any error from glXCreatePbuffer into the
    // environment's X error count before the comparison.
    const int errorsBefore = GLEnv::XErrorCount();
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
    GLXPbuffer pbuffer = glXCreatePbuffer(display, config, pbufferAttributes);
    XSync(display, False);
    if (!pbuffer || GLEnv::XErrorCount() != errorsBefore) {
        if (pbuffer) glXDestroyPbuffer(display, pbuffer);
        return false;
    }
    // GLX takes the share group at creation; there is no later sharing call.
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, shared, True);
    if (!context) {
        glXDestroyPbuffer(display, pbuffer);
        return false;
    }
    // Stored before MakeCurrent so ReleaseHidden can destroy the context and pbuffer if that
    // fails.
    hiddenDisplay_ = display;
    hiddenContext_ = context;
    pbuffer_ = pbuffer;
    if (!glXMakeContextCurrent(display, pbuffer, pbuffer, context)) {
        ReleaseHidden();
        return false;
    }
    // The state cache describes the environment's context, so the new context is set up
    // directly: a cached blend pair would skip the call and leave this one at (ONE, ZERO).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // The texture is created in the environment's context; the shared object names make it
    // reachable from the pbuffer context too.
    ReturnToEnvironment();
    if (!CreateTexture(format, tw, th)) {
        // CreateTexture can fail after generating a name, leaving a texture without storage that
        // is deleted here.
        if (textureId_) {
            GLStateForgetTexture(textureId_);
            glDeleteTextures(1, &textureId_);
            textureId_ = 0;
        }
        ReleaseHidden();
        return false;
    }
    created_ = true;
    return true;
}

void GLOffScreen::ReturnToEnvironment() {
    GLEnv *env = GLEnv::Current();
    // On the environment's display its own context is restored; otherwise no context is left
    // current.
    if (env && env->HasContext() && env->GetDisplay() == hiddenDisplay_) {
        env->MakeCurrent();
    } else if (hiddenDisplay_) {
        glXMakeContextCurrent(static_cast<Display *>(hiddenDisplay_), None, None, nullptr);
    }
    // The current context changed in both branches, so the cache is resynced either way.
    ResyncStateCache();
}

void GLOffScreen::ReleaseHidden() {
    if (!hiddenContext_) return;
    GLEnv *env = GLEnv::Current();
    // The environment closes its X connection when it goes; the pbuffer and context went with
    // it, and touching the closed connection would read freed memory.
    const bool displayOpen = env && env->GetDisplay() == hiddenDisplay_;
    if (displayOpen) {
        Display *display = static_cast<Display *>(hiddenDisplay_);
        GLXContext context = static_cast<GLXContext>(hiddenContext_);
        // Leaves the hidden context before destroying it.
        if (glXGetCurrentContext() == context) ReturnToEnvironment();
        glXDestroyContext(display, context);
        if (pbuffer_) glXDestroyPbuffer(display, static_cast<GLXPbuffer>(pbuffer_));
    }
    // Cleared even when the display was already closed, so nothing refers to the dead objects.
    hiddenContext_ = nullptr;
    hiddenDisplay_ = nullptr;
    pbuffer_ = 0;
}

void GLOffScreen::Release() {
    // GL deletions need a current context; without one the names are only forgotten.
    if (glXGetCurrentContext() != nullptr) {
        if (depthBuffer_ && GLExt.fbo) glDeleteRenderbuffersEXT(1, &depthBuffer_);
        if (framebuffer_ && GLExt.fbo) glDeleteFramebuffersEXT(1, &framebuffer_);
        if (textureId_) {
            GLStateForgetTexture(textureId_);
            glDeleteTextures(1, &textureId_);
        }
    }
    depthBuffer_ = 0;
    framebuffer_ = 0;
    textureId_ = 0;
    // Texture deletion runs first, in whichever context is current, then the hidden context goes.
    ReleaseHidden();
    created_ = false;
    begun_ = false;
}

void GLOffScreen::BindTarget() {
    // Framebuffer path: same context, so the state cache stays valid.
    if (framebuffer_) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
        return;
    }
    if (!hiddenContext_) return;
    glXMakeContextCurrent(static_cast<Display *>(hiddenDisplay_), static_cast<GLXPbuffer>(pbuffer_),
                          static_cast<GLXPbuffer>(pbuffer_),
                          static_cast<GLXContext>(hiddenContext_));
    // The switch to the pbuffer context makes the cache stale, so it is reread for that context.
    ResyncStateCache();
    glDrawBuffer(GL_BACK);
}

void GLOffScreen::Resolve() {
    if (framebuffer_) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return;
    }
    if (!hiddenContext_ || !HasCurrentEnvironment()) return;
    GLStateBindTexture(textureId_);
    glReadBuffer(GL_BACK);
    // Copies the width x height area from the pbuffer's back buffer into the texture's lower-left
    // corner, in the pbuffer context.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    // The environment's context samples the texture next: the copy must be done by then.
    glFinish();
    ReturnToEnvironment();
}

bool GLOffScreen::Begin() {
    // After a failed creation created_ stays false, so every Begin tries again.
    if (!created_ && !CreateTarget(format_, textureWidth_, textureHeight_, depth_)) return false;
    if (!textureId_) return false;
    // Saved before binding, because End restores them after Resolve.
    Mat4Copy(ProjectionMatrix(), savedProjection_);
    Mat4Copy(ViewMatrix(), savedView_);
    GLStateGetViewport(savedViewport_);
    begun_ = true;
    // Binds before the viewport and projection so that, on the pbuffer path, they reach the
    // pbuffer context through the freshly reset cache.
    BindTarget();
    GLStateViewport(0, 0, width, height);
    LoadProjection();
    // The camera writes the shared view matrix.
    camera_->Apply();
    return true;
}

void GLOffScreen::End() {
    // End without a matching Begin does nothing, and a second End is ignored.
    if (!textureId_ || !begun_) return;
    begun_ = false;
    // Resolve comes first so the restored viewport lands in the environment's context on the
    // pbuffer path.
    Resolve();
    Mat4Copy(savedProjection_, ProjectionMatrix());
    Mat4Copy(savedView_, ViewMatrix());
    GLStateViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
}
