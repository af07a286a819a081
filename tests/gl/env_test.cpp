#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gl/builtin_shaders.h"
#include "gl/gl_env.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "tests/gl/gl_harness.h"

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

    gl.Env().Create(nullptr);
    EXPECT_FALSE(gl.Env().HasContext());
    EXPECT_EQ(router.detaches, 1);
    EXPECT_TRUE(gl.Env().IsReady());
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
