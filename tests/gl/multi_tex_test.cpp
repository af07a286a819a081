// The multi-texture mesh: vertex data and slots without a display, then pixels and the GL
// state it leaves behind, on both drawing paths.

#include "gl/gl_multi_tex.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gl/builtin_shaders.h"
#include "gl/font_registry.h"
#include "gl/gl_shader.h"
#include "gl/gl_state.h"
#include "gl/gl_tex.h"
#include "gl/text.h"
#include "tests/gl/font_fixtures.h"
#include "tests/gl/gl_harness.h"

namespace {

using test::GLHarness;
using test::Rgba;

// A quad from (x0, y0) to (x1, y1) as a triangle strip in `format` (normals face the viewer).
std::vector<float> Quad(GLenum format, float x0, float y0, float x1, float y1) {
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    std::vector<float> v;
    for (const auto &c : corners) {
        if (format == GL_N3F_V3F) v.insert(v.end(), {0, 0, 1});
        v.insert(v.end(), {c[0], c[1]});
        if (format != GL_V2F) v.push_back(0);
    }
    return v;
}

// Coordinates for the strip's corners: across the quad (u, v) and the same transposed (v, u).
const float kAcross[8] = {0, 0, 1, 0, 0, 1, 1, 1};
const float kTransposed[8] = {0, 0, 0, 1, 1, 0, 1, 1};

TEST(MultiTexVertexData, FormatsBuffersAndIndices) {
    const std::vector<float> data(256 * 6 + 1, 0.25f);
    struct Case {
        GLenum format;
        int count;
        bool accepted;
        bool inlineBuffer;
    };
    const Case cases[] = {
        {GL_V2F, 16, true, true},       // 128 bytes
        {GL_V2F, 17, true, false},      // 136
        {GL_V3F, 4, true, true},        // 48
        {GL_V3F, 11, true, false},      // 132
        {GL_N3F_V3F, 5, true, true},    // 120
        {GL_N3F_V3F, 6, true, false},   // 144
        {GL_T2F_V3F, 4, false, false},  // coordinates never come from the vertex array
        {GL_C4UB_V3F, 4, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " x " << c.count);
        GLMultiTex mesh;
        EXPECT_EQ(mesh.SetVertexData(data.data(), c.count, GL_TRIANGLE_STRIP, c.format),
                  c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(mesh.GetVertexRecord()->vertices, nullptr);
            continue;
        }
        EXPECT_EQ(mesh.UsesInlineBuffer(), c.inlineBuffer);
        EXPECT_EQ(mesh.GetVertexRecord()->vertexCount, c.count);
        EXPECT_EQ(mesh.GetVertexRecord()->format, c.format);
        EXPECT_FALSE(mesh.IsIndexed());
    }

    // A refused format keeps the previous data, heap block and indices alike, and the
    // destructor frees the block once (the sanitizer build checks both).
    GLMultiTex mesh;
    ASSERT_TRUE(mesh.SetVertexDataIndexed(data.data(), 11, GL_TRIANGLE_STRIP, GL_V3F));
    const void *block = mesh.GetVertexRecord()->vertices;
    EXPECT_FALSE(mesh.SetVertexData(data.data(), 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
    EXPECT_FALSE(mesh.SetVertexDataIndexed(data.data(), 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
    EXPECT_FALSE(mesh.SetVertexData(nullptr, 4, GL_TRIANGLE_STRIP, GL_V3F));
    EXPECT_FALSE(mesh.SetVertexData(data.data(), 0, GL_TRIANGLE_STRIP, GL_V3F));
    EXPECT_EQ(mesh.GetVertexRecord()->vertices, block);
    EXPECT_EQ(mesh.GetVertexRecord()->vertexCount, 11);
    EXPECT_EQ(mesh.GetVertexRecord()->format, static_cast<GLenum>(GL_V3F));
    EXPECT_TRUE(mesh.IsIndexed());

    // Byte indices while they can name every vertex, 16-bit ones beyond.
    ASSERT_TRUE(mesh.SetVertexDataIndexed(data.data(), 255, GL_POINTS, GL_V2F));
    EXPECT_EQ(mesh.GetIndexType(), static_cast<GLenum>(GL_UNSIGNED_BYTE));
    ASSERT_TRUE(mesh.SetVertexDataIndexed(data.data(), 256, GL_POINTS, GL_V2F));
    EXPECT_EQ(mesh.GetIndexType(), static_cast<GLenum>(GL_UNSIGNED_SHORT));
    const std::vector<float> many(2 * 65537);
    EXPECT_FALSE(mesh.SetVertexDataIndexed(many.data(), 65537, GL_POINTS, GL_V2F));
    EXPECT_EQ(mesh.GetVertexRecord()->vertexCount, 256);
    ASSERT_TRUE(mesh.SetVertexData(data.data(), 4, GL_POINTS, GL_V2F));
    EXPECT_FALSE(mesh.IsIndexed());
}

struct CountedTex : GLTex {
    static int destroyed;
    ~CountedTex() override { ++destroyed; }
};
int CountedTex::destroyed = 0;

TEST(MultiTexSlots, OwnedTexturesAreDeletedOnceAndCoordinatesNeverOverread) {
    CountedTex::destroyed = 0;
    CountedTex borrowed;
    {
        GLMultiTex mesh;
        EXPECT_FALSE(mesh.AddTexture(nullptr, true));
        ASSERT_TRUE(mesh.AddTexture(new CountedTex, true));
        ASSERT_TRUE(mesh.AddTexture(&borrowed, false));
        EXPECT_EQ(mesh.GetTextureCount(), 2);

        // Replacing an owned slot deletes its texture; refused replacements change nothing.
        auto *replacement = new CountedTex;
        ASSERT_TRUE(mesh.SetTexture(0, replacement, true));
        EXPECT_EQ(CountedTex::destroyed, 1);
        EXPECT_TRUE(mesh.SetTexture(0, replacement, true));  // the same texture stays alive
        EXPECT_EQ(CountedTex::destroyed, 1);
        GLTex spare;
        EXPECT_FALSE(mesh.SetTexture(2, &spare, false));
        EXPECT_FALSE(mesh.SetTexture(-1, &spare, false));
        EXPECT_FALSE(mesh.SetTexture(0, nullptr, false));
        // Replacing a borrowed slot leaves the texture to its owner.
        ASSERT_TRUE(mesh.SetTexture(1, &spare, false));
        EXPECT_EQ(CountedTex::destroyed, 1);
        ASSERT_TRUE(mesh.SetTexture(1, &borrowed, false));

        // Only owned textures go with the slots.
        mesh.ClearTextures();
        EXPECT_EQ(mesh.GetTextureCount(), 0);
        EXPECT_EQ(CountedTex::destroyed, 2);

        for (int i = 0; i < GLMultiTex::kMaxSlots; ++i)
            ASSERT_TRUE(mesh.AddTexture(&borrowed, false));
        EXPECT_FALSE(mesh.AddTexture(&borrowed, false));
        mesh.ClearTextures();
        ASSERT_TRUE(mesh.AddTexture(new CountedTex, true));

        // A short array replaces only the pairs it holds (on the heap, so an overread shows).
        const float original[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        mesh.AddTexCoords(original, 4);
        mesh.AddTexCoords(nullptr, 4);
        mesh.AddTexCoords(original, 0);
        ASSERT_EQ(mesh.GetTexCoordCount(), 1);
        std::unique_ptr<float[]> shortArray(new float[4]{10, 20, 30, 40});
        mesh.SetTexCoords(0, shortArray.get(), 2);
        const GLTexCoordSet *set = mesh.GetTexCoords(0);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(std::vector<float>(set->coords.get(), set->coords.get() + 8),
                  (std::vector<float>{10, 20, 30, 40, 5, 6, 7, 8}));
        // A longer count copies only the set's own pairs.
        const float longer[12] = {9, 9, 9, 9, 9, 9, 9, 9, -1, -1, -1, -1};
        mesh.SetTexCoords(0, longer, 6);
        EXPECT_EQ(set->count, 4);
        EXPECT_EQ(std::vector<float>(set->coords.get(), set->coords.get() + 8),
                  std::vector<float>(8, 9.0f));
        mesh.SetTexCoords(1, longer, 4);
        mesh.SetTexCoords(-1, longer, 4);
        mesh.SetTexCoords(0, nullptr, 4);
        EXPECT_EQ(mesh.GetTexCoords(1), nullptr);
        mesh.ClearTexCoords();
        EXPECT_EQ(mesh.GetTexCoordCount(), 0);
    }
    // The destructor deleted the last owned texture and nothing borrowed.
    EXPECT_EQ(CountedTex::destroyed, 3);
}

// Pixels of the quad from (-0.5, -0.5) to (0.5, 0.5): 1 unit is 242.5 pixels, the centre is
// at (400, 242), y grows upwards in units and downwards in pixels.
constexpr int kCentreX = 400, kCentreY = 242;
constexpr float kPixelsPerUnit = 242.5f;

int PixelX(float x) {
    return kCentreX + static_cast<int>(x * kPixelsPerUnit);
}
int PixelY(float y) {
    return kCentreY - static_cast<int>(y * kPixelsPerUnit);
}

const Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

class MultiTexGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.Ok());
        ASSERT_EQ(GLBuiltinProgramsReady(), !GLHarness::FixedFunctionRun());
        gl.Env().SetDepthTest(false);
        gl.Env().DefaultCamera().Apply();
        gl.Clear(0, 0, 0);
        // Unit 0: columns red | green. Unit 1: columns black | white.
        colours = MakeTexture({kRed, kGreen});
        mask = MakeTexture({kBlack, {255, 255, 255, 255}});
    }

    // A 2 x 2 texture whose left column is `columns[0]` and right column `columns[1]`.
    static std::unique_ptr<GLTex> MakeTexture(const std::vector<Rgba> &columns) {
        std::vector<uint8_t> pixels;
        for (int row = 0; row < 2; ++row)
            for (const Rgba &c : columns) pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        auto tex = std::make_unique<GLTex>();
        tex->SetFilter(GL_NEAREST, GL_NEAREST);
        EXPECT_TRUE(
            tex->CreateFromPixels(GL_RGBA, 2, 2, GL_RGBA, pixels.data(), GL_UNSIGNED_BYTE, 0));
        return tex;
    }

    // The mesh over the two textures: set 0 runs across the quad, set 1 runs transposed, so
    // the bottom half is masked black and the top half shows red | green.
    void Fill(GLMultiTex &mesh, GLenum format, float x0, float y0, float x1, float y1) {
        const std::vector<float> quad = Quad(format, x0, y0, x1, y1);
        ASSERT_TRUE(mesh.SetVertexData(quad.data(), 4, GL_TRIANGLE_STRIP, format));
        ASSERT_TRUE(mesh.AddTexture(colours.get(), false));
        ASSERT_TRUE(mesh.AddTexture(mask.get(), false));
        mesh.AddTexCoords(kAcross, 4);
        mesh.AddTexCoords(kTransposed, 4);
    }

    // The four quarter centres of the quad from (x0, y0) to (x1, y1): top left, top right,
    // bottom left, bottom right.
    std::vector<Rgba> Quarters(float x0, float y0, float x1, float y1) {
        const float xs[2] = {x0 + (x1 - x0) / 4, x1 - (x1 - x0) / 4};
        const float ys[2] = {y1 - (y1 - y0) / 4, y0 + (y1 - y0) / 4};
        std::vector<Rgba> out;
        for (float y : ys)
            for (float x : xs) out.push_back(gl.ReadPixel(PixelX(x), PixelY(y)));
        return out;
    }

    // What a draw leaves behind: unit 0 active, on, with nothing bound, in OpenGL and in the
    // cache alike; unit 1 off; no client array on; no program current.
    static void CheckStateAfterDraw() {
        GLint active = 0, clientActive = 0, bound = -1;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientActive);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(active, GL_TEXTURE0);
        EXPECT_EQ(clientActive, GL_TEXTURE0);
        EXPECT_EQ(bound, 0);
        EXPECT_EQ(GLStateBoundTexture(), 0u);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        // The cache holds unit 0's texturing as on, as OpenGL has it.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(DisableTexture2D());
        EnableTexture2D();
        glActiveTexture(GL_TEXTURE1);
        glClientActiveTexture(GL_TEXTURE1);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        if (GLBuiltinProgramsReady()) {
            EXPECT_EQ(GLCurrentProgramHandle(), 0u);
            EXPECT_EQ(glGetHandleARB(GL_PROGRAM_OBJECT_ARB), 0u);
        }
    }

    static std::string Describe(const std::vector<Rgba> &pixels) {
        std::string s;
        for (const Rgba &p : pixels)
            s += "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) +
                 ") ";
        return s;
    }

    static bool Same(const std::vector<Rgba> &got, const std::vector<Rgba> &want) {
        if (got.size() != want.size()) return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (!test::Near(got[i], want[i], 2)) return false;
        return true;
    }

    GLHarness gl;
    std::unique_ptr<GLTex> colours, mask;
};

TEST_F(MultiTexGl, TwoUnitsMultiplyTheirOwnCoordinateSetsInEveryFormat) {
    const std::vector<Rgba> expected = {kRed, kGreen, kBlack, kBlack};
    glColor4f(1, 1, 1, 1);
    for (GLenum format : {GL_V2F, GL_V3F, GL_N3F_V3F}) {
        for (bool indexed : {false, true}) {
            SCOPED_TRACE(testing::Message() << format << (indexed ? " indexed" : ""));
            gl.Clear(0, 0, 0);
            GLMultiTex mesh;
            Fill(mesh, format, -0.5f, -0.5f, 0.5f, 0.5f);
            if (indexed) {
                const std::vector<float> quad = Quad(format, -0.5f, -0.5f, 0.5f, 0.5f);
                ASSERT_TRUE(mesh.SetVertexDataIndexed(quad.data(), 4, GL_TRIANGLE_STRIP, format));
                ASSERT_EQ(mesh.GetIndexType(), static_cast<GLenum>(GL_UNSIGNED_BYTE));
            }
            // Nothing bound before: the draw must not leave its texture behind the cache.
            GLStateBindTexture(0);
            mesh.Draw();
            CheckStateAfterDraw();
            const std::vector<Rgba> got = Quarters(-0.5f, -0.5f, 0.5f, 0.5f);
            EXPECT_TRUE(Same(got, expected)) << Describe(got);
            EXPECT_TRUE(test::Near(gl.ReadPixel(PixelX(-0.6f), PixelY(0.25f)), kBlack, 0));
        }
    }

    // Placed like every mesh: its transform list and own scale apply to this draw only.
    gl.Clear(0, 0, 0);
    GLMultiTex moved;
    Fill(moved, GL_V2F, -0.5f, -0.5f, 0.5f, 0.5f);
    moved.AddTranslation(0.5f, 0, 0);
    moved.SetScale(0.5f, 0.5f, 1);
    moved.Draw();
    EXPECT_FALSE(GLStateIsEnabled(GL_NORMALIZE));
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    // Scale first, then the translation in scaled units: (0.25 .. 0.75, -0.25 .. 0.25).
    std::vector<Rgba> got = Quarters(0, -0.25f, 0.5f, 0.25f);
    EXPECT_TRUE(Same(got, expected)) << Describe(got);
    EXPECT_TRUE(test::Near(gl.ReadPixel(PixelX(-0.2f), PixelY(0.1f)), kBlack, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What the texture hooks of a draw were given.
struct HookCalls {
    GLMultiTex *mesh = nullptr;
    int binds = 0, unbinds = 0;
    std::vector<GLTex *> seen;
};

// Binds the mesh's two textures to each other's unit.
void BindSwapped(std::vector<GLTextureSlot> &textures, void *user) {
    auto *calls = static_cast<HookCalls *>(user);
    ++calls->binds;
    for (const GLTextureSlot &slot : textures) calls->seen.push_back(slot.texture);
    std::vector<GLTextureSlot> swapped(textures.rbegin(), textures.rend());
    calls->mesh->BindTextures(swapped);
}

void UnbindCounted(std::vector<GLTextureSlot> &textures, void *user) {
    auto *calls = static_cast<HookCalls *>(user);
    ++calls->unbinds;
    calls->mesh->UnbindTextures(textures);
}

// The hooks take over binding and unbinding for the draws while they are installed: with the
// units swapped the mask runs across the quad and the colours up it. The mesh's own arrays
// are still switched off after the draw.
TEST_F(MultiTexGl, HooksReplaceBindingAndUnbindingWhileInstalled) {
    glColor4f(1, 1, 1, 1);
    GLMultiTex mesh;
    Fill(mesh, GL_V2F, -0.5f, -0.5f, 0.5f, 0.5f);
    HookCalls calls;
    calls.mesh = &mesh;
    mesh.SetBindHook(BindSwapped, &calls);
    mesh.SetUnbindHook(UnbindCounted, &calls);
    GLStateBindTexture(0);
    mesh.Draw();
    CheckStateAfterDraw();
    std::vector<Rgba> got = Quarters(-0.5f, -0.5f, 0.5f, 0.5f);
    // Top left, top right, bottom left, bottom right.
    EXPECT_TRUE(Same(got, {kBlack, kGreen, kBlack, kRed})) << Describe(got);
    EXPECT_EQ(calls.binds, 1);
    EXPECT_EQ(calls.unbinds, 1);
    EXPECT_EQ(calls.seen, (std::vector<GLTex *>{colours.get(), mask.get()}));

    mesh.SetBindHook(nullptr, nullptr);
    mesh.SetUnbindHook(nullptr, nullptr);
    gl.Clear(0, 0, 0);
    mesh.Draw();
    CheckStateAfterDraw();
    got = Quarters(-0.5f, -0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(Same(got, {kRed, kGreen, kBlack, kBlack})) << Describe(got);
    EXPECT_EQ(calls.binds, 1);
    EXPECT_EQ(calls.unbinds, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MultiTexGl, IncompleteMeshesDrawNothing) {
    glColor4f(1, 1, 1, 1);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    ASSERT_GE(units, 2);
    ASSERT_LT(units, GLMultiTex::kMaxSlots);
    const std::vector<float> quad = Quad(GL_V2F, -0.5f, -0.5f, 0.5f, 0.5f);
    const std::vector<float> manyCoords(2 * 4 * GLMultiTex::kMaxSlots, 0.5f);

    struct Case {
        const char *name;
        int textures;
        int sets;
        int pairs;
    };
    const Case cases[] = {
        {"no textures", 0, 0, 4},
        {"two textures, one coordinate set", 2, 1, 4},
        {"one texture, two coordinate sets", 1, 2, 4},
        {"a set shorter than the vertices", 2, 2, 3},
        {"more textures than units", units + 1, units + 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gl.Clear(0, 0, 0);
        GLMultiTex mesh;
        ASSERT_TRUE(mesh.SetVertexData(quad.data(), 4, GL_TRIANGLE_STRIP, GL_V2F));
        for (int i = 0; i < c.textures; ++i)
            mesh.AddTexture(i % 2 ? mask.get() : colours.get(), false);
        for (int i = 0; i < c.sets; ++i) mesh.AddTexCoords(manyCoords.data(), c.pairs);
        mesh.Draw();
        EXPECT_TRUE(test::Near(gl.ReadCenter(), kBlack, 0));
        EXPECT_TRUE(Same(Quarters(-0.5f, -0.5f, 0.5f, 0.5f), {kBlack, kBlack, kBlack, kBlack}));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Whatever the mesh changed for its draw is back as the next meshes expect it: no program
// left current behind the cache, no second unit left on, no client array left pointing into
// the mesh, unit 0 active with no texture bound.
TEST_F(MultiTexGl, LeavesTheStateOtherMeshesAndTextDrawWith) {
    const std::string font = test::SkinFontPath();
    ASSERT_FALSE(font.empty());
    FontRegistry::Init();
    {
        GLText text;
        ASSERT_TRUE(text.SetFont(font, 24, 0));
        text.SetColorRGBA(255, 255, 0, 255);
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {60, 120, 240, 255});
        GLTex plain;
        ASSERT_TRUE(
            plain.CreateFromPixels(GL_RGBA, 4, 4, GL_RGBA, pixels.data(), GL_UNSIGNED_BYTE, 0));
        const float st[] = {0, 0, 1, 0, 0, 1, 1, 1};
        std::vector<float> strip;
        const float corners[4][2] = {{-1.4f, -0.3f}, {-0.9f, -0.3f}, {-1.4f, 0.3f}, {-0.9f, 0.3f}};
        for (int i = 0; i < 4; ++i)
            strip.insert(strip.end(), {st[2 * i], st[2 * i + 1], corners[i][0], corners[i][1], 0});
        ASSERT_TRUE(plain.SetVertexData(strip.data(), 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));

        // The same scene twice over, once with the mesh drawn in the middle of it, away from
        // the quad and the text.
        auto scene = [&](GLMultiTex *mesh) {
            gl.Clear(0, 0, 0);
            plain.Draw();
            text.Draw("Hg");
            if (mesh) {
                glColor4f(1, 1, 1, 1);
                mesh->Draw();
                CheckStateAfterDraw();
            }
            plain.Draw();
            text.Draw("Hg");
            return gl.ReadPixels(0, 0, 800, 485);
        };
        const std::vector<uint8_t> reference = scene(nullptr);
        GLMultiTex mesh;
        Fill(mesh, GL_N3F_V3F, 0.9f, -0.3f, 1.5f, 0.3f);
        std::vector<uint8_t> withMesh = scene(&mesh);

        // The mesh drew correctly after a textured draw that used a program...
        const std::vector<Rgba> got = Quarters(0.9f, -0.3f, 1.5f, 0.3f);
        EXPECT_TRUE(Same(got, {kRed, kGreen, kBlack, kBlack})) << Describe(got);
        // ...and everything else is as it was without it.
        const int left = PixelX(0.9f) - 2;
        int differing = 0;
        for (int y = 0; y < 485; ++y)
            for (int x = 0; x < left; ++x)
                for (int c = 0; c < 4; ++c) {
                    const size_t i = (static_cast<size_t>(y) * 800 + x) * 4 + c;
                    if (withMesh[i] != reference[i]) ++differing;
                }
        EXPECT_EQ(differing, 0);
        // The scene really shows the quad and the text it compares.
        const size_t quadPixel = (static_cast<size_t>(kCentreY) * 800 + PixelX(-1.15f)) * 4;
        EXPECT_EQ(reference[quadPixel + 2], 240);
        long textSum = 0;
        for (int y = kCentreY - 20; y < kCentreY + 20; ++y)
            for (int x = kCentreX - 30; x < kCentreX + 30; ++x)
                textSum += reference[(static_cast<size_t>(y) * 800 + x) * 4];
        EXPECT_GT(textSum, 0);
    }
    FontRegistry::Shutdown();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
