#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gl/builtin_shaders.h"
#include "gl/gl_camera.h"
#include "gl/gl_light.h"
#include "gl/gl_obj.h"
#include "gl/gl_shader.h"
#include "gl/gl_state.h"
#include "gl/gl_tex.h"
#include "tests/gl/gl_harness.h"

namespace {

using test::GLHarness;
using test::Rgba;

struct Corner {
    float x, y, s, t;
};

// One vertex in `format`, appended as raw words.
void AppendVertex(std::vector<uint8_t> &out, GLenum format, const Corner &c, const Rgba &color) {
    auto put = [&](const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    };
    auto putF = [&](float f) { put(&f, 4); };
    const uint8_t ub[4] = {color.r, color.g, color.b, color.a};
    const bool texcoords = format == GL_T2F_V3F || format == GL_T2F_C4UB_V3F ||
                           format == GL_T2F_C3F_V3F || format == GL_T2F_N3F_V3F;
    if (texcoords) {
        putF(c.s);
        putF(c.t);
    }
    if (format == GL_C4UB_V2F || format == GL_C4UB_V3F || format == GL_T2F_C4UB_V3F) put(ub, 4);
    if (format == GL_C3F_V3F || format == GL_T2F_C3F_V3F) {
        putF(color.r / 255.0f);
        putF(color.g / 255.0f);
        putF(color.b / 255.0f);
    }
    if (format == GL_N3F_V3F || format == GL_T2F_N3F_V3F) {
        putF(0);
        putF(0);
        putF(1);
    }
    putF(c.x);
    putF(c.y);
    if (format != GL_V2F && format != GL_C4UB_V2F) putF(0);
}

// A quad from (x0, y0) to (x1, y1) in screen units as a triangle strip, texture coordinates
// from (0, 0) to (s1, t1).
std::vector<uint8_t> Quad(GLenum format, const Rgba &color, float x0, float y0, float x1, float y1,
                          float s1 = 1, float t1 = 1) {
    std::vector<uint8_t> v;
    const Corner corners[4] = {{x0, y0, 0, 0}, {x1, y0, s1, 0}, {x0, y1, 0, t1}, {x1, y1, s1, t1}};
    for (const Corner &c : corners) AppendVertex(v, format, c, color);
    return v;
}

// Source-over blending onto the black background.
Rgba OverBlack(float r, float g, float b, float a) {
    auto channel = [&](float c) { return static_cast<uint8_t>(c * a * 255.0f + 0.5f); };
    return {channel(r), channel(g), channel(b), 255};
}

class DrawPathsGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.Ok());
        // As the application's start hook does.
        gl.Env().SetDepthTest(false);
        gl.Env().DefaultCamera().Apply();
        gl.Clear(0, 0, 0);
    }
    GLHarness gl;
};

TEST_F(DrawPathsGl, EveryShaderCapableFormatDrawsTheSameColoursOnBothPaths) {
    EXPECT_EQ(GLBuiltinProgramsReady(), !GLHarness::FixedFunctionRun());
    // A 4 x 4 texture of one colour.
    const Rgba texel{100, 200, 250, 255};
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {texel.r, texel.g, texel.b, texel.a});

    struct Case {
        GLenum format;
        Rgba vertexColor;
        Rgba tint;
        Rgba expected;
    };
    const Rgba white{255, 255, 255, 255};
    const Rgba red{255, 0, 0, 255};
    const Rgba pink{255, 128, 255, 255};
    const Case cases[] = {
        {GL_V2F, white, white, white},
        {GL_V3F, white, white, white},
        {GL_C4UB_V2F, red, white, red},
        {GL_C4UB_V3F, red, white, red},
        {GL_C3F_V3F, red, white, red},
        {GL_T2F_V3F, white, {0, 255, 0, 128}, OverBlack(0, 200 / 255.0f, 0, 128 / 255.0f)},
        {GL_T2F_C4UB_V3F, pink, white, OverBlack(100 / 255.0f, 100 / 255.0f, 250 / 255.0f, 1)},
        // The fixed-function path takes the colour from the vertices, so the tint of a
        // coloured format only shows in shader mode.
        {GL_T2F_C3F_V3F,
         pink,
         {255, 255, 255, 128},
         OverBlack(100 / 255.0f, 100 / 255.0f, 250 / 255.0f,
                   GLBuiltinProgramsReady() ? 128 / 255.0f : 1.0f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        gl.Clear(0, 0, 0);
        const std::vector<uint8_t> quad = Quad(c.format, c.vertexColor, -0.5f, -0.5f, 0.5f, 0.5f);
        const bool textured =
            c.format == GL_T2F_V3F || c.format == GL_T2F_C4UB_V3F || c.format == GL_T2F_C3F_V3F;
        // The fixed-function path draws untextured formats in the current colour.
        glColor4ub(255, 255, 255, 255);
        if (textured) {
            GLTex tex;
            ASSERT_TRUE(
                tex.CreateFromPixels(GL_RGBA, 4, 4, GL_RGBA, pixels.data(), GL_UNSIGNED_BYTE, 0));
            ASSERT_TRUE(tex.SetVertexData(quad.data(), 4, GL_TRIANGLE_STRIP, c.format));
            tex.SetTint(c.tint.r, c.tint.g, c.tint.b, c.tint.a);
            tex.Draw();
        } else {
            GLObj mesh;
            ASSERT_TRUE(mesh.SetVertexData(quad.data(), 4, GL_TRIANGLE_STRIP, c.format));
            mesh.Draw();
        }
        const Rgba got = gl.ReadCenter();
        EXPECT_TRUE(test::Near(got, c.expected, 3))
            << int(got.r) << "," << int(got.g) << "," << int(got.b) << " expected "
            << int(c.expected.r) << "," << int(c.expected.g) << "," << int(c.expected.b);
        // Outside the quad nothing was drawn.
        EXPECT_TRUE(test::Near(gl.ReadPixel(5, 5), {0, 0, 0, 255}, 0));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The quad from (-0.5, -0.5) to (0.5, 0.5) covers the window's middle: 1 unit = 242.5 px.
TEST_F(DrawPathsGl, ScreenUnitsTransformsScaleAndUserMatrixPlaceTheQuad) {
    const Rgba white{255, 255, 255, 255};
    glColor4ub(255, 255, 255, 255);
    GLObj mesh;
    const std::vector<uint8_t> quad = Quad(GL_V2F, white, 0, 0, 0.1f, 0.1f);
    ASSERT_TRUE(mesh.SetVertexData(quad.data(), 4, GL_TRIANGLE_STRIP, GL_V2F));

    // The default camera's screen units: the top-right corner of the window is (A, 1).
    const float aspect = 800.0f / 485.0f;
    mesh.AddTranslation(aspect - 0.1f, 0.9f, 0);
    mesh.Draw();
    EXPECT_EQ(gl.ReadPixel(798, 1), white);
    EXPECT_NE(gl.ReadPixel(770, 30), white);

    // Entries are multiplied from the last to the first, so the first one added acts first
    // on the vertices: moved right to x 0.5..0.6, then turned about the origin to -0.6..-0.5,
    // the turn given in degrees, in radians or as a matrix.
    float halfTurn[16];
    Mat4Identity(halfTurn);
    Mat4RotateZ(halfTurn, 180);
    const std::pair<const char *, std::function<void()>> turns[] = {
        {"degrees", [&] { mesh.AddRotation(0, 0, 180); }},
        {"radians", [&] { mesh.AddRotationRad(0, 0, 3.1415927f); }},
        {"matrix", [&] { mesh.AddMatrix(halfTurn); }},
    };
    const int px = 400 - static_cast<int>(0.55f * 242.5f);
    const int py = 242 + static_cast<int>(0.05f * 242.5f);
    for (const auto &[name, turn] : turns) {
        SCOPED_TRACE(name);
        gl.Clear(0, 0, 0);
        mesh.AddTranslation(0.5f, 0, 0);
        mesh.AddMatrix(nullptr);  // nothing to add
        turn();
        mesh.Draw();
        EXPECT_EQ(gl.ReadPixel(px, py), white);
        EXPECT_NE(gl.ReadPixel(800 - px, py), white);
    }

    // The own scale doubles the quad; the list was consumed by the last draw.
    gl.Clear(0, 0, 0);
    mesh.SetScale(2, 2, 1);
    mesh.Draw();
    EXPECT_EQ(gl.ReadPixel(400 + 36, 242 - 36), white);
    mesh.SetScale(1, 1, 1);
    EXPECT_FALSE(mesh.HasScale());

    // A user matrix replaces the view for exactly one draw.
    gl.Clear(0, 0, 0);
    float m[16];
    Mat4Copy(ViewMatrix(), m);
    Mat4Translate(m, -0.5f, 0, 0);
    mesh.SetMatrix(m);
    mesh.SetKeepModelview(true);
    mesh.Draw();
    EXPECT_EQ(gl.ReadPixel(400 - 110, 230), white);
    EXPECT_NE(gl.ReadPixel(400 + 12, 230), white);
    ASSERT_NE(mesh.GetSavedModelview(), nullptr);
    EXPECT_FLOAT_EQ(mesh.GetSavedModelview()[12], -0.5f);
    gl.Clear(0, 0, 0);
    mesh.Draw();
    EXPECT_EQ(gl.ReadPixel(400 + 12, 230), white);
}

TEST_F(DrawPathsGl, VertexStorageAndFormatRules) {
    GLObj mesh;
    const Rgba white{255, 255, 255, 255};
    // Four textured vertices (80 bytes) live inside the object; seven (140) do not.
    std::vector<uint8_t> four = Quad(GL_T2F_V3F, white, 0, 0, 1, 1);
    std::vector<uint8_t> seven = four;
    seven.insert(seven.end(), four.begin(), four.begin() + 60);
    ASSERT_TRUE(mesh.SetVertexData(four.data(), 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
    EXPECT_TRUE(mesh.UsesInlineBuffer());
    ASSERT_TRUE(mesh.SetVertexData(seven.data(), 7, GL_TRIANGLE_STRIP, GL_T2F_V3F));
    EXPECT_FALSE(mesh.UsesInlineBuffer());
    void *heap = mesh.GetVertexRecord()->vertices;
    ASSERT_TRUE(mesh.SetVertexData(four.data(), 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
    EXPECT_EQ(mesh.GetVertexRecord()->vertices, heap);
    EXPECT_EQ(std::memcmp(heap, four.data(), four.size()), 0);

    // Refused data keeps the old vertices.
    EXPECT_FALSE(mesh.SetVertexData(nullptr, 4, GL_TRIANGLE_STRIP, GL_V2F));
    EXPECT_FALSE(mesh.SetVertexData(four.data(), 0, GL_TRIANGLE_STRIP, GL_V2F));
    EXPECT_FALSE(mesh.SetVertexData(four.data(), 4, GL_TRIANGLE_STRIP, GL_T4F_V4F));
    EXPECT_EQ(mesh.GetVertexRecord()->format, static_cast<GLenum>(GL_T2F_V3F));

    // A vertex record is stored as its own copy, as from the data it names.
    GLObj copy;
    EXPECT_FALSE(copy.SetVertexRecord(nullptr));
    ASSERT_TRUE(copy.SetVertexRecord(mesh.GetVertexRecord()));
    EXPECT_NE(copy.GetVertexRecord()->vertices, mesh.GetVertexRecord()->vertices);
    EXPECT_EQ(std::memcmp(copy.GetVertexRecord()->vertices, four.data(), four.size()), 0);
    EXPECT_EQ(copy.GetVertexRecord()->vertexCount, 4);
    EXPECT_EQ(copy.GetVertexRecord()->mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(copy.GetVertexRecord()->format, static_cast<GLenum>(GL_T2F_V3F));
    // A plain mesh is no image and no media: it refuses the file and playing verbs.
    EXPECT_FALSE(copy.LoadFromFile("picture.png"));
    EXPECT_FALSE(copy.Play());
    EXPECT_FALSE(copy.Stop());
    EXPECT_FALSE(copy.Pause());
    EXPECT_EQ(copy.GetVertexRecord()->vertexCount, 4);

    // Formats with normals only outside shader mode.
    const std::vector<uint8_t> normals = Quad(GL_N3F_V3F, white, 0, 0, 1, 1);
    EXPECT_EQ(mesh.SetVertexData(normals.data(), 4, GL_TRIANGLE_STRIP, GL_N3F_V3F),
              !GLBuiltinProgramsReady());

    ASSERT_TRUE(mesh.SetVertexDataIndexed(four.data(), 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
    EXPECT_TRUE(mesh.IsIndexed());
    ASSERT_TRUE(mesh.SetVertexData(four.data(), 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
    EXPECT_FALSE(mesh.IsIndexed());

    if (GLBuiltinProgramsReady()) {
        // A program of the application stays; a built-in one follows the format.
        EXPECT_EQ(mesh.GetShaderProgram(), &GLGetBuiltinProgram(ProgramTextureTint).program);
        const std::vector<uint8_t> colored = Quad(GL_C4UB_V2F, white, 0, 0, 1, 1);
        ASSERT_TRUE(mesh.SetVertexData(colored.data(), 4, GL_TRIANGLE_STRIP, GL_C4UB_V2F));
        EXPECT_EQ(mesh.GetShaderProgram(), &GLGetBuiltinProgram(ProgramColor).program);
        GLShaderProgram own;
        mesh.SetShaderProgram(&own, false);
        ASSERT_TRUE(mesh.SetVertexData(four.data(), 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
        EXPECT_EQ(mesh.GetShaderProgram(), &own);
        mesh.SetShaderProgram(nullptr, false);

        // Without a program the mesh still lands where its matrix puts it.
        GLObj plain;
        const std::vector<uint8_t> quad = Quad(GL_V2F, white, -0.5f, -0.5f, 0.5f, 0.5f);
        ASSERT_TRUE(plain.SetVertexData(quad.data(), 4, GL_TRIANGLE_STRIP, GL_V2F));
        plain.SetShaderProgram(nullptr, false);
        glColor4ub(255, 255, 255, 255);
        gl.Clear(0, 0, 0);
        plain.Draw();
        EXPECT_EQ(gl.ReadCenter(), white);
        EXPECT_EQ(gl.ReadPixel(5, 5), (Rgba{0, 0, 0, 255}));
    }
}

// A mesh applies its material right before its primitives and unapplies it after them, each
// as the mesh was told. Lit by the emission alone, the quad shows the material; what OpenGL
// holds after the draw shows whether it was unapplied. The quad has no program, so the
// fixed-function pipeline lights it on both runs.
TEST_F(DrawPathsGl, MaterialIsAppliedAroundTheDrawAsTheMeshAsks) {
    EnableLighting();
    SetLightModelAmbient(0.0f, 0.0f, 0.0f, 1.0f);
    const Rgba red{255, 0, 0, 255}, black{0, 0, 0, 255};
    struct Case {
        const char *name;
        bool apply, unapply;
        Rgba drawn;
        float emissionAfter;
    };
    const Case cases[] = {
        {"apply and unapply", true, true, red, 0},
        {"apply only", true, false, red, 1},
        {"unapply only", false, true, black, 0},
        {"neither", false, false, black, 0},
    };
    const std::vector<uint8_t> quad = Quad(GL_V2F, red, -0.5f, -0.5f, 0.5f, 0.5f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetMaterialState();
        gl.Clear(0, 0, 0);
        GLObj mesh;
        ASSERT_TRUE(mesh.SetVertexData(quad.data(), 4, GL_TRIANGLE_STRIP, GL_V2F));
        mesh.SetShaderProgram(nullptr, false);
        auto *material = new GLMaterial;
        material->SetEmission(GL_FRONT, 1.0f, 0.0f, 0.0f, 1.0f);
        mesh.SetMaterial(material, c.apply, c.unapply, true);  // the mesh deletes it
        EXPECT_EQ(mesh.GetMaterial(), material);
        mesh.Draw();
        EXPECT_TRUE(test::Near(gl.ReadCenter(), c.drawn, 1));
        float emission[4] = {};
        glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
        EXPECT_EQ(emission[0], c.emissionAfter);
        EXPECT_EQ(material->IsApplied(), c.apply && !c.unapply);
    }
    DisableLighting();
    SetLightModelAmbient(0.2f, 0.2f, 0.2f, 1.0f);
    ResetMaterialState();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What a mesh's own attribute hooks saw.
struct HookLog {
    int binds = 0, unbinds = 0;
    GLShaderProgram *program = nullptr;
    bool unbindGotBound = false;
    float emissionAtBind = -1, emissionAtUnbind = -1;
};

float FrontEmissionRed() {
    float v[4] = {};
    glGetMaterialfv(GL_FRONT, GL_EMISSION, v);
    return v[0];
}

// Binds as the mesh would, but for the quad moved half a unit to the right.
bool BindMoved(GLObj *object, GLShaderProgram *program, GLVertexRecord *record, const float *matrix,
               void *user) {
    auto *log = static_cast<HookLog *>(user);
    ++log->binds;
    log->program = program;
    log->emissionAtBind = FrontEmissionRed();
    float moved[16];
    Mat4Copy(matrix, moved);
    Mat4Translate(moved, 0.5f, 0, 0);
    return object->BindShaderAttributes(object, program, record, moved);
}

void UnbindLogged(GLObj *object, GLShaderProgram *program, GLVertexRecord *record, bool bound,
                  void *user) {
    auto *log = static_cast<HookLog *>(user);
    ++log->unbinds;
    log->unbindGotBound = bound;
    log->emissionAtUnbind = FrontEmissionRed();
    object->UnbindShaderAttributes(object, program, record, bound);
}

// In shader mode the hooks replace the built-in attribute binding (the quad lands where the
// bind hook put it), in the order of the draw: bind, material, primitives, unbind, unapply.
// The fixed-function path binds nothing and calls neither hook.
TEST_F(DrawPathsGl, AttributeHooksReplaceTheBindingBetweenTheMaterialSteps) {
    const bool shaderMode = GLBuiltinProgramsReady();
    const Rgba white{255, 255, 255, 255};
    glColor4ub(255, 255, 255, 255);
    ResetMaterialState();
    GLObj mesh;
    const std::vector<uint8_t> quad = Quad(GL_V2F, white, -0.25f, -0.25f, 0.25f, 0.25f);
    ASSERT_TRUE(mesh.SetVertexData(quad.data(), 4, GL_TRIANGLE_STRIP, GL_V2F));
    GLMaterial material;
    material.SetEmission(GL_FRONT, 1.0f, 0.0f, 0.0f, 1.0f);
    mesh.SetMaterial(&material, true, true, false);
    HookLog log;
    mesh.SetBindAttributes(BindMoved, &log);
    mesh.SetUnbindAttributes(UnbindLogged, &log);
    mesh.Draw();

    const int centre = 400, moved = 400 + static_cast<int>(0.5f * 242.5f);
    EXPECT_EQ(gl.ReadPixel(shaderMode ? moved : centre, 242), white);
    EXPECT_NE(gl.ReadPixel(shaderMode ? centre : moved, 242), white);
    EXPECT_EQ(log.binds, shaderMode ? 1 : 0);
    EXPECT_EQ(log.unbinds, shaderMode ? 1 : 0);
    if (shaderMode) {
        const GLBuiltinProgram &builtin = GLGetBuiltinProgram(ProgramWhite);
        EXPECT_EQ(log.program, &builtin.program);
        EXPECT_TRUE(log.unbindGotBound);
        EXPECT_EQ(log.emissionAtBind, 0.0f);    // not applied yet
        EXPECT_EQ(log.emissionAtUnbind, 1.0f);  // applied until after the unbinding
        GLint enabled = 1;
        glGetVertexAttribivARB(builtin.aVertex, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &enabled);
        EXPECT_EQ(enabled, 0);
    }
    EXPECT_EQ(FrontEmissionRed(), 0.0f);

    // Without hooks the built-in binding draws the quad where it is.
    mesh.SetBindAttributes(nullptr, nullptr);
    mesh.SetUnbindAttributes(nullptr, nullptr);
    gl.Clear(0, 0, 0);
    mesh.Draw();
    EXPECT_EQ(gl.ReadPixel(centre, 242), white);
    EXPECT_NE(gl.ReadPixel(moved, 242), white);
    EXPECT_EQ(log.binds, shaderMode ? 1 : 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
