/*
 * Tests the shader wrappers in two ways. With GLEW's ARB entry points swapped for counting stubs,
 * the uniform-value cache and the current-program cache are checked without a driver. Against a
 * real context from the GL harness, compile, link, info logs, every uniform setter, vertex
 * attributes and detach are read back from the driver. The stub fixture saves the entry points in
 * SetUp, installs the fakes, and restores them in TearDown. Both SetUp and TearDown reset the
 * program handle cache and start g_calls afresh, so nothing cached in one test carries into the
 * next.
 */
#include "gl/gl_shader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/gl/gl_harness.h"

namespace {

// Counting stand-ins for the ARB entry points, so the caches are tested without a driver.
struct Calls {
    // Shared by every uniform stub, whatever its form, so a test can total the sends that got past
    // the cache.
    int uniform = 0;
    // Counts the times a program reached the driver's use entry point rather than stopping at the
    // current-program cache.
    int use = 0;
    // Starts at 100 so no stub object ever gets handle 0, which the wrapper tests treat as "no
    // object"; every creation takes the next value, so handles never repeat within a test.
    GLhandleARB next = 100;
};
// Global because the stubs are plain function pointers with no user argument; SetUp reassigns it
// with Calls() before each test.
Calls g_calls;

// Shaders and programs draw from one counter, so a shader handle can never equal a program handle.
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
// Answers 1 for any parameter, so every status the wrapper queries through this entry point reads
// as success and Compile and Link pass without a driver.
void GLAPIENTRY FakeGetParameter(GLhandleARB, GLenum, GLint *value) {
    *value = 1;
}
// Only "u_b" maps to location 1; every other name, "u_a" included, maps to 0.
GLint GLAPIENTRY FakeUniformLocation(GLhandleARB, const GLcharARB *name) {
    return std::strcmp(name, "u_b") == 0 ? 1 : 0;
}
void GLAPIENTRY FakeUse(GLhandleARB) {
    ++g_calls.use;
}
// All four uniform stubs bump the same counter, so the total covers scalar, array and matrix
// setters alike.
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

// Swaps GLEW's ARB pointers for the fakes above around each test, so the wrapper's caching logic
// runs with no context.
class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The real pointers are saved before any is overwritten; saving after the assignments
        // below would capture the stubs and TearDown could not restore the driver.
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
        // Per-test counters, and the handle counter restarts at 100.
        g_calls = Calls();
        // Handles restart at 100, so a program handle cached by the previous test could equal a
        // new program's handle and make its first Use skip the driver; resetting prevents that.
        GLResetProgramHandleCache();
    }
    // Restores every pointer so later tests, including the on-screen ones, reach the real driver.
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
        // A stub handle left as the current program would make a real program's Use look cached,
        // so the cache is cleared here too.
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

    // One field per swapped entry point, in the order SetUp fills them.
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

// Traced sends: 640, 642, 644, 648, 652, 654, the two at 656 and 657, and the two at 659 and 660
// make ten; 641, 645, 649 and 653 repeat a sent value and stop at the cache.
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
    // Only element 0 is non-zero; the array is sized 48 so the three-matrix call below reads
    // within bounds.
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
    // Never linked, so it has no program object for lookups or setters to act on.
    GLShaderProgram unlinked;
    EXPECT_EQ(unlinked.GetUniformLocation("u_a"), -1);
    EXPECT_EQ(unlinked.GetAttribLocation("a"), -1);
    EXPECT_FALSE(unlinked.SetUniform1f(0, 3));
}

// Each program's Use reaches the driver only when it is not already the current handle.
TEST_F(ShaderCacheTest, UseCallsTheDriverOnlyWhenTheProgramChanges) {
    GLShader v1, f1, v2, f2;
    GLShaderProgram first, second;
    Build(first, v1, f1);
    Build(second, v2, f2);
    EXPECT_TRUE(first.Use());
    // The same program again: still one driver call.
    EXPECT_TRUE(first.Use());
    EXPECT_EQ(g_calls.use, 1);
    EXPECT_TRUE(second.Use());
    EXPECT_EQ(g_calls.use, 2);
    GLShaderProgram unlinked;
    // Fails without a driver call: the count stays at 2, and the current handle is still the
    // second program's.
    EXPECT_FALSE(unlinked.Use());
    EXPECT_EQ(g_calls.use, 2);
    EXPECT_EQ(GLCurrentProgramHandle(), second.GetHandle());
}

// SetSource rejects null, empty and unrecognised type values. After one success it rejects a
// second call, leaving the shader's handle as it was.
TEST_F(ShaderCacheTest, SourceAndAttachRules) {
    GLShader shader;
    EXPECT_FALSE(shader.SetSource(nullptr, GLShader::Vertex));
    EXPECT_FALSE(shader.SetSource("", GLShader::Vertex));
    // An unrecognised type value is refused before any object is made.
    EXPECT_FALSE(shader.SetSource("x", 3));
    ASSERT_TRUE(shader.SetSource("x", GLShader::Vertex));
    const GLhandleARB handle = shader.GetHandle();
    // A second source, even of another type, is refused; the handle check below shows no new
    // object replaced the first.
    EXPECT_FALSE(shader.SetSource("y", GLShader::Fragment));
    EXPECT_EQ(shader.GetHandle(), handle);

    GLShaderProgram program;
    program.Attach(&shader);  // not compiled: nothing happens
    EXPECT_EQ(program.GetHandle(), 0u);
    EXPECT_FALSE(program.Link());
}

// Uses a real context from the harness; every test here first checks gl.Ok() and stops if none was
// made.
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
    // Sixty undeclared names, each a separate compile error, so the driver's log runs well past
    // the wrapper's cut.
    for (int i = 0; i < 60; ++i) broken += " undefined_name_" + std::to_string(i) + " = 1;";
    broken += " }";
    GLShader bad;
    ASSERT_TRUE(bad.SetSource(broken.c_str(), GLShader::Fragment));
    EXPECT_FALSE(bad.Compile());
    const char *log = bad.GetInfoLog();
    EXPECT_GT(std::strlen(log), 0u);
    // Non-empty but at most 255 characters, whatever the length of the driver's full log.
    EXPECT_LE(std::strlen(log), 255u);
    // Release drops the program object, so its handle reads 0 afterwards.
    program.Release();
    EXPECT_EQ(program.GetHandle(), 0u);

    // The program's log is cut the same way, to its first 255 characters: a function declared
    // but never defined fails the link, and the log names it in full.
    const std::string name = "undefined_" + std::string(300, 'x');
    const std::string source =
        "void " + name + "();\nvoid main() { " + name + "(); gl_FragColor = vec4(1.0); }\n";
    GLShader undefinedCall;
    ASSERT_TRUE(undefinedCall.SetSource(source.c_str(), GLShader::Fragment));
    // Declaring without defining compiles; only the link fails, so the cut tested below is on the
    // program's log.
    ASSERT_TRUE(undefinedCall.Compile()) << undefinedCall.GetInfoLog();
    GLShaderProgram unlinked;
    unlinked.Attach(&undefinedCall);
    EXPECT_FALSE(unlinked.Link());
    // The full log is fetched straight from the driver into a 4096-byte buffer to compare against
    // the wrapper's copy.
    std::vector<char> full(4096);
    GLsizei length = 0;
    glGetInfoLogARB(unlinked.GetHandle(), static_cast<GLsizei>(full.size()), &length, full.data());
    // Ensures the full log really exceeds the cut, or the next two checks would prove nothing.
    ASSERT_GT(length, 255);
    const char *linkLog = unlinked.GetInfoLog();
    EXPECT_EQ(std::strlen(linkLog), 255u);
    // The cut keeps the log's exact first 255 characters, not some other part of it.
    EXPECT_EQ(std::string(linkLog), std::string(full.data(), 255));
}

// Every uniform setter on a real program: the values read back from the driver, arrays
// element by element and matrices with the transpose flag honoured; the same values again
// stop at the cache, and a change in any one of them gets past it.
TEST_F(ShaderCompileOnScreen, EveryUniformSetterReachesItsUniform) {
    ASSERT_TRUE(gl.Ok());
    // Every uniform feeds gl_Position, so the linker keeps them all active; an unused uniform may
    // be dropped and its location would then be -1.
    const char *vertexSource =
        "uniform float uf1; uniform vec2 uf2; uniform vec3 uf3; uniform vec4 uf4;\n"
        "uniform int ui1; uniform ivec2 ui2; uniform ivec3 ui3; uniform ivec4 ui4;\n"
        "uniform float af1[2]; uniform vec2 af2[2]; uniform vec3 af3[2]; uniform vec4 af4[2];\n"
        "uniform int ai1[2]; uniform ivec2 ai2[2]; uniform ivec3 ai3[2]; uniform ivec4 ai4[2];\n"
        "uniform mat2 m2; uniform mat3 m3; uniform mat4 m4;\n"
        "attribute vec4 p;\n"
        "void main() {\n"
        "  vec4 f = vec4(uf1) + vec4(uf2, 0.0, 0.0) + vec4(uf3, 0.0) + uf4;\n"
        "  f += vec4(float(ui1)) + vec4(vec2(ui2), 0.0, 0.0) + vec4(vec3(ui3), 0.0) + vec4(ui4);\n"
        "  f += vec4(af1[0] + af1[1]) + vec4(af2[0] + af2[1], 0.0, 0.0);\n"
        "  f += vec4(af3[0] + af3[1], 0.0) + af4[0] + af4[1];\n"
        "  f += vec4(float(ai1[0] + ai1[1])) + vec4(vec2(ai2[0] + ai2[1]), 0.0, 0.0);\n"
        "  f += vec4(vec3(ai3[0] + ai3[1]), 0.0) + vec4(ai4[0] + ai4[1]);\n"
        "  f += vec4(m2 * p.xy, 0.0, 0.0) + vec4(m3 * p.xyz, 0.0) + m4 * p;\n"
        "  gl_Position = f;\n"
        "}\n";
    GLShader vertex, fragment;
    ASSERT_TRUE(vertex.SetSource(vertexSource, GLShader::Vertex));
    ASSERT_TRUE(vertex.Compile()) << vertex.GetInfoLog();
    ASSERT_TRUE(
        fragment.SetSource("void main() { gl_FragColor = vec4(1.0); }", GLShader::Fragment));
    ASSERT_TRUE(fragment.Compile());
    GLShaderProgram program;
    program.Attach(&vertex);
    program.Attach(&fragment);
    ASSERT_TRUE(program.Link()) << program.GetInfoLog();
    ASSERT_TRUE(program.Use());  // uniforms go to the program in use

    // Sixteen floats cover the largest case, a mat4; eight ints cover two ivec4 elements.
    const float f[16] = {1.5f, -2, 3.25f, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int n[8] = {-3, 7, 11, 13, 17, 19, 23, 29};
    // Each setter sends the values it is given: f for the float forms, n for the integer ones.
    using Set = std::function<bool(GLShaderProgram &, int, const float *, const int *)>;
    struct Case {
        const char *name;
        Set set;
        int elements;    // array elements
        int components;  // values per element as the driver reports them
        bool integer;
        bool transpose = false;  // matrices given row by row
    };
    // The last three entries repeat the matrix names with transpose set, so each matrix uniform is
    // also checked with rows given in order.
    const Case cases[] = {
        {"uf1",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniform1f(l, v[0]);
         },
         1, 1, false},
        {"uf2",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniform2f(l, v[0], v[1]);
         },
         1, 2, false},
        {"uf3",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniform3f(l, v[0], v[1], v[2]);
         },
         1, 3, false},
        {"uf4",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniform4f(l, v[0], v[1], v[2], v[3]);
         },
         1, 4, false},
        {"ui1",
         [](GLShaderProgram &p, int l, const float *, const int *v) {
             return p.SetUniform1i(l, v[0]);
         },
         1, 1, true},
        {"ui2",
         [](GLShaderProgram &p, int l, const float *, const int *v) {
             return p.SetUniform2i(l, v[0], v[1]);
         },
         1, 2, true},
        {"ui3",
         [](GLShaderProgram &p, int l, const float *, const int *v) {
             return p.SetUniform3i(l, v[0], v[1], v[2]);
         },
         1, 3, true},
        {"ui4",
         [](GLShaderProgram &p, int l, const float *, const int *v) {
             return p.SetUniform4i(l, v[0], v[1], v[2], v[3]);
         },
         1, 4, true},
        {"af1",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformArray1fv(l, 2, v);
         },
         2, 1, false},
        {"af2",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformArray2fv(l, 2, v);
         },
         2, 2, false},
        {"af3",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformArray3fv(l, 2, v);
         },
         2, 3, false},
        {"af4",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformArray4fv(l, 2, v);
         },
         2, 4, false},
        {"ai1",
         [](GLShaderProgram &p, int l, const float *, const int *v) {
             return p.SetUniformArray1iv(l, 2, v);
         },
         2, 1, true},
        {"ai2",
         [](GLShaderProgram &p, int l, const float *, const int *v) {
             return p.SetUniformArray2iv(l, 2, v);
         },
         2, 2, true},
        {"ai3",
         [](GLShaderProgram &p, int l, const float *, const int *v) {
             return p.SetUniformArray3iv(l, 2, v);
         },
         2, 3, true},
        {"ai4",
         [](GLShaderProgram &p, int l, const float *, const int *v) {
             return p.SetUniformArray4iv(l, 2, v);
         },
         2, 4, true},
        {"m2",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformMatrix2fv(l, 1, false, v);
         },
         1, 4, false},
        {"m3",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformMatrix3fv(l, 1, false, v);
         },
         1, 9, false},
        {"m4",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformMatrix4fv(l, 1, false, v);
         },
         1, 16, false},
        {"m2",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformMatrix2fv(l, 1, true, v);
         },
         1, 4, false, true},
        {"m3",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformMatrix3fv(l, 1, true, v);
         },
         1, 9, false, true},
        {"m4",
         [](GLShaderProgram &p, int l, const float *v, const int *) {
             return p.SetUniformMatrix4fv(l, 1, true, v);
         },
         1, 16, false, true},
    };
    // Read-backs below go straight to the driver with this handle, bypassing the wrapper and its
    // cache.
    const GLhandleARB handle = program.GetHandle();
    // Reads the uniform back and compares it with `given`, the values as handed to the setter.
    auto expectStored = [&](const Case &c, const std::vector<float> &given) {
        // Matrix side from the component count: 4 gives 2, 9 gives 3, 16 gives 4; for other cases
        // it is only used under transpose, which they never set.
        const int side = c.components == 4 ? 2 : c.components == 9 ? 3 : 4;
        for (int e = 0; e < c.elements; ++e) {
            // Array uniforms are read one element at a time by name, e.g. "af3[1]", with
            // components starting at offset e * components in the given values.
            const std::string element =
                c.elements > 1 ? std::string(c.name) + "[" + std::to_string(e) + "]" : c.name;
            const GLint at = glGetUniformLocationARB(handle, element.c_str());
            float got[16] = {};
            if (c.integer) {
                GLint values[16] = {};
                // Integer uniforms are read as ints and widened to float so one comparison serves
                // both kinds.
                glGetUniformivARB(handle, at, values);
                for (int i = 0; i < c.components; ++i) got[i] = static_cast<float>(values[i]);
            } else {
                glGetUniformfvARB(handle, at, got);
            }
            for (int i = 0; i < c.components; ++i) {
                // The driver stores matrices column by column.
                const int from = c.transpose ? (i % side) * side + i / side : i;
                EXPECT_EQ(got[i], given[e * c.components + from]) << element << " " << i;
            }
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.transpose ? " transposed" : ""));
        const int location = program.GetUniformLocation(c.name);
        ASSERT_GE(location, 0);
        float floats[16];
        int ints[8];
        // Fresh copies per case, so each setter starts from f and n and the changes below never
        // touch the originals.
        std::copy(std::begin(f), std::end(f), floats);
        std::copy(std::begin(n), std::end(n), ints);
        // Rebuilt on each call so it reflects the changes made in the loop below.
        auto given = [&] {
            const int count = c.elements * c.components;
            return c.integer ? std::vector<float>(ints, ints + count)
                             : std::vector<float>(floats, floats + count);
        };
        EXPECT_TRUE(c.set(program, location, floats, ints));
        EXPECT_FALSE(c.set(program, location, floats, ints));  // unchanged: not sent again
        expectStored(c, given());
        // A change in any one value, the last included, is a new value: it is sent again.
        for (int i = 0; i < c.elements * c.components; ++i) {
            SCOPED_TRACE(i);
            if (c.integer)
                ints[i] += 100;
            else
                floats[i] += 100;
            EXPECT_TRUE(c.set(program, location, floats, ints));
            expectStored(c, given());
        }
    }

    // Generic vertex attributes: each form sends its one to four values (what the driver fills
    // in beyond them is its own affair).
    struct AttribCase {
        std::function<void()> set;
        std::vector<float> expected;
    };
    const int index = 1;  // attribute 0 is the position in compatibility contexts
    const AttribCase attribs[] = {
        {[&] { program.SetVertexAttrib1f(index, f[0]); }, {f[0]}},
        {[&] { program.SetVertexAttrib2f(index, f[0], f[1]); }, {f[0], f[1]}},
        {[&] { program.SetVertexAttrib3f(index, f[0], f[1], f[2]); }, {f[0], f[1], f[2]}},
        {[&] { program.SetVertexAttrib4f(index, f[0], f[1], f[2], f[3]); },
         {f[0], f[1], f[2], f[3]}},
        {[&] { program.SetVertexAttrib1fv(index, f + 4); }, {f[4]}},
        {[&] { program.SetVertexAttrib2fv(index, f + 4); }, {f[4], f[5]}},
        {[&] { program.SetVertexAttrib3fv(index, f + 4); }, {f[4], f[5], f[6]}},
        {[&] { program.SetVertexAttrib4fv(index, f + 4); }, {f[4], f[5], f[6], f[7]}},
    };
    for (size_t a = 0; a < std::size(attribs); ++a) {
        SCOPED_TRACE(a);
        // Preset to 99 so a form that failed to send its values would leave 99 where the test
        // expects f's values.
        glVertexAttrib4fARB(index, 99, 99, 99, 99);
        attribs[a].set();
        float got[4] = {};
        glGetVertexAttribfvARB(index, GL_CURRENT_VERTEX_ATTRIB_ARB, got);
        // Only the values each form sends are compared; the remaining components are left
        // unchecked.
        for (size_t i = 0; i < attribs[a].expected.size(); ++i)
            EXPECT_EQ(got[i], attribs[a].expected[i]) << i;
    }
    program.SetVertexAttrib4fv(index, nullptr);  // nothing to send

    // A detached shader leaves the program; the linked program goes on working.
    GLint attached = 0;
    // Both shaders start attached after the link.
    glGetObjectParameterivARB(handle, GL_OBJECT_ATTACHED_OBJECTS_ARB, &attached);
    EXPECT_EQ(attached, 2);
    // A null detach is expected to be harmless: the count checked below drops by one, from the
    // vertex shader alone.
    program.Detach(nullptr);
    program.Detach(&vertex);
    glGetObjectParameterivARB(handle, GL_OBJECT_ATTACHED_OBJECTS_ARB, &attached);
    EXPECT_EQ(attached, 1);
    // The linked program keeps working without its vertex shader attached: it can still be used
    // and take uniforms.
    EXPECT_TRUE(program.Use());
    EXPECT_TRUE(program.SetUniform1f(program.GetUniformLocation("uf1"), 0.75f));
    GLShaderProgram empty;
    empty.Detach(&fragment);  // no program object: nothing to detach from
    EXPECT_EQ(empty.GetHandle(), 0u);
    // Any GL error raised by the calls above would still be pending here and fail this check.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Unbinds through the wrapper so no program is left in use for later tests in this context.
    GLUseProgramHandle(0);
}

}  // namespace
