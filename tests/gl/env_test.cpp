#include <GL/glew.h>
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <atomic>
#include <thread>

#include "gl/builtin_shaders.h"
#include "gl/gl_env.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "tests/gl/gl_harness.h"
#include "tests/support/test_support.h"

namespace {

using test::GLHarness;

GLint GetInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

bool Enabled(GLenum cap) {
    return glIsEnabled(cap) == GL_TRUE;
}

// A router stand-in that counts how often it is attached.
struct CountingRouter : GLInputAttachment {
    int attaches = 0, detaches = 0;
    bool attached = false;
    void Attach(const NativeGLWindow &) override {
        ++attaches;
        attached = true;
    }
    void Detach() override {
        ++detaches;
        attached = false;
    }
    bool IsAttached() const override { return attached; }
};

TEST(EnvironmentGl, CreatesAContextWithTheExpectedPathsAndSettings) {
    const int errors = GLEnv::XErrorCount();
    GLHarness gl;
    ASSERT_TRUE(gl.Ok());
    EXPECT_TRUE(GLExt.loaded);
    // Hiding the shader extensions drops Mesa to GL 1.5 without framebuffer objects.
    if (!GLHarness::FixedFunctionRun()) {
        EXPECT_TRUE(GLExt.fbo);
    }
    EXPECT_EQ(GLShadersActive(), !GLHarness::FixedFunctionRun());
    EXPECT_EQ(GLBuiltinProgramsReady(), !GLHarness::FixedFunctionRun());
    if (GLShadersActive()) {
        for (int i = 0; i < kBuiltinProgramCount; ++i) {
            GLBuiltinProgram &p = GLGetBuiltinProgram(static_cast<GLBuiltinProgramId>(i));
            EXPECT_TRUE(p.program.IsLinked()) << i;
            EXPECT_EQ(p.aVertex, 0) << i;
            EXPECT_GE(p.uMatrix, 0) << i;
        }
    }
    EXPECT_EQ(GetInt(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(GetInt(GL_PACK_ALIGNMENT), 1);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 485);
    EXPECT_EQ(gl.Env().GetSize(), std::make_pair(800, 485));
    // The environment's wish for depth testing reaches OpenGL on the first try.
    EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
    EXPECT_TRUE(Enabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_GE(gl.Env().MaxTextureSize(), 2048);

    // The free forms reach the current environment: its context, making it current again, its
    // depth-test wish, and presenting the frame drawn.
    ASSERT_EQ(GLEnv::Current(), &gl.Env());
    Display *display = static_cast<Display *>(gl.Env().GetDisplay());
    EXPECT_EQ(GLCurrentContext(), gl.Env().GetContext());
    EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(GLCurrentContext()));
    glXMakeCurrent(display, 0, nullptr);
    ASSERT_EQ(glXGetCurrentContext(), nullptr);
    EXPECT_TRUE(GLMakeCurrent());
    EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(gl.Env().GetContext()));

    gl.Env().SetDepthTest(false);
    EXPECT_FALSE(GLDepthTestEnabled());
    gl.Env().SetDepthTest(true);
    EXPECT_TRUE(GLDepthTestEnabled());

    // Other test programs' windows may cover ours on the shared display, and X keeps no
    // pixels under them: redirected into a pixmap of its own, every presented pixel stays
    // readable.
    Display *reader = static_cast<Display *>(gl.XDisplay());
    int eventBase = 0, errorBase = 0;
    ASSERT_TRUE(XCompositeQueryExtension(reader, &eventBase, &errorBase));
    const Window window = static_cast<Window>(gl.Surface().xid);
    XCompositeRedirectWindow(reader, window, CompositeRedirectAutomatic);
    XSync(reader, False);
    XVisualInfo pattern{};
    pattern.visualid = gl.Surface().visualId;
    int count = 0;
    XVisualInfo *visual = XGetVisualInfo(reader, VisualIDMask, &pattern, &count);
    ASSERT_NE(visual, nullptr);
    const unsigned long red = visual->red_mask, green = visual->green_mask;
    XFree(visual);
    auto shown = [&] {
        XImage *image = XGetImage(reader, window, 400, 240, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xDEADBEEFul;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return pixel;
    };
    for (const unsigned long colour : {red, green}) {
        SCOPED_TRACE(colour);
        gl.Clear(colour == red ? 255 : 0, colour == green ? 255 : 0, 0);
        GLSwapBuffers();
        glFinish();
        EXPECT_TRUE(test::WaitFor([&] { return shown() == colour; }));
    }
    EXPECT_EQ(GLEnv::XErrorCount(), errors);
}

TEST(EnvironmentGl, StateCacheAgreesWithOpenGLAfterAScriptedSequence) {
    GLHarness gl;
    ASSERT_TRUE(gl.Ok());
    gl.Env().SetDepthTest(false);
    EXPECT_FALSE(Enabled(GL_DEPTH_TEST));
    EXPECT_FALSE(gl.Env().SetDepthTest(false));

    struct CapCase {
        GLenum cap;
    };
    for (GLenum cap : {GL_DEPTH_TEST, GL_NORMALIZE, GL_ALPHA_TEST, GL_SCISSOR_TEST}) {
        SCOPED_TRACE(cap);
        const bool start = Enabled(cap);
        EXPECT_EQ(GLStateIsEnabled(cap), start);
        EXPECT_TRUE(GLStateEnable(cap) != start);  // reaches GL only when it changes
        EXPECT_FALSE(GLStateEnable(cap));
        EXPECT_TRUE(Enabled(cap));
        EXPECT_TRUE(GLStateDisable(cap));
        EXPECT_FALSE(GLStateDisable(cap));
        EXPECT_FALSE(Enabled(cap));
    }
    // An uncached capability reaches OpenGL every time.
    EXPECT_TRUE(GLStateDisable(GL_BLEND));
    EXPECT_TRUE(GLStateDisable(GL_BLEND));
    EXPECT_FALSE(Enabled(GL_BLEND));
    EXPECT_TRUE(GLStateEnable(GL_BLEND));

    EXPECT_TRUE(GLStateViewport(10, 20, 300, 200));
    EXPECT_FALSE(GLStateViewport(10, 20, 300, 200));
    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[3], 200);
    EXPECT_TRUE(GLStateScissor(1, 2, 3, 4));
    EXPECT_FALSE(GLStateScissor(1, 2, 3, 4));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 3);

    EXPECT_FALSE(GLStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(GLStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(GetInt(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(GetBlendSource(), GL_ONE);

    GLuint names[2];
    glGenTextures(2, names);
    EXPECT_TRUE(GLStateBindTexture(names[0]));
    EXPECT_FALSE(GLStateBindTexture(names[0]));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(names[0]));
    EXPECT_TRUE(EnableTexture2D());
    EXPECT_FALSE(EnableTexture2D());
    EXPECT_TRUE(Enabled(GL_TEXTURE_2D));
    EXPECT_TRUE(DisableTexture2D());
    EXPECT_FALSE(Enabled(GL_TEXTURE_2D));

    // The fixed-function scale reaches the matrix once per change.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_TRUE(ScaleCached(2, 3, 4));
    EXPECT_FALSE(ScaleCached(2, 3, 4));
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[5], 3);
    EXPECT_EQ(m[10], 4);
    EXPECT_EQ(GetGlobalScale()[1], 3);
    SetGlobalScale(1, 1, 1);
    glLoadIdentity();

    EXPECT_FALSE(SetTexEnvModeCached(static_cast<float>(GL_MODULATE)));
    EXPECT_TRUE(SetTexEnvModeCached(static_cast<float>(GL_REPLACE)));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
    glDeleteTextures(2, names);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(EnvironmentGl, CreateReleaseCreateOnOneWindowStartsClean) {
    const int errors = GLEnv::XErrorCount();
    GLHarness gl;
    ASSERT_TRUE(gl.Ok());
    CountingRouter router;
    gl.Env().SetInputRouter(&router);
    const NativeGLWindow surface = gl.Surface();
    gl.Env().Create(&surface);  // a re-creation over the live context
    EXPECT_EQ(router.attaches, 1);

    GLuint name = 0;
    glGenTextures(1, &name);
    GLStateBindTexture(name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.Env().Create(&surface);
    // The new context shares the old one's objects, and the cache starts from its real state.
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(GLStateBoundTexture(), 0u);
    EXPECT_EQ(router.attaches, 1);

    // A sample count re-creates the context the same way; 0 or below is ignored. The count
    // cannot change the window's visual, which its maker chose: the harness's has no sample
    // buffers.
    void *const before = gl.Env().GetContext();
    for (int ignored : {0, -4}) {
        gl.Env().SetMultisample(ignored);
        EXPECT_EQ(gl.Env().GetSamples(), 0);
        EXPECT_EQ(gl.Env().GetContext(), before);
    }
    gl.Env().SetMultisample(4);
    EXPECT_EQ(gl.Env().GetSamples(), 4);
    EXPECT_NE(gl.Env().GetContext(), before);
    EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(gl.Env().GetContext()));
    EXPECT_TRUE(gl.Env().IsReady());
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(router.attaches, 1);
    EXPECT_EQ(GLBuiltinProgramsReady(), !GLHarness::FixedFunctionRun());
    GLint sampleBuffers = -1;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    EXPECT_EQ(sampleBuffers, 0);
    gl.Clear(0, 0, 255);
    EXPECT_EQ(gl.ReadCenter(), (test::Rgba{0, 0, 255, 255}));

    gl.Env().Create(nullptr);
    EXPECT_FALSE(gl.Env().HasContext());
    EXPECT_EQ(router.detaches, 1);
    EXPECT_TRUE(gl.Env().IsReady());

    // Released, the current environment gives the free forms nothing to work on. Meanwhile an
    // environment of the heap form, given the window, makes its own context at once (one
    // context on the window at a time: the built-in programs are process-wide), and the
    // environment constructed first stays the current one.
    EXPECT_EQ(GLCurrentContext(), nullptr);
    EXPECT_FALSE(GLMakeCurrent());
    GLSwapBuffers();  // nothing to present
    {
        GLEnv empty(static_cast<const NativeGLWindow *>(nullptr));
        EXPECT_FALSE(empty.IsReady());
        EXPECT_FALSE(empty.HasContext());
        GLEnv heap(&surface);
        EXPECT_TRUE(heap.IsReady());
        ASSERT_TRUE(heap.HasContext());
        EXPECT_EQ(GLEnv::Current(), &gl.Env());
        EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(heap.GetContext()));
        EXPECT_EQ(GLShadersActive(), !GLHarness::FixedFunctionRun());
        EXPECT_EQ(heap.GetSize(), std::make_pair(800, 485));
    }
    EXPECT_EQ(glXGetCurrentContext(), nullptr);

    gl.Env().Create(&surface);
    EXPECT_TRUE(gl.Env().HasContext());
    EXPECT_EQ(router.attaches, 2);
    EXPECT_EQ(GLStateBoundTexture(), 0u);
    EXPECT_EQ(GLBuiltinProgramsReady(), !GLHarness::FixedFunctionRun());
    EXPECT_EQ(GLEnv::XErrorCount(), errors);
    gl.Env().SetInputRouter(nullptr);
}

TEST(EnvironmentGl, AWindowThatDoesNotExistFailsCleanly) {
    GLHarness gl;
    ASSERT_TRUE(gl.Ok());
    GLEnv other(1.0f);
    NativeGLWindow missing = gl.Surface();
    missing.xid = 0x7ffffff0;  // no such window
    other.Create(&missing);
    EXPECT_FALSE(other.IsReady());
    EXPECT_TRUE(other.CreationFailed());
    EXPECT_FALSE(other.HasContext());
    other.Create(nullptr);
    gl.Env().MakeCurrent();
}

TEST(WaitUntilReadyTest, SeesAnotherThreadsFlagAndGivesUpAfterItsPolls) {
    GLEnv env(1.0f);
    ASSERT_EQ(GLEnv::Current(), &env);
    EXPECT_FALSE(GLEnv::WaitUntilReady(3, 1));
    std::thread setter([&] { env.SetReadyForTest(true); });
    EXPECT_TRUE(GLEnv::WaitUntilReady(100000, 1));
    setter.join();
}

}  // namespace
