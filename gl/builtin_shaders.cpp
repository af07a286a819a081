/*
 * Builds, holds and releases five fixed GLSL programs whose sources sit in a table in the same
 * order as GLBuiltinProgramId, each entry flagged with the optional attributes and uniforms it
 * declares. CreateBuiltinShaders empties every slot, then compiles, links and looks up locations
 * slot by slot, and sets the ready flag only after all five succeed. ReleaseBuiltinShaders clears
 * the flag before freeing anything. The tint is a plain four-float array that is stored and read
 * back here; nothing in this file sends it to GL.
 */
#include "gl/builtin_shaders.h"

#include <atomic>

namespace {

// The flags must match the names the two sources declare: Build looks up a_color, a_texcoord with
// u_tex, and u_color only when the matching flag is set, and otherwise the location stays at the
// -1 that Reset wrote.
struct ProgramSource {
    const char *vertex;
    const char *fragment;
    bool color;
    bool texture;
    bool tint;
};

// GLSL 1.10 without a version line: it compiles on every compatibility context.
const ProgramSource kSources[kBuiltinProgramCount] = {
    {"attribute vec4 a_vertex;\n"
     "uniform mat4 u_matrix;\n"
     "void main() { gl_Position = u_matrix * a_vertex; }\n",
     "void main() { gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0); }\n", false, false, false},
    {"attribute vec4 a_vertex;\n"
     "attribute vec4 a_color;\n"
     "uniform mat4 u_matrix;\n"
     "varying vec4 v_color;\n"
     "void main() { v_color = a_color; gl_Position = u_matrix * a_vertex; }\n",
     "varying vec4 v_color;\n"
     "void main() { gl_FragColor = v_color; }\n",
     true, false, false},
    {"attribute vec4 a_vertex;\n"
     "attribute vec2 a_texcoord;\n"
     "uniform mat4 u_matrix;\n"
     "uniform vec4 u_color;\n"
     "varying vec2 v_texcoord;\n"
     "varying vec4 v_glColor;\n"
     "void main() {\n"
     "  v_texcoord = a_texcoord;\n"
     "  v_glColor = u_color;\n"
     "  gl_Position = u_matrix * a_vertex;\n"
     "}\n",
     "uniform sampler2D u_tex;\n"
     "varying vec2 v_texcoord;\n"
     "varying vec4 v_glColor;\n"
     "void main() { gl_FragColor = v_glColor * texture2D(u_tex, v_texcoord); }\n",
     false, true, true},
    {"attribute vec4 a_vertex;\n"
     "attribute vec2 a_texcoord;\n"
     "uniform mat4 u_matrix;\n"
     "varying vec2 v_texcoord;\n"
     "void main() { v_texcoord = a_texcoord; gl_Position = u_matrix * a_vertex; }\n",
     "uniform sampler2D u_tex;\n"
     "varying vec2 v_texcoord;\n"
     "void main() { gl_FragColor = texture2D(u_tex, v_texcoord); }\n",
     false, true, false},
    {"attribute vec4 a_vertex;\n"
     "attribute vec4 a_color;\n"
     "attribute vec2 a_texcoord;\n"
     "uniform mat4 u_matrix;\n"
     "uniform vec4 u_color;\n"
     "varying vec4 v_color;\n"
     "varying vec2 v_texcoord;\n"
     "varying vec4 v_glColor;\n"
     "void main() {\n"
     "  v_color = a_color;\n"
     "  v_texcoord = a_texcoord;\n"
     "  v_glColor = u_color;\n"
     "  gl_Position = u_matrix * a_vertex;\n"
     "}\n",
     "uniform sampler2D u_tex;\n"
     "varying vec4 v_color;\n"
     "varying vec2 v_texcoord;\n"
     "varying vec4 v_glColor;\n"
     "void main() { gl_FragColor = v_glColor * v_color * texture2D(u_tex, v_texcoord); }\n",
     true, true, true},
};

// Indexed by GLBuiltinProgramId, in step with kSources, so a new program needs an enum value
// before kBuiltinProgramCount and a source entry at the same position.
GLBuiltinProgram g_programs[kBuiltinProgramCount];
// Atomic because GLBuiltinProgramsReady may be read from other threads.
std::atomic<bool> g_ready{false};
float g_tint[4] = {1, 1, 1, 1};

// Stops at the first failing step and leaves the slot partly built; the next CreateBuiltinShaders
// or ReleaseBuiltinShaders resets it.
bool Build(GLBuiltinProgram &p, const ProgramSource &source) {
    if (!p.vertexShader.SetSource(source.vertex, GLShader::Vertex) || !p.vertexShader.Compile())
        return false;
    if (!p.fragmentShader.SetSource(source.fragment, GLShader::Fragment) ||
        !p.fragmentShader.Compile())
        return false;
    p.program.Attach(&p.vertexShader);
    p.program.Attach(&p.fragmentShader);
    if (!p.program.GetHandle()) return false;
    // Some compatibility drivers only draw when attribute 0 carries the position.
    glBindAttribLocationARB(p.program.GetHandle(), 0, "a_vertex");
    // An attribute location bound with glBindAttribLocation only takes effect at link time, so the
    // binding above must stay before this call.
    if (!p.program.Link()) return false;
    p.aVertex = p.program.GetAttribLocation("a_vertex");
    if (source.color) p.aColor = p.program.GetAttribLocation("a_color");
    if (source.texture) p.aTexcoord = p.program.GetAttribLocation("a_texcoord");
    p.uMatrix = p.program.GetUniformLocation("u_matrix");
    if (source.tint) p.uColor = p.program.GetUniformLocation("u_color");
    if (source.texture) {
        p.uTex = p.program.GetUniformLocation("u_tex");
        // A uniform is set on the program in use, so the program is made current first. The
        // sampler then reads texture unit 0, and the program stays current until
        // CreateBuiltinShaders unbinds it.
        p.program.Use();
        p.program.SetUniform1i(p.uTex, 0);
    }
    return true;
}

// All six locations go back to -1, so a program that lacks colour, texture or tint keeps -1 for
// the names it does not declare.
void Reset(GLBuiltinProgram &p) {
    p.program.Release();
    p.vertexShader.Delete();
    p.fragmentShader.Delete();
    p.aVertex = p.aColor = p.aTexcoord = -1;
    p.uMatrix = p.uColor = p.uTex = -1;
}

}  // namespace

// No range check: id must be below kBuiltinProgramCount.
GLBuiltinProgram &GLGetBuiltinProgram(GLBuiltinProgramId id) {
    return g_programs[id];
}

// Compares addresses, so only the program objects inside g_programs match.
bool GLIsBuiltinProgram(const GLShaderProgram *program) {
    for (const GLBuiltinProgram &p : g_programs)
        if (&p.program == program) return true;
    return false;
}

// For example, if program 2 fails, programs 0 and 1 stay linked, slot 2 is half built, and the
// ready flag stays false.
bool CreateBuiltinShaders() {
    // A second build (a re-created context) starts from empty programs.
    g_ready = false;
    for (GLBuiltinProgram &p : g_programs) Reset(p);
    for (int i = 0; i < kBuiltinProgramCount; ++i)
        if (!Build(g_programs[i], kSources[i])) return false;
    // No built-in program is left current from the Use call in Build.
    GLUseProgramHandle(0);
    g_ready = true;
    return true;
}

void ReleaseBuiltinShaders() {
    // Meshes must not pick programs that no longer exist.
    g_ready = false;
    for (GLBuiltinProgram &p : g_programs) Reset(p);
}

bool GLBuiltinProgramsReady() {
    return g_ready;
}

// The values are stored as given, with no clamping.
void GLSetShaderTint(float r, float g, float b, float a) {
    g_tint[0] = r;
    g_tint[1] = g;
    g_tint[2] = b;
    g_tint[3] = a;
}

const float *GLGetShaderTint() {
    return g_tint;
}
