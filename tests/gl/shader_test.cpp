#include "gl/gl_shader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/gl/gl_harness.h"

namespace {

// Counting stand-ins for the ARB entry points, so the caches are tested without a driver.
struct Calls {
    int uniform = 0;
    int use = 0;
    GLhandleARB next = 100;
};
Calls g_calls;

GLhandleARB GLAPIENTRY FakeCreateShader(GLenum) {
    return g_calls.next++;
}
GLhandleARB GLAPIENTRY FakeCreateProgram() {
    return g_calls.next++;
}
void GLAPIENTRY FakeShaderSource(GLhandleARB, GLsizei, const GLcharARB **, const GLint *) {}
void GLAPIENTRY FakeCompile(GLhandleARB) {}
void GLAPIENTRY FakeAttach(GLhandleARB, GLhandleARB) {}
void GLAPIENTRY FakeLink(GLhandleARB) {}
void GLAPIENTRY FakeDelete(GLhandleARB) {}
void GLAPIENTRY FakeGetParameter(GLhandleARB, GLenum, GLint *value) {
    *value = 1;
}
GLint GLAPIENTRY FakeUniformLocation(GLhandleARB, const GLcharARB *name) {
    return std::strcmp(name, "u_b") == 0 ? 1 : 0;
}
void GLAPIENTRY FakeUse(GLhandleARB) {
    ++g_calls.use;
}
void GLAPIENTRY FakeUniform1f(GLint, GLfloat) {
    ++g_calls.uniform;
}
void GLAPIENTRY FakeUniform1i(GLint, GLint) {
    ++g_calls.uniform;
}
void GLAPIENTRY FakeUniform4fv(GLint, GLsizei, const GLfloat *) {
    ++g_calls.uniform;
}
void GLAPIENTRY FakeMatrix4fv(GLint, GLsizei, GLboolean, const GLfloat *) {
    ++g_calls.uniform;
}

class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Saved{__glewCreateShaderObjectARB, __glewCreateProgramObjectARB,
                       __glewShaderSourceARB,       __glewCompileShaderARB,
                       __glewAttachObjectARB,       __glewLinkProgramARB,
                       __glewDeleteObjectARB,       __glewGetObjectParameterivARB,
                       __glewGetUniformLocationARB, __glewUseProgramObjectARB,
                       __glewUniform1fARB,          __glewUniform1iARB,
                       __glewUniform4fvARB,         __glewUniformMatrix4fvARB};
        __glewCreateShaderObjectARB = FakeCreateShader;
        __glewCreateProgramObjectARB = FakeCreateProgram;
        __glewShaderSourceARB = FakeShaderSource;
        __glewCompileShaderARB = FakeCompile;
        __glewAttachObjectARB = FakeAttach;
        __glewLinkProgramARB = FakeLink;
        __glewDeleteObjectARB = FakeDelete;
        __glewGetObjectParameterivARB = FakeGetParameter;
        __glewGetUniformLocationARB = FakeUniformLocation;
        __glewUseProgramObjectARB = FakeUse;
        __glewUniform1fARB = FakeUniform1f;
        __glewUniform1iARB = FakeUniform1i;
        __glewUniform4fvARB = FakeUniform4fv;
        __glewUniformMatrix4fvARB = FakeMatrix4fv;
        g_calls = Calls();
        GLResetProgramHandleCache();
    }
    void TearDown() override {
        __glewCreateShaderObjectARB = saved_.createShader;
        __glewCreateProgramObjectARB = saved_.createProgram;
        __glewShaderSourceARB = saved_.source;
        __glewCompileShaderARB = saved_.compile;
        __glewAttachObjectARB = saved_.attach;
        __glewLinkProgramARB = saved_.link;
        __glewDeleteObjectARB = saved_.remove;
        __glewGetObjectParameterivARB = saved_.parameter;
        __glewGetUniformLocationARB = saved_.location;
        __glewUseProgramObjectARB = saved_.use;
        __glewUniform1fARB = saved_.u1f;
        __glewUniform1iARB = saved_.u1i;
        __glewUniform4fvARB = saved_.u4fv;
        __glewUniformMatrix4fvARB = saved_.m4fv;
        GLResetProgramHandleCache();
    }
    // A program linked through the stubs.
    void Build(GLShaderProgram &program, GLShader &vertex, GLShader &fragment) {
        ASSERT_TRUE(vertex.SetSource("v", GLShader::Vertex));
        ASSERT_TRUE(vertex.Compile());
        ASSERT_TRUE(fragment.SetSource("f", GLShader::Fragment));
        ASSERT_TRUE(fragment.Compile());
        program.Attach(&vertex);
        program.Attach(&fragment);
        ASSERT_TRUE(program.Link());
    }

    struct Saved {
        PFNGLCREATESHADEROBJECTARBPROC createShader;
        PFNGLCREATEPROGRAMOBJECTARBPROC createProgram;
        PFNGLSHADERSOURCEARBPROC source;
        PFNGLCOMPILESHADERARBPROC compile;
        PFNGLATTACHOBJECTARBPROC attach;
        PFNGLLINKPROGRAMARBPROC link;
        PFNGLDELETEOBJECTARBPROC remove;
        PFNGLGETOBJECTPARAMETERIVARBPROC parameter;
        PFNGLGETUNIFORMLOCATIONARBPROC location;
        PFNGLUSEPROGRAMOBJECTARBPROC use;
        PFNGLUNIFORM1FARBPROC u1f;
        PFNGLUNIFORM1IARBPROC u1i;
        PFNGLUNIFORM4FVARBPROC u4fv;
        PFNGLUNIFORMMATRIX4FVARBPROC m4fv;
    } saved_;
};

TEST_F(ShaderCacheTest, UniformSettersSkipOnlyValuesAlreadySent) {
    GLShader vertex, fragment;
    GLShaderProgram program;
    Build(program, vertex, fragment);
    const int a = program.GetUniformLocation("u_a");  // location 0
    const int b = program.GetUniformLocation("u_b");  // location 1
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);

    EXPECT_TRUE(program.SetUniform1f(a, 0.5f));
    EXPECT_FALSE(program.SetUniform1f(a, 0.5f));
    EXPECT_TRUE(program.SetUniform1f(a, 0.25f));
    // The first value always reaches the driver, even one whose bytes are all ones.
    EXPECT_TRUE(program.SetUniform1i(b, -1));
    EXPECT_FALSE(program.SetUniform1i(b, -1));

    float arrays[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(program.SetUniformArray4fv(a, 2, arrays));  // 32 bytes: cached
    EXPECT_FALSE(program.SetUniformArray4fv(a, 2, arrays));
    float matrices[48] = {};
    matrices[0] = 1;
    EXPECT_TRUE(program.SetUniformMatrix4fv(a, 1, false, matrices));
    EXPECT_FALSE(program.SetUniformMatrix4fv(a, 1, false, matrices));
    EXPECT_TRUE(program.SetUniformMatrix4fv(a, 1, true, matrices));  // transpose differs
    // Three matrices (192 bytes) are more than a record holds: always sent.
    EXPECT_TRUE(program.SetUniformMatrix4fv(a, 3, false, matrices));
    EXPECT_TRUE(program.SetUniformMatrix4fv(a, 3, false, matrices));
    // A location never looked up has no record: every set is sent.
    EXPECT_TRUE(program.SetUniform1f(7, 1));
    EXPECT_TRUE(program.SetUniform1f(7, 1));
    EXPECT_EQ(g_calls.uniform, 10);

    // A second record for the same location: setters keep using the first.
    EXPECT_EQ(program.GetUniformLocation("u_b"), 1);
    EXPECT_FALSE(program.SetUniform1i(b, -1));
    // Failures give -1, never a location that aliases a real uniform.
    EXPECT_EQ(program.GetUniformLocation(""), -1);
    GLShaderProgram unlinked;
    EXPECT_EQ(unlinked.GetUniformLocation("u_a"), -1);
    EXPECT_EQ(unlinked.GetAttribLocation("a"), -1);
    EXPECT_FALSE(unlinked.SetUniform1f(0, 3));
}

TEST_F(ShaderCacheTest, UseCallsTheDriverOnlyWhenTheProgramChanges) {
    GLShader v1, f1, v2, f2;
    GLShaderProgram first, second;
    Build(first, v1, f1);
    Build(second, v2, f2);
    EXPECT_TRUE(first.Use());
    EXPECT_TRUE(first.Use());
    EXPECT_EQ(g_calls.use, 1);
    EXPECT_TRUE(second.Use());
    EXPECT_EQ(g_calls.use, 2);
    GLShaderProgram unlinked;
    EXPECT_FALSE(unlinked.Use());
    EXPECT_EQ(g_calls.use, 2);
    EXPECT_EQ(GLCurrentProgramHandle(), second.GetHandle());
}

TEST_F(ShaderCacheTest, SourceAndAttachRules) {
    GLShader shader;
    EXPECT_FALSE(shader.SetSource(nullptr, GLShader::Vertex));
    EXPECT_FALSE(shader.SetSource("", GLShader::Vertex));
    EXPECT_FALSE(shader.SetSource("x", 3));
    ASSERT_TRUE(shader.SetSource("x", GLShader::Vertex));
    const GLhandleARB handle = shader.GetHandle();
    EXPECT_FALSE(shader.SetSource("y", GLShader::Fragment));
    EXPECT_EQ(shader.GetHandle(), handle);

    GLShaderProgram program;
    program.Attach(&shader);  // not compiled: nothing happens
    EXPECT_EQ(program.GetHandle(), 0u);
    EXPECT_FALSE(program.Link());
}

class ShaderCompileOnScreen : public ::testing::Test {
protected:
    test::GLHarness gl;
};

TEST_F(ShaderCompileOnScreen, RealCompileLinkAndLogs) {
    ASSERT_TRUE(gl.Ok());
    GLShader vertex, fragment;
    ASSERT_TRUE(
        vertex.SetSource("attribute vec4 p; void main() { gl_Position = p; }", GLShader::Vertex));
    ASSERT_TRUE(vertex.Compile());
    ASSERT_TRUE(fragment.SetSource("uniform vec4 c; void main() { gl_FragColor = c; }",
                                   GLShader::Fragment));
    ASSERT_TRUE(fragment.Compile());
    GLShaderProgram program;
    program.Attach(&vertex);
    program.Attach(&fragment);
    ASSERT_TRUE(program.Link());
    EXPECT_TRUE(program.Validate());
    EXPECT_GE(program.GetUniformLocation("c"), 0);
    EXPECT_EQ(program.GetUniformLocation("missing"), -1);
    EXPECT_EQ(program.GetAttribLocation("p"), 0);

    // Many errors make a log longer than the buffer; it is cut, never overrun.
    std::string broken = "void main() {";
    for (int i = 0; i < 60; ++i) broken += " undefined_name_" + std::to_string(i) + " = 1;";
    broken += " }";
    GLShader bad;
    ASSERT_TRUE(bad.SetSource(broken.c_str(), GLShader::Fragment));
    EXPECT_FALSE(bad.Compile());
    const char *log = bad.GetInfoLog();
    EXPECT_GT(std::strlen(log), 0u);
    EXPECT_LE(std::strlen(log), 255u);
    program.Release();
    EXPECT_EQ(program.GetHandle(), 0u);
}

}  // namespace
